// MORPH on the controller's side: the target the processor holds, as the editor shows it and the
// history records it, MORPH TO and SWAP, and the messages that hand a target to the processor.

#include "controller/Controller.h"
#include "model/Generator.h"
#include "presets/ProgramSound.h"
#include "session/ChainMessage.h"

#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstmessage.h"

#include <cstring>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace tovik {
namespace {

MorphTarget targetOf(const Sound& sound) {
    const ProgramSound program = programSound(sound);
    MorphTarget target;
    target.present = true;
    target.seed = sound.seed;
    target.character = clampCharacter(sound.character);
    target.chaos = sound.chaos;
    target.chain = program.chain;
    return target;
}

bool sameSound(const MorphTarget& target, const Sound& sound) {
    const MorphTarget other = targetOf(sound);
    return target.seed == other.seed && target.character == other.character &&
           std::memcmp(&target.chain, &other.chain, sizeof(Chain)) == 0;
}

} // namespace

const MorphTarget* Controller::morphTarget() const {
    if (!targetInUse) refreshDefaultTarget();
    return shownTarget.present ? &shownTarget : nullptr;
}

void Controller::refreshDefaultTarget() const {
    int position = -1;
    for (int i = 0; i < static_cast<int>(history.size()); ++i)
        if (history[static_cast<size_t>(i)].id == currentSoundId) position = i;
    shownTarget = position > 0 ? targetOf(history[static_cast<size_t>(position - 1)].sound) : MorphTarget{};
}

void Controller::startUsingMorph() {
    if (targetInUse) return;
    refreshDefaultTarget();
    if (!shownTarget.present) return;
    const MorphTarget target = shownTarget;
    takeTarget(target, true);
    sendMorphTarget(target, false);
}

void Controller::takeTarget(const MorphTarget& target, bool inUse) {
    shownTarget = target;
    if (inUse) targetInUse = true;
    extras.target = targetInUse ? shownTarget : MorphTarget{};
    markDirty();
}

void Controller::sendMorphTarget(const MorphTarget& target, bool kept) {
    if (!target.present) return;
    IMessage* message = newPeerMessage(kMorphTargetMessageId);
    if (message == nullptr) return;
    if (IAttributeList* attributes = message->getAttributes()) {
        char16_t text[kSeedTextUnits];
        seedText(target.seed, text);
        attributes->setString(kChainSeedAttribute, reinterpret_cast<const TChar*>(text));
        attributes->setInt(kTargetCharacterAttribute, target.character);
        attributes->setFloat(kChainChaosAttribute, static_cast<double>(target.chaos));
        attributes->setBinary(kChainAttribute, &target.chain, kChainPayloadBytes);
        attributes->setInt(kTargetKeptAttribute, kept ? 1 : 0);
    }
    peer->notify(message);
    message->release();
}

bool Controller::morphTo(uint32_t id) {
    for (const HistoryEntry& entry : history) {
        if (entry.id != id) continue;
        const MorphTarget target = targetOf(entry.sound);
        takeTarget(target, true);
        sendMorphTarget(target, false);
        return true;
    }
    return false;
}

bool Controller::swapMorph() {
    if (!shownTarget.present) return false;
    const MorphTarget incoming = shownTarget;
    const MorphTarget outgoing = targetOf(snapshotSound());
    // The target plays as the sound: from its history entry when it has one, so that the history
    // marks it current, else as a sound of its own.
    uint32_t entryId = 0;
    for (const HistoryEntry& entry : history)
        if (sameSound(incoming, entry.sound)) entryId = entry.id;
    // The processor hears of its new target first, so that the sound it is about to replace
    // does not become the target by the usual rule in between.
    takeTarget(outgoing, true);
    sendMorphTarget(outgoing, false);
    if (entryId != 0) {
        auditionSound(entryId);
    } else {
        const Sound sound = soundOfTarget(incoming);
        pendingOrigin = SoundOrigin::CapturedEdits;
        pushUndo();
        applySound(sound);
        pushUndo();
    }
    markDirty();
    return true;
}

void Controller::followReportedTarget() {
    const uint32_t seed = seedFromValues(params[kParamTargetSeedHigh], params[kParamTargetSeedLow]);
    if (seed == 0 || (shownTarget.present && shownTarget.seed == seed)) return;
    // The sound the processor kept, or one it drew: the history has the first already.
    for (auto it = history.rbegin(); it != history.rend(); ++it) {
        if (it->sound.seed != seed) continue;
        takeTarget(targetOf(it->sound), true);
        return;
    }
    MorphTarget drawn;
    drawn.present = true;
    drawn.seed = seed;
    drawn.character = character;
    drawn.chaos = static_cast<float>(params[kParamChaos]);
    const Chain previous = shownTarget.present ? shownTarget.chain : chain;
    generateChain(drawn.chain, seed, drawn.chaos, characterProfile(character), previous,
                  static_cast<int32_t>(lockMask()));
    takeTarget(drawn, true);
    recordTargetBeside(drawn, SoundOrigin::Random);
}

Sound Controller::soundOfTarget(const MorphTarget& target) const {
    Sound sound = snapshotSound();
    sound.seed = target.seed;
    sound.character = target.character;
    sound.chaos = target.chaos;
    for (int i = 0; i < kMaxSlots; ++i) {
        PresetSlot& slot = sound.slots[i];
        const bool used = i < target.chain.count;
        slot.type = used ? static_cast<float>(target.chain.slots[i].type) : 0.0f;
        for (int k = 0; k < kSlotValues; ++k)
            slot.values[k] = used ? target.chain.slots[i].values[k] : 0.0f;
    }
    return sound;
}

void Controller::recordTargetBeside(const MorphTarget& target, SoundOrigin origin) {
    Sound sound = soundOfTarget(target);
    sound.lockMask = 0;
    sound.muteMask = 0;
    // addToHistory makes its entry the current one, a child of the current one, after comparing
    // them; the target is neither, so the sound's entry is set aside for the call and kept safe.
    const uint32_t current = currentSoundId;
    const SoundOrigin pending = pendingOrigin;
    const uint32_t before = nextSoundId;
    pendingOrigin = origin;
    protectedSoundId = current;
    currentSoundId = 0;
    addToHistory(sound);
    if (nextSoundId != before && !history.empty()) history.back().parentId = current;
    currentSoundId = current;
    protectedSoundId = 0;
    pendingOrigin = pending;
}

bool Controller::evolveTarget(EvolveKind kind, uint32_t seed) {
    // Locks and mutes belong to slot positions, on both sides; soundOfTarget keeps the sound's.
    Sound varied = soundOfTarget(shownTarget);
    if (!varySound(kind, seed, varied.lockMask | varied.muteMask, varied)) return false;
    const MorphTarget target = targetOf(varied);
    takeTarget(target, true);
    sendMorphTarget(target, false);
    recordTargetBeside(target, static_cast<SoundOrigin>(static_cast<int32_t>(kind) + 1));
    return true;
}

void Controller::offerDefaultTarget() {
    if (targetInUse) return;
    refreshDefaultTarget();
    if (shownTarget.present) sendMorphTarget(shownTarget, true);
}

} // namespace tovik
