#include "editor/platform/ResidentLibraries.h"

#include <dlfcn.h>

namespace tovik::editor {

namespace {

// RTLD_NOLOAD finds the copy already loaded (or nothing), and RTLD_NODELETE sticks to it for
// the rest of the process, so the reference taken here can be dropped straight away.
void pin(const char* library) {
    if (void* handle = dlopen(library, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE)) {
        dlclose(handle);
    }
}

} // namespace

void keepLibrariesResident() {
    // Brought in by cairo; a future cairo without pixman just finds nothing here.
    pin("libpixman-1.so.0");
}

void keepModuleResident() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&keepModuleResident), &info) != 0 && info.dli_fname != nullptr) {
        pin(info.dli_fname);
    }
}

} // namespace tovik::editor
