#pragma once
// A VST 3 module loaded the way Linux hosts load one: dlopen, ModuleEntry, GetPluginFactory;
// on destruction the factory is released, ModuleExit called and the library closed.

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/base/smartpointer.h"

#include <memory>
#include <string>
#include <vector>

namespace tovik::host {

struct ClassEntry {
    Steinberg::PClassInfo2 info;
    std::string cidString; // 32 upper-case hex digits
};

class Module {
  public:
    // path: a .vst3 bundle folder or the .so itself. Null with a reason in error on failure.
    static std::unique_ptr<Module> load(const std::string& path, std::string& error);
    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    Steinberg::IPluginFactory* factory() const { return factoryRef.get(); }
    const std::string& libraryPath() const { return soPath; }
    // The bundle folder name without ".vst3" (or the library name without ".so").
    const std::string& name() const { return moduleName; }
    void* symbol(const char* name) const;

    std::vector<ClassEntry> classes() const;
    // First class whose category matches ("Audio Module Class", "Component Controller Class").
    bool findClass(const char* category, Steinberg::TUID cid) const;

  private:
    Module() = default;

    void* handle = nullptr;
    bool (*moduleExit)() = nullptr;
    Steinberg::IPtr<Steinberg::IPluginFactory> factoryRef;
    std::string soPath;
    std::string moduleName;
};

// The bundle's .so path for a bundle folder, following the bundle layout rules.
std::string bundleLibraryPath(const std::string& bundle);
std::string uidString(const Steinberg::TUID cid);

} // namespace tovik::host
