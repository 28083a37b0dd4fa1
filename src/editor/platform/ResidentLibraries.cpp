#include "editor/platform/ResidentLibraries.h"

#include <dlfcn.h>

namespace tovik::editor {

void keepLibrariesResident() {
    // RTLD_NOLOAD finds the copy cairo's dependency already brought in (or nothing, if a future
    // cairo no longer uses pixman), and RTLD_NODELETE sticks to it for the rest of the process,
    // so the reference taken here can be dropped straight away.
    if (void* pixman = dlopen("libpixman-1.so.0", RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE)) {
        dlclose(pixman);
    }
}

} // namespace tovik::editor
