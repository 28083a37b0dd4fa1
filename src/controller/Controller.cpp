#include "controller/Controller.h"

#include "model/Catalogue.h"
#include "model/Generator.h"
#include "model/ParameterCodec.h"
#include "presets/FactoryPresets.h"
#include "presets/PresetLocation.h"
#include "presets/PresetText.h"
#include "presets/ProgramSound.h"
#include "session/ChainMessage.h"
#include "vst3/HostReferences.h"
#include "vst3/HostStream.h"

#include <cmath>
#include <cstdlib>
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

// The chain follows a slot field's new value. P6..P8 are kept whatever the slot holds.
void followSlotField(Controller& controller, int32_t id, float value) {
    int slot = 0;
    int index = 0;
    if (!slotFieldForParamId(id, slot, index)) return;
    if (index < kSlotFirstExtraValue)
        controller.applySlotParameter(slot, index + 1, value);
    else
        controller.chain.slots[slot].values[index] = value;
}

bool sameParameters(const double* a, const double* b) {
    return std::memcmp(a, b, sizeof(double) * kParameterCount) == 0;
}

} // namespace

Controller::Controller() {
    resetModel();
}

Controller::~Controller() {
    releaseHostReferences();
}

void Controller::releaseHostReferences() {
    endGesture();
    dropReference(componentHandler);
    dropReference(hostApplication);
    dropReference(peer);
}

void Controller::resetModel() {
    for (double& p : params)
        p = 0.0;
    params[kParamChaos] = 0.5;
    params[kParamMix] = 1.0;
    chain = Chain{};
    currentSeed = 0;
    lastChaos = -1.0f;
    extras = ExtraSettings{};
    shownTarget = MorphTarget{};
    targetInUse = false;
}

// ---- FUnknown ----

tresult PLUGIN_API Controller::queryInterface(const TUID iid, void** obj) {
    if (obj == nullptr) return kInvalidArgument;
    *obj = nullptr;
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, IPluginBase::iid) ||
        FUnknownPrivate::iidEqual(iid, IEditController::iid))
        *obj = static_cast<IEditController*>(this);
    else if (FUnknownPrivate::iidEqual(iid, IEditController2::iid))
        *obj = static_cast<IEditController2*>(this);
    else if (FUnknownPrivate::iidEqual(iid, IConnectionPoint::iid))
        *obj = static_cast<IConnectionPoint*>(this);
    else if (FUnknownPrivate::iidEqual(iid, IUnitInfo::iid))
        *obj = static_cast<IUnitInfo*>(this);
    else if (FUnknownPrivate::iidEqual(iid, IMidiMapping::iid))
        *obj = static_cast<IMidiMapping*>(this);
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
    holdQueried(hostApplication, context);
    try {
        resetModel();
        if (!presetsLoaded) {
            presetsLoaded = true;
            factoryPresets.loadText(factoryPresetText());
            userPresets.loadFile(presetFilePath());
        }
        undoCount = 0;
        undoIndex = -1;
        drawProvisionalSound();
    } catch (...) {
        return kInternalError;
    }
    return kResultOk;
}

tresult PLUGIN_API Controller::terminate() {
    releaseHostReferences();
    return kResultOk;
}

// ---- IEditController: state ----

tresult PLUGIN_API Controller::setComponentState(IBStream* state) {
    if (state == nullptr) return kInvalidArgument;
    localChainPending = false;
    try {
        double before[kParameterCount];
        std::memcpy(before, params, sizeof params);
        const tresult result = readState(state, true);
        tellHostOfChanges(before);
        followHeardSound();
        return result;
    } catch (...) {
        return kInternalError;
    }
}

tresult PLUGIN_API Controller::setState(IBStream* state) {
    if (state == nullptr) return kInvalidArgument;
    try {
        double before[kParameterCount];
        std::memcpy(before, params, sizeof params);
        const tresult result = readState(state, false);
        tellHostOfChanges(before);
        followHeardSound();
        return result;
    } catch (...) {
        return kInternalError;
    }
}

tresult PLUGIN_API Controller::getState(IBStream* state) {
    if (state == nullptr) return kInvalidArgument;
    try {
        writeState(state);
    } catch (...) {
        return kInternalError;
    }
    return kResultOk;
}

tresult Controller::readState(IBStream* state, bool fromComponent) {
    localChainPending = false;

    // Header: nothing changes unless all six fields read.
    ControllerStateRead read;
    HostStream source(*state);
    if (!readControllerState(source, read)) return kResultFalse;
    const StoredSound& stored = read.sound;
    provisional = false;

    // Hosts restore the processor's state and then ours. When nothing has changed in between, the
    // sound stays as the processor's state made it; our own section is only read past.
    const bool keepComponentSound = !fromComponent && componentSoundKept && heardSound().same(componentSound);
    componentSoundKept = false;

    if (!keepComponentSound) {
        params[kParamChaos] = normalizedOrZero(floatFromBits(stored.chaosBits));
        params[kParamMix] = normalizedOrZero(floatFromBits(stored.mixBits));
        params[kParamBypass] = stored.bypass != 0 ? 1.0 : 0.0;
        setSeedParameters(stored.seed);

        // The chain as the processor played it. Any defect drops it for the one the seed generates.
        if (!stored.chainRead) {
            lastChaos = -1.0f;
            refreshChainFromParameters();
        } else {
            if (stored.characterRead) {
                character = clampCharacter(static_cast<int32_t>(stored.character));
                params[kParamCharacter] = characterValue(character);
                if (stored.locksRead)
                    params[kParamLockedSlots] = lockMaskValue(static_cast<int32_t>(stored.locks));
                for (int i = 0; i < kMaxSlots; ++i)
                    params[muteParamId(i)] = muteValue(stored.mutes, i);
            }
            lastChaos = -1.0f;
            refreshChainFromParameters();
            chain = stored.chain;
            for (int i = 0; i < kMaxSlots; ++i) {
                params[slotTypeParamId(i)] = moduleTypeValue(chain.slots[i].type);
                for (int j = 0; j < kSlotFirstExtraValue; ++j)
                    params[slotValueParamId(i, j)] = chain.slots[i].values[j];
            }
        }

        currentSeed = stored.seed;
        lastChaos = static_cast<float>(params[kParamChaos]);
        syncSlotParameters();
    }
    // The history section applies over the sound just set (it becomes the only undo step); the
    // extra settings after it come last. A processor's state has no history section.
    if (read.historyRead) takeHistorySection(std::move(read.history));
    const ExtraSettings& readExtras = read.extras;
    const int32_t program = extras.program;
    if (!keepComponentSound) extras = readExtras;
    // The chosen program is ours alone: the processor's state never names one.
    extras.program = fromComponent ? program : readExtras.program;
    if (!fromComponent) params[kParamProgram] = valueOfProgram(extras.program);
    params[kParamSync] = extras.sync ? 1.0 : 0.0;
    params[kParamLevel] = extras.level ? 1.0 : 0.0;
    params[kParamMorph] = extras.morph;
    targetInUse = extras.target.present || extras.morph > 0.0f;
    shownTarget = extras.target;
    if (extras.target.present) {
        params[kParamTargetSeedHigh] = seedHighValue(extras.target.seed);
        params[kParamTargetSeedLow] = seedLowValue(extras.target.seed);
    }
    // Our own state brings the history: its entry before the current one is the target to go to.
    if (!fromComponent) offerDefaultTarget();

    if (fromComponent && stored.chainRead && stored.characterRead) {
        componentSound = heardSound();
        componentSoundKept = true;
    }
    return kResultOk;
}

bool Controller::HeardSound::same(const HeardSound& other) const {
    return std::memcmp(&chain, &other.chain, sizeof(Chain)) == 0 && seed == other.seed &&
           chaos == other.chaos && mix == other.mix && bypass == other.bypass &&
           character == other.character && locks == other.locks && mutes == other.mutes;
}

Controller::HeardSound Controller::heardSound() const {
    HeardSound sound;
    sound.chain = chain;
    sound.seed = seedFromParameters();
    sound.chaos = static_cast<float>(params[kParamChaos]);
    sound.mix = static_cast<float>(params[kParamMix]);
    sound.bypass = params[kParamBypass] >= 0.5;
    sound.character = character;
    sound.locks = lockMask();
    sound.mutes = muteMask();
    return sound;
}

void Controller::writeState(IBStream* state) {
    SoundSection sound;
    sound.seed = seedFromParameters();
    sound.chaos = static_cast<float>(params[kParamChaos]);
    sound.mix = static_cast<float>(params[kParamMix]);
    sound.bypass = params[kParamBypass] >= 0.5;
    sound.chain = chain;
    sound.character = static_cast<uint32_t>(character);
    sound.lockMask = lockMask();
    sound.muteMask = muteMask();
    HostStream sink(*state);
    writeControllerState(sink, sound, currentSoundId, nextSoundId, evolveAmount, history, extras);
}

// ---- IEditController: parameters ----

int32 PLUGIN_API Controller::getParameterCount() {
    return kParameterCount;
}

tresult PLUGIN_API Controller::getParameterInfo(int32 paramIndex, ParameterInfo& info) {
    ParameterDef def;
    if (!parameterDef(paramIndex, def)) return kInvalidArgument;
    std::memset(&info, 0, sizeof(info));
    info.id = static_cast<ParamID>(paramIndex);
    widen(info.title, def.title);
    widen(info.shortTitle, def.shortTitle);
    widen(info.units, def.units);
    info.stepCount = def.stepCount;
    if (paramIndex == kParamProgram) info.stepCount = programCount() > 1 ? programCount() - 1 : 0;
    info.defaultNormalizedValue = def.defaultValue;
    info.unitId = 0; // the root unit
    info.flags = def.flags;
    return kResultOk;
}

tresult PLUGIN_API Controller::getParamStringByValue(ParamID id, ParamValue valueNormalized,
                                                     String128 string) {
    if (string == nullptr) return kInvalidArgument;
    if (id == static_cast<ParamID>(kParamProgram)) {
        const Preset* preset = programAt(programFromValue(valueNormalized));
        widen(string, preset != nullptr ? preset->name.c_str() : "");
        return kResultOk;
    }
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
    if (id == static_cast<ParamID>(kParamProgram)) {
        // A preset's name, else its number in the list.
        for (int i = 0; i < programCount(); ++i)
            if (programAt(i)->name == text) {
                valueNormalized = valueOfProgram(i);
                return kResultOk;
            }
        valueNormalized = valueOfProgram(std::atoi(text));
        return kResultOk;
    }
    valueNormalized = parameterValueFromText(static_cast<int32_t>(id), text);
    return kResultOk;
}

ParamValue PLUGIN_API Controller::normalizedParamToPlain(ParamID id, ParamValue valueNormalized) {
    // The program's plain value is its index in the list.
    if (id == static_cast<ParamID>(kParamProgram)) return programFromValue(valueNormalized);
    return normalizedToPlain(static_cast<int32_t>(id), valueNormalized);
}

ParamValue PLUGIN_API Controller::plainParamToNormalized(ParamID id, ParamValue plainValue) {
    if (id == static_cast<ParamID>(kParamProgram))
        return std::isfinite(plainValue) ? valueOfProgram(static_cast<int>(std::lround(plainValue))) : 0.0;
    return plainToNormalized(static_cast<int32_t>(id), plainValue);
}

ParamValue PLUGIN_API Controller::getParamNormalized(ParamID id) {
    return isParameterId(id) ? params[id] : 0.0;
}

tresult PLUGIN_API Controller::setParamNormalized(ParamID id, ParamValue value) {
    if (!isParameterId(id) || !std::isfinite(value)) return kInvalidArgument;
    const float v = clampNormalized(value);
    try {
        if (id == static_cast<ParamID>(kParamProgram)) {
            // A program change from the host's menu plays the preset as the preset bar does, every
            // value reported as an edit so the processor follows, the same program again included.
            // The edits are all the host hears of it: Ardour 7's restartComponent never returns
            // when called from within its program change.
            applyProgram(programFromValue(v));
            return kResultOk;
        }
        // Hosts echo our own edits back at once (Ardour does so from inside performEdit, while we
        // are still reporting a preset field by field): the value we are reporting changes nothing.
        if (reportDepth > 0 && params[id] == static_cast<double>(v)) return kResultOk;
        double before[kParameterCount];
        std::memcpy(before, params, sizeof params);
        params[id] = v;
        before[id] = v; // the host knows its own value

        const auto pid = static_cast<int32_t>(id);
        if (isSlotFieldParamId(pid)) {
            followSlotField(*this, pid, v);
        } else if (pid == kParamSeedHigh || pid == kParamSeedLow || pid == kParamCharacter) {
            // The host now leads: its next seed or character is followed again. A seed arrives as
            // two ids; the first regenerates from half of it, the second puts the chain right.
            localChainPending = false;
            if (pid != kParamCharacter) provisional = false;
            if (pid == kParamCharacter) character = characterFromValue(static_cast<double>(v));
            refreshChainFromParameters();
        } else if (pid == kParamSync) {
            extras.sync = v >= 0.5f;
        } else if (pid == kParamLevel) {
            extras.level = v >= 0.5f;
        } else if (pid == kParamMorph) {
            extras.morph = v;
            if (v > 0.0f) startUsingMorph();
        } else if (pid == kParamTargetSeedLow) {
            followReportedTarget();
        }
        tellHostOfChanges(before);
        followHeardSound();
    } catch (...) {
        return kInternalError;
    }
    return kResultOk;
}

tresult PLUGIN_API Controller::getMidiControllerAssignment(int32 busIndex, int16,
                                                           CtrlNumber midiControllerNumber, ParamID& id) {
    // The mod wheel moves MORPH, so that a keyboard can glide between the sounds as it plays.
    if (busIndex != 0 || midiControllerNumber != kCtrlModWheel) return kResultFalse;
    id = static_cast<ParamID>(kParamMorph);
    return kResultTrue;
}

tresult PLUGIN_API Controller::setComponentHandler(IComponentHandler* handler) {
    if (handler == componentHandler) return kResultOk;
    // The open gesture's endEdit belongs to the handler that heard its beginEdit.
    endGesture();
    holdReference(componentHandler, handler);
    return kResultOk;
}

IPlugView* PLUGIN_API Controller::createView(FIDString name) {
    if (name == nullptr || std::strcmp(name, ViewType::kEditor) != 0 || editorViewFactory == nullptr)
        return nullptr;
    return editorViewFactory(*this, hostApplication);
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
    holdReference(peer, other);
    try {
        sendUserPrograms();
    } catch (...) {
        return kOutOfMemory;
    }
    return kResultOk;
}

tresult PLUGIN_API Controller::disconnect(IConnectionPoint* other) {
    disconnectPeer(peer, other);
    return kResultOk;
}

tresult PLUGIN_API Controller::notify(IMessage* message) {
    if (message == nullptr) return kInvalidArgument;
    IAttributeList* attributes = message->getAttributes();
    if (attributes == nullptr) return kResultOk;
    double before[kParameterCount];
    std::memcpy(before, params, sizeof params);

    TChar seedText[kSeedTextReadUnits] = {};
    if (attributes->getString(kChainSeedAttribute, seedText, sizeof seedText) == kResultOk) {
        seedText[kSeedTextReadUnits - 1] = 0;
        const uint32_t seed = parseSeedText(seedText, kSeedTextReadUnits - 1);
        if (seed != 0) {
            setSeedParameters(seed);
            provisional = false;
        }
    }

    double chaos = 0.0;
    if (attributes->getFloat(kChainChaosAttribute, chaos) == kResultOk && std::isfinite(chaos))
        params[kParamChaos] = clampNormalized(chaos);

    const void* data = nullptr;
    uint32 size = 0;
    Chain received;
    if (attributes->getBinary(kChainAttribute, data, size) == kResultOk &&
        decodeChainPayload(data, size, received)) {
        localChainPending = false;
        provisional = false;
        chain = received;
        currentSeed = seedFromParameters();
        lastChaos = static_cast<float>(params[kParamChaos]);
        syncSlotParameters();
    } else if (!localChainPending) {
        refreshChainFromParameters();
    }
    tellHostOfChanges(before);
    followHeardSound();
    return kResultOk;
}

// ---- Model ----

uint32_t Controller::lockMask() const {
    return lockMaskFromValue(params[kParamLockedSlots]);
}

uint32_t Controller::muteMask() const {
    uint32_t mask = 0;
    for (int i = 0; i < kMaxSlots; ++i)
        if (switchIsOn(params[muteParamId(i)])) mask |= 1u << i;
    return mask;
}

uint32_t Controller::seedFromParameters() const {
    return seedFromValues(params[kParamSeedHigh], params[kParamSeedLow]);
}

void Controller::setSeedParameters(uint32_t seed) {
    params[kParamSeedHigh] = seedHighValue(seed);
    params[kParamSeedLow] = seedLowValue(seed);
}

void Controller::reportEdit(int32_t id) {
    if (componentHandler == nullptr) return;
    const auto pid = static_cast<ParamID>(id);
    // While the host hears of an edit, what it hands back is that edit (see setParamNormalized).
    struct Reporting {
        int& depth;
        explicit Reporting(int& d) : depth(d) { ++depth; }
        ~Reporting() { --depth; }
        Reporting(const Reporting&) = delete;
        Reporting& operator=(const Reporting&) = delete;
    } reporting(reportDepth);
    if (id == gestureId) {
        componentHandler->performEdit(pid, params[id]);
        return;
    }
    componentHandler->beginEdit(pid);
    componentHandler->performEdit(pid, params[id]);
    componentHandler->endEdit(pid);
}

void Controller::beginGesture(int32_t id) {
    if (id < 0 || id >= kParameterCount) return;
    noteUserEdit();
    endGesture();
    gestureId = id;
    if (componentHandler != nullptr) componentHandler->beginEdit(static_cast<ParamID>(id));
}

void Controller::endGesture() {
    if (gestureId < 0) return;
    const auto pid = static_cast<ParamID>(gestureId);
    gestureId = -1;
    if (componentHandler != nullptr) componentHandler->endEdit(pid);
}

void Controller::tellHostOfChanges(const double (&before)[kParameterCount]) {
    if (componentHandler == nullptr || sameParameters(before, params)) return;
    componentHandler->restartComponent(kParamValuesChanged);
}

void Controller::setParameter(int32_t id, double value) {
    if (id < 0 || id >= kParameterCount) return;
    params[id] = normalizedOrZero(value);
    if (id == kParamSync) extras.sync = params[id] >= 0.5;
    if (id == kParamLevel) extras.level = params[id] >= 0.5;
    // The editor's MORPH reaches here, not setParamNormalized: moving it puts the target in use
    // as a host's automation does.
    if (id == kParamMorph) {
        extras.morph = static_cast<float>(params[id]);
        if (params[id] > 0.0) startUsingMorph();
    }
    reportEdit(id);
}

void Controller::editParameter(int32_t id, double value) {
    if (id < 0 || id >= kParameterCount) return;
    noteUserEdit();
    setParameter(id, value);
    followSlotField(*this, id, static_cast<float>(params[id]));
}

void Controller::applySlotParameter(int slot, int index, float value) {
    if (slot < 0 || slot >= kMaxSlots || index < 0 || index > 5) return;
    Slot& target = chain.slots[slot];
    if (index == 0) {
        const int32_t type = moduleTypeFromValueFloat(normalizedOrZero(value));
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
    target.values[index - 1] = normalizedOrZero(value);
}

void Controller::regenerateChain(uint32_t seed, float chaos, int32_t generationCharacter) {
    // Locked slots are carried over from the chain being replaced, which is also the output.
    const Chain previous = chain;
    generateChain(chain, seed, chaos, characterProfile(clampCharacter(generationCharacter)), previous,
                  static_cast<int32_t>(lockMask()));
}

void Controller::refreshChainFromParameters() {
    const uint32_t seed = seedFromParameters();
    const auto chaos = static_cast<float>(params[kParamChaos]);
    const int32_t generationCharacter = characterFromValue(params[kParamCharacter]);
    if (seed == 0 || localChainPending) return;
    // Chaos alone shapes the next chain: the processor plays on with the one it has, and so must
    // this copy, or the editor would show a chain nobody hears. A negative lastChaos asks for the
    // chain of the seed again.
    if (seed == currentSeed && lastChaos >= 0.0f) return;
    regenerateChain(seed, chaos, generationCharacter);
    lastChaos = chaos;
    currentSeed = seed;
    syncSlotParameters();
}

void Controller::syncSlotParameters() {
    for (int k = 0; k < kMaxSlots; ++k) {
        const Slot& slot = chain.slots[k];
        const int32_t type = k < chain.count ? slot.type : kModuleNone;
        params[slotTypeParamId(k)] = moduleTypeValue(type);
        for (int j = 0; j < kSlotValues; ++j)
            params[slotValueParamId(k, j)] = type != kModuleNone ? slot.values[j] : 0.0;
    }
}

void Controller::startRandomSound(int32_t newCharacter, bool keepCharacter) {
    openingLive = false;
    pendingOrigin = SoundOrigin::CapturedEdits;
    pushUndo();
    pendingOrigin = SoundOrigin::Random;

    character = clampCharacter(newCharacter);
    for (int i = 0; i < kMaxSlots; ++i)
        setParameter(muteParamId(i), 0.0);

    localSeed = newRandomSeed();
    localChainPending = true;
    // RANDOM is another draw with the settings as they are, INTENSITY included, just as the
    // processor's own draws (the Randomize parameter, a note) keep its chaos. A character card
    // brings the character's rules instead: an intensity from the character's range.
    const float chaos =
        keepCharacter ? normalizedOrZero(params[kParamChaos]) : characterChaos(localSeed, character);
    regenerateChain(localSeed, chaos, character);
    lastChaos = chaos;
    currentSeed = localSeed;
    params[kParamChaos] = chaos;
    setSeedParameters(localSeed);
    params[kParamCharacter] = characterValue(character);

    if (!keepCharacter) reportEdit(kParamCharacter);
    reportEdit(kParamChaos);
    reportEdit(kParamSeedHigh);
    reportEdit(kParamSeedLow);
    // The slot fields follow the new chain at once, not only after a message from the processor
    // that no host passes on after connecting; they are no edits, so the host is asked to re-read.
    double before[kParameterCount];
    std::memcpy(before, params, sizeof params);
    syncSlotParameters();
    tellHostOfChanges(before);
    // The seed is already drawn here; a trigger left up in the cache would only ask for another.
    if (keepCharacter) params[kParamRandomize] = 0.0;

    currentPresetName.clear();
    provisional = false;
    pushUndo();
}

void Controller::drawProvisionalSound() {
    openingLive = true;
    openingSoundId = 0;
    provisional = true;
    // The processor starts from a seed of its own at chaos 0.5 in its character. A draw made the
    // same way turns into exactly its chain once that seed arrives, by whatever way the host
    // passes it on (the chain message, its state or the reported seed parameters).
    character = clampCharacter(character);
    localSeed = newRandomSeed();
    localChainPending = true;
    params[kParamChaos] = 0.5;
    regenerateChain(localSeed, 0.5f, character);
    lastChaos = 0.5f;
    currentSeed = localSeed;
    setSeedParameters(localSeed);
    params[kParamCharacter] = characterValue(character);
    syncSlotParameters();
    currentPresetName.clear();
}

void Controller::followHeardSound() {
    if (!openingLive || provisional || currentSeed == 0) return;
    const Sound sound = snapshotSound();
    // A sound the host brings is no change to the project: the host is not told it is dirty.
    const bool wasQuiet = quietHistory;
    quietHistory = true;
    bool followed = false;
    for (HistoryEntry& entry : history) {
        if (openingSoundId == 0 || entry.id != openingSoundId || currentSoundId != openingSoundId) continue;
        if (!(entry.sound == sound)) {
            entry.sound = sound;
            undoStack[0] = sound;
            undoCount = 1;
            undoIndex = 0;
            markDirty();
        }
        followed = true;
    }
    if (!followed) {
        undoCount = 0;
        undoIndex = -1;
        const uint32_t next = nextSoundId;
        pendingOrigin = SoundOrigin::Random;
        pushUndo();
        if (nextSoundId != next) openingSoundId = currentSoundId;
    }
    quietHistory = wasQuiet;
}

void Controller::noteUserEdit() {
    // An edit of a provisional sound ends nothing: the processor's sound, when it comes, still
    // becomes the first entry.
    if (!provisional) openingLive = false;
}

void Controller::newRandomSound(int32_t newCharacter) {
    startRandomSound(newCharacter, false);
}

void Controller::rerollSound() {
    startRandomSound(character, true);
}

void Controller::applyPreset(const Preset& preset) {
    openingLive = false;
    character = preset.character;
    const uint32_t seed = preset.seed != 0 ? preset.seed : newRandomSeed();
    const bool newSeed = seed != seedFromParameters();
    localSeed = seed;
    localChainPending = true;

    // The same chain a host program change hands to the processor.
    chain = programSound(preset).chain;

    currentSeed = seed;
    lastChaos = normalizedOrZero(preset.chaos);

    setParameter(kParamCharacter, characterValue(character));
    setParameter(kParamChaos, preset.chaos);
    setParameter(kParamMix, preset.mix);
    setParameter(kParamSeedHigh, seedHighValue(seed));
    setParameter(kParamSeedLow, seedLowValue(seed));
    // The processor clears its mutes for a new seed. A preset keeps none (applySound sets the
    // mutes of its sound after this), so the slots shown muted go with it even where the host
    // never hands the processor's report back.
    if (newSeed && !restoring)
        for (int i = 0; i < kMaxSlots; ++i)
            if (switchIsOn(params[muteParamId(i)])) setParameter(muteParamId(i), 0.0);
    for (int i = 0; i < kMaxSlots; ++i) {
        setParameter(slotTypeParamId(i), moduleTypeValue(chain.slots[i].type));
        for (int j = 0; j < kSlotValues; ++j)
            setParameter(slotValueParamId(i, j), chain.slots[i].values[j]);
    }

    syncSlotParameters();
    localChainPending = false;
    provisional = false;
    currentPresetName = preset.name;
    pendingOrigin = SoundOrigin::Preset;
    pushUndo();
}

void Controller::applySound(const Sound& sound) {
    const bool wasRestoring = restoring;
    restoring = true;
    applyPreset(sound);
    setParameter(kParamLockedSlots, lockMaskValue(sound.lockMask));
    setParameter(kParamBypass, sound.bypass ? 1.0 : 0.0);
    for (int i = 0; i < kMaxSlots; ++i)
        setParameter(muteParamId(i), muteValue(sound.muteMask, i));
    restoring = wasRestoring;
}

Sound Controller::snapshotSound() const {
    Sound sound;
    static_cast<Preset&>(sound) = makePresetFromCurrent("");
    sound.lockMask = lockMask();
    sound.bypass = params[kParamBypass] >= 0.5;
    sound.muteMask = muteMask();
    for (PresetSlot& slot : sound.slots)
        for (float& v : slot.values)
            v = normalizedOrZero(v);
    return sound;
}

Preset Controller::makePresetFromCurrent(const std::string& name) const {
    Preset preset;
    preset.name = name;
    preset.character = character;
    preset.seed = currentSeed != 0 ? currentSeed : (localSeed != 0 ? localSeed : newRandomSeed());
    preset.chaos = static_cast<float>(params[kParamChaos]);
    preset.mix = static_cast<float>(params[kParamMix]);
    const int32_t count = chain.count < kMaxSlots ? chain.count : kMaxSlots;
    for (int i = 0; i < count; ++i) {
        const Slot& slot = chain.slots[i];
        if (slot.type == kModuleNone) continue;
        preset.slots[i].type = static_cast<float>(slot.type);
        std::memcpy(preset.slots[i].values, slot.values, sizeof slot.values);
    }
    return preset;
}

// Other instances in the session share the file and may have written it since this one read
// it: saving and deleting start from what the file holds now, so their presets are not written
// away. A file that cannot be read leaves the list as this instance knows it.
void Controller::takeUpUserPresetFile() {
    PresetLibrary onDisk;
    if (onDisk.loadFile(presetFilePath())) userPresets = std::move(onDisk);
}

int Controller::saveUserPreset(const std::string& name) {
    if (name.empty()) return -1;
    takeUpUserPresetFile();
    // A user preset under a factory name could never be told apart from it by name, and the
    // host's program list would show the same name twice.
    std::string stored = sanitizeText(name, kPresetNameLength);
    if (factoryPresets.findByName(stored) >= 0) stored = userPresets.freeName(stored, factoryPresets);
    // A full list refuses a new name; then neither the file nor the current name change.
    const int index = userPresets.upsert(makePresetFromCurrent(stored));
    if (index < 0) return -1;
    userPresets.saveFile(presetFilePath());
    // The list keeps the name cleaned (trimmed, no "="); the current name must find it there.
    currentPresetName = userPresets[index].name;
    programListChanged(factoryPresets.size() + index);
    return index;
}

int Controller::takeUpUserPresetFileFinding(int index) {
    // The entry goes by its name: the file may hold the presets in another order by now.
    const std::string name = userPresets[index].name;
    const int occurrence = userPresets.occurrenceOf(index);
    takeUpUserPresetFile();
    const int same = userPresets.findByName(name, occurrence);
    return same >= 0 ? same : userPresets.findByName(name);
}

int Controller::renameUserPreset(int index, const std::string& name) {
    if (index < 0 || index >= userPresets.size() || name.empty()) return -1;
    const std::string old = userPresets[index].name;
    const int onDisk = takeUpUserPresetFileFinding(index);
    if (onDisk < 0) {
        programListChanged(-1);
        return -1;
    }
    std::string wanted = sanitizeText(name, kPresetNameLength);
    if (wanted == old) return onDisk;
    // Taking another preset's name would make two entries only their places tell apart.
    wanted = userPresets.freeName(wanted, factoryPresets);
    userPresets.setName(onDisk, wanted);
    userPresets.saveFile(presetFilePath());
    if (currentPresetName == old) currentPresetName = wanted;
    programListChanged(factoryPresets.size() + onDisk);
    return onDisk;
}

bool Controller::deleteUserPreset(int index) {
    if (index < 0 || index >= userPresets.size()) return false;
    const int onDisk = takeUpUserPresetFileFinding(index);
    if (onDisk >= 0) userPresets.removeAt(onDisk);
    userPresets.saveFile(presetFilePath());
    currentPresetName.clear();
    programListChanged(-1);
    return true;
}

void Controller::toggleSlotLock(int slot) {
    if (slot < 0 || slot >= kMaxSlots) return;
    noteUserEdit();
    const uint32_t mask = lockMask() ^ (1u << slot);
    params[kParamLockedSlots] = lockMaskValue(mask);
    reportEdit(kParamLockedSlots);
}

void Controller::markDirty() {
    ++changeCounter;
    if (componentHandler == nullptr || quietHistory) return;
    IComponentHandler2* handler2 = nullptr;
    if (componentHandler->queryInterface(IComponentHandler2::iid, reinterpret_cast<void**>(&handler2)) ==
            kResultOk &&
        handler2 != nullptr) {
        handler2->setDirty(true);
        handler2->release();
    }
}

} // namespace tovik
