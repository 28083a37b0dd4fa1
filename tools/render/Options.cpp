#include "Options.h"

#include "model/Catalogue.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <span>

namespace tovik::render {
namespace {

std::string quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Splits at blanks and commas, so "--slot 3,reverb,0.5" needs no quotes.
std::vector<std::string_view> splitFields(std::string_view text) {
    std::vector<std::string_view> fields;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == ','))
            ++i;
        const size_t start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != ',')
            ++i;
        if (i > start) fields.push_back(text.substr(start, i - start));
    }
    return fields;
}

double parseNumber(std::string_view text, std::string_view what) {
    const std::string s(text);
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(s.c_str(), &end);
    if (s.empty() || end != s.c_str() + s.size() || errno == ERANGE || !std::isfinite(value))
        throw InputError(std::string(what) + ": " + quoted(text) + " is not a number");
    return value;
}

struct OptionRow {
    const char* name;
    const char* argument; // nullptr for a switch
    const char* help;
    void (*apply)(RenderOptions& options, std::string_view value);
};

Signal parseSignal(std::string_view text) {
    if (text == "sine") return Signal::Sine;
    if (text == "noise") return Signal::Noise;
    if (text == "drums") return Signal::Drums;
    throw InputError("--signal: " + quoted(text) + " is not a signal (sine, noise or drums)");
}

const OptionRow kOptions[] = {
    {"--seed", "N|0xHEX", "chain seed, 1..0xFFFFFFFF (default: a random seed)",
     [](RenderOptions& o, std::string_view v) { o.seed = parseSeed(v); }},
    {"--character", "NAME", "rhythmic, space, destroy, drift or micro, or a display name (default rhythmic)",
     [](RenderOptions& o, std::string_view v) { o.character = parseCharacterName(v); }},
    {"--chaos", "0..1", "chaos of the generation (default: the character's chaos for the seed)",
     [](RenderOptions& o, std::string_view v) { o.chaos = parseUnit(v, "--chaos"); }},
    {"--mix", "0..1", "wet amount of the whole chain (default 1, or the preset's)",
     [](RenderOptions& o, std::string_view v) { o.mix = parseUnit(v, "--mix"); }},
    {"--preset", "NAME", "play a factory or user preset, by its exact name",
     [](RenderOptions& o, std::string_view v) {
         if (v.empty()) throw InputError("--preset: the name is empty");
         o.preset = std::string(v);
     }},
    {"--lock", "SLOTS", "slots kept when a new seed is drawn, e.g. 1,3 (slots count 1..6)",
     [](RenderOptions& o, std::string_view v) { o.lockMask |= parseSlotList(v, "--lock"); }},
    {"--mute", "SLOTS", "slots muted while rendering, e.g. 2,4",
     [](RenderOptions& o, std::string_view v) { o.muteMask |= parseSlotList(v, "--mute"); }},
    {"--slot", "N,MODULE[,V1..V8]", "set slot N's module (a name, 0..17 or keep) and its first values",
     [](RenderOptions& o, std::string_view v) { o.slotEdits.push_back(parseSlotEdit(v)); }},
    {"--variations", "N", "render N sounds with N new seeds (1..1000), named OUT-CHARACTER-SEED",
     [](RenderOptions& o, std::string_view v) { o.variations = parseInteger(v, 1, 1000, "--variations"); }},
    {"--morph-to", "SEED[,CHARACTER]",
     "the sound MORPH moves towards: that seed's chain, in the sound's character unless named",
     [](RenderOptions& o, std::string_view v) { o.morphTo = parseMorphTarget(v); }},
    {"--morph", "0..1", "MORPH held here from the start: 0 the sound, 1 the --morph-to target",
     [](RenderOptions& o, std::string_view v) { o.morph = parseUnit(v, "--morph"); }},
    {"--morph-sweep", "SECONDS", "MORPH automated from 0 to 1 over 0.01..3600 seconds from the start",
     [](RenderOptions& o, std::string_view v) {
         const double seconds = parseNumber(v, "--morph-sweep");
         if (seconds < 0.01 || seconds > 3600.0)
             throw InputError("--morph-sweep: " + quoted(v) + " is outside 0.01..3600 seconds");
         o.morphSweep = seconds;
     }},
    {"--block", "N", "host block size in frames, 1..65536 (default 512)",
     [](RenderOptions& o, std::string_view v) { o.block = parseInteger(v, 1, 65536, "--block"); }},
    {"--tempo", "BPM", "play a transport from position 0 at this tempo, 20..999 BPM (default: no position)",
     [](RenderOptions& o, std::string_view v) {
         const double bpm = parseNumber(v, "--tempo");
         if (bpm < 20.0 || bpm > 999.0) throw InputError("--tempo: " + quoted(v) + " is outside 20..999 BPM");
         o.tempo = bpm;
     }},
    {"--sync", nullptr, "lock rhythmic values to the tempo (120 BPM without --tempo)",
     [](RenderOptions& o, std::string_view) { o.sync = true; }},
    {"--level", nullptr, "bring every sound to the input's loudness, no sample over -0.3 dBFS",
     [](RenderOptions& o, std::string_view) { o.level = true; }},
    {"--tail", nullptr, "append the plug-in's reported tail (two seconds) after the input",
     [](RenderOptions& o, std::string_view) { o.tail = true; }},
    {"--stereo", nullptr, "write stereo output also for a mono input",
     [](RenderOptions& o, std::string_view) { o.stereo = true; }},
    {"--double", nullptr, "process with 64-bit samples",
     [](RenderOptions& o, std::string_view) { o.doublePrecision = true; }},
    {"--save-preset", "FILE", "add every render as a preset block to FILE (created if missing)",
     [](RenderOptions& o, std::string_view v) {
         if (v.empty()) throw InputError("--save-preset: the file name is empty");
         o.savePreset = std::string(v);
     }},
    {"--list-presets", nullptr, "list the factory and user presets and exit",
     [](RenderOptions& o, std::string_view) { o.listPresets = true; }},
    {"--print-chain", nullptr, "print every slot's module and values (without files: print only)",
     [](RenderOptions& o, std::string_view) { o.printChain = true; }},
    {"--signal", "sine|noise|drums", "render a built-in test signal instead of IN",
     [](RenderOptions& o, std::string_view v) { o.signal = parseSignal(v); }},
    {"--length", "SECONDS", "length of the built-in signal, 0.01..3600 (default 4)",
     [](RenderOptions& o, std::string_view v) {
         const double seconds = parseNumber(v, "--length");
         if (seconds < 0.01 || seconds > 3600.0)
             throw InputError("--length: " + quoted(v) + " is outside 0.01..3600 seconds");
         o.signalSeconds = seconds;
         o.lengthGiven = true;
     }},
    {"--rate", "HZ", "sample rate of the built-in signal, 8000..768000 (default 48000)",
     [](RenderOptions& o, std::string_view v) {
         o.signalRate = parseInteger(v, 8000, 768000, "--rate");
         o.rateGiven = true;
     }},
    {"--bundle", "PATH",
     "the plug-in bundle (default: ~/.vst3, then the one installed with this tool or beside this build)",
     [](RenderOptions& o, std::string_view v) {
         if (v.empty()) throw InputError("--bundle: the path is empty");
         o.bundle = std::string(v);
     }},
    {"--help", nullptr, "show this help", [](RenderOptions& o, std::string_view) { o.help = true; }},
    {"--version", nullptr, "print the version and exit",
     [](RenderOptions& o, std::string_view) { o.version = true; }},
};

const OptionRow* findOption(std::string_view name) {
    for (const OptionRow& row : kOptions)
        if (name == row.name) return &row;
    return nullptr;
}

// Which files the positional arguments name, and that they fit the other options.
void assignPositionals(RenderOptions& o, const std::vector<std::string>& positionals) {
    if (o.help || o.version) return;
    if (o.morph && o.morphSweep)
        throw InputError("--morph holds MORPH where --morph-sweep moves it; give one of them");
    if ((o.morph || o.morphSweep) && !o.morphTo)
        throw InputError(std::string(o.morph ? "--morph" : "--morph-sweep") +
                         " needs a sound to move towards: --morph-to SEED[,CHARACTER]");
    if (o.listPresets) {
        if (!positionals.empty()) throw InputError("--list-presets takes no files");
        return;
    }
    std::vector<std::string> files = positionals;
    if (o.signal == Signal::None && !files.empty() && files.front() == "-") {
        o.signal = Signal::Drums;
        files.erase(files.begin());
    } else if (o.signal == Signal::None && files.size() == 2) {
        o.input = files.front();
        files.erase(files.begin());
    }
    if (files.empty() && o.printChain && positionals.empty()) { // print only
        if (!o.savePreset.empty())
            throw InputError("--save-preset names its presets after the files it renders; give IN and OUT");
        return;
    }
    if (files.size() != 1 || (o.signal == Signal::None && o.input.empty()))
        throw InputError(o.signal == Signal::None
                             ? "expected IN and OUT (IN may be - for the built-in signal)"
                             : "expected one OUT file with --signal");
    o.output = files.front();
    if (o.output.empty() || o.output == "-") throw InputError("OUT must be a file name");
    if (o.signal == Signal::None && (o.lengthGiven || o.rateGiven))
        throw InputError("--length and --rate shape the built-in signal; they do not apply to an input file");
}

} // namespace

uint32_t parseSeed(std::string_view text, std::string_view what) {
    std::string_view digits = text;
    int base = 10;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        digits.remove_prefix(2);
        base = 16;
    }
    uint64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    if (digits.empty() || end != digits.data() + digits.size() || error == std::errc::invalid_argument)
        throw InputError(std::string(what) + ": " + quoted(text) +
                         " is not a seed (decimal, or hexadecimal with 0x, e.g. 0x346D5E9B)");
    if (error == std::errc::result_out_of_range || value == 0 || value > 0xFFFFFFFFu)
        throw InputError(std::string(what) + ": " + quoted(text) + " is outside 1..0xFFFFFFFF");
    return static_cast<uint32_t>(value);
}

float parseUnit(std::string_view text, std::string_view what) {
    const double value = parseNumber(text, what);
    if (value < 0.0 || value > 1.0)
        throw InputError(std::string(what) + ": " + quoted(text) + " is outside 0..1");
    return static_cast<float>(value);
}

int parseInteger(std::string_view text, int lo, int hi, std::string_view what) {
    const std::string s(text);
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(s.c_str(), &end, 10);
    if (s.empty() || end != s.c_str() + s.size() || errno == ERANGE)
        throw InputError(std::string(what) + ": " + quoted(text) + " is not a whole number");
    if (value < lo || value > hi)
        throw InputError(std::string(what) + ": " + quoted(text) + " is outside " + std::to_string(lo) +
                         ".." + std::to_string(hi));
    return static_cast<int>(value);
}

int32_t parseSlotList(std::string_view text, std::string_view what) {
    const auto fields = splitFields(text);
    if (fields.empty()) throw InputError(std::string(what) + ": no slots given");
    int32_t mask = 0;
    for (std::string_view field : fields) {
        if (field == "all") {
            mask = (1 << kMaxSlots) - 1;
            continue;
        }
        mask |= 1 << (parseInteger(field, 1, kMaxSlots, std::string(what) + " slot") - 1);
    }
    return mask;
}

int parseModuleName(std::string_view text) {
    if (equalsIgnoringCase(text, "keep")) return -1;
    if (equalsIgnoringCase(text, "empty") || equalsIgnoringCase(text, "none")) return 0;
    if (!text.empty() && text[0] >= '0' && text[0] <= '9')
        return parseInteger(text, 0, kModuleCount, "module");
    for (const ModuleDescriptor& row : moduleCatalogue())
        if (equalsIgnoringCase(text, row.key) || equalsIgnoringCase(text, row.name)) return row.type;
    std::string names;
    for (const ModuleDescriptor& row : moduleCatalogue())
        names += std::string(names.empty() ? "" : ", ") + row.key;
    throw InputError("unknown module " + quoted(text) + " (" + names + ", empty or keep)");
}

SlotEdit parseSlotEdit(std::string_view text) {
    const auto fields = splitFields(text);
    if (fields.size() < 2)
        throw InputError("--slot: " + quoted(text) + " needs a slot and a module, e.g. 3,reverb,0.6,0.4");
    if (fields.size() > 2 + kSlotValues)
        throw InputError("--slot: " + quoted(text) + " has more than " + std::to_string(kSlotValues) +
                         " values");
    SlotEdit edit;
    edit.slot = parseInteger(fields[0], 1, kMaxSlots, "--slot slot") - 1;
    edit.type = parseModuleName(fields[1]);
    for (size_t i = 2; i < fields.size(); ++i)
        edit.values[edit.valueCount++] = parseUnit(fields[i], "--slot value");
    return edit;
}

int32_t parseCharacterName(std::string_view text, std::string_view what) {
    const auto id = parseCharacter(std::string(text).c_str());
    if (id) return *id;
    std::string names;
    for (const CharacterRow& row : characterRows())
        names += std::string(names.empty() ? "" : ", ") + row.key;
    throw InputError(std::string(what) + ": unknown character " + quoted(text) + " (" + names + ")");
}

MorphTargetOption parseMorphTarget(std::string_view text) {
    // Only the first comma parts the two: a character's display name may hold blanks.
    const size_t comma = text.find(',');
    MorphTargetOption target;
    target.seed = parseSeed(text.substr(0, comma), "--morph-to");
    if (comma != std::string_view::npos) {
        const std::string_view character = text.substr(comma + 1);
        if (character.empty())
            throw InputError("--morph-to: " + quoted(text) + " names no character after the comma");
        target.character = parseCharacterName(character, "--morph-to");
    }
    return target;
}

RenderOptions parseOptions(int argc, const char* const* argv) {
    RenderOptions options;
    std::vector<std::string> positionals;
    const std::span<const char* const> args(argv + 1, static_cast<size_t>(argc > 0 ? argc - 1 : 0));
    bool onlyFiles = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (onlyFiles || arg == "-" || !arg.starts_with("-")) {
            positionals.emplace_back(arg);
            continue;
        }
        if (arg == "--") {
            onlyFiles = true;
            continue;
        }
        const size_t equals = arg.find('=');
        const std::string_view name = arg == "-h" ? "--help" : arg.substr(0, equals);
        const OptionRow* row = findOption(name);
        if (row == nullptr) throw InputError("unknown option " + quoted(name) + " (see --help)");
        std::string_view value;
        if (row->argument == nullptr) {
            if (equals != std::string_view::npos) throw InputError(std::string(name) + " takes no value");
        } else if (equals != std::string_view::npos) {
            value = arg.substr(equals + 1);
        } else if (i + 1 < args.size()) {
            value = args[++i];
        } else {
            throw InputError(std::string(name) + " needs a value (" + row->argument + ")");
        }
        row->apply(options, value);
    }
    assignPositionals(options, positionals);
    return options;
}

std::string usageText() {
    std::string text =
        "usage: dicewright-render IN OUT [options]\n"
        "       dicewright-render - OUT [options]            (the built-in drum loop as IN)\n"
        "       dicewright-render --signal sine|noise|drums OUT [options]\n"
        "       dicewright-render --print-chain [--seed N] [--character NAME] [--preset NAME] ...\n"
        "       dicewright-render --list-presets\n"
        "\n"
        "Renders IN through Tovik Dicewright. IN and OUT are WAV, FLAC, AIFF or Ogg files, mono or\n"
        "stereo; OUT has the channels of IN unless --stereo is given.\n"
        "\n"
        "options:\n";
    for (const OptionRow& row : kOptions) {
        std::string left =
            std::string("  ") + row.name + (row.argument ? std::string(" ") + row.argument : "");
        if (left.size() < 30)
            left.resize(30, ' ');
        else
            left += "\n" + std::string(30, ' ');
        text += left + row.help + "\n";
    }
    text += "\nExit status: 0 done, 1 the plug-in or the disk failed, 2 bad input (nothing is written).\n";
    return text;
}

} // namespace tovik::render
