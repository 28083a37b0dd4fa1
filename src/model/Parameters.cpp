/*
 * Builds the host's description of each parameter id and converts a value between its normalized
 * form, its display text and its plain form. parameterDef starts each row from automatable
 * defaults, then overrides them from a fixed table for ids 0..6 or from a branch for each
 * remaining id range. Slot ids are decoded by slotFieldForParamId, so the id layout is defined in
 * one place. normalizedToPlain and plainToNormalized differ from identity only for the four
 * switches.
 */
#include "model/Parameters.h"

#include "model/Catalogue.h"
#include "model/ParameterCodec.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tovik {
namespace {

// The four two-state ids; typed numbers and plain values for them snap to 0 or 1 at 0.5.
bool isSwitch(int32_t id) {
    return id == kParamRandomize || id == kParamBypass || id == kParamSync || id == kParamLevel;
}

// snprintf cuts the text to 127 characters and always terminates it.
void setText(char (&dest)[128], const char* text) {
    std::snprintf(dest, sizeof(dest), "%s", text);
}

} // namespace

bool parameterDef(int32_t id, ParameterDef& out) {
    if (id < 0 || id >= kParameterCount) return false;
    // Value-initializing zeroes both title arrays, so a branch that sets no shortTitle, as the
    // mute branch does not, leaves it empty.
    out = ParameterDef{};
    out.units = "";
    out.stepCount = 0;
    out.defaultValue = 0.0;
    out.flags = kFlagCanAutomate;

    struct Fixed {
        const char* title;
        const char* shortTitle;
        const char* units;
        int32_t steps;
        double defaultValue;
        int32_t flags;
    };
    // Indexed directly by id, so the rows must stay in the order of ids 0..6; the id <
    // kParamFirstSlotField test below keeps the index in range.
    static constexpr Fixed fixed[] = {
        {"Randomize", "CHANGE", "", 1, 0.0, kFlagCanAutomate},
        {"Chaos", "Chaos", "%", 0, 0.5, kFlagCanAutomate},
        {"Mix", "Mix", "%", 0, 1.0, kFlagCanAutomate},
        {"Seed High", "SeedH", "", 0, 0.0, kFlagIsReadOnly},
        {"Seed Low", "SeedL", "", 0, 0.0, kFlagIsReadOnly},
        {"Bypass", "Bypass", "", 1, 0.0, kFlagCanAutomate | kFlagIsBypass},
        {"Character", "Char", "", 4, 0.0, kFlagCanAutomate},
    };

    int slot = 0;
    int index = 0; // -1: the module type, else the value index
    const bool slotField = slotFieldForParamId(id, slot, index);
    if (id < kParamFirstSlotField) {
        const Fixed& row = fixed[id];
        setText(out.title, row.title);
        setText(out.shortTitle, row.shortTitle);
        out.units = row.units;
        out.stepCount = row.steps;
        out.defaultValue = row.defaultValue;
        out.flags = row.flags;
    } else if (slotField && index < kSlotFirstExtraValue) {
        // A main-block slot field. Its type is a list of kModuleCount steps with 0 meaning empty,
        // the same scale moduleTypeValue divides by.
        if (index < 0) {
            std::snprintf(out.title, sizeof(out.title), "Slot %d Module", slot + 1);
            std::snprintf(out.shortTitle, sizeof(out.shortTitle), "S%d Mod", slot + 1);
            out.stepCount = kModuleCount;
            out.flags = kFlagCanAutomate | kFlagIsList;
        } else {
            std::snprintf(out.title, sizeof(out.title), "Slot %d P%d", slot + 1, index + 1);
            std::snprintf(out.shortTitle, sizeof(out.shortTitle), "S%d P%d", slot + 1, index + 1);
        }
    } else if (id == kParamLockedSlots) {
        setText(out.title, "Locked Slots");
        setText(out.shortTitle, "Locks");
        // 63 steps make each step one lock mask 0..63, the scale lockMaskFromValue rounds to.
        out.stepCount = 63;
    } else if (id == kParamSync) {
        setText(out.title, "Sync");
        setText(out.shortTitle, "SYNC");
        out.stepCount = 1;
    } else if (id == kParamLevel) {
        setText(out.title, "Level");
        setText(out.shortTitle, "LEVEL");
        out.stepCount = 1;
    } else if (id == kParamProgram) {
        setText(out.title, "Program");
        setText(out.shortTitle, "Prog");
        // The flags are replaced rather than added to, so the program parameter is not
        // automatable, and its step count stays 0 here.
        out.flags = kFlagIsProgramChange | kFlagIsList;
    } else if (id == kParamMorph) {
        setText(out.title, "Morph");
        setText(out.shortTitle, "MORPH");
        out.units = "%";
    } else if (id == kParamTargetSeedHigh || id == kParamTargetSeedLow) {
        setText(out.title, id == kParamTargetSeedHigh ? "Morph Target Seed High" : "Morph Target Seed Low");
        setText(out.shortTitle, id == kParamTargetSeedHigh ? "TgtSeedH" : "TgtSeedL");
        out.flags = kFlagIsReadOnly | kFlagIsHidden;
    } else if (isMuteParamId(id)) {
        // Gives Module Mute1 for the first slot and so on; stepCount 1 makes each mute an on/off
        // switch.
        std::snprintf(out.title, sizeof(out.title), "Module Mute%d", muteSlotOfParamId(id) + 1);
        out.stepCount = 1;
    } else if (slotField) {
        // Only the extra values reach this branch, because main-block slot fields were taken
        // above. index is 5..7 here, so the titles read P6..P8, and these parameters stay hidden.
        std::snprintf(out.title, sizeof(out.title), "Slot %d P%d", slot + 1, index + 1);
        setText(out.shortTitle, out.title);
        out.flags = kFlagCanAutomate | kFlagIsHidden;
    }
    return true;
}

void parameterText(int32_t id, double value, char* out, int capacity) {
    if (out == nullptr || capacity <= 0) return;
    // Every branch reads this clamped float, so NaN shows as 0 and an out-of-range value shows as
    // its end of the range.
    const float b = clampNormalized(value);
    const size_t size = static_cast<size_t>(capacity);
    int slot = 0;
    int index = 0;
    // Extra values P6..P8 do not count here, so like locks, mutes and program they reach the final
    // branch.
    const bool slotField = slotFieldForParamId(id, slot, index) && index < kSlotFirstExtraValue;
    const bool slotValue = slotField && index >= 0;

    if (id == kParamRandomize) {
        std::snprintf(out, size, "%s", b >= 0.5f ? "TRIGGER" : "-");
    } else if (id == kParamChaos || id == kParamMix || id == kParamMorph || slotValue) {
        // 0.5 prints 50%; %.0f rounds, so 0.996 prints 100%.
        std::snprintf(out, size, "%.0f%%", static_cast<double>(b * 100.0f));
    } else if (id == kParamSeedHigh || id == kParamSeedLow || id == kParamTargetSeedHigh ||
               id == kParamTargetSeedLow) {
        // Each half shows as four hex digits: 0.5 gives 32767.5 + 0.5, truncated to 32768 and
        // printed as 8000.
        std::snprintf(out, size, "%04X", static_cast<unsigned>(seedHalfFromValueFloat(b)));
    } else if (id == kParamBypass) {
        std::snprintf(out, size, "%s", b >= 0.5f ? "BYPASS" : "ACTIVE");
    } else if (id == kParamSync || id == kParamLevel) {
        std::snprintf(out, size, "%s", b >= 0.5f ? "ON" : "OFF");
    } else if (id == kParamCharacter) {
        // 0.5 gives trunc(2.5) = 2, so a midpoint goes to the higher character.
        std::snprintf(out, size, "%s", characterName(characterFromValueFloat(b)));
    } else if (slotField) {
        const int32_t type = moduleTypeFromValueFloat(b);
        std::snprintf(out, size, "%s", type == kModuleNone ? "---" : moduleName(type));
    } else {
        std::snprintf(out, size, "%s", "---");
    }
}

double parameterValueFromText(int32_t id, const char* text) {
    // The switches show their state as a word; the word typed back means the same.
    if ((id == kParamSync || id == kParamLevel) && text != nullptr) {
        while (*text == ' ')
            ++text;
        // Only the first two letters are tested. text[1] is read only when text[0] is a letter, so
        // the read never passes the terminator. "OFF" fails this test and atof reads it as 0.
        if ((text[0] == 'O' || text[0] == 'o') && (text[1] == 'N' || text[1] == 'n')) return 1.0;
    }
    const double x = text != nullptr ? std::atof(text) : 0.0;
    // Switches take the typed number itself: 1 is on, 0 is off.
    if (isSwitch(id)) return x >= 0.5 ? 1.0 : 0.0;
    // Other ids read the number as a percentage: "50" gives 0.5, and anything past 100 clamps to
    // 1.
    return clampNormalized(x * 0.01);
}

double normalizedToPlain(int32_t id, double value) {
    // Values of other ids pass through unclamped, unlike the reverse conversion below.
    if (isSwitch(id)) return value >= 0.5 ? 1.0 : 0.0;
    return value;
}

double plainToNormalized(int32_t id, double plain) {
    if (isSwitch(id)) return plain >= 0.5 ? 1.0 : 0.0;
    return clampNormalized(plain);
}

} // namespace tovik
