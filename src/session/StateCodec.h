#pragma once
// The saved state's bytes, for every plug-in format: the sound section both sides save, the
// history section only the controller saves after it, and the extra settings entries that end
// both. Little-endian 4-byte fields throughout:
//
//   sound section    "MARZ" magic, version 1, seed, chaos, mix, bypass, slot count n (0..6),
//                    n slots of a type word and eight value floats, character, lock mask,
//                    mute mask: 40 + 36 * n bytes
//   history section  "INSP" magic, version 1, entry count, current id, next id, evolve amount,
//                    then 260 bytes per entry (see HistoryEntry)
//   extra settings   entries of a tag, a payload length and the payload
//
// Projects saved by every earlier build have to keep loading exactly as they did, damaged ones
// included, so each side keeps the reading it always had: the processor's is strict about the
// header and reads on past a broken chain; the controller's accepts a short header and stops at
// a broken chain.

#include "model/Chain.h"
#include "session/ByteStream.h"
#include "session/Sound.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tovik {

inline constexpr uint32_t kStateMagic = 0x5A52414D; // "MARZ" in stream order
inline constexpr uint32_t kStateVersion = 1;
inline constexpr uint32_t kHistoryMagic = 0x50534E49; // "INSP" in stream order
inline constexpr uint32_t kHistoryVersion = 1;

constexpr size_t soundSectionBytes(int32_t slotCount) {
    return 40 + 36 * static_cast<size_t>(slotCount);
}
inline constexpr size_t kLargestSoundSection = soundSectionBytes(kMaxSlots);
inline constexpr size_t kHistoryHeaderBytes = 24;
inline constexpr size_t kHistoryEntryBytes = 4 * (11 + kMaxSlots * (1 + kSlotValues));

// ---- Extra settings ----
// Settings saved after a state's original fields, so that new settings never need another
// format break. An entry is written only when its setting differs from the default, so a sound
// that uses none saves exactly the bytes it always did, and an older build that stops reading
// after its own fields loads it as before. Readers skip tags they do not know.

inline constexpr uint32_t kExtraSyncTag = 0x434E5953;    // "SYNC" in stream order
inline constexpr uint32_t kExtraLevelTag = 0x4C56454C;   // "LEVL" in stream order
inline constexpr uint32_t kExtraProgramTag = 0x474F5250; // "PROG" in stream order
inline constexpr uint32_t kExtraMorphTag = 0x4850524D;   // "MRPH" in stream order
inline constexpr uint32_t kExtraTargetTag = 0x5447544D;  // "MTGT" in stream order

// The sound MORPH moves towards: what plays it (the chain) and what names it (seed, character,
// chaos). Saved as seed, character, chaos, slot count n and n slots: 16 + 36 * n bytes.
struct MorphTarget {
    bool present = false;
    uint32_t seed = 0;
    int32_t character = 0;
    float chaos = 0.5f;
    Chain chain{};
};
bool operator==(const MorphTarget& a, const MorphTarget& b);

// Plain data: it travels to the audio thread with a restored state.
struct ExtraSettings {
    bool sync = false;
    bool level = false;
    // The controller's alone: the program the host last chose from the program list, so that a
    // reloaded project shows it again; -1 for none.
    int32_t program = -1;
    // Where the output stands between the sound and its morph target, 0..1, and that target.
    float morph = 0.0f;
    MorphTarget target{};
    bool operator==(const ExtraSettings&) const = default;
};

// Writes one entry per setting away from its default. False when the sink refused a write.
bool writeExtraSettings(ByteSink& sink, const ExtraSettings& settings);

// Reads entries from the source's position to its end. An unknown tag is skipped; an entry whose
// length runs past the end, or a known entry of the wrong size, ends reading there, keeping what
// was read before it. Never reads past the end; nothing when the source cannot tell its end.
ExtraSettings readExtraSettings(ByteSource& source);

// True when the bytes are nothing but whole entries (each one's length within what follows it).
bool extraEntriesWhole(const uint8_t* data, size_t size);

// ---- Sound section ----

// The sound section as it is written.
struct SoundSection {
    uint32_t seed = 0;
    float chaos = 0.5f;
    float mix = 1.0f;
    bool bypass = false;
    Chain chain{}; // the count is limited to 0..kMaxSlots when written
    uint32_t character = 0;
    uint32_t lockMask = 0;
    uint32_t muteMask = 0;
};

// The section's bytes into out; returns how many (40 + 36 * slots).
size_t encodeSoundSection(const SoundSection& sound, uint8_t (&out)[kLargestSoundSection]);

// The section as the bytes hold it, nothing limited: for tools that check what a plug-in saved.
struct SectionExtent {
    bool headerRead = false; // magic, version and the four sound fields
    uint32_t slotCount = 0;  // as stored, once the header read
    int trailingFields = 0;  // how many of character, lock mask and mute mask follow the chain
    size_t end = 0;          // where the section's bytes end (extra settings follow)
};
// True when the header and a chain of at most kMaxSlots whole slots read.
bool decodeSoundSection(const uint8_t* data, size_t size, SoundSection& out, SectionExtent& extent);

// A slot value that arrived from outside as the engine plays it: NaN, infinities and negatives
// give 0, the rest is limited to 1.
float storedSlotValue(float v);
// A slot that arrived from outside kept to what the engine plays: a module type 0..17 (else
// none) and values in [0, 1].
void limitSlot(Slot& slot);

// ---- The processor's state: the sound section and the extra settings ----

// What a processor state delivered. The rest says what was read; values are limited.
struct ProcessorStateRead {
    uint32_t seed = 0;
    float chaos = 0.5f;
    float mix = 1.0f;
    bool bypass = false;
    bool chainValid = false;
    Chain chain{};
    bool characterRead = false;
    int32_t character = 1;
    bool lockMaskRead = false;
    int32_t lockMask = 0;
    bool muteMaskRead = false;
    int32_t muteMask = 0;
    ExtraSettings extras{}; // defaults unless the stream carried entries after its fields
};

// The sound section a read state writes back as.
SoundSection soundSectionOf(const ProcessorStateRead& read);

// Writes the sound section in one piece, then an entry for each extra setting away from its
// default. False when the sink did not take all of them.
bool writeProcessorState(ByteSink& sink, const SoundSection& sound, const ExtraSettings& extras);
// Reads a processor state from the source's position. False (and out unspecified) when magic,
// version or one of the first six fields does not read; a damaged chain or missing trailing
// fields are reported through the flags in out. Allocates nothing.
bool readProcessorState(ByteSource& source, ProcessorStateRead& out);

// ---- The controller's state: sound section, history section, extra settings ----

struct HistorySection {
    uint32_t currentId = 0;
    uint32_t nextId = 1;
    float evolveAmount = 0.0f;
    std::vector<HistoryEntry> entries; // oldest first, at most kHistoryLimit
};

// What the controller's reading of a sound section gave, the fields as stored.
struct StoredSound {
    uint32_t seed = 0;
    uint32_t chaosBits = floatBits(0.5f);
    uint32_t mixBits = floatBits(1.0f);
    uint32_t bypass = 0;
    bool chainRead = false;     // false: a damaged chain, or the stream ends before it
    Chain chain{};              // slots limited with limitSlot
    bool characterRead = false; // the fields after the chain; an older stream ends before them
    uint32_t character = 0;
    bool locksRead = false;
    uint32_t locks = 0;
    uint32_t mutes = 0; // none muted when missing
};

struct ControllerStateRead {
    StoredSound sound;
    bool historyRead = false; // only a whole section that keeps the history's rules
    HistorySection history;
    ExtraSettings extras;
};

// Reads a controller state, or a processor state handed to the controller. False when the
// header is not ours; a defect after it only ends what is read.
bool readControllerState(ByteSource& source, ControllerStateRead& out);

// The history section alone, taken whole or not at all: false at the first field that does not
// read or breaks the history's rules (ids, parents, favourites, the current entry, value ranges).
bool readHistorySection(ByteSource& source, HistorySection& out);

// Writes up to kHistoryLimit entries; stops at the first refused write.
void writeHistorySection(ByteSink& sink, uint32_t currentId, uint32_t nextId, float evolveAmount,
                         std::span<const HistoryEntry> entries);

// The sound section word by word (a refused write there is not checked), the history section,
// then the extra settings.
void writeControllerState(ByteSink& sink, const SoundSection& sound, uint32_t currentId, uint32_t nextId,
                          float evolveAmount, std::span<const HistoryEntry> entries,
                          const ExtraSettings& extras);

} // namespace tovik
