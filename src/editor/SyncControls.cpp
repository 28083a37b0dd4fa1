/*
 * Answers the panel's questions about tempo sync: whether a point hits the SYNC switch, whether
 * the session's Sync parameter is on, and flipping it. It also builds the text for the note beside
 * the switch and for the slot read-outs. A read-out first turns the slot's normalized value into
 * plain units through the catalogue's descriptor, then into a tempo division for the modules whose
 * rate or time follows the tempo.
 */
#include "editor/SyncControls.h"

#include "engine/Sync.h"
#include "model/Catalogue.h"
#include "model/Parameters.h"
#include "runtime/HostTempo.h"
#include "session/SoundSession.h"

#include <cmath>
#include <cstdio>

namespace tovik::editor {
namespace {

// The delay's lines hold 1.6 s; a synced time never asks for more.
constexpr double kDelayLongestMs = 1596.0;

} // namespace

bool syncToggleHit(int x, int y) {
    return kSyncToggleRect.contains(x, y);
}

bool syncOn(const SoundSession* session) {
    return session != nullptr && session->parameter(kParamSync) >= 0.5;
}

void toggleSync(SoundSession& session) {
    session.toggleSetting(kParamSync);
}

double readoutTempo() {
    const double tempo = lastHostTempo();
    // A tempo of zero or below, meaning none or none yet, is read as kFallbackTempo.
    return tempo > 0.0 ? tempo : kFallbackTempo;
}

std::string syncNoteText(bool on) {
    if (!on) return {};
    const double tempo = lastHostTempo();
    // Exactly zero is the one case that names the fallback tempo.
    if (tempo == 0.0) return "NO HOST TEMPO  /  120 BPM";
    if (tempo < 0.0) return {}; // nothing has played yet
    char text[32];
    // %.0f rounds to whole beats, so 127.6 gives "128 BPM".
    std::snprintf(text, sizeof text, "%.0f BPM", tempo);
    return text;
}

std::string syncedValueText(int32_t type, int param, float normalized, float divValue, double tempo) {
    // Only value 0 of a module, and chop's value 1, follow the tempo; every other value returns
    // empty before any conversion.
    if (param != 0 && !(type == kModuleChop && param == 1)) return {};
    const float plain = toPlain(paramDescriptor(type, param), normalized);
    switch (type) {
    case kModuleChop:
        // Synced, chop's rate is the division its DIV selects.
        return chopDivision(toPlain(paramDescriptor(kModuleChop, 1), divValue)).label;
    case kModuleStutter:
    case kModuleGlitch:
    case kModulePhaser:
    case kModuleChorus:
    case kModuleFlanger:
    case kModuleTremolo:
    case kModuleAutoPan:
        return divisionForRate(plain, tempo).label;
    case kModuleDelay:
        // The division offered is held to times no longer than kDelayLongestMs.
        return divisionForTime(plain, tempo, kDelayLongestMs).label;
    default:
        return {};
    }
}

} // namespace tovik::editor
