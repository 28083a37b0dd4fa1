/*
 * Builds a plugin's processor and controller from a module's factory and drives the processor's
 * processing state. create initialises the component, obtains its IAudioProcessor, finds or
 * creates the controller, hands it the shared handler, connects the two connection points and
 * passes the component's saved state to the controller. Two flags, active and processing, record
 * which start steps succeeded, so stop and the destructor undo only those; the destructor then
 * disconnects and terminates the controller before the component.
 */
#include "hostlib/PluginInstance.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace tovik::host {

std::unique_ptr<PluginInstance> PluginInstance::create(const Module& module, std::string& error) {
    // Any early return below destroys p, so the destructor cleans up whatever had already been set
    // up.
    std::unique_ptr<PluginInstance> p(new PluginInstance());
    p->host = owned(new HostApplication());
    p->handler = owned(new ComponentHandler());
    IPluginFactory* factory = module.factory();

    TUID processorCid;
    if (factory == nullptr || !module.findClass(kVstAudioEffectClass, processorCid)) {
        error = "no class of category \"" + std::string(kVstAudioEffectClass) + "\"";
        return nullptr;
    }
    IComponent* component = nullptr;
    if (factory->createInstance(processorCid, IComponent::iid, reinterpret_cast<void**>(&component)) !=
            kResultOk ||
        component == nullptr) {
        error = "createInstance of the processor class failed";
        return nullptr;
    }
    p->component = owned(component);
    if (p->component->initialize(static_cast<IHostApplication*>(p->host.get())) != kResultOk) {
        error = "processor initialize failed";
        // Cleared so that the destructor does not call terminate on a component whose initialize
        // failed.
        p->component = nullptr;
        return nullptr;
    }
    p->processor = FUnknownPtr<IAudioProcessor>(p->component);
    if (!p->processor) {
        error = "the processor has no IAudioProcessor";
        return nullptr;
    }

    // The controller may be the component itself or a separate class.
    p->controller = FUnknownPtr<IEditController>(p->component);
    // A second class is created, from the id the component names, only when the component does not
    // itself expose IEditController.
    if (!p->controller) {
        TUID controllerCid;
        if (p->component->getControllerClassId(controllerCid) != kResultOk) {
            error = "getControllerClassId failed";
            return nullptr;
        }
        IEditController* controller = nullptr;
        if (factory->createInstance(controllerCid, IEditController::iid,
                                    reinterpret_cast<void**>(&controller)) != kResultOk ||
            controller == nullptr) {
            error = "createInstance of the controller class failed";
            return nullptr;
        }
        p->controller = owned(controller);
        if (p->controller->initialize(static_cast<IHostApplication*>(p->host.get())) != kResultOk) {
            error = "controller initialize failed";
            // Cleared for the same reason: no terminate for a controller that never initialised.
            p->controller = nullptr;
            return nullptr;
        }
    }
    p->controller->setComponentHandler(p->handler.get());

    p->componentConnection = FUnknownPtr<IConnectionPoint>(p->component);
    p->controllerConnection = FUnknownPtr<IConnectionPoint>(p->controller);
    // Skipped when both queries yield the same object, which would otherwise be connected to
    // itself; otherwise each side is connected to the other.
    if (p->componentConnection && p->controllerConnection &&
        p->componentConnection.get() != p->controllerConnection.get()) {
        p->componentConnection->connect(p->controllerConnection.get());
        p->controllerConnection->connect(p->componentConnection.get());
    }

    std::vector<char> state;
    // The controller is told the processor's stored state; when getState refuses,
    // setComponentState is not called at all.
    if (p->saveComponentState(state)) {
        IPtr<MemoryStream> stream = owned(new MemoryStream(state));
        p->controller->setComponentState(stream.get());
    }
    return p;
}

PluginInstance::~PluginInstance() {
    stop();
    if (componentConnection && controllerConnection &&
        componentConnection.get() != controllerConnection.get()) {
        componentConnection->disconnect(controllerConnection.get());
        controllerConnection->disconnect(componentConnection.get());
    }
    componentConnection = nullptr;
    controllerConnection = nullptr;
    // A single object serving as both is terminated once, through component; only a separate
    // controller is terminated here.
    const bool separate = controller && component &&
                          static_cast<FUnknown*>(controller.get()) != static_cast<FUnknown*>(component.get());
    if (controller) {
        controller->setComponentHandler(nullptr);
        if (separate) controller->terminate();
    }
    controller = nullptr;
    processor = nullptr;
    // The component terminates last, after its connections and controller are gone.
    if (component) component->terminate();
    component = nullptr;
}

bool PluginInstance::start(double sampleRate, int32 maxBlock, int32 sampleSize, int32 mode) {
    // Stopping first lets start be called again with new settings: an active plugin passes through
    // inactive before setupProcessing.
    stop();
    ProcessSetup setup{mode, sampleSize, maxBlock, sampleRate};
    if (processor->setupProcessing(setup) != kResultOk) return false;
    // Each flag is set only after its call succeeds, so stop undoes just the steps that worked; a
    // failed setProcessing leaves the plugin active until stop.
    if (component->setActive(true) != kResultOk) return false;
    active = true;
    if (processor->setProcessing(true) != kResultOk) return false;
    processing = true;
    return true;
}

void PluginInstance::stop() {
    if (processing) processor->setProcessing(false);
    processing = false;
    if (active) component->setActive(false);
    active = false;
}

bool PluginInstance::saveComponentState(std::vector<char>& out) {
    IPtr<MemoryStream> stream = owned(new MemoryStream());
    // out is only written when getState succeeds; on failure it keeps its previous contents.
    if (component->getState(stream.get()) != kResultOk) return false;
    out = stream->data;
    return true;
}

bool PluginInstance::saveControllerState(std::vector<char>& out) {
    IPtr<MemoryStream> stream = owned(new MemoryStream());
    if (controller->getState(stream.get()) != kResultOk) return false;
    out = stream->data;
    return true;
}

} // namespace tovik::host
