/*
 * Hit-tests, reads and flips the panel's LEVEL switch. It counts as on when the session's Level
 * parameter is 0.5 or more, and as off without a session.
 */
#include "editor/LevelControls.h"

#include "model/Parameters.h"
#include "session/SoundSession.h"

namespace tovik::editor {

bool levelToggleHit(int x, int y) {
    return kLevelToggleRect.contains(x, y);
}

bool levelOn(const SoundSession* session) {
    return session != nullptr && session->parameter(kParamLevel) >= 0.5;
}

void toggleLevel(SoundSession& session) {
    session.toggleSetting(kParamLevel);
}

} // namespace tovik::editor
