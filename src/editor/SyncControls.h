#pragma once
// The SYNC switch at the right of the signal-path row, and the note values the slot read-outs
// show while it is on. The click handling is one function, so that the input code only has to
// ask syncToggleHit and call toggleSync.

#include "editor/Canvas.h"
#include "editor/PanelLayout.h"

#include <cstdint>
#include <string>

namespace tovik {
class SoundSession;
}

namespace tovik::editor {

// The switch and the tempo note left of it and of LEVEL, as the panel layout places them (the
// signal-path row is the same in both layouts).
inline constexpr Rect kSyncToggleRect = kDetailsLayout.sync;
inline constexpr Rect kSyncNoteRect = kDetailsLayout.syncNote;

bool syncToggleHit(int x, int y);
bool syncOn(const SoundSession* session);
// Flips Sync through the host (one begin/perform/end edit) and marks the project changed.
void toggleSync(SoundSession& session);

// The tempo the read-outs use: the host's last, else the 120 the modules fall back to.
double readoutTempo();
// "120 BPM" as the note beside the switch when the host gives no tempo; the host's tempo
// otherwise; empty while Sync is off.
std::string syncNoteText(bool on);

// A slot value as a note value while Sync is on ("1/8T", "1/4."); empty for values that do not
// follow the tempo. divValue is the slot's chop DIV (normalized), used by chop's RATE and DIV.
std::string syncedValueText(int32_t type, int param, float normalized, float divValue, double tempo);

} // namespace tovik::editor
