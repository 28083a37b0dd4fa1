/*
 * Reads and writes the saved-state byte layouts declared in the header: the sound section, the
 * controller's history section and the tagged extra-settings entries that follow both. Writers go
 * in stream order: the sound section is encoded into a fixed buffer, the controller then adds its
 * history, and only extras away from their defaults are written last. Readers consume the same
 * order from a ByteSource's current position. readProcessorState checks the six header words
 * strictly, limits values and carries on past a broken chain; readControllerState uses
 * readStoredSound, which stops at a broken chain, and then readHistorySection. Both end with
 * readExtraSettings, which measures the bytes left before trusting any entry length.
 */
#include "session/StateCodec.h"

#include "model/Catalogue.h"
#include "model/Normalized.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

namespace tovik {
namespace {

// Payload sizes are small; anything larger than this is a damaged length, not a setting.
constexpr uint32_t kLargestEntry = 1u << 20;

// ---- Positions ----

// Bytes left after the current position; 0 when the source cannot say.
int64_t remainingBytes(ByteSource& source) {
    // Measures by seeking to the end and back to the saved position. readProcessorState only asks
    // whether at least 8 bytes remain, so a 0 from a source that cannot measure merely skips the
    // character and lock mask.
    int64_t position = 0, end = 0;
    if (!source.tell(position)) return 0;
    if (!source.seek(0, SeekFrom::End, end)) return 0;
    int64_t back = 0;
    source.seek(position, SeekFrom::Start, back);
    return end > position ? end - position : 0;
}

// Bytes from the current position to the end; -1 when the source cannot tell.
int64_t bytesLeft(ByteSource& source) {
    // Unlike remainingBytes, a failed seek back also gives -1, and a position past the end gives a
    // negative count; readExtraSettings treats anything under 8 as the end of its entries.
    int64_t position = 0, end = 0, back = 0;
    if (!source.tell(position)) return -1;
    if (!source.seek(0, SeekFrom::End, end)) return -1;
    if (!source.seek(position, SeekFrom::Start, back)) return -1;
    return end - position;
}

// ---- Field rules ----

float restoreUnit(float v, float fallback) {
    // A non-finite value is replaced by the fallback before clamping, so a NaN chaos restores as
    // 0.5 and a NaN morph as 0.
    return clampNormalized(std::isfinite(v) ? v : fallback);
}

// Clamps rather than masks: a stored word above INT32_MAX turns negative in the cast and gives 0,
// and 100 gives 63.
int32_t limitMask(int32_t v) {
    return v < 0 ? 0 : (v > 63 ? 63 : v);
}

// The history reader rejects rather than limits with this: NaN, 1.5 and -0.1 fail, while 0 and 1
// pass.
bool isUnit(float v) {
    return std::isfinite(v) && v >= 0.0f && v <= 1.0f;
}

// A boolean entry is tag, length 4, then 1 or 0; readExtraSettings reads any non-zero payload back
// as true.
bool writeSwitch(ByteSink& sink, uint32_t tag, bool on) {
    return writeWord(sink, tag) && writeWord(sink, 4) && writeWord(sink, on ? 1u : 0u);
}

// ---- The processor's chain ----

// Reads type and values of each slot, then judges the type: a damaged chain ends after the slot
// it broke in.
bool readProcessorChain(ByteSource& source, Chain& chain) {
    // A count above kMaxSlots fails before chain is reset. Slots are filled one by one after count
    // is set, so on a false return chain holds a partial chain; readProcessorState keeps it only
    // on true.
    uint32_t count = 0;
    if (!readWord(source, count) || count > static_cast<uint32_t>(kMaxSlots)) return false;
    chain = Chain{};
    chain.count = static_cast<int32_t>(count);
    for (uint32_t s = 0; s < count; ++s) {
        uint32_t type = 0;
        uint8_t values[4 * kSlotValues];
        if (!readWord(source, type) || !readBytes(source, values, sizeof(values))) return false;
        // Type kModuleCount itself passes, matching limitSlot's range, but a larger type fails the
        // whole chain instead of becoming none.
        if (type > static_cast<uint32_t>(kModuleCount)) return false;
        chain.slots[s].type = static_cast<int32_t>(type);
        for (int k = 0; k < kSlotValues; ++k)
            chain.slots[s].values[k] = storedSlotValue(floatFromBits(getWord(values + 4 * k)));
    }
    return true;
}

// ---- The controller's sound section ----

// False when the header is not ours; a defect after it only ends what is read.
bool readStoredSound(ByteSource& source, StoredSound& sound) {
    uint32_t magic = 0, version = 0;
    // Failures up to the bypass word return false; from the slot count on, a defect returns true
    // with whatever was already read.
    if (!readWordLoosely(source, magic) || magic != kStateMagic) return false;
    if (!readWordLoosely(source, version) || version != kStateVersion) return false;
    if (!readWordLoosely(source, sound.seed)) return false;
    if (!readWordLoosely(source, sound.chaosBits) || !readWordLoosely(source, sound.mixBits) ||
        !readWordLoosely(source, sound.bypass))
        return false;

    uint32_t count = 0;
    // A missing count or one above kMaxSlots leaves chainRead false while the header still counts
    // as accepted.
    if (!readWord(source, count) || count > static_cast<uint32_t>(kMaxSlots)) return true;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t type = 0;
        uint8_t values[4 * kSlotValues];
        if (!readWord(source, type) || type > static_cast<uint32_t>(kModuleCount) ||
            !readBytes(source, values, static_cast<int32_t>(sizeof values)))
            return true;
        // Slots are filled in place, but chain.count and chainRead are set only after every slot
        // read, so callers go by chainRead.
        Slot& slot = sound.chain.slots[i];
        slot.type = static_cast<int32_t>(type);
        for (int j = 0; j < kSlotValues; ++j)
            slot.values[j] = floatFromBits(getWord(values + 4 * j));
        limitSlot(slot);
    }
    sound.chain.count = static_cast<int32_t>(count);
    sound.chainRead = true;

    // Only the character word decides whether the trailing fields count as read; locksRead records
    // just whether the lock word followed it.
    if (readWord(source, sound.character)) {
        sound.characterRead = true;
        sound.locksRead = readWord(source, sound.locks);
        readWordLoosely(source, sound.mutes); // a missing mask reads as none muted
    }
    return true;
}

// ---- History entries ----

// Reads one history entry; false at the first field that fails to read or breaks a rule that
// needs only the entry itself and the stored next id.
bool readEntry(ByteSource& source, uint32_t nextSoundId, HistoryEntry& entry) {
    // Every header word is checked before entry is assigned, so a failure there leaves entry as it
    // was, while a failure among the slot words leaves it partly filled. Ids must keep parentId <
    // id < nextSoundId with parent 0 allowed: with next id 5, id 4 and parent 2 pass, and id 5
    // fails.
    uint32_t id = 0, parentId = 0, origin = 0, favourite = 0, character = 0, seed = 0;
    uint32_t chaosBits = 0, mixBits = 0, locks = 0, mutes = 0, bypass = 0;
    if (!readWord(source, id) || id == 0 || id >= nextSoundId) return false;
    if (!readWord(source, parentId) || parentId >= id) return false;
    if (!readWord(source, origin) || origin > kLastSoundOrigin) return false;
    if (!readWord(source, favourite) || favourite > 1) return false;
    if (!readWord(source, character) || character > static_cast<uint32_t>(kCharacterCount - 1)) return false;
    if (!readWord(source, seed) || seed == 0) return false;
    if (!readWord(source, chaosBits) || !isUnit(floatFromBits(chaosBits))) return false;
    if (!readWord(source, mixBits) || !isUnit(floatFromBits(mixBits))) return false;
    if (!readWord(source, locks) || locks > 63) return false;
    if (!readWord(source, mutes) || mutes > 63) return false;
    if (!readWord(source, bypass) || bypass > 1) return false;

    entry = HistoryEntry{};
    entry.id = id;
    entry.parentId = parentId;
    entry.origin = static_cast<SoundOrigin>(origin);
    entry.favourite = favourite != 0;
    Sound& sound = entry.sound;
    sound.character = static_cast<int32_t>(character);
    sound.seed = seed;
    sound.chaos = floatFromBits(chaosBits);
    sound.mix = floatFromBits(mixBits);
    sound.lockMask = locks;
    sound.muteMask = mutes;
    sound.bypass = bypass != 0;
    for (PresetSlot& slot : sound.slots) {
        uint32_t bits = 0;
        if (!readWord(source, bits)) return false;
        // A slot's type is stored as a float and must be a whole number from 0 to kModuleCount:
        // 3.0 passes, while 3.5, -1 and NaN fail.
        const float type = floatFromBits(bits);
        if (!std::isfinite(type) || type < 0.0f || type > static_cast<float>(kModuleCount) ||
            type != std::trunc(type))
            return false;
        slot.type = type;
        for (float& v : slot.values) {
            if (!readWord(source, bits) || !isUnit(floatFromBits(bits))) return false;
            v = floatFromBits(bits);
        }
    }
    return true;
}

// Writes the words in exactly the order readEntry checks them, then each slot's type as a float
// followed by its values. Nothing is checked here, so an entry that breaks readEntry's rules is
// written as is and rejected when read.
bool writeEntry(ByteSink& sink, const HistoryEntry& entry) {
    const Sound& s = entry.sound;
    const uint32_t fields[] = {entry.id,
                               entry.parentId,
                               static_cast<uint32_t>(entry.origin),
                               entry.favourite ? 1u : 0u,
                               static_cast<uint32_t>(s.character),
                               s.seed,
                               floatBits(s.chaos),
                               floatBits(s.mix),
                               s.lockMask,
                               s.muteMask,
                               s.bypass ? 1u : 0u};
    for (uint32_t field : fields)
        if (!writeWord(sink, field)) return false;
    for (const PresetSlot& slot : s.slots) {
        if (!writeWord(sink, floatBits(slot.type))) return false;
        for (float v : slot.values)
            if (!writeWord(sink, floatBits(v))) return false;
    }
    return true;
}

} // namespace

// ---- Extra settings ----

bool operator==(const MorphTarget& a, const MorphTarget& b) {
    // Chaos is compared by bit pattern, so equal NaNs match and 0.0 differs from -0.0; the chain
    // is compared byte for byte over the whole struct.
    return a.present == b.present && a.seed == b.seed && a.character == b.character &&
           floatBits(a.chaos) == floatBits(b.chaos) && std::memcmp(&a.chain, &b.chain, sizeof(Chain)) == 0;
}

namespace {

bool writeTarget(ByteSink& sink, const MorphTarget& target) {
    // The length counts four words plus 36 bytes per slot (a type word and eight values): with
    // count 2 it is 16 + 72 = 88. Clamping first keeps the stated length and the slots written in
    // agreement.
    const int32_t count = std::clamp(target.chain.count, 0, kMaxSlots);
    if (!writeWord(sink, kExtraTargetTag) || !writeWord(sink, 16 + 36 * static_cast<uint32_t>(count)) ||
        !writeWord(sink, target.seed) || !writeWord(sink, static_cast<uint32_t>(target.character)) ||
        !writeWord(sink, floatBits(target.chaos)) || !writeWord(sink, static_cast<uint32_t>(count)))
        return false;
    for (int32_t s = 0; s < count; ++s) {
        if (!writeWord(sink, static_cast<uint32_t>(target.chain.slots[s].type))) return false;
        for (float v : target.chain.slots[s].values)
            if (!writeWord(sink, floatBits(v))) return false;
    }
    return true;
}

// A target entry of the given length; false (and the target absent) unless it is whole and sound.
bool readTarget(ByteSource& source, uint32_t length, MorphTarget& target) {
    // Clearing target first means every false return leaves it absent; the read copy is assigned
    // only after all slots have read.
    target = MorphTarget{};
    uint32_t seed = 0, character = 0, chaos = 0, count = 0;
    if (length < 16 || !readWord(source, seed) || !readWord(source, character) || !readWord(source, chaos) ||
        !readWord(source, count))
        return false;
    // The length must match the count exactly: count 3 needs 124. On a mismatch readExtraSettings
    // seeks past the stated length from the entry's start.
    if (count > static_cast<uint32_t>(kMaxSlots) || length != 16 + 36 * count) return false;
    MorphTarget read;
    read.present = true;
    read.seed = seed;
    // An unknown character becomes 0 and a non-finite chaos 0.5 instead of rejecting the target;
    // limitSlot then limits slot types and values.
    read.character = character < static_cast<uint32_t>(kCharacterCount) ? static_cast<int32_t>(character) : 0;
    read.chaos = restoreUnit(floatFromBits(chaos), 0.5f);
    read.chain.count = static_cast<int32_t>(count);
    for (uint32_t s = 0; s < count; ++s) {
        uint32_t type = 0;
        uint8_t values[4 * kSlotValues];
        if (!readWord(source, type) || !readBytes(source, values, sizeof(values))) return false;
        Slot& slot = read.chain.slots[s];
        slot.type = static_cast<int32_t>(type);
        for (int k = 0; k < kSlotValues; ++k)
            slot.values[k] = floatFromBits(getWord(values + 4 * k));
        limitSlot(slot);
    }
    target = read;
    return true;
}

} // namespace

// Each field is compared with a default-constructed ExtraSettings, so a setting at its default
// writes nothing, and the target goes by present alone. Entries go out in a fixed order, but
// readExtraSettings accepts any order, and for a repeated tag the last one read wins.
bool writeExtraSettings(ByteSink& sink, const ExtraSettings& settings) {
    const ExtraSettings defaults;
    if (settings.sync != defaults.sync && !writeSwitch(sink, kExtraSyncTag, settings.sync)) return false;
    if (settings.level != defaults.level && !writeSwitch(sink, kExtraLevelTag, settings.level)) return false;
    if (settings.program != defaults.program)
        if (!writeWord(sink, kExtraProgramTag) || !writeWord(sink, 4) ||
            !writeWord(sink, static_cast<uint32_t>(settings.program)))
            return false;
    // Compared by value, so -0.0 counts as the default and is not written; a NaN is written and
    // reads back as 0.
    if (settings.morph != defaults.morph && (!writeWord(sink, kExtraMorphTag) || !writeWord(sink, 4) ||
                                             !writeWord(sink, floatBits(settings.morph))))
        return false;
    if (settings.target.present && !writeTarget(sink, settings.target)) return false;
    return true;
}

// Each pass measures again, and a length is trusted only if it fits in the bytes after its own
// eight-byte header: with 20 bytes left, lengths up to 12 read.
ExtraSettings readExtraSettings(ByteSource& source) {
    ExtraSettings settings;
    for (;;) {
        const int64_t left = bytesLeft(source);
        if (left < 8) return settings;
        uint32_t tag = 0, length = 0;
        if (!readWord(source, tag) || !readWord(source, length)) return settings;
        if (length > kLargestEntry || static_cast<int64_t>(length) > left - 8) return settings;
        // Sync and level share one path through a pointer to the field each sets.
        bool* known =
            tag == kExtraSyncTag ? &settings.sync : (tag == kExtraLevelTag ? &settings.level : nullptr);
        if (known != nullptr) {
            uint32_t value = 0;
            if (length != 4 || !readWord(source, value)) return settings;
            *known = value != 0;
            continue;
        }
        if (tag == kExtraProgramTag) {
            uint32_t value = 0;
            if (length != 4 || !readWord(source, value)) return settings;
            // Past the largest list there is no program to show.
            settings.program = value < 0x10000u ? static_cast<int32_t>(value) : -1;
            continue;
        }
        if (tag == kExtraMorphTag) {
            uint32_t value = 0;
            if (length != 4 || !readWord(source, value)) return settings;
            // NaN or infinity restores as 0, and values outside 0..1 are clamped.
            settings.morph = restoreUnit(floatFromBits(value), 0.0f);
            continue;
        }
        if (tag == kExtraTargetTag) {
            int64_t start = 0;
            // The payload's start is kept so that a rejected target can be skipped by its stated
            // length, however far readTarget got.
            if (!source.tell(start)) return settings;
            if (readTarget(source, length, settings.target)) continue;
            // A damaged target is dropped; what follows it still reads.
            int64_t moved = 0;
            if (!source.seek(start + length, SeekFrom::Start, moved)) return settings;
            continue;
        }
        int64_t skipped = 0;
        // Unknown tags are skipped by their length, which has already been checked against the
        // bytes left.
        if (!source.seek(length, SeekFrom::Current, skipped)) return settings;
    }
}

// Walks the same tag, length and payload framing over a buffer; an empty buffer counts as whole.
// For 12 bytes, a stated length of 4 is whole and 5 is not.
bool extraEntriesWhole(const uint8_t* data, size_t size) {
    for (size_t pos = 0; pos < size;) {
        if (pos + 8 > size || getWord(data + pos + 4) > size - pos - 8) return false;
        pos += 8 + getWord(data + pos + 4);
    }
    return true;
}

// ---- Sound section ----

size_t encodeSoundSection(const SoundSection& sound, uint8_t (&bytes)[kLargestSoundSection]) {
    // A negative count writes no slots, and one above kMaxSlots writes kMaxSlots, so the buffer
    // sized for kMaxSlots slots holds the result.
    const int32_t count =
        sound.chain.count < 0 ? 0 : (sound.chain.count > kMaxSlots ? kMaxSlots : sound.chain.count);
    uint8_t* out = bytes;
    auto put = [&out](uint32_t v) {
        putWord(out, v);
        out += 4;
    };
    put(kStateMagic);
    put(kStateVersion);
    put(sound.seed);
    put(floatBits(sound.chaos));
    put(floatBits(sound.mix));
    put(sound.bypass ? 1u : 0u);
    put(static_cast<uint32_t>(count));
    for (int32_t s = 0; s < count; ++s) {
        put(static_cast<uint32_t>(sound.chain.slots[s].type));
        for (float v : sound.chain.slots[s].values)
            put(floatBits(v));
    }
    // The three trailing fields are always written, although readers accept streams that end
    // before them.
    put(sound.character);
    put(sound.lockMask);
    put(sound.muteMask);
    return static_cast<size_t>(out - bytes);
}

// Nothing is limited or rejected beyond magic, version and slot count, so out shows the stored
// values. extent fills as reading goes, so a false return shows how far it got: headerRead true
// with slotCount 9 means the count exceeded kMaxSlots.
bool decodeSoundSection(const uint8_t* data, size_t size, SoundSection& out, SectionExtent& extent) {
    extent = SectionExtent{};
    out = SoundSection{};
    size_t pos = 0;
    auto word = [&](uint32_t& v) {
        // pos advances only after this check, so it never passes size and the subtraction cannot
        // wrap.
        if (size - pos < 4) return false;
        v = getWord(data + pos);
        pos += 4;
        return true;
    };
    uint32_t magic = 0, version = 0, chaos = 0, mix = 0, bypass = 0, count = 0;
    if (!word(magic) || magic != kStateMagic || !word(version) || version != kStateVersion) return false;
    if (!word(out.seed) || !word(chaos) || !word(mix) || !word(bypass)) return false;
    extent.headerRead = true;
    out.chaos = floatFromBits(chaos);
    out.mix = floatFromBits(mix);
    out.bypass = bypass != 0;
    if (!word(count)) return false;
    extent.slotCount = count;
    if (count > static_cast<uint32_t>(kMaxSlots)) return false;
    out.chain.count = static_cast<int32_t>(count);
    for (uint32_t s = 0; s < count; ++s) {
        uint32_t type = 0;
        if (!word(type)) return false;
        out.chain.slots[s].type = static_cast<int32_t>(type);
        for (float& v : out.chain.slots[s].values) {
            uint32_t bits = 0;
            if (!word(bits)) return false;
            v = floatFromBits(bits);
        }
    }
    // The trailing fields are optional: reading stops at the first missing one, and end is the
    // position after the last whole field.
    for (uint32_t* field : {&out.character, &out.lockMask, &out.muteMask}) {
        if (!word(*field)) break;
        ++extent.trailingFields;
    }
    extent.end = pos;
    return true;
}

float storedSlotValue(float v) {
    return normalizedOrZero(v);
}

void limitSlot(Slot& slot) {
    // Types outside 0..kModuleCount become kModuleNone instead of failing, and every value goes
    // through storedSlotValue.
    if (slot.type < 0 || slot.type > kModuleCount) slot.type = kModuleNone;
    for (float& v : slot.values)
        v = storedSlotValue(v);
}

// ---- The processor's state ----

SoundSection soundSectionOf(const ProcessorStateRead& read) {
    // Copies the limited values field by field; character and the masks go back to the unsigned
    // words the section stores.
    SoundSection sound;
    sound.seed = read.seed;
    sound.chaos = read.chaos;
    sound.mix = read.mix;
    sound.bypass = read.bypass;
    sound.chain = read.chain;
    sound.character = static_cast<uint32_t>(read.character);
    sound.lockMask = static_cast<uint32_t>(read.lockMask);
    sound.muteMask = static_cast<uint32_t>(read.muteMask);
    return sound;
}

bool writeProcessorState(ByteSink& sink, const SoundSection& sound, const ExtraSettings& extras) {
    uint8_t bytes[kLargestSoundSection];
    // The whole section goes to the sink in a single write, and the extras follow only if it was
    // taken.
    const size_t size = encodeSoundSection(sound, bytes);
    if (!sink.write(bytes, static_cast<int32_t>(size))) return false;
    return writeExtraSettings(sink, extras);
}

bool readProcessorState(ByteSource& source, ProcessorStateRead& out) {
    uint32_t magic = 0, version = 0, seed = 0, chaos = 0, mix = 0, bypass = 0;
    if (!readWord(source, magic) || magic != kStateMagic) return false;
    if (!readWord(source, version) || version != kStateVersion) return false;
    if (!readWord(source, seed) || !readWord(source, chaos) || !readWord(source, mix) ||
        !readWord(source, bypass))
        return false;
    // out is reset only after the six header words have read and passed, so a false return leaves
    // out as it was.
    out = ProcessorStateRead{};
    out.seed = seed;
    out.chaos = restoreUnit(floatFromBits(chaos), 0.5f);
    out.mix = restoreUnit(floatFromBits(mix), 1.0f);
    out.bypass = bypass != 0;

    // A damaged chain is dropped where it broke; the optional fields are then read from there.
    Chain chain{};
    out.chainValid = readProcessorChain(source, chain);
    if (out.chainValid) out.chain = chain;

    // The character word is consumed even when it is above 4, and both fields then stay unread;
    // the mute mask is tried regardless, from wherever reading stopped.
    if (remainingBytes(source) >= 8) {
        uint32_t character = 0;
        if (readWord(source, character) && character <= 4u) {
            out.characterRead = true;
            out.character = static_cast<int32_t>(character);
            uint32_t lockMask = 0;
            if (readWord(source, lockMask)) {
                out.lockMaskRead = true;
                out.lockMask = limitMask(static_cast<int32_t>(lockMask));
            }
        }
    }
    uint32_t muteMask = 0;
    // The extras come after the mute mask, so they are read only when it read.
    if (readWord(source, muteMask)) {
        out.muteMaskRead = true;
        out.muteMask = limitMask(static_cast<int32_t>(muteMask));
        out.extras = readExtraSettings(source);
    }
    return true;
}

// ---- The controller's state ----

bool readControllerState(ByteSource& source, ControllerStateRead& out) {
    // Resetting first means a false return leaves out at its defaults.
    out = ControllerStateRead{};
    if (!readStoredSound(source, out.sound)) return false;

    // The history section, then the extra settings after it. The processor's state has no
    // history: the source goes back to where the section would have started.
    int64_t sectionStart = 0;
    // Without a known position the section cannot be revisited, so a failed history read then ends
    // with default extras.
    const bool canRewind = source.tell(sectionStart);
    out.historyRead = readHistorySection(source, out.history);
    if (!out.historyRead) out.history = HistorySection{};
    bool extrasFollow = out.historyRead;
    if (!extrasFollow && canRewind) {
        int64_t back = 0;
        uint32_t next = 0;
        source.seek(sectionStart, SeekFrom::Start, back);
        // A damaged history section is not a list of settings.
        extrasFollow = !readWord(source, next) || next != kHistoryMagic;
        source.seek(sectionStart, SeekFrom::Start, back);
    }
    if (extrasFollow) out.extras = readExtraSettings(source);
    return true;
}

// Entries are read into a local vector, and out is assigned only at the end, so any false return
// leaves out untouched.
bool readHistorySection(ByteSource& source, HistorySection& out) {
    uint32_t magic = 0, version = 0, count = 0, current = 0, next = 0, amountBits = 0;
    if (!readWord(source, magic) || magic != kHistoryMagic) return false;
    if (!readWord(source, version) || version != kHistoryVersion) return false;
    if (!readWord(source, count) || count > static_cast<uint32_t>(kHistoryLimit)) return false;
    if (!readWord(source, current)) return false;
    if (!readWord(source, next) || next == 0) return false;
    if (!readWord(source, amountBits) || !isUnit(floatFromBits(amountBits))) return false;

    std::vector<HistoryEntry> entries(count);
    int favourites = 0;
    for (uint32_t i = 0; i < count; ++i) {
        HistoryEntry& entry = entries[i];
        if (!readEntry(source, next, entry)) return false;
        // Each id is compared with every earlier entry; count is bounded by kHistoryLimit.
        for (uint32_t j = 0; j < i; ++j)
            if (entries[j].id == entry.id) return false;
        if (entry.favourite && ++favourites > kFavouriteLimit) return false;
    }
    // A current id of 0 means no current entry; any other id must name one of the entries read.
    if (current != 0) {
        bool known = false;
        for (const HistoryEntry& entry : entries)
            known = known || entry.id == current;
        if (!known) return false;
    }
    out.currentId = current;
    out.nextId = next;
    out.evolveAmount = floatFromBits(amountBits);
    out.entries = std::move(entries);
    return true;
}

void writeHistorySection(ByteSink& sink, uint32_t currentId, uint32_t nextId, float evolveAmount,
                         std::span<const HistoryEntry> entries) {
    // The count word matches the number of entries actually written, so what this writes stays
    // within readHistorySection's limit check.
    const auto count = entries.size() < static_cast<size_t>(kHistoryLimit)
                           ? static_cast<uint32_t>(entries.size())
                           : static_cast<uint32_t>(kHistoryLimit);
    const uint32_t header[] = {kHistoryMagic, kHistoryVersion, count,
                               currentId,     nextId,          floatBits(evolveAmount)};
    for (uint32_t field : header)
        if (!writeWord(sink, field)) return;
    for (uint32_t i = 0; i < count; ++i)
        if (!writeEntry(sink, entries[i])) return;
}

void writeControllerState(ByteSink& sink, const SoundSection& sound, uint32_t currentId, uint32_t nextId,
                          float evolveAmount, std::span<const HistoryEntry> entries,
                          const ExtraSettings& extras) {
    uint8_t bytes[kLargestSoundSection];
    const size_t size = encodeSoundSection(sound, bytes);
    // The section goes to the sink four bytes per write, and the history and extras follow
    // whatever the sink did with it.
    for (size_t at = 0; at < size; at += 4)
        sink.write(bytes + at, 4);
    writeHistorySection(sink, currentId, nextId, evolveAmount, entries);
    writeExtraSettings(sink, extras);
}

} // namespace tovik
