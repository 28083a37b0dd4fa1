// The sound history unit: undo stack, numbered history with favourites, auditioning, the
// variations and the history section of the controller state. Everything the Controller
// declares under "Sound history, auditioning, favourites and variations" is defined here and
// nowhere else.

#include "controller/Controller.h"
#include "model/Catalogue.h"
#include "model/Generator.h"
#include "model/Variations.h"
#include "vst3/HostStream.h"

#include <cmath>
#include <cstring>
#include <vector>

using namespace Steinberg;

namespace tovik {
namespace {

// The last id that can be handed out: an entry's id must stay below nextSoundId, which has to fit.
constexpr uint32_t kLastSoundId = 0xFFFFFFFEu;

} // namespace

// ---- Undo stack ----

void Controller::pushUndo() {
    if (restoring || currentSeed == 0 || provisional) return;
    const Sound sound = snapshotSound();
    if (undoIndex >= 0) {
        Sound& step = undoStack[static_cast<std::size_t>(undoIndex)];
        if (sound == step) return;
        // Locks shape the next draw, not what is heard: the step keeps the locks as they are now
        // (UNDO then brings them back too) and no entry is added for them.
        if (sameButLocks(sound, step)) {
            step.lockMask = sound.lockMask;
            takeLocksIntoCurrentEntry(sound);
            return;
        }
    }
    addToHistory(sound);

    if (undoIndex + 1 < undoCount) undoCount = undoIndex + 1; // a new step drops the redo steps
    if (undoCount >= kUndoSteps) {
        for (int i = 1; i < kUndoSteps; ++i)
            undoStack[static_cast<std::size_t>(i - 1)] = std::move(undoStack[static_cast<std::size_t>(i)]);
        undoStack[kUndoSteps - 1] = sound;
        undoIndex = kUndoSteps - 1;
    } else {
        undoStack[static_cast<std::size_t>(undoCount)] = sound;
        ++undoCount;
        undoIndex = undoCount - 1;
    }
}

void Controller::restoreUndo(int index) {
    if (index < 0 || index >= undoCount) return;
    const Sound sound = undoStack[static_cast<std::size_t>(index)];
    restoring = true;
    const std::string presetName = currentPresetName;
    applySound(sound);
    currentPresetName = presetName;
    restoring = false;
    undoIndex = index;
    for (const HistoryEntry& entry : history)
        if (entry.sound == sound) currentSoundId = entry.id; // the newest match wins
    ++changeCounter;
}

void Controller::undo() {
    if (undoCount > 1 && undoIndex > 0) restoreUndo(undoIndex - 1);
}

void Controller::redo() {
    if (undoIndex + 1 < undoCount) restoreUndo(undoIndex + 1);
}

bool Controller::canUndo() const {
    return undoCount >= 2 && undoIndex >= 1;
}

bool Controller::canRedo() const {
    return undoIndex + 1 < undoCount;
}

// ---- History ----

void Controller::addToHistory(const Sound& sound) {
    if (suppressHistory) return;
    for (const HistoryEntry& entry : history)
        if (entry.id == currentSoundId && sameButLocks(entry.sound, sound)) {
            takeLocksIntoCurrentEntry(sound);
            return;
        }
    // Ids are never reused; once they run out (only a crafted state gets near) sounds still
    // reach the undo stack but no longer the history.
    if (nextSoundId == 0 || nextSoundId > kLastSoundId) return;

    HistoryEntry added;
    added.sound = sound;
    added.sound.name.clear();
    added.sound.instrument.clear();
    added.id = nextSoundId++;
    added.parentId = currentSoundId;
    added.origin = pendingOrigin;

    if (history.size() >= static_cast<std::size_t>(kHistoryLimit)) {
        auto evicted = history.end();
        for (auto it = history.begin(); it != history.end(); ++it) {
            if (!it->favourite && it->id != currentSoundId && it->id != protectedSoundId) {
                evicted = it;
                break;
            }
        }
        if (evicted == history.end()) return; // the id stays used
        const uint32_t removedId = evicted->id;
        history.erase(evicted);
        for (HistoryEntry& entry : history)
            if (entry.parentId == removedId) entry.parentId = 0;
        if (added.parentId == removedId) added.parentId = 0;
    }

    currentSoundId = added.id;
    history.push_back(std::move(added));
    markDirty();
}

void Controller::takeLocksIntoCurrentEntry(const Sound& sound) {
    for (HistoryEntry& entry : history) {
        if (entry.id != currentSoundId || entry.sound.lockMask == sound.lockMask ||
            !sameButLocks(entry.sound, sound))
            continue;
        entry.sound.lockMask = sound.lockMask;
        markDirty();
    }
}

const HistoryEntry* Controller::historyEntryAt(int position) const {
    if (position < 0 || position >= static_cast<int>(history.size())) return nullptr;
    return &history[static_cast<std::size_t>(position)];
}

bool Controller::auditionSound(uint32_t id) {
    const HistoryEntry* found = nullptr;
    for (const HistoryEntry& entry : history)
        if (entry.id == id) found = &entry;
    if (found == nullptr) return false;
    // A copy: recording the sound left behind may reshape the history.
    const Sound sound = found->sound;

    protectedSoundId = id;
    pendingOrigin = SoundOrigin::CapturedEdits;
    pushUndo();
    protectedSoundId = 0;

    suppressHistory = true;
    applySound(sound);
    currentPresetName.clear();
    currentSoundId = id;
    pushUndo();
    suppressHistory = false;

    markDirty();
    return true;
}

bool Controller::toggleFavourite(uint32_t id) {
    HistoryEntry* target = nullptr;
    int favourites = 0;
    for (HistoryEntry& entry : history) {
        if (entry.id == id) target = &entry;
        if (entry.favourite) ++favourites;
    }
    if (target == nullptr) return false;
    if (!target->favourite && favourites >= kFavouriteLimit) return false;
    target->favourite = !target->favourite;
    markDirty();
    return true;
}

// ---- Variations ----

void Controller::setEvolveAmount(double amount) {
    if (!std::isfinite(amount)) return;
    evolveAmount = static_cast<float>(amount < 0.0 ? 0.0 : (amount > 1.0 ? 1.0 : amount));
    markDirty();
}

bool Controller::varySound(EvolveKind kind, uint32_t seed, uint32_t keptSlots, Sound& sound) const {
    VariationSlot slots[kMaxSlots];
    for (int i = 0; i < kMaxSlots; ++i) {
        slots[i].type = sound.slots[i].type;
        std::memcpy(slots[i].values, sound.slots[i].values, sizeof slots[i].values);
    }
    if (!varySlots(kind, evolveAmount, seed, keptSlots, slots)) return false;
    for (int i = 0; i < kMaxSlots; ++i) {
        sound.slots[i].type = slots[i].type;
        std::memcpy(sound.slots[i].values, slots[i].values, sizeof slots[i].values);
    }
    return true;
}

bool Controller::evolve(EvolveKind kind, uint32_t seed) {
    const auto k = static_cast<int32_t>(kind);
    if (k < 0 || k >= kEvolveKindCount || !(evolveAmount > 0.0f)) return false;

    if (seed == 0) seed = newRandomSeed();
    // The variation is of the sound MORPH stands nearer to.
    if (params[kParamMorph] >= 0.5 && morphTarget() != nullptr) return evolveTarget(kind, seed);
    const Sound before = snapshotSound();
    Sound varied = before;
    if (!varySound(kind, seed, before.lockMask | before.muteMask, varied)) return false;

    pendingOrigin = SoundOrigin::CapturedEdits;
    pushUndo();
    applySound(varied);
    currentPresetName.clear();
    pendingOrigin = static_cast<SoundOrigin>(k + 1);
    pushUndo();
    return true;
}

// ---- History section of the controller state ----

bool Controller::readHistorySection(IBStream* stream) {
    HostStream source(*stream);
    HistorySection section;
    if (!tovik::readHistorySection(source, section)) return false;
    takeHistorySection(std::move(section));
    return true;
}

void Controller::takeHistorySection(HistorySection&& section) {
    history = std::move(section.entries);
    // The project's history stands; the processor's sound no longer rewrites its first entry.
    if (!history.empty()) openingLive = false;
    openingSoundId = 0;
    currentSoundId = section.currentId;
    nextSoundId = section.nextId;
    evolveAmount = section.evolveAmount;
    // The sound the leading section set becomes the only undo step, already in the history.
    undoCount = 0;
    undoIndex = -1;
    const bool wasSuppressed = suppressHistory;
    suppressHistory = true;
    pushUndo();
    suppressHistory = wasSuppressed;
    ++changeCounter;
}

void Controller::writeHistorySection(IBStream* stream) {
    HostStream sink(*stream);
    tovik::writeHistorySection(sink, currentSoundId, nextSoundId, evolveAmount, history);
}

} // namespace tovik
