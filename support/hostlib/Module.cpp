/*
 * Loads a plug-in shared library on Linux, from a bundle directory or a plain .so, runs its
 * ModuleEntry and keeps its factory. The destructor undoes these steps in reverse. classes() lists
 * what the factory offers, preferring the extended class info, and findClass picks the first class
 * of a category. Free helpers build a bundle's library path and print a class id as hex.
 */
#include "hostlib/Module.h"

#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <sys/utsname.h>

using namespace Steinberg;

namespace tovik::host {
namespace {

using ModuleEntryFn = bool (*)(void*);
using ModuleExitFn = bool (*)();
using GetFactoryFn = IPluginFactory* (*)();

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Set when the build uses AddressSanitizer or ThreadSanitizer, detected through the GCC macros or
// clang's __has_feature.
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// Drops a trailing separator first. "/x/Foo.vst3/" has an empty filename, so its parent
// "/x/Foo.vst3" is used and the stem is "Foo".
std::string stem(const std::filesystem::path& p) {
    std::filesystem::path q = p;
    if (q.filename().empty()) q = q.parent_path();
    return q.stem().string();
}

} // namespace

std::string bundleLibraryPath(const std::string& bundle) {
    utsname u{};
    uname(&u);
    const std::filesystem::path dir(bundle);
    // For "/x/Foo.vst3" on an x86_64 machine, this gives
    // "/x/Foo.vst3/Contents/x86_64-linux/Foo.so".
    return (dir / "Contents" / (std::string(u.machine) + "-linux") / (stem(dir) + ".so")).string();
}

std::string uidString(const TUID cid) {
    std::string out;
    char hex[3];
    // Prints all 16 bytes in stored order as uppercase hex, giving 32 characters.
    for (int i = 0; i < 16; ++i) {
        std::snprintf(hex, sizeof(hex), "%02X", static_cast<unsigned>(static_cast<unsigned char>(cid[i])));
        out += hex;
    }
    return out;
}

std::unique_ptr<Module> Module::load(const std::string& path, std::string& error) {
    std::unique_ptr<Module> module(new Module());
    // A directory is treated as a bundle; anything else is opened as the library itself.
    const bool isBundle = std::filesystem::is_directory(path);
    module->soPath = isBundle ? bundleLibraryPath(path) : path;
    module->moduleName = stem(path);

    // Ardour's flags: the module's own symbols win over the host's. The sanitizer runtimes
    // refuse RTLD_DEEPBIND, so instrumented builds load without it.
    const int flags = RTLD_LAZY | RTLD_LOCAL | (kSanitized ? 0 : RTLD_DEEPBIND);
    module->handle = dlopen(module->soPath.c_str(), flags);
    if (module->handle == nullptr) {
        const char* reason = dlerror();
        // dlerror can return null, in which case the library path is reported instead.
        error = "dlopen failed: " + std::string(reason != nullptr ? reason : module->soPath);
        return nullptr;
    }
    auto entry = reinterpret_cast<ModuleEntryFn>(dlsym(module->handle, "ModuleEntry"));
    auto exit = reinterpret_cast<ModuleExitFn>(dlsym(module->handle, "ModuleExit"));
    auto getFactory = reinterpret_cast<GetFactoryFn>(dlsym(module->handle, "GetPluginFactory"));
    if (entry == nullptr || exit == nullptr || getFactory == nullptr) {
        error = "the library does not export ModuleEntry, ModuleExit and GetPluginFactory";
        // ModuleExit is not called on these paths, because moduleExit is still null. Clearing
        // handle keeps the destructor from closing the library twice.
        dlclose(module->handle);
        module->handle = nullptr;
        return nullptr;
    }
    if (!entry(module->handle)) {
        error = "ModuleEntry failed";
        dlclose(module->handle);
        module->handle = nullptr;
        return nullptr;
    }
    // Stored only after ModuleEntry succeeds, so the destructor calls ModuleExit only for modules
    // that were entered.
    module->moduleExit = exit;
    IPluginFactory* factory = getFactory();
    if (factory == nullptr) {
        error = "GetPluginFactory returned nullptr";
        return nullptr; // the destructor still calls ModuleExit and closes the library
    }
    // owned adopts the reference GetPluginFactory returns without adding another.
    module->factoryRef = owned(factory);
    return module;
}

Module::~Module() {
    // The factory is released while the library's code is still loaded; ModuleExit runs next and
    // the library is closed last.
    factoryRef = nullptr;
    if (moduleExit != nullptr) moduleExit();
    if (handle != nullptr) dlclose(handle);
}

void* Module::symbol(const char* name) const {
    return handle != nullptr ? dlsym(handle, name) : nullptr;
}

std::vector<ClassEntry> Module::classes() const {
    std::vector<ClassEntry> out;
    if (!factoryRef) return out;
    // Null when the factory lacks IPluginFactory2. The older PClassInfo is then copied field by
    // field, and the remaining fields of the extended info stay zero.
    FUnknownPtr<IPluginFactory2> factory2(factoryRef);
    const int32 count = factoryRef->countClasses();
    for (int32 i = 0; i < count; ++i) {
        ClassEntry entry{};
        if (factory2) {
            // Classes whose info cannot be read are skipped, so positions in the result need not
            // match factory indices.
            if (factory2->getClassInfo2(i, &entry.info) != kResultOk) continue;
        } else {
            PClassInfo info{};
            if (factoryRef->getClassInfo(i, &info) != kResultOk) continue;
            std::memcpy(entry.info.cid, info.cid, sizeof(TUID));
            entry.info.cardinality = info.cardinality;
            std::memcpy(entry.info.category, info.category, sizeof(info.category));
            std::memcpy(entry.info.name, info.name, sizeof(info.name));
        }
        entry.cidString = uidString(entry.info.cid);
        out.push_back(entry);
    }
    return out;
}

// Returns the first class whose category matches exactly. cid must have room for 16 bytes and is
// left untouched when nothing matches.
bool Module::findClass(const char* category, TUID cid) const {
    for (const ClassEntry& entry : classes()) {
        if (std::strcmp(entry.info.category, category) == 0) {
            std::memcpy(cid, entry.info.cid, sizeof(TUID));
            return true;
        }
    }
    return false;
}

} // namespace tovik::host
