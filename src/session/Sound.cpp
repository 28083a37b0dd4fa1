/*
 * Maps a stored SoundOrigin number to the label the history shows; any number outside 1..6 reads
 * as RANDOM.
 */
#include "session/Sound.h"

namespace tovik {

const char* soundOriginLabel(uint32_t origin) {
    switch (origin) {
    case 1:
        return "MORE RHYTHM";
    case 2:
        return "WIDER";
    case 3:
        return "SOFTER";
    case 4:
        return "WILDER";
    case 5:
        return "CAPTURED EDITS";
    case 6:
        return "PRESET";
    default:
        return "RANDOM";
    }
}

} // namespace tovik
