#pragma once
// A processor and its controller created from a module's factory, initialised with a host
// application and connected to each other, in the order hosts use.

#include "hostlib/HostObjects.h"
#include "hostlib/Module.h"

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstmessage.h"

#include <memory>
#include <string>

namespace tovik::host {

class PluginInstance {
  public:
    // Creates and initialises both objects, connects them and hands the processor's state to
    // the controller. Null with a reason in error on failure.
    static std::unique_ptr<PluginInstance> create(const Module& module, std::string& error);
    // Disconnects, terminates and releases both objects.
    ~PluginInstance();
    PluginInstance(const PluginInstance&) = delete;
    PluginInstance& operator=(const PluginInstance&) = delete;

    // Stable setup: setupProcessing, setActive(true), setProcessing(true).
    bool start(double sampleRate, Steinberg::int32 maxBlock,
               Steinberg::int32 sampleSize = Steinberg::Vst::kSample32,
               Steinberg::int32 mode = Steinberg::Vst::kRealtime);
    void stop();

    // Component state through a memory stream; empty when getState refuses.
    bool saveComponentState(std::vector<char>& out);
    bool saveControllerState(std::vector<char>& out);

    Steinberg::IPtr<HostApplication> host;
    Steinberg::IPtr<ComponentHandler> handler;
    Steinberg::IPtr<Steinberg::Vst::IComponent> component;
    Steinberg::IPtr<Steinberg::Vst::IAudioProcessor> processor;
    Steinberg::IPtr<Steinberg::Vst::IEditController> controller;
    Steinberg::IPtr<Steinberg::Vst::IConnectionPoint> componentConnection;
    Steinberg::IPtr<Steinberg::Vst::IConnectionPoint> controllerConnection;

  private:
    PluginInstance() = default;
    bool active = false;
    bool processing = false;
};

} // namespace tovik::host
