#include "controller/Controller.h"

#include "model/Catalogue.h"

#include <cmath>
#include <cstring>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace tovik {
namespace {

// 8-bit text into a 128-unit host string, zero-filled.
void widen(String128 dest, const char* text) {
    std::memset(dest, 0, sizeof(String128));
    for (int i = 0; i < 127 && text[i] != 0; ++i)
        dest[i] = static_cast<char16>(static_cast<unsigned char>(text[i]));
}

bool isParameterId(ParamID id) {
    return id < static_cast<ParamID>(kParameterCount);
}

} // namespace

Controller::Controller() {
    resetModel();
}

Controller::~Controller() {
    releaseHostReferences();
}

void Controller::releaseHostReferences() {
    if (componentHandler != nullptr) componentHandler->release();
    componentHandler = nullptr;
    if (hostApplication != nullptr) hostApplication->release();
    hostApplication = nullptr;
    if (peer != nullptr) peer->release();
    peer = nullptr;
}

void Controller::resetModel() {
    for (double& p : params)
        p = 0.0;
    params[kParamChaos] = 0.5;
    params[kParamMix] = 1.0;
    chain = Chain{};
    currentSeed = 0;
    lastChaos = -1.0f;
}

// ---- FUnknown ----

tresult PLUGIN_API Controller::queryInterface(const TUID iid, void** obj) {
    if (obj == nullptr) return kInvalidArgument;
    *obj = nullptr;
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, IEditController::iid))
        *obj = static_cast<IEditController*>(this);
    else if (FUnknownPrivate::iidEqual(iid, IEditController2::iid))
        *obj = static_cast<IEditController2*>(this);
    else if (FUnknownPrivate::iidEqual(iid, IConnectionPoint::iid))
        *obj = static_cast<IConnectionPoint*>(this);
    else
        return kNoInterface;
    addRef();
    return kResultOk;
}

uint32 PLUGIN_API Controller::addRef() {
    return static_cast<uint32>(++refCount);
}

uint32 PLUGIN_API Controller::release() {
    const int32 count = --refCount;
    if (count == 0) delete this;
    return static_cast<uint32>(count);
}

// ---- IPluginBase ----

tresult PLUGIN_API Controller::initialize(FUnknown* context) {
    IHostApplication* application = nullptr;
    if (context != nullptr &&
        context->queryInterface(IHostApplication::iid, reinterpret_cast<void**>(&application)) != kResultOk)
        application = nullptr;
    if (hostApplication != nullptr) hostApplication->release();
    hostApplication = application;
    resetModel();
    return kResultOk;
}

tresult PLUGIN_API Controller::terminate() {
    releaseHostReferences();
    return kResultOk;
}

// ---- IEditController: state ----

tresult PLUGIN_API Controller::setComponentState(IBStream* state) {
    if (state == nullptr) return kInvalidArgument;
    return kNotImplemented;
}

tresult PLUGIN_API Controller::setState(IBStream* state) {
    if (state == nullptr) return kInvalidArgument;
    return kNotImplemented;
}

tresult PLUGIN_API Controller::getState(IBStream* state) {
    if (state == nullptr) return kInvalidArgument;
    return kNotImplemented;
}

// ---- IEditController: parameters ----

int32 PLUGIN_API Controller::getParameterCount() {
    return kParameterCount;
}

tresult PLUGIN_API Controller::getParameterInfo(int32 paramIndex, ParameterInfo& info) {
    ParameterSpec spec;
    if (!parameterSpec(paramIndex, spec)) return kInvalidArgument;
    std::memset(&info, 0, sizeof(info));
    info.id = static_cast<ParamID>(paramIndex);
    widen(info.title, spec.title);
    widen(info.shortTitle, spec.shortTitle);
    widen(info.units, spec.units);
    info.stepCount = spec.stepCount;
    info.defaultNormalizedValue = spec.defaultValue;
    info.unitId = 0; // the root unit
    info.flags = spec.flags;
    return kResultOk;
}

tresult PLUGIN_API Controller::getParamStringByValue(ParamID id, ParamValue valueNormalized,
                                                     String128 string) {
    if (string == nullptr) return kInvalidArgument;
    char text[128];
    parameterText(static_cast<int32_t>(id), valueNormalized, text, sizeof(text));
    widen(string, text);
    return kResultOk;
}

tresult PLUGIN_API Controller::getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized) {
    if (string == nullptr) return kInvalidArgument;
    char text[64];
    int n = 0;
    for (; n < 63 && string[n] != 0; ++n)
        text[n] = string[n] < 128 ? static_cast<char>(string[n]) : '?';
    text[n] = 0;
    valueNormalized = parameterValueFromText(static_cast<int32_t>(id), text);
    return kResultOk;
}

ParamValue PLUGIN_API Controller::normalizedParamToPlain(ParamID id, ParamValue valueNormalized) {
    return normalizedToPlain(static_cast<int32_t>(id), valueNormalized);
}

ParamValue PLUGIN_API Controller::plainParamToNormalized(ParamID id, ParamValue plainValue) {
    return plainToNormalized(static_cast<int32_t>(id), plainValue);
}

ParamValue PLUGIN_API Controller::getParamNormalized(ParamID id) {
    return isParameterId(id) ? params[id] : 0.0;
}

tresult PLUGIN_API Controller::setParamNormalized(ParamID id, ParamValue value) {
    if (!isParameterId(id) || !std::isfinite(value)) return kInvalidArgument;
    const float v = clampNormalized(value);
    params[id] = v;

    const auto pid = static_cast<int32_t>(id);
    if (pid >= kParamFirstSlotField && pid <= kParamLastSlotField) {
        applySlotParameter((pid - kParamFirstSlotField) / 6, (pid - kParamFirstSlotField) % 6, v);
    } else if (pid >= kParamFirstExtraValue && pid <= kParamLastExtraValue) {
        chain.slots[(pid - kParamFirstExtraValue) / 3].values[5 + (pid - kParamFirstExtraValue) % 3] = v;
    } else if (pid == kParamSeedHigh || pid == kParamSeedLow || pid == kParamCharacter) {
        // The host now leads: its next seed or character is followed again.
        localChainPending = false;
    }
    return kResultOk;
}

tresult PLUGIN_API Controller::setComponentHandler(IComponentHandler* handler) {
    if (handler == componentHandler) return kResultOk;
    if (handler != nullptr) handler->addRef();
    if (componentHandler != nullptr) componentHandler->release();
    componentHandler = handler;
    return kResultOk;
}

IPlugView* PLUGIN_API Controller::createView(FIDString) {
    return nullptr;
}

// ---- IEditController2 ----

tresult PLUGIN_API Controller::setKnobMode(KnobMode) {
    return kResultOk;
}
tresult PLUGIN_API Controller::openHelp(TBool) {
    return kResultFalse;
}
tresult PLUGIN_API Controller::openAboutBox(TBool) {
    return kResultFalse;
}

// ---- IConnectionPoint ----

tresult PLUGIN_API Controller::connect(IConnectionPoint* other) {
    if (other == peer) return kResultOk;
    if (other != nullptr) other->addRef();
    if (peer != nullptr) peer->release();
    peer = other;
    return kResultOk;
}

tresult PLUGIN_API Controller::disconnect(IConnectionPoint* other) {
    if (other != nullptr && other != peer) return kResultOk;
    if (peer != nullptr) peer->release();
    peer = nullptr;
    return kResultOk;
}

tresult PLUGIN_API Controller::notify(IMessage* message) {
    if (message == nullptr) return kInvalidArgument;
    return kResultOk;
}

// ---- Model ----

void Controller::applySlotParameter(int slot, int index, float value) {
    if (slot < 0 || slot >= kMaxSlots || index < 0 || index > 5) return;
    Slot& target = chain.slots[slot];
    if (index == 0) {
        int32_t moduleIndex = static_cast<int32_t>(17.0f * value + 0.5f);
        moduleIndex = moduleIndex < 0 ? 0 : (moduleIndex > kModuleCount ? kModuleCount : moduleIndex);
        const int32_t type = clampModuleType(moduleIndex);
        if (slot >= chain.count) {
            if (type == kModuleNone) return;
            chain.count = slot + 1;
        }
        target.type = type;
        for (int j = 0; j < kSlotValues; ++j)
            target.values[j] = static_cast<float>(params[slotValueParamId(slot, j)]);
        return;
    }
    if (slot >= chain.count || target.type == kModuleNone) return;
    target.values[index - 1] = std::isfinite(value) ? clampNormalized(value) : 0.0f;
}

} // namespace tovik
