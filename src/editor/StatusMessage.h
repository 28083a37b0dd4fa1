#pragma once
// The one-line message of the evolve row, which says what the last evolve, favourite or audition
// did. It speaks of the sound as it was then, so it goes as soon as the sound changes, and
// otherwise after a few seconds; until then it covers the row's tempo read-out.

#include "editor/EditorState.h"

#include <cstdint>
#include <string>

namespace tovik {
class SoundSession;
}

namespace tovik::editor {

inline constexpr uint64_t kStatusMessageMs = 4000;

// Shows text about the sound as it is now (after the action that the text reports).
void showStatus(EditorState& state, const SoundSession* session, std::string text);

// The view's timer, with its clock in ms: the first tick that sees a message starts its time;
// a later one drops it when the sound has changed since it was shown or its time is up. True
// when it dropped one (the panel needs a full repaint).
bool ageStatusMessage(EditorState& state, const SoundSession* session, uint64_t nowMs);

// A fingerprint of everything that makes the sound and of the preset it is known as: every host
// parameter at the precision the processor sees it, the character, the preset's name, and the
// session's change counter (history steps, undo, favourites). 0 without a session.
uint64_t soundMark(const SoundSession* session);

} // namespace tovik::editor
