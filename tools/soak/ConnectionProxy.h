#pragma once
// A host's connection between processor and controller: each side is connected to a proxy that
// passes messages on to the other side. Some hosts pass the plug-in's own message object, others
// copy it into one of their own (the copy keeps "seed" as a string, "chaos" as a float and
// "chain" as a binary), so
// the proxy does either, as asked.

#include "hostlib/HostObjects.h"

#include "pluginterfaces/vst/ivstmessage.h"

namespace tovik::soak {

class ConnectionProxy final : public Steinberg::Vst::IConnectionPoint, public host::RefCounted {
  public:
    explicit ConnectionProxy(Steinberg::Vst::IConnectionPoint* destination);
    ~ConnectionProxy();
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    TOVIK_HOST_REFCOUNT

    Steinberg::tresult PLUGIN_API connect(Steinberg::Vst::IConnectionPoint*) override {
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API disconnect(Steinberg::Vst::IConnectionPoint*) override {
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API notify(Steinberg::Vst::IMessage* message) override;

    bool copyMessages = false;
    int delivered = 0;

  private:
    Steinberg::Vst::IConnectionPoint* destination;
};

} // namespace tovik::soak
