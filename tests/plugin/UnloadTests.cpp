// What stays in the host's process after it unloads the bundle. A host that merely scanned or
// played the plug-in gets the module back completely; pixman, which cairo brings in and which
// cannot release what it built when it loaded, stays. After an editor the module itself stays,
// as cairo's caches hold faces whose release callback is the module's code.
//
// Its own binary: every other bundle test keeps the module loaded for the whole process.

#include "hostlib/Module.h"
#include "hostlib/PluginInstance.h"

#include "pluginterfaces/gui/iplugview.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <string>

using namespace Steinberg;

namespace {

bool loaded(const std::string& library) {
    void* handle = dlopen(library.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (handle != nullptr) dlclose(handle);
    return handle != nullptr;
}

// Loads the bundle, creates and connects both objects, and optionally an editor view that is
// never attached (no display needed), then releases everything and unloads as hosts do.
void session(bool withEditor) {
    std::string error;
    auto module = tovik::host::Module::load(TOVIK_BUNDLE_PATH, error);
    ASSERT_NE(module, nullptr) << error;
    auto instance = tovik::host::PluginInstance::create(*module, error);
    ASSERT_NE(instance, nullptr) << error;
    if (withEditor) {
        IPtr<IPlugView> view = owned(instance->controller->createView("editor"));
        ASSERT_NE(view, nullptr);
    }
}

} // namespace

// One case, in this order: once an editor has existed nothing can unload the module any more.
TEST(ModuleUnload, GoesWithoutAnEditorAndStaysAfterOne) {
    const std::string library = tovik::host::bundleLibraryPath(TOVIK_BUNDLE_PATH);
    ASSERT_FALSE(loaded(library));
    ASSERT_FALSE(loaded("libpixman-1.so.0")) << "this binary must not bring in cairo itself";

    session(false);
    EXPECT_FALSE(loaded(library));
    EXPECT_TRUE(loaded("libpixman-1.so.0"));

    // Loading again finds pixman as it was and leaves it so.
    session(false);
    EXPECT_FALSE(loaded(library));
    EXPECT_TRUE(loaded("libpixman-1.so.0"));

    session(true);
    EXPECT_TRUE(loaded(library));
}
