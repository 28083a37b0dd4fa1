// dicewright-render end to end: the built tool rendering through the built bundle.

#include "RenderTool.h"

#include "model/Catalogue.h"
#include "presets/FactoryPresets.h"
#include "presets/PresetText.h"
#include "tovik/Version.h"

#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <regex>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tovik::test {
namespace {

// 32-bit float WAV, the format of the fixture files.
constexpr int kWavFloat = SF_FORMAT_WAV | SF_FORMAT_FLOAT;

// Eight uppercase hex digits after 0x; for example, 4660 becomes "0x00001234".
std::string hexSeed(uint32_t seed) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", seed);
    return text;
}

// Nine significant digits are enough for a float to read back as the same float, so preset values
// reach the tool unchanged.
std::string exact(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(v));
    return text;
}

// Parses the factory preset text again on every call, keeping file order.
std::vector<Preset> factoryPresets() {
    std::vector<Preset> list;
    parsePresetText(factoryPresetText(), list);
    return list;
}

// The first factory preset of every character: five different kinds of chain.
std::vector<Preset> presetPerCharacter() {
    // Walks the character indices in order and picks the first preset of each in file order. A
    // character that has no preset is skipped, so the list can be shorter than kCharacterCount.
    std::vector<Preset> picked;
    for (int character = 0; character < kCharacterCount; ++character)
        for (const Preset& p : factoryPresets())
            if (p.character == character) {
                picked.push_back(p);
                break;
            }
    return picked;
}

// Each test gets its own Scratch with stereo.wav (2 channels, 44100 Hz, 44100 frames = 1 s) and
// mono.wav (1 channel, 48000 Hz, 30000 frames = 0.625 s).
class RenderTool : public ::testing::Test {
  protected:
    void SetUp() override {
        writeTestAudio(scratch.path("stereo.wav"), 2, 44100, 44100, kWavFloat);
        writeTestAudio(scratch.path("mono.wav"), 1, 48000, 30000, kWavFloat);
    }

    // Renders and insists that it worked.
    ToolRun render(std::vector<std::string> args, const std::map<std::string, std::string>& env = {}) {
        // Uses EXPECT rather than ASSERT, so the test carries on and its later checks show what
        // went wrong; the tool's stderr is printed on failure.
        ToolRun result = scratch.run(std::move(args), env);
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        return result;
    }

    Scratch scratch;
};

// Renders the same sound into two files and requires identical bytes, plus a report that names the
// character and the seed.
TEST_F(RenderTool, SameArgumentsGiveIdenticalFiles) {
    const std::vector<std::string> sound = {"--seed", "0x2468ACE1", "--character", "space", "--chaos",
                                            "0.7",    "--mix",      "0.8",         "--tail"};
    for (const char* name : {"a.wav", "b.wav"}) {
        // A second apart: nothing of the time of writing may end up in the file.
        if (std::string(name) == "b.wav") std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        std::vector<std::string> args = {"stereo.wav", name};
        args.insert(args.end(), sound.begin(), sound.end());
        const ToolRun run = render(args);
        EXPECT_NE(run.out.find("SPATIAL BED"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("seed 0x2468ACE1"), std::string::npos) << run.out;
    }
    EXPECT_EQ(fileBytes(scratch.path("a.wav")), fileBytes(scratch.path("b.wav")));
    const AudioData a = readAudio(scratch.path("a.wav"));
    EXPECT_EQ(a.channels, 2);
    EXPECT_EQ(a.sampleRate, 44100);
    // --tail adds two seconds: 44100 input frames plus 2 × 44100 gives 132300.
    EXPECT_EQ(a.frames, 44100 + 2 * 44100) << "input plus the two-second tail";
    EXPECT_GT(peak(a, 0), 0.01);

    // Variations with a given seed draw the same seeds every time.
    for (const char* folder : {"v1", "v2"}) {
        std::filesystem::create_directory(scratch.path(folder));
        // IN is "-" here, and --length sets the duration; each folder receives three variations
        // drawn from seed 77.
        render({"-", std::string(folder) + "/loop.wav", "--seed", "77", "--variations", "3", "--character",
                "destroy", "--length", "1"});
    }
    // Variation names carry their seeds, so equal name lists already mean equal seeds drawn; the
    // byte comparison then checks the audio itself.
    const auto names = scratch.files("v1");
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names, scratch.files("v2"));
    for (const std::string& name : names)
        EXPECT_EQ(fileBytes(scratch.path("v1/" + name)), fileBytes(scratch.path("v2/" + name))) << name;
}

TEST_F(RenderTool, MixZeroGivesTheInputFromTheFirstFrame) {
    // The mix starts at its value: no ramp from the plug-in's default of 1 at the start.
    render({"stereo.wav", "dry.wav", "--seed", "0x1111", "--character", "destroy", "--chaos", "1", "--mix",
            "0"});
    // Compared with sameSamples, so a single changed bit in any frame, including the very first,
    // fails the test.
    EXPECT_TRUE(sameSamples(readAudio(scratch.path("stereo.wav")), readAudio(scratch.path("dry.wav"))));
}

// Renders the same three variations without and then with --level.
TEST_F(RenderTool, LevelKeepsEveryDrawUnderTheCeiling) {
    for (const char* folder : {"off", "on"}) {
        std::filesystem::create_directory(scratch.path(folder));
        std::vector<std::string> args = {"-",
                                         std::string(folder) + "/loop.wav",
                                         "--seed",
                                         "0x5EED",
                                         "--variations",
                                         "3",
                                         "--character",
                                         "destroy",
                                         "--length",
                                         "1.5"};
        if (std::string(folder) == "on") args.push_back("--level");
        render(args);
    }
    const auto names = scratch.files("on");
    ASSERT_EQ(names.size(), 3u);
    bool changed = false;
    for (const std::string& name : names) {
        const AudioData on = readAudio(scratch.path("on/" + name));
        for (int c = 0; c < on.channels; ++c)
            EXPECT_LE(peak(on, c), 0.96605f) << name << ": no sample over -0.3 dBFS";
        // Only one file needs to differ from its unleveled twin, which shows --level acts while
        // letting draws it leaves alone pass.
        changed = changed || !sameSamples(on, readAudio(scratch.path("off/" + name)));
    }
    EXPECT_TRUE(changed);
}

// A character given by its display name must produce loop-drift-XXXXXXXX.wav files, with the seed
// as eight uppercase hex digits, and each seed must be printed.
TEST_F(RenderTool, VariationsAreNamedWithCharacterAndSeedAndPrinted) {
    const ToolRun run =
        render({"-", "loop.wav", "--variations", "4", "--character", "AMBIENT DRIFT", "--length", "0.5"});
    const std::regex pattern("loop-drift-([0-9A-F]{8})\\.wav");
    const auto names = scratch.files();
    int variations = 0;
    for (const std::string& name : names) {
        std::smatch match;
        // Files that do not match, such as the fixtures, are neither counted nor checked.
        if (!std::regex_match(name, match, pattern)) continue;
        ++variations;
        EXPECT_NE(run.out.find("seed 0x" + match[1].str()), std::string::npos) << run.out;
    }
    EXPECT_EQ(variations, 4) << run.out;
    // With --variations, nothing is written under the plain OUT name.
    EXPECT_FALSE(exists(scratch.path("loop.wav")));
}

// For one preset of each character, rendering by --preset name must give the same bytes as
// spelling out its seed, character, chaos, mix and every slot.
TEST_F(RenderTool, PresetByNameEqualsItsNumbersAndSlots) {
    for (const Preset& preset : presetPerCharacter()) {
        SCOPED_TRACE(preset.name);
        render({"stereo.wav", "named.wav", "--preset", preset.name});
        std::vector<std::string> args = {"stereo.wav",  "numbers.wav",
                                         "--seed",      hexSeed(preset.seed),
                                         "--character", characterKey(preset.character),
                                         "--chaos",     exact(preset.chaos),
                                         "--mix",       exact(preset.mix)};
        // Each --slot is "N,TYPE,v1,v2,..." with N counted from 1 and TYPE rounded to the nearest
        // integer. Example: slot index 0 of type 3.0 with values 0.5 and 0.25 gives
        // "1,3,0.5,0.25".
        for (int s = 0; s < kMaxSlots; ++s) {
            char slot[160];
            // snprintf returns the count of characters written, so each value is appended at that
            // offset within the room that is left.
            int length = std::snprintf(slot, sizeof slot, "%d,%d", s + 1,
                                       static_cast<int>(preset.slots[s].type + 0.5f));
            for (float v : preset.slots[s].values)
                length += std::snprintf(slot + length, sizeof slot - static_cast<size_t>(length), ",%.9g",
                                        static_cast<double>(v));
            args.insert(args.end(), {"--slot", slot});
        }
        render(args);
        EXPECT_EQ(fileBytes(scratch.path("named.wav")), fileBytes(scratch.path("numbers.wav")));
    }
}

// Saving two variations into a file that already holds one preset must append both and keep the
// old one. Each variation's file name without .wav must name a preset whose seed matches the hex
// in that name and whose replay renders the same bytes.
TEST_F(RenderTool, SavedPresetsReplayTheirRenders) {
    // A preset already in the file stays there.
    writeBytes(scratch.presetDir() + "/presets.txt", "preset keep me\ncharacter micro\nseed 1234\n");
    const std::string file = scratch.presetDir() + "/presets.txt";
    render({"stereo.wav", "take.wav", "--seed", "0xBEEF", "--character", "drift", "--mix", "0.6", "--mute",
            "2", "--variations", "2", "--save-preset", file});
    std::vector<Preset> saved;
    const auto text = fileBytes(file);
    ASSERT_TRUE(parsePresetText(std::string(text.begin(), text.end()), saved));
    // The kept preset plus one for each variation.
    ASSERT_EQ(saved.size(), 3u);
    EXPECT_EQ(saved[0].name, "keep me");

    const std::regex pattern("take-drift-([0-9A-F]{8})\\.wav");
    int replayed = 0;
    for (const std::string& name : scratch.files()) {
        std::smatch match;
        if (!std::regex_match(name, match, pattern)) continue;
        // Dropping the four characters of ".wav" gives the preset name, for example
        // take-drift-XXXXXXXX.
        const std::string presetName = name.substr(0, name.size() - 4);
        const auto it =
            std::find_if(saved.begin(), saved.end(), [&](const Preset& p) { return p.name == presetName; });
        ASSERT_NE(it, saved.end()) << presetName;
        // Base 16 turns the eight hex digits of the name back into the seed.
        EXPECT_EQ(it->seed, std::stoul(match[1].str(), nullptr, 16));
        EXPECT_EQ(it->character, kCharacterDrift);
        // The plug-in's user preset file, read back by name.
        render({"stereo.wav", "replay.wav", "--preset", presetName});
        EXPECT_EQ(fileBytes(scratch.path(name)), fileBytes(scratch.path("replay.wav"))) << name;
        ++replayed;
    }
    EXPECT_EQ(replayed, 2);
}

// Four sounds, covering chaos, mix, tail and an odd block size of 97, must give identical files
// with and without --double.
TEST_F(RenderTool, SixtyFourBitProcessingGivesTheSameResult) {
    const std::vector<std::vector<std::string>> sounds = {
        {"--seed", "1", "--character", "rhythmic", "--chaos", "1"},
        {"--seed", "0xDEADBEEF", "--character", "destroy", "--mix", "0.5"},
        {"--seed", "12345", "--character", "space", "--tail"},
        {"--seed", "99", "--character", "drift", "--block", "97"},
    };
    for (const auto& sound : sounds) {
        // Elements 1 and 3 are the seed and character values, which label any failure.
        SCOPED_TRACE(sound[1] + " " + sound[3]);
        for (const char* name : {"single.wav", "double.wav"}) {
            std::vector<std::string> args = {"stereo.wav", name};
            args.insert(args.end(), sound.begin(), sound.end());
            if (std::string(name) == "double.wav") args.push_back("--double");
            render(args);
        }
        EXPECT_EQ(fileBytes(scratch.path("single.wav")), fileBytes(scratch.path("double.wav")));
    }
}

TEST_F(RenderTool, MonoInputGivesBothChannels) {
    const std::vector<std::string> sound = {"--seed", "0x1357", "--character", "space", "--chaos", "0.9"};
    auto withSound = [&](std::vector<std::string> args) {
        args.insert(args.end(), sound.begin(), sound.end());
        return args;
    };
    render(withSound({"mono.wav", "mono-out.wav"}));
    EXPECT_EQ(readAudio(scratch.path("mono-out.wav")).channels, 1) << "output channels follow the input";

    render(withSound({"mono.wav", "wide.wav", "--stereo"}));
    const AudioData wide = readAudio(scratch.path("wide.wav"));
    ASSERT_EQ(wide.channels, 2);
    // --stereo keeps the length: 30000 frames in, 30000 frames out, with no --tail.
    EXPECT_EQ(wide.frames, 30000);
    EXPECT_GT(peak(wide, 0), 0.01);
    EXPECT_GT(peak(wide, 1), 0.01);
    // A mono bus feeds the same signal to both sides of the chain: the same as a stereo file
    // with two equal channels.
    writeDualMono(scratch.path("mono.wav"), scratch.path("dual.wav"));
    render(withSound({"dual.wav", "dual-out.wav"}));
    // Must agree bit for bit, down to the 48000 Hz rate taken from mono.wav.
    EXPECT_TRUE(sameSamples(wide, readAudio(scratch.path("dual-out.wav"))));
}

// Converts among WAV, FLAC, AIFF and Ogg, each chosen by file extension; "e.AIFF" shows that an
// uppercase extension is accepted.
TEST_F(RenderTool, ReadsAndWritesTheFourFormats) {
    writeTestAudio(scratch.path("in.flac"), 2, 32000, 16000, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    writeTestAudio(scratch.path("in.aiff"), 1, 22050, 11025, SF_FORMAT_AIFF | SF_FORMAT_PCM_24);
    writeTestAudio(scratch.path("in.ogg"), 2, 44100, 22050, SF_FORMAT_OGG | SF_FORMAT_VORBIS);
    struct Case {
        const char* in;
        const char* out;
        int channels, rate;
        int64_t frames; // -1: whatever the decoder gives (Ogg)
    };
    const Case cases[] = {
        {"in.flac", "a.wav", 2, 32000, 16000},   {"in.aiff", "b.flac", 1, 22050, 11025},
        {"in.ogg", "c.aiff", 2, 44100, -1},      {"stereo.wav", "d.ogg", 2, 44100, -1},
        {"mono.wav", "e.AIFF", 1, 48000, 30000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.in) + " -> " + c.out);
        render({c.in, c.out, "--seed", "5", "--character", "micro"});
        const AudioData audio = readAudio(scratch.path(c.out));
        EXPECT_EQ(audio.channels, c.channels);
        EXPECT_EQ(audio.sampleRate, c.rate);
        if (c.frames >= 0) {
            EXPECT_EQ(audio.frames, c.frames);
        } else {
            EXPECT_GT(audio.frames, 0);
        }
    }
}

// One rejected command line: a label for the trace, its arguments, and text that stderr must
// contain.
struct ErrorCase {
    const char* name;
    std::vector<std::string> args; // OUT is out.wav unless a case names another
    const char* message;           // part of what stderr says
};

// Every case must exit with 2, print its message, leave an existing out.wav untouched and neither
// create nor remove any file. Each case runs twice, first without and then with a previous
// out.wav.
TEST_F(RenderTool, BadInputExitsWithTwoAndWritesNothing) {
    // Bad inputs: a folder named like a WAV file, text named .wav, an AU file, three channels, a
    // 4000 Hz rate, and a text file that holds no presets.
    std::filesystem::create_directory(scratch.path("folder.wav"));
    writeBytes(scratch.path("notes.wav"), "these are not samples\n");
    writeTestAudio(scratch.path("sound.au"), 2, 44100, 1000, SF_FORMAT_AU | SF_FORMAT_PCM_16);
    writeTestAudio(scratch.path("three.wav"), 3, 44100, 1000, kWavFloat);
    writeTestAudio(scratch.path("slow.wav"), 1, 4000, 1000, kWavFloat);
    writeBytes(scratch.path("list.txt"), "groceries: eggs\n");

    // A real preset name, so the case that combines --preset with --chaos fails because of the
    // combination and not because the name is unknown.
    const std::string anyPreset = factoryPresets().front().name;
    // Both seed 0 and 0x100000000 must fall outside the accepted range 1..0xFFFFFFFF.
    const std::vector<ErrorCase> cases = {
        {"missing input", {"nothere.wav", "out.wav"}, "No such file"},
        {"folder as input", {"folder.wav", "out.wav"}, "folder"},
        {"text named .wav", {"notes.wav", "out.wav"}, "not a WAV, FLAC, AIFF or Ogg file"},
        {"other audio format", {"sound.au", "out.wav"}, "not supported"},
        {"three channels", {"three.wav", "out.wav"}, "only mono and stereo"},
        {"rate below the plug-in's", {"slow.wav", "out.wav"}, "8000..768000"},
        {"unknown output format", {"stereo.wav", "out.mp3"}, "unknown output format"},
        {"output folder missing", {"stereo.wav", "nowhere/out.wav"}, "does not exist"},
        {"no OUT", {"stereo.wav"}, "expected IN and OUT"},
        {"unknown preset",
         {"stereo.wav", "out.wav", "--preset", "NO SUCH SOUND"},
         "no factory or user preset"},
        {"unknown character", {"stereo.wav", "out.wav", "--character", "wobbly"}, "unknown character"},
        {"unknown option", {"stereo.wav", "out.wav", "--sed", "4"}, "unknown option"},
        {"option without value", {"stereo.wav", "out.wav", "--seed"}, "needs a value"},
        {"switch with value", {"stereo.wav", "out.wav", "--tail=yes"}, "takes no value"},
        {"seed 0", {"stereo.wav", "out.wav", "--seed", "0"}, "outside 1..0xFFFFFFFF"},
        {"seed too large", {"stereo.wav", "out.wav", "--seed", "0x100000000"}, "outside 1..0xFFFFFFFF"},
        {"seed not a number", {"stereo.wav", "out.wav", "--seed", "12ab"}, "not a seed"},
        {"chaos above 1", {"stereo.wav", "out.wav", "--chaos", "1.5"}, "outside 0..1"},
        {"chaos NaN", {"stereo.wav", "out.wav", "--chaos", "nan"}, "not a number"},
        {"mix below 0", {"stereo.wav", "out.wav", "--mix", "-0.1"}, "outside 0..1"},
        {"block 0", {"stereo.wav", "out.wav", "--block", "0"}, "outside 1..65536"},
        {"tempo too slow", {"stereo.wav", "out.wav", "--tempo", "5"}, "outside 20..999 BPM"},
        {"tempo not a number", {"stereo.wav", "out.wav", "--tempo", "fast"}, "not a number"},
        {"sync with value", {"stereo.wav", "out.wav", "--sync=1"}, "takes no value"},
        {"level with value", {"stereo.wav", "out.wav", "--level=on"}, "takes no value"},
        {"variations 0", {"stereo.wav", "out.wav", "--variations", "0"}, "outside 1..1000"},
        {"lock slot 7", {"stereo.wav", "out.wav", "--lock", "1,7"}, "outside 1..6"},
        {"mute slot 0", {"stereo.wav", "out.wav", "--mute", "0"}, "outside 1..6"},
        {"slot value above 1", {"stereo.wav", "out.wav", "--slot", "1,chop,1.5"}, "outside 0..1"},
        {"unknown module", {"stereo.wav", "out.wav", "--slot", "2,wobble"}, "unknown module"},
        {"signal rate too low", {"--signal", "sine", "out.wav", "--rate", "100"}, "outside 8000..768000"},
        {"length without signal", {"stereo.wav", "out.wav", "--length", "3"}, "built-in signal"},
        {"chaos on a preset alone",
         {"stereo.wav", "out.wav", "--preset", anyPreset, "--chaos", "0.5"},
         "--seed or --variations"},
        {"save into a file of other text",
         {"stereo.wav", "out.wav", "--save-preset", "list.txt"},
         "not a preset file"},
        {"saving presets without rendering", {"--print-chain", "--save-preset", "p.txt"}, "give IN and OUT"},
        {"missing bundle", {"stereo.wav", "out.wav", "--bundle", "/nonexistent/X.vst3"}, "does not exist"},
        {"morph above 1", {"stereo.wav", "out.wav", "--morph-to", "4", "--morph", "1.5"}, "outside 0..1"},
        {"morph not a number",
         {"stereo.wav", "out.wav", "--morph-to", "4", "--morph", "half"},
         "not a number"},
        {"morph without a target",
         {"stereo.wav", "out.wav", "--morph", "0.5"},
         "--morph-to SEED[,CHARACTER]"},
        {"sweep without a target",
         {"stereo.wav", "out.wav", "--morph-sweep", "2"},
         "--morph-to SEED[,CHARACTER]"},
        {"morph and sweep together",
         {"stereo.wav", "out.wav", "--morph-to", "4", "--morph", "0.5", "--morph-sweep", "2"},
         "give one of them"},
        {"sweep of no time",
         {"stereo.wav", "out.wav", "--morph-to", "4", "--morph-sweep", "0"},
         "outside 0.01..3600"},
        {"target seed 0",
         {"stereo.wav", "out.wav", "--morph-to", "0", "--morph", "1"},
         "--morph-to: \"0\" is outside"},
        {"target seed not a number",
         {"stereo.wav", "out.wav", "--morph-to", "x1", "--morph", "1"},
         "not a seed"},
        {"target in an unknown character",
         {"stereo.wav", "out.wav", "--morph-to", "4,wobbly", "--morph", "1"},
         "--morph-to: unknown character"},
        {"target with an empty character",
         {"stereo.wav", "out.wav", "--morph-to", "4,", "--morph", "1"},
         "no character after the comma"},
    };
    // Taken after the fixtures are written; every later listing must match it.
    const auto before = scratch.files();
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool outputExists : {false, true}) {
            // A previous render that a failing run must neither truncate nor replace.
            if (outputExists) writeBytes(scratch.path("out.wav"), "the previous render");
            // Uses scratch.run instead of render, because these runs are meant to fail.
            const ToolRun run = scratch.run(c.args);
            EXPECT_EQ(run.exitStatus, 2) << run.err;
            EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
            if (outputExists) {
                const auto kept = fileBytes(scratch.path("out.wav"));
                EXPECT_EQ(std::string(kept.begin(), kept.end()), "the previous render");
                // Removed before the listing check, so only files the tool itself made or removed
                // would show up.
                std::filesystem::remove(scratch.path("out.wav"));
            }
            EXPECT_EQ(scratch.files(), before) << "files appeared or vanished";
        }
    }
    // The save-preset case must not have appended to or rewritten this unrelated file.
    const auto list = fileBytes(scratch.path("list.txt"));
    EXPECT_EQ(std::string(list.begin(), list.end()), "groceries: eggs\n");
}

// MORPH through the tool: at 0 the render is the sound's alone, bit for bit, though the plug-in
// holds a target; at 1 it is the target's alone (its seed in its character, or the sound's); a
// sweep between them is neither, and the report names the target.
TEST_F(RenderTool, MorphRendersTheSoundTheTargetAndASweepBetween) {
    const std::vector<std::string> sound = {"--seed", "0x2468ACE1", "--character", "space"};
    auto renderSound = [&](const std::string& name, std::vector<std::string> extra) {
        std::vector<std::string> args = {"stereo.wav", name};
        args.insert(args.end(), sound.begin(), sound.end());
        args.insert(args.end(), extra.begin(), extra.end());
        return render(args);
    };
    renderSound("plain.wav", {});
    // Morph 0 with a target held must equal plain.wav; morph 1 must equal a direct render of the
    // target seed in the sound's character.
    renderSound("held0.wav", {"--morph-to", "0x1357", "--morph", "0"});
    const ToolRun at1 = renderSound("held1.wav", {"--morph-to", "0x1357", "--morph", "1"});
    render({"stereo.wav", "target.wav", "--seed", "0x1357", "--character", "space"});
    // A target given as "SEED,destroy" morphs towards that seed in its own character instead.
    renderSound("held1-destroy.wav", {"--morph-to", "0x1357,destroy", "--morph", "1"});
    render({"stereo.wav", "target-destroy.wav", "--seed", "0x1357", "--character", "destroy"});
    const ToolRun swept = renderSound("sweep.wav", {"--morph-to", "0x1357", "--morph-sweep", "0.5"});

    const AudioData plain = readAudio(scratch.path("plain.wav"));
    const AudioData target = readAudio(scratch.path("target.wav"));
    const AudioData sweep = readAudio(scratch.path("sweep.wav"));
    ASSERT_FALSE(sameSamples(plain, target)) << "two sounds to tell apart";
    EXPECT_TRUE(sameSamples(readAudio(scratch.path("held0.wav")), plain));
    EXPECT_TRUE(sameSamples(readAudio(scratch.path("held1.wav")), target));
    EXPECT_TRUE(sameSamples(readAudio(scratch.path("held1-destroy.wav")),
                            readAudio(scratch.path("target-destroy.wav"))));
    EXPECT_FALSE(sameSamples(sweep, plain));
    EXPECT_FALSE(sameSamples(sweep, target));
    // And it glides: no step from one sample to the next larger than half again the larger of
    // the two sounds' own.
    auto largestStep = [](const AudioData& audio) {
        double step = 0.0;
        for (int64_t f = 1; f < audio.frames; ++f)
            for (int c = 0; c < audio.channels; ++c)
                step = std::max(step,
                                std::fabs(static_cast<double>(audio.sample(f, c)) - audio.sample(f - 1, c)));
        return step;
    };
    EXPECT_LE(largestStep(sweep), 1.5 * std::max(largestStep(plain), largestStep(target)));
    // The report gives the morph amount to three decimals, the character name and the target seed
    // as eight hex digits.
    EXPECT_NE(at1.out.find("MORPH 1.000 towards SPATIAL BED  seed 0x00001357"), std::string::npos) << at1.out;
    EXPECT_NE(swept.out.find("MORPH swept 0 to 1"), std::string::npos) << swept.out;
}

// A lone hard chop on 1/16 with --sync and --tempo: every gate opening lands on the grid of a
// transport playing from position 0. Without --sync the same chop runs at its free rate.
TEST_F(RenderTool, SyncedChopOpensOnTheTempoGrid) {
    // Slot 1 holds the chop and slots 2 to 6 are set to type 0; the input is a 3 s built-in sine,
    // and mix 1 leaves only the processed signal.
    const std::vector<std::string> chop = {
        "--seed",   "0x5EED", "--mix",  "1",   "--slot",   "1,chop,0.2,0.6,0.263158,0.3333333,1",
        "--slot",   "2,0",    "--slot", "3,0", "--slot",   "4,0",
        "--slot",   "5,0",    "--slot", "6,0", "--signal", "sine",
        "--length", "3"};
    for (double tempo : {100.0, 137.0}) {
        SCOPED_TRACE(tempo);
        const std::string bpm = std::to_string(static_cast<int>(tempo));
        std::vector<std::string> args = chop;
        args.insert(args.end(), {"synced-" + bpm + ".wav", "--tempo", bpm, "--sync"});
        render(args);
        const AudioData out = readAudio(scratch.path("synced-" + bpm + ".wav"));
        // A sixteenth note is a quarter of a beat: at 100 BPM and a rate of 48000 Hz, that is 0.25
        // × 60 / 100 × 48000 = 7200 frames.
        const double step = 0.25 * 60.0 / tempo * out.sampleRate;
        int opened = 0;
        int zeros = 0;
        for (int64_t f = 0; f < out.frames; ++f) {
            // Counts runs of exact zeros on the left channel; an opening is the first non-zero
            // sample after at least 32 zeros, so the sine's own zero crossings are ignored.
            if (out.sample(f, 0) == 0.0f) {
                ++zeros;
                continue;
            }
            if (zeros >= 32) {
                // Distance to the nearest grid point: with a step of 7200, an opening at frame
                // 14400 is 0 off, while one at 14401 is 1 off and fails the 0.55 bound.
                const double off = static_cast<double>(f) - std::round(f / step) * step;
                EXPECT_LE(std::fabs(off), 0.55) << "opened at " << f;
                ++opened;
            }
            zeros = 0;
        }
        // About one opening per sixteenth, give or take two: 3 s at 100 BPM is 3 / 0.15 = 20
        // openings, whatever the rate.
        EXPECT_NEAR(opened, out.frames / step, 2.0);
    }
    // The same chop at 100 BPM without --sync must differ from the synced render, which shows that
    // --sync changes the timing.
    std::vector<std::string> free = chop;
    free.insert(free.end(), {"free.wav", "--tempo", "100"});
    render(free);
    EXPECT_FALSE(sameSamples(readAudio(scratch.path("free.wav")), readAudio(scratch.path("synced-100.wav"))));
}

TEST_F(RenderTool, UnknownPresetListsNearbyNames) {
    const Preset known = factoryPresets().front();
    std::string typo = known.name;
    // Replaces the last character with X, or with Y when it is already X, so the typo always
    // differs from the real name.
    typo.back() = typo.back() == 'X' ? 'Y' : 'X';
    const ToolRun run = scratch.run({"stereo.wav", "out.wav", "--preset", typo});
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_NE(run.err.find(known.name), std::string::npos) << run.err;
}

// An hour of noise into long.wav is interrupted with SIGINT once a ".partial-" file appears. The
// tool must die by that signal, leave no temporary file behind and keep the old long.wav.
TEST_F(RenderTool, InterruptedRenderLeavesNoFile) {
    writeBytes(scratch.path("long.wav"), "the previous render");
    const int pid = scratch.start({"--signal", "noise", "long.wav", "--length", "3600"});
    ASSERT_GT(pid, 0);
    // Wait for the temporary file, so the render is under way when the signal arrives.
    bool writing = false;
    // Polls every 25 ms, for up to 400 × 25 ms = 10 s.
    for (int i = 0; i < 400 && !writing; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        for (const std::string& name : scratch.files())
            writing = writing || name.find(".partial-") != std::string::npos;
    }
    EXPECT_TRUE(writing);
    kill(pid, SIGINT);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT);
    // Only the two fixtures and the kept long.wav remain, so no ".partial-" file is left.
    EXPECT_EQ(scratch.files(), (std::vector<std::string>{"long.wav", "mono.wav", "stereo.wav"}));
    const auto previous = fileBytes(scratch.path("long.wav"));
    EXPECT_EQ(std::string(previous.begin(), previous.end()), "the previous render");
}

TEST_F(RenderTool, ListsPresetsAndPrintsChainsWithoutRendering) {
    const ToolRun list = render({"--list-presets"});
    EXPECT_NE(list.out.find(factoryPresets().front().name), std::string::npos);
    EXPECT_NE(list.out.find(factoryPresets().back().name), std::string::npos);

    const ToolRun chain = render({"--print-chain", "--seed", "1", "--character", "rhythmic", "--chaos", "1"});
    EXPECT_NE(chain.out.find("RHYTHMIC CHOP"), std::string::npos) << chain.out;
    // The documented chain of rhythmic seed 1 at chaos 1: stutter, chop, glitch, flanger.
    EXPECT_NE(chain.out.find("STUTTER + CHOP + GLITCH + FLANGER"), std::string::npos) << chain.out;
    EXPECT_NE(chain.out.find("slot 4  FLANGER"), std::string::npos) << chain.out;
    // Neither listing presets nor printing a chain writes any file.
    EXPECT_EQ(scratch.files(), (std::vector<std::string>{"mono.wav", "stereo.wav"}));
}

// --version prints exactly the tool name, TOVIK_VERSION and a newline, and writes no file.
TEST_F(RenderTool, PrintsTheReleaseVersion) {
    const ToolRun run = render({"--version"});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.out, "dicewright-render " TOVIK_VERSION "\n");
    EXPECT_EQ(scratch.files(), (std::vector<std::string>{"mono.wav", "stereo.wav"}));
}

} // namespace
} // namespace tovik::test
