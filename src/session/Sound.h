#pragma once
// The records whole sounds travel in between the editor, the controller and the saved state: a Sound (a
// preset plus the slot locks, mutes and bypass), the entries of the sound history and where each entry came
// from.

#include "model/Variations.h" // EvolveKind
#include "presets/Preset.h"

#include <cstdint>
#include <cstring>

namespace tovik {

// A Preset with what the preset file does not keep. Deriving keeps the preset fields first and
// lets every preset operation take a Sound as it is.
struct Sound : Preset {
    uint32_t lockMask = 0; // bit i: slot i locked, 0..63
    uint32_t muteMask = 0; // bit i: slot i muted, 0..63
    bool bypass = false;
};

static_assert(sizeof(PresetSlot) == 36, "Sound slots are compared as bytes");

// Name and instrument are labels, not part of what is heard, so they are left out.
inline bool operator==(const Sound& a, const Sound& b) {
    return a.lockMask == b.lockMask && a.muteMask == b.muteMask && a.bypass == b.bypass && a.seed == b.seed &&
           a.character == b.character && a.chaos == b.chaos && a.mix == b.mix &&
           std::memcmp(a.slots, b.slots, sizeof(a.slots)) == 0;
}

// The same sound whatever slots are locked: locks shape the next draw, not what is heard.
inline bool sameButLocks(const Sound& a, const Sound& b) {
    return a.muteMask == b.muteMask && a.bypass == b.bypass && a.seed == b.seed &&
           a.character == b.character && a.chaos == b.chaos && a.mix == b.mix &&
           std::memcmp(a.slots, b.slots, sizeof(a.slots)) == 0;
}

// How a history entry came about. Stored as a number in the controller state.
enum class SoundOrigin : uint32_t {
    Random = 0,
    MoreRhythm = 1,
    Wider = 2,
    Softer = 3,
    Wilder = 4,
    CapturedEdits = 5,
    Preset = 6,
};
inline constexpr uint32_t kLastSoundOrigin = 6;

// "RANDOM", "MORE RHYTHM", ...; "RANDOM" for values outside the list.
const char* soundOriginLabel(uint32_t origin);

// The history keeps at most this many entries, at most kFavouriteLimit of them favourites.
inline constexpr int kHistoryLimit = 48;
inline constexpr int kFavouriteLimit = 16;

struct HistoryEntry {
    Sound sound;           // name and instrument always empty
    uint32_t id = 0;       // >= 1, never reused
    uint32_t parentId = 0; // 0: a root
    SoundOrigin origin = SoundOrigin::Random;
    bool favourite = false;
};

} // namespace tovik
