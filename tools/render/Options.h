#pragma once
// The command line of dicewright-render: one table of options, parsed into RenderOptions.
// Every mistake is reported as an InputError, which the tool turns into exit status 2.

#include "Errors.h"

#include "model/Chain.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovik::render {

// One --slot option: a slot's module and its first valueCount values. Everything not given
// keeps what the slot holds, as when a host automates single slot parameters.
struct SlotEdit {
    int slot = 0;  // 0..5 (the command line counts 1..6)
    int type = -1; // 0..17, -1 keeps the module
    int valueCount = 0;
    float values[kSlotValues] = {};
};

enum class Signal { None, Sine, Noise, Drums };

// --morph-to: the sound MORPH moves towards, drawn from its seed; the character defaults to the
// sound's.
struct MorphTargetOption {
    uint32_t seed = 1;
    std::optional<int32_t> character;
};

struct RenderOptions {
    std::string input; // empty when a built-in signal plays
    std::string output;
    Signal signal = Signal::None;
    double signalSeconds = 4.0;
    int signalRate = 48000;

    std::optional<uint32_t> seed;
    std::optional<int32_t> character;
    std::optional<float> chaos;
    std::optional<float> mix;
    std::optional<std::string> preset;
    int32_t lockMask = 0;
    int32_t muteMask = 0;
    std::vector<SlotEdit> slotEdits;
    int variations = 0; // 0: one render of the sound as given
    std::optional<MorphTargetOption> morphTo;
    std::optional<float> morph;       // MORPH held there from the start
    std::optional<double> morphSweep; // seconds for MORPH to go from 0 to 1, from the start

    int block = 512;
    // A playing transport from position 0 at this tempo (quarter notes per minute); 0 gives the
    // plug-in no musical position, as a host that only states a tempo.
    double tempo = 0.0;
    bool sync = false;
    bool level = false;
    bool tail = false;
    bool stereo = false;
    bool doublePrecision = false;
    std::string savePreset;
    std::string bundle;

    bool listPresets = false;
    bool printChain = false;
    bool help = false;
    bool version = false;

    // Options that only make sense with a signal, kept to check them once everything is read.
    bool lengthGiven = false;
    bool rateGiven = false;
};

// Parses argv[1..argc-1]; throws InputError.
RenderOptions parseOptions(int argc, const char* const* argv);
std::string usageText();

// Value parsers, exposed for the tests.
uint32_t parseSeed(std::string_view text, std::string_view what = "--seed");
MorphTargetOption parseMorphTarget(std::string_view text);
float parseUnit(std::string_view text, std::string_view what);
int parseInteger(std::string_view text, int lo, int hi, std::string_view what);
int32_t parseSlotList(std::string_view text, std::string_view what);
SlotEdit parseSlotEdit(std::string_view text);
int32_t parseCharacterName(std::string_view text, std::string_view what = "--character");
int parseModuleName(std::string_view text); // 0..17, -1 for "keep"

} // namespace tovik::render
