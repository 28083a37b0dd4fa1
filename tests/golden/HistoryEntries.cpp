/*
 * Parses the history section of a saved controller state on its own and picks the entries worth
 * rendering. A small Reader walks the bytes as native-order 32-bit words and floats, and clears ok
 * instead of reading past the end. readHistory skips the processor-layout section, checks a tag
 * word and a word that must be 1, then reads the header and the records. soundsToRender turns the
 * current entry and the favourites into labelled presets.
 */
#include "HistoryEntries.h"

#include <cstdio>
#include <cstring>

namespace tovik::golden {
namespace {

struct Reader {
    const std::vector<char>& bytes;
    size_t pos = 0;
    bool ok = true;
    uint32_t word() {
        // Once ok is false, each further read returns 0 without moving pos, so callers check ok
        // once at the end.
        if (pos + 4 > bytes.size()) {
            ok = false;
            return 0;
        }
        uint32_t v;
        std::memcpy(&v, bytes.data() + pos, 4);
        pos += 4;
        return v;
    }
    float real() {
        const uint32_t bits = word();
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
};

} // namespace

bool readHistory(const std::vector<char>& state, HistoryFile& history) {
    Reader r{state};
    r.pos = 24;
    const uint32_t slots = r.word();
    if (!r.ok || slots > 6) return false;
    r.pos += 36 * slots + 12; // slots, character, lock mask, mute mask
    if (r.word() != 0x50534E49u || r.word() != 1) return false;
    const uint32_t count = r.word();
    history.currentId = r.word();
    history.nextId = r.word();
    history.evolveAmount = r.real();
    // A record cut short is still pushed with zeros for the missing words, but the function then
    // returns false.
    for (uint32_t i = 0; r.ok && i < count; ++i) {
        HistoryRecord e;
        e.id = r.word();
        e.parentId = r.word();
        e.origin = r.word();
        e.favourite = r.word() != 0;
        e.sound.character = static_cast<int32_t>(r.word());
        e.sound.seed = r.word();
        e.sound.chaos = r.real();
        e.sound.mix = r.real();
        e.lockMask = r.word();
        e.muteMask = r.word();
        e.bypass = r.word() != 0;
        for (PresetSlot& slot : e.sound.slots) {
            slot.type = r.real();
            for (float& v : slot.values)
                v = r.real();
        }
        history.entries.push_back(e);
    }
    return r.ok;
}

std::vector<HistorySound> soundsToRender(const HistoryFile& history) {
    std::vector<HistorySound> sounds;
    for (const HistoryRecord& e : history.entries) {
        if (!e.favourite && e.id != history.currentId) continue;
        char label[32];
        // The id is zero-padded to three digits, so id 12 gives "history #012", the name
        // expectSound looks up.
        std::snprintf(label, sizeof label, "history #%03u", e.id);
        HistorySound s{label, e.sound, static_cast<int32_t>(e.muteMask)};
        s.preset.name = label;
        sounds.push_back(s);
    }
    return sounds;
}

} // namespace tovik::golden
