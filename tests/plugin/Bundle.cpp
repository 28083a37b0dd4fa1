/*
 * Finds and loads the plug-in bundle once per process, answers interface queries for the test
 * connection point, and narrows UTF-16 text.
 */
#include "Bundle.h"

#include "hostlib/Strings.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>

using namespace Steinberg;

namespace tovik::test {

std::string bundlePath() {
    // When set, the TOVIK_TEST_BUNDLE environment variable replaces the built-in path.
    const char* overridden = std::getenv("TOVIK_TEST_BUNDLE");
    return overridden != nullptr ? overridden : TOVIK_BUNDLE_PATH;
}

const host::Module& bundle() {
    // Loaded on the first call only; a failed load records a test failure and aborts, since no
    // test can run without it.
    static std::unique_ptr<host::Module> module = [] {
        std::string error;
        auto loaded = host::Module::load(bundlePath(), error);
        if (!loaded) {
            ADD_FAILURE() << bundlePath() << ": " << error;
            std::abort();
        }
        return loaded;
    }();
    return *module;
}

tresult PLUGIN_API CountingPoint::queryInterface(const TUID iid, void** obj) {
    if (obj == nullptr) return kInvalidArgument;
    *obj = nullptr;
    // Only FUnknown and IConnectionPoint are answered, each adding a reference the caller must
    // release.
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) ||
        FUnknownPrivate::iidEqual(iid, IConnectionPoint::iid)) {
        addRef();
        *obj = static_cast<IConnectionPoint*>(this);
        return kResultOk;
    }
    return kNoInterface;
}

std::string narrow(const char16* text, size_t units) {
    return host::toAscii(text, units);
}

} // namespace tovik::test
