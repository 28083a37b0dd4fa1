// The module's entry points. Linux hosts call ModuleEntry/ModuleExit around dlopen/dlclose;
// InitDll/ExitDll are exported under their own names as well. Scanners and build tools load
// the module just to read the factory, so nothing here does real work.

#include "controller/Controller.h"
#include "editor/EditorView.h"
#include "editor/platform/ResidentLibraries.h"
#include "shell/PluginFactory.h"

#include "pluginterfaces/base/ipluginbase.h"

#include <atomic>

namespace {
std::atomic<int> moduleRefCount{0};
}

#define TOVIK_EXPORT extern "C" __attribute__((visibility("default")))

TOVIK_EXPORT bool InitDll() {
    tovik::editor::keepLibrariesResident();
    ++moduleRefCount;
    return true;
}

TOVIK_EXPORT bool ExitDll() {
    --moduleRefCount;
    return true;
}

TOVIK_EXPORT bool ModuleEntry(void*) {
    return InitDll();
}

TOVIK_EXPORT bool ModuleExit() {
    return ExitDll();
}

TOVIK_EXPORT Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory() {
    // Every host asks for the factory before it can create a controller.
    tovik::editorViewFactory = &tovik::editor::createEditorView;
    return tovik::acquirePluginFactory();
}
