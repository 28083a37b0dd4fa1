// Preset text from anywhere (a hand-edited presets.txt) must read without crashing, give
// presets within their documented limits, and survive a write and a second read.

#include "presets/PresetText.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace {

// Traps instead of returning, so any broken limit shows up as a crash at this exact check.
void require(bool condition) {
    if (!condition) __builtin_trap();
}

// Both ends are included, so 0 and hi themselves pass.
bool inRange(float v, float hi) {
    return v >= 0.0f && v <= hi;
} // false for NaN

void checkLimits(const tovik::Preset& p) {
    require(!p.name.empty() && p.name.size() <= tovik::kPresetNameLength);
    // No carriage return, line feed or "=" may survive in a name that was read.
    require(p.name.find_first_of("\r\n=") == std::string::npos);
    // The instrument may be empty but is never the literal "untitled".
    require(p.instrument.size() <= tovik::kPresetInstrumentLength && p.instrument != "untitled");
    require(p.instrument.find_first_of("\r\n=") == std::string::npos);
    require(p.character >= 0 && p.character < 5);
    require(inRange(p.chaos, 1.0f) && inRange(p.mix, 1.0f));
    for (const tovik::PresetSlot& s : p.slots) {
        // A slot type may still be fractional after the first read; only its range from 0 to 17 is
        // checked here.
        require(inRange(s.type, 17.0f));
        for (float v : s.values)
            require(inRange(v, 1.0f));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<tovik::Preset> list;
    const bool added = tovik::parsePresetText(text, list);
    // Whether anything was added must match the list exactly: true only when the list came back
    // non-empty.
    require(added == !list.empty());
    require(list.size() <= static_cast<std::size_t>(tovik::kMaxPresets));
    for (const tovik::Preset& p : list)
        checkLimits(p);

    std::vector<tovik::Preset> back;
    // The formatted list is parsed into a fresh vector, and the round trip must keep the count and
    // the order.
    tovik::parsePresetText(tovik::formatPresetText(list), back);
    require(back.size() == list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        const tovik::Preset& a = list[i];
        const tovik::Preset& b = back[i];
        // Cleaning can leave spaces at the ends of a name (" =x" becomes " x"); the second read trims them.
        require(b.name == tovik::sanitizeText(a.name, tovik::kPresetNameLength));
        require(b.character == a.character && b.seed == a.seed);
        const std::string instrument = tovik::sanitizeText(a.instrument, tovik::kPresetInstrumentLength);
        // An instrument that is empty, or that cleans to "untitled", reads back empty.
        require(b.instrument ==
                (a.instrument.empty() || instrument == "untitled" ? std::string() : instrument));
        // Through the text, chaos and mix may drift by at most 5.1e-7, and slot values by at most
        // 5.1e-5.
        require(std::fabs(b.chaos - a.chaos) <= 5.1e-7f && std::fabs(b.mix - a.mix) <= 5.1e-7f);
        for (int s = 0; s < tovik::kMaxSlots; ++s) {
            // A fractional type rounds half up to a whole number: 3.5 comes back as 4, 3.4 as 3.
            require(b.slots[s].type == std::trunc(a.slots[s].type + 0.5f));
            for (int v = 0; v < tovik::kSlotValues; ++v)
                require(std::fabs(b.slots[s].values[v] - a.slots[s].values[v]) <= 5.1e-5f);
        }
    }
    return 0;
}
