/*
 * Declares the IPluginFactory3 object that hosts query for class records and new instances. It is
 * reference counted, only its own release destroys it, and acquirePluginFactory shares it.
 */
#pragma once
// The class factory: describes the processor and controller classes and creates them.

#include "pluginterfaces/base/ipluginbase.h"

#include <atomic>

namespace tovik {

class PluginFactory final : public Steinberg::IPluginFactory3 {
  public:
    PluginFactory() = default;
    // It cannot be copied, because each object's count governs only its own lifetime.
    PluginFactory(const PluginFactory&) = delete;
    PluginFactory& operator=(const PluginFactory&) = delete;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

    Steinberg::tresult PLUGIN_API getFactoryInfo(Steinberg::PFactoryInfo* info) override;
    Steinberg::int32 PLUGIN_API countClasses() override;
    Steinberg::tresult PLUGIN_API getClassInfo(Steinberg::int32 index, Steinberg::PClassInfo* info) override;
    Steinberg::tresult PLUGIN_API createInstance(Steinberg::FIDString cid, Steinberg::FIDString iid,
                                                 void** obj) override;
    Steinberg::tresult PLUGIN_API getClassInfo2(Steinberg::int32 index,
                                                Steinberg::PClassInfo2* info) override;
    Steinberg::tresult PLUGIN_API getClassInfoUnicode(Steinberg::int32 index,
                                                      Steinberg::PClassInfoW* info) override;
    Steinberg::tresult PLUGIN_API setHostContext(Steinberg::FUnknown* context) override;

  private:
    // It is private, so the object can end only when release reaches zero, never through delete or
    // scope exit elsewhere.
    ~PluginFactory() = default;

    // The count starts at 1 for the creating reference and is atomic, so addRef and release from
    // different threads do not race.
    std::atomic<Steinberg::int32> refCount{1};
};

// The module's single factory, created on first use. Every call adds one reference for the caller.
PluginFactory* acquirePluginFactory();

} // namespace tovik
