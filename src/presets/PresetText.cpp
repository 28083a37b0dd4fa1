/*
 * Reads and writes the preset text format and cleans free text for it. Parsing cuts the text into
 * lines of at most kMaxLineLength bytes, opens a block at each preset line and feeds the following
 * keyword lines into it, so lines before the first preset are ignored and each preset line closes
 * the block before it. Numbers are read in the C locale whatever the host has set, and every
 * number is limited to its range on the way in, so hand-edited text cannot bring NaN or
 * out-of-range values into a preset. Writing formats the whole list first, then replaces the file
 * through a temporary file renamed over it.
 */
#include "presets/PresetText.h"

#include "model/Catalogue.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tovik {

namespace {

// Longer lines are cut into pieces of this length, each read as a line of its own.
constexpr std::size_t kMaxLineLength = 1023;

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}
bool isLineEndSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
// What the C library's isspace accepts in the "C" locale; numbers skip these before them.
bool isCSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Only spaces and tabs go at the front, but line breaks too at the back, which strips the \r of
// CRLF lines.
std::string_view trim(std::string_view s) {
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isLineEndSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

std::string_view untilNul(std::string_view s) {
    const std::size_t nul = s.find('\0');
    return nul == std::string_view::npos ? s : s.substr(0, nul);
}

// Numbers use "." whatever locale the host process has set.
locale_t cLocale() {
    // The function-local static is created once, under C++ thread-safe static initialization, and
    // never freed.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// strtof over a view that need not be terminated. Returns the number of bytes read (0: no number).
std::size_t readFloat(std::string_view s, float& out) {
    const std::string buffer(s); // strtof needs a terminated string
    char* end = nullptr;
    out = strtof_l(buffer.c_str(), &end, cLocale());
    // end points into the copy, so the difference is the number of bytes strtof consumed, leading
    // white space included; with no conversion end stays at the start and this gives 0.
    return static_cast<std::size_t>(end - buffer.c_str());
}

float limit(float v, float hi) {
    if (!(v >= 0.0f)) return 0.0f; // NaN and negatives
    return v > hi ? hi : v;
}

// strtoul in base 16 with a 32-bit result: optional sign and "0x", stops at the first
// non-hex character, saturates at 0xFFFFFFFF, a minus sign negates modulo 2^32.
uint32_t readHex32(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && isCSpace(s[i]))
        ++i;
    bool negative = false;
    // negative is taken from the sign before the sign is skipped.
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    auto hexDigit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    // "0x" is skipped only when a hex digit follows it, so "0x" alone reads as the digit 0 and
    // stops at the x.
    if (i + 2 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X') && hexDigit(s[i + 2]) >= 0)
        i += 2;
    uint64_t value = 0;
    bool overflow = false;
    for (; i < s.size(); ++i) {
        const int d = hexDigit(s[i]);
        if (d < 0) break;
        value = value * 16 + static_cast<uint64_t>(d);
        // Clamping at each step keeps the 64-bit product from overflowing on long inputs.
        if (value > 0xFFFFFFFFull) {
            overflow = true;
            value = 0xFFFFFFFFull;
        }
    }
    // Overflow gives 0xFFFFFFFF even with a minus sign, because it returns before the negation.
    if (overflow) return 0xFFFFFFFFu;
    const uint32_t v = static_cast<uint32_t>(value);
    // Negation wraps: "-1" gives 0xFFFFFFFF and "-0x10" gives 0xFFFFFFF0.
    return negative ? 0u - v : v;
}

float readUnit(std::string_view value) {
    float v = 0.0f;
    // A value that is not a number reads as 0, not as the field's default, so "chaos abc" sets
    // chaos to 0.
    if (readFloat(value, v) == 0) return 0.0f;
    return limit(v, 1.0f);
}

bool startsWith(std::string_view s, std::string_view prefix) {
    // substr clamps to the string's length, so a prefix longer than s just compares unequal.
    return s.substr(0, prefix.size()) == prefix;
}

// "slot <index> <type> <v1> ... <v8>": the index as sscanf's "slot %d" reads it, then up to
// nine numbers; only the numbers present change the slot.
void readSlotLine(std::string_view line, Preset& preset) {
    // Only lines starting with "slot" arrive here, so position 4 is inside the line or just past
    // it.
    std::size_t i = 4; // after "slot"
    while (i < line.size() && isCSpace(line[i]))
        ++i;
    bool negative = false;
    if (i < line.size() && (line[i] == '+' || line[i] == '-')) negative = line[i++] == '-';
    const std::size_t digitsStart = i;
    long index = 0;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9') {
        // Digits after index reaches 1000 are still consumed but no longer added, so a long digit
        // run stays bounded and is rejected by the range test.
        if (index < 1000) index = index * 10 + (line[i] - '0');
        ++i;
    }
    // A line such as "slot x" or "slotted" has no index and changes nothing.
    if (i == digitsStart) return;
    if (negative) index = -index;
    if (index < 0 || index >= kMaxSlots) return;

    PresetSlot& slot = preset.slots[index];
    // The type, then the eight values; reading stops at the first text that is not a number, and
    // whatever is not given keeps its value, zero in a fresh block, so a second line for the same
    // slot overwrites only the numbers it holds.
    for (int n = 0; n < 1 + kSlotValues; ++n) {
        float v = 0.0f;
        // readFloat skips the white space before each number, so the separators need no handling
        // here.
        const std::size_t used = readFloat(line.substr(i), v);
        if (used == 0) break;
        i += used;
        if (n == 0)
            slot.type = limit(v, static_cast<float>(kModuleCount));
        else
            slot.values[n - 1] = limit(v, 1.0f);
    }
}

void readKeywordLine(std::string_view line, Preset& preset) {
    // The value is the rest of the line after the keyword, trimmed at both ends.
    auto valueAfter = [&](std::string_view keyword) { return trim(line.substr(keyword.size())); };
    if (startsWith(line, "character")) {
        const std::string value(valueAfter("character"));
        // An unknown character key leaves the block's character as it was, 0 in a fresh block.
        if (const auto id = parseCharacter(value.c_str())) preset.character = *id;
    } else if (startsWith(line, "instrument")) {
        std::string instrument = sanitizeText(valueAfter("instrument"), kPresetInstrumentLength);
        // "untitled", whether typed or produced by sanitizeText from an empty label, is stored as
        // no instrument, and appendPresetBlock writes no instrument line for that.
        preset.instrument = instrument == "untitled" ? std::string() : std::move(instrument);
    } else if (startsWith(line, "seed")) {
        preset.seed = readHex32(valueAfter("seed"));
    } else if (startsWith(line, "chaos")) {
        preset.chaos = readUnit(valueAfter("chaos"));
    } else if (startsWith(line, "mix")) {
        preset.mix = readUnit(valueAfter("mix"));
    } else if (startsWith(line, "slot")) {
        readSlotLine(line, preset);
    }
}

void appendFixed(std::string& out, float v, int precision) {
    char buffer[64];
    // to_chars does not use the locale, so the decimal point is always '.'.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, precision);
    if (result.ec == std::errc()) {
        out.append(buffer, result.ptr);
    } else {
        // Only a float near FLT_MAX at this precision can get here; printf has no such limit.
        char wide[128];
        std::snprintf(wide, sizeof wide, "%.*f", precision, static_cast<double>(v));
        out += wide;
    }
}

bool slotIsEmpty(const PresetSlot& slot) {
    if (slot.type != 0.0f) return false; // NaN counts as set
    for (float v : slot.values)
        if (v != 0.0f) return false;
    return true;
}

// trunc(type + 0.5) of a type already limited to 0..17: the reader would limit it the same way,
// and the limit keeps NaN and huge numbers away from the integer conversion.
int roundedType(float type) {
    const float t = limit(type, static_cast<float>(kModuleCount));
    // Adding 0.5 before truncating rounds half up: 2.5 gives 3 and 2.49 gives 2.
    return static_cast<int>(t + 0.5f);
}

bool writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        // write may store fewer bytes than asked; the loop carries on from where it stopped and
        // retries after a signal interruption.
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

std::string sanitizeText(std::string_view text, std::size_t maxLength) {
    const std::string_view s = trim(untilNul(text));
    std::string out;
    for (char c : s) {
        if (out.size() >= maxLength) break;
        // These characters are dropped, not replaced: "A=B" becomes "AB".
        if (c == '\r' || c == '\n' || c == '=') continue;
        out += c;
    }
    if (out.empty()) out = "untitled";
    return out;
}

bool parsePresetText(std::string_view text, std::vector<Preset>& list) {
    // Everything after a NUL byte is ignored, as if the text ended there.
    text = untilNul(text);
    bool added = false;
    Preset block;
    bool blockOpen = false;
    // finish appends the open block while there is room; once list holds kMaxPresets, later blocks
    // are still parsed but dropped. list is not cleared here, so presets are added after what it
    // already holds.
    auto finish = [&] {
        if (blockOpen && list.size() < static_cast<std::size_t>(kMaxPresets)) {
            list.push_back(std::move(block));
            added = true;
        }
        blockOpen = false;
    };

    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::size_t next = end + 1;
        // A longer line is split: the piece ends at the limit and next starts right there without
        // skipping a newline, so a 1500-byte line becomes a 1023-byte line and a 477-byte one.
        if (end - pos > kMaxLineLength) {
            end = pos + kMaxLineLength;
            next = end;
        }
        const std::string_view line = trim(text.substr(pos, end - pos));
        pos = next;

        if (line.empty() || line.front() == '#') continue;
        // "preset" must be followed by a space or end the line, so "presets" is an ordinary
        // keyword line; a bare "preset" gets the name "untitled".
        if (startsWith(line, "preset") && (line.size() == 6 || line[6] == ' ')) {
            finish();
            // The block was moved from by finish; resetting it gives values the preset omits their
            // defaults (chaos 0.5, mix 1, seed 0, empty slots) instead of leftovers.
            block = Preset{};
            block.name = sanitizeText(line.substr(6), kPresetNameLength);
            blockOpen = true;
            continue;
        }
        // Keyword lines before the first preset line are skipped.
        if (blockOpen) readKeywordLine(line, block);
    }
    // The last block ends with the text.
    finish();
    return added;
}

// The leading newline puts an empty line after the header and between blocks.
void appendPresetBlock(std::string& out, const Preset& preset) {
    char buffer[64];
    out += "\npreset ";
    // A NUL written into the file would end the reader's text there, so names are cut at their
    // first NUL.
    out += untilNul(preset.name);
    out += "\ncharacter ";
    out += characterKey(preset.character);
    out += '\n';
    if (!preset.instrument.empty()) {
        out += "instrument ";
        out += untilNul(preset.instrument);
        out += '\n';
    }
    // Always eight uppercase hex digits, which readHex32 reads back exactly.
    std::snprintf(buffer, sizeof buffer, "seed %08X\n", static_cast<unsigned>(preset.seed));
    out += buffer;
    out += "chaos ";
    // Six decimals for chaos and mix, four for slot values.
    appendFixed(out, preset.chaos, 6);
    out += "\nmix ";
    appendFixed(out, preset.mix, 6);
    out += '\n';
    for (int i = 0; i < kMaxSlots; ++i) {
        const PresetSlot& slot = preset.slots[i];
        // All-zero slots are left out; a fresh block on reading has them zero already, so a round
        // trip keeps them.
        if (slotIsEmpty(slot)) continue;
        // The type is written as its rounded integer, so a fractional type comes back as the
        // nearest module.
        std::snprintf(buffer, sizeof buffer, "slot %d %d", i, roundedType(slot.type));
        out += buffer;
        for (float v : slot.values) {
            out += ' ';
            appendFixed(out, v, 4);
        }
        out += '\n';
    }
}

std::string formatPresetText(const std::vector<Preset>& list) {
    std::string out = "# Tovik Dicewright presets\n"
                      "# A chain is reproduced from its seed, so this file stays small.\n"
                      "# Edit it by hand if you like; it is read back verbatim.\n";
    for (const Preset& preset : list)
        appendPresetBlock(out, preset);
    return out;
}

bool writePresetFile(const std::string& path, const std::vector<Preset>& list) {
    // Shared by every call in the process, it gives each temporary name a new number.
    static std::atomic<unsigned> counter{0};
    const std::string text = formatPresetText(list);

    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 64 && fd < 0; ++attempt) {
        temporary = path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        // O_EXCL makes open fail instead of reusing a file with this name; only that failure
        // (EEXIST) leads to another try, up to 64.
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;

    // A file the user restricted keeps its permissions.
    struct stat existing {};
    // Without an existing regular file the temporary keeps 0666 reduced by the umask.
    if (::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
        ::fchmod(fd, existing.st_mode & 07777);

    // fsync puts the content on disk before rename replaces the old name.
    bool ok = writeAll(fd, text);
    ok = ok && ::fsync(fd) == 0;
    // close runs before the && so the descriptor is closed even after a failed write, and its own
    // error also counts.
    ok = ::close(fd) == 0 && ok;
    // rename within one folder replaces path in one step, so a reader sees either the old file or
    // the new one.
    ok = ok && std::rename(temporary.c_str(), path.c_str()) == 0;
    // On any failure the temporary is removed and path keeps its previous content.
    if (!ok) ::unlink(temporary.c_str());
    return ok;
}

} // namespace tovik
