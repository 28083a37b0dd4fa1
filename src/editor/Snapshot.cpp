// The copy of the session's values the panel paints from, and the check that tells the
// timer whether anything on the panel needs a full repaint.
#include "editor/Panel.h"
#include "editor/PresetList.h"
#include "model/Catalogue.h"
#include "model/Chain.h"
#include "model/ParameterCodec.h"
#include "runtime/HostTempo.h"
#include "session/SoundSession.h"

#include <cmath>
#include <cstring>

namespace tovik::editor {

namespace {

// Sizes the local buffers that chainSummary writes into: kSummaryLimit characters plus one byte
// for the terminating null, so sizeof gives 192.
constexpr int kSummaryLimit = 191;
// substr counts bytes, so the shown name keeps at most 63 bytes of whichever name is chosen below.
constexpr int kNameLimit = 63;

// Unequal or unordered (NaN) both count as a change.
bool differs(float a, float b) {
    return !(a == b);
}

// Copies value into copy only when they differ, and then sets changed. It never clears changed, so
// one flag gathers the result of any number of calls. T needs operator== and assignment.
template <typename T> void take(T& copy, const T& value, bool& changed) {
    if (!(copy == value)) {
        copy = value;
        changed = true;
    }
}

// Works like take, but compares through differs, so a NaN on either side always counts as a change
// and is copied.
void takeFloat(float& copy, float value, bool& changed) {
    if (differs(copy, value)) {
        copy = value;
        changed = true;
    }
}

} // namespace

// A null session leaves the snapshot as it was. The session's update runs before the read, so
// readSnapshot sees whatever that update brought in.
void refreshSnapshot(EditorState& state, SoundSession* session) {
    if (session == nullptr) {
        return;
    }
    session->update();
    readSnapshot(state, *session);
}

// Overwrites state.snapshot from the session on every call. It also keeps three other pieces of
// EditorState current: the per-slot lastSlotType and slotShowsPage2, and presetIndexList.
void readSnapshot(EditorState& state, const SoundSession& session) {
    PanelSnapshot& snap = state.snapshot;
    const Chain& chain = session.currentChain();

    char summary[kSummaryLimit + 1];
    chainSummary(chain, summary, sizeof summary);
    snap.chainSummary = summary;
    snap.chaos = static_cast<float>(session.parameter(kParamChaos));
    // Switch parameters read as on at 0.5 and above, so 0.49 is off and 0.5 is on.
    snap.sync = session.parameter(kParamSync) >= 0.5;
    snap.hostTempo = lastHostTempo();
    snap.level = session.parameter(kParamLevel) >= 0.5;
    snap.morph = static_cast<float>(session.parameter(kParamMorph));
    const MorphTarget* target = session.morphTarget();
    // The target fields are reset before the check, so a morph target that has gone leaves an
    // empty summary, seed 0 and character -1 rather than the old values.
    snap.targetSummary.clear();
    snap.targetSeed = 0;
    snap.targetCharacter = -1;
    if (target != nullptr) {
        char targetSummary[kSummaryLimit + 1];
        chainSummary(target->chain, targetSummary, sizeof targetSummary);
        snap.targetSummary = targetSummary;
        snap.targetSeed = target->seed;
        snap.targetCharacter = target->character;
    }

    snap.activeModules = 0;
    const uint32_t muted = session.muteMask();
    // Every one of the kMaxSlots slots is visited. Slots past chain.count get type 0, but their
    // values are still read from the session's parameters.
    for (int k = 0; k < kMaxSlots; ++k) {
        const int type = k < chain.count ? clampModuleType(chain.slots[k].type) : 0;
        // A muted slot passes its input unchanged: it is in the chain but not at work.
        if (type != 0 && ((muted >> k) & 1u) == 0) {
            ++snap.activeModules;
        }
        snap.slotType[k] = static_cast<float>(type);
        for (int i = 0; i < kSlotValues; ++i) {
            snap.slotValues[k][i] = static_cast<float>(session.parameter(slotValueParamId(k, i)));
        }
        // The page is chosen only when a slot's type differs from the one last seen. A page the
        // user switched to therefore stays until that slot's type changes.
        if (type != state.lastSlotType[static_cast<size_t>(k)]) {
            state.lastSlotType[static_cast<size_t>(k)] = type;
            // A reverb whose cloud, reverse or shimmer is in use opens on the page that shows them.
            bool extrasInUse = false;
            // Looks only at slot values 5, 6 and 7. For example, a type-6 slot whose value 6 is
            // 0.3 opens on page 2.
            for (int i = 5; i < 8; ++i) {
                extrasInUse = extrasInUse || snap.slotValues[k][i] > 0.0f;
            }
            state.slotShowsPage2[static_cast<size_t>(k)] = type == 6 && extrasInUse;
        }
    }

    snap.presetCount = session.factoryPresetList().size() + session.userPresetList().size();
    // Rebuilt each read as the identity list 0 .. count − 1. For example, 3 factory and 2 user
    // presets give 0, 1, 2, 3, 4.
    state.presetIndexList.resize(static_cast<size_t>(snap.presetCount));
    for (int i = 0; i < snap.presetCount; ++i) {
        state.presetIndexList[static_cast<size_t>(i)] = i;
    }
    snap.presetPosition = selectedPresetPosition(state, session);

    // The edit buffer wins while a name is being edited. Otherwise the session's name is used, and
    // an empty name shows "(unsaved)".
    const std::string& name = state.nameEditing               ? state.nameEditBuffer
                              : !session.presetName().empty() ? session.presetName()
                                                              : std::string("(unsaved)");
    snap.shownPresetName = name.substr(0, kNameLimit);
}

// Compares what was last seen against the session's counters and the current snapshot, which
// readSnapshot must already have filled. Each take runs even after a change is found, so the copy
// is fully updated. A second call with nothing new then returns false.
bool snapshotChanged(EditorState& state, const SoundSession* session) {
    if (session == nullptr) {
        return false;
    }
    SnapshotCompare& copy = state.compared;
    const PanelSnapshot& snap = state.snapshot;
    bool changed = false;
    // The change counter and both masks come straight from the session, not from the snapshot.
    take(copy.changeCounter, session->changeCount(), changed);
    take(copy.muteBits, static_cast<int32_t>(session->muteMask()), changed);
    take(copy.lockMask, static_cast<int32_t>(session->lockMask()), changed);
    takeFloat(copy.chaos, snap.chaos, changed);
    take(copy.activeModules, snap.activeModules, changed);
    take(copy.presetPosition, snap.presetPosition, changed);
    take(copy.presetCount, snap.presetCount, changed);
    // Booleans are kept as 0 or 1 in int fields.
    take(copy.presetListOpen, state.presetListOpen ? 1 : 0, changed);
    for (int k = 0; k < kMaxSlots; ++k) {
        takeFloat(copy.slotType[k], snap.slotType[k], changed);
        for (int i = 0; i < kSlotValues; ++i) {
            takeFloat(copy.slotValues[k][i], snap.slotValues[k][i], changed);
        }
    }
    take(copy.chainSummary, snap.chainSummary, changed);
    take(copy.shownPresetName, snap.shownPresetName, changed);
    take(copy.sync, snap.sync ? 1 : 0, changed);
    take(copy.level, snap.level ? 1 : 0, changed);
    takeFloat(copy.morph, snap.morph, changed);
    take(copy.targetSummary, snap.targetSummary, changed);
    take(copy.targetSeed, snap.targetSeed, changed);
    take(copy.targetCharacter, snap.targetCharacter, changed);
    // The read-outs follow the host's tempo only while synced.
    if (snap.sync) take(copy.hostTempo, snap.hostTempo, changed);
    // Set after the first comparison; nothing in this function reads it.
    copy.valid = true;
    return changed;
}

} // namespace tovik::editor
