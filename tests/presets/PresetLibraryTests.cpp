/*
 * Tests for PresetLibrary in three groups: its in-memory list (upsert matched by cleaned name, the
 * preset cap, removal, default and free names, repeated names told apart by occurrence), its file
 * saving and loading, and where presetDirectory and presetFilePath resolve from the environment.
 * The TempFolder fixture gives each file test a new temporary folder and removes it afterwards.
 * Its strayFiles lets a test check that a save, failed or not, left no other file behind.
 * PresetFolderEnv builds on TempFolder: it clears three environment variables before each test and
 * restores them afterwards, so the host's settings cannot steer the folder lookup.
 */
#include "presets/PresetLibrary.h"
#include "presets/PresetLocation.h"
#include "presets/PresetText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tovik {
namespace {

namespace fs = std::filesystem;

// Character is seed mod 5, so seed 7 gives character 2. Slot 0 gets type 3 and values 0.5 and
// 0.25, which gives round-trip tests a non-zero slot to check.
Preset makePreset(const std::string& name, uint32_t seed) {
    Preset p;
    p.name = name;
    p.seed = seed;
    p.character = static_cast<int32_t>(seed % 5);
    p.slots[0] = {3.0f, {0.5f, 0.25f}};
    return p;
}

// Opened in binary so line ends compare byte for byte against the output of formatPresetText.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// A fresh folder per test, removed afterwards.
class TempFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp rewrites the trailing XXXXXX in place, so the pattern must be a writable string.
        // folder is set only after mkdtemp has succeeded.
        std::string pattern = (fs::temp_directory_path() / "tovik-presets-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override {
        // The error_code overload keeps TearDown from throwing when the folder is already gone or
        // cannot be fully removed.
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    // Every entry of the folder except the named ones: leftovers of a write.
    std::vector<std::string> strayFiles(std::initializer_list<std::string> expected) const {
        std::vector<std::string> stray;
        // Only bare file names are compared. directory_iterator order is unspecified, so callers
        // test only whether the result is empty.
        for (const auto& entry : fs::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            if (std::find(expected.begin(), expected.end(), name) == expected.end()) stray.push_back(name);
        }
        return stray;
    }
    fs::path folder;
};

// Names and instruments go through the same cleaning: spaces, CR and LF are trimmed from the ends
// and '=' is dropped, so "  Ba=ss " becomes "Bass". A match replaces the preset at its index and
// returns that index; a new name is appended.
TEST(PresetLibrary, UpsertReplacesByCleanedNameOrAppends) {
    PresetLibrary lib;
    EXPECT_EQ(lib.upsert(makePreset("Tovik 1", 1)), 0);
    EXPECT_EQ(lib.upsert(makePreset("Tovik 2", 2)), 1);

    // After cleaning, this name matches "Tovik 1", so upsert returns 0 and the list keeps two
    // entries.
    Preset replacement = makePreset("  Tovik 1 \r\n", 99);
    replacement.instrument = "  Ba=ss ";
    EXPECT_EQ(lib.upsert(replacement), 0);
    ASSERT_EQ(lib.size(), 2);
    EXPECT_EQ(lib[0].name, "Tovik 1");
    EXPECT_EQ(lib[0].seed, 99u);
    EXPECT_EQ(lib[0].instrument, "Bass");
    EXPECT_EQ(lib[1].seed, 2u);

    // Names compare byte for byte.
    EXPECT_EQ(lib.upsert(makePreset("tovik 1", 3)), 2);
    EXPECT_EQ(lib.findByName("tovik 1"), 2);
    EXPECT_EQ(lib.findByName("Tovik"), -1);

    // The 50-character name is cut to its first 40 characters. The second upsert cleans to that
    // same cut name, so it replaces index 3 instead of appending a fifth entry.
    const std::string longName(50, 'n');
    EXPECT_EQ(lib.upsert(makePreset(longName, 4)), 3);
    EXPECT_EQ(lib[3].name, std::string(40, 'n'));
    EXPECT_EQ(lib.upsert(makePreset(longName, 5)), 3);
    EXPECT_EQ(lib[3].seed, 5u);
    EXPECT_EQ(lib.size(), 4);

    // The empty name is stored as "untitled". The empty instrument does not get that fallback.
    Preset unnamed = makePreset("", 6);
    EXPECT_EQ(lib.upsert(unnamed), 4);
    EXPECT_EQ(lib[4].name, "untitled");
    EXPECT_EQ(lib[4].instrument, ""); // an empty instrument stays empty
}

// Each "preset pN" line starts its own block, so the text fills the list to kMaxPresets. Once the
// list is full, a new name returns -1 and changes nothing, while an existing name such as p17
// still replaces in place.
TEST(PresetLibrary, UpsertIntoAFullListOnlyReplaces) {
    std::string text;
    for (int i = 0; i < kMaxPresets; ++i)
        text += "preset p" + std::to_string(i) + "\n";
    PresetLibrary lib;
    ASSERT_TRUE(lib.loadText(text));
    ASSERT_EQ(lib.size(), kMaxPresets);

    EXPECT_EQ(lib.upsert(makePreset("new", 1)), -1);
    EXPECT_EQ(lib.size(), kMaxPresets);
    EXPECT_EQ(lib.upsert(makePreset("p17", 1)), 17);
    EXPECT_EQ(lib[17].seed, 1u);
}

// The cases show defaultName picking the lowest free number. With 1 and 3 taken it gives "Tovik
// 2", with 1 to 3 taken it gives "Tovik 4", and after "Tovik 1" is removed it gives "Tovik 1"
// again. removeAt rejects -1 and the size (3), and it shifts later entries down in order.
TEST(PresetLibrary, RemoveAtAndDefaultName) {
    PresetLibrary lib;
    EXPECT_EQ(lib.defaultName(), "Tovik 1");
    lib.upsert(makePreset("Tovik 1", 1));
    lib.upsert(makePreset("Tovik 3", 3));
    EXPECT_EQ(lib.defaultName(), "Tovik 2");
    lib.upsert(makePreset("Tovik 2", 2));
    EXPECT_EQ(lib.defaultName(), "Tovik 4");

    EXPECT_FALSE(lib.removeAt(-1));
    EXPECT_FALSE(lib.removeAt(3));
    EXPECT_TRUE(lib.removeAt(0));
    ASSERT_EQ(lib.size(), 2);
    EXPECT_EQ(lib[0].name, "Tovik 3");
    EXPECT_EQ(lib[1].name, "Tovik 2");
    EXPECT_EQ(lib.defaultName(), "Tovik 1");
}

// A user preset never takes a name the user list or the factory list already holds.
TEST(PresetLibrary, FreeNameNumbersOnPastEveryTakenName) {
    // freeName checks the user list and the factory list together, so a user name cannot collide
    // with either.
    PresetLibrary factory;
    PresetLibrary user;
    const std::string longName(kPresetNameLength, 'L');
    for (const char* name : {"DRUMS WRECK GLASS", "SYNTH SPACE NEON", "Bass 9", "2"})
        factory.upsert(makePreset(name, 1));
    for (const std::string& name : {std::string("SYNTH SPACE NEON 2"), std::string("Night Bus"), longName})
        user.upsert(makePreset(name, 2));

    // A trailing number is counted on from: "Bass 9" becomes "Bass 10". "SYNTH SPACE NEON" skips "
    // 2" because the user holds it and ends at " 3". "2" is all digits, so " 2" is appended
    // instead. The full-length name is cut by two characters before " 2" is added, keeping it
    // within kPresetNameLength.
    const std::pair<std::string, std::string> cases[] = {
        {"Day Bus", "Day Bus"},                                       // free
        {"DRUMS WRECK GLASS", "DRUMS WRECK GLASS 2"},                 // a factory name
        {"  DRUMS WRECK GLASS= ", "DRUMS WRECK GLASS 2"},             // cleaned first
        {"SYNTH SPACE NEON", "SYNTH SPACE NEON 3"},                   // " 2" is the user's already
        {"SYNTH SPACE NEON 2", "SYNTH SPACE NEON 3"},                 // counts on from its own number
        {"Bass 9", "Bass 10"},                                        //
        {"Night Bus", "Night Bus 2"},                                 // a user name
        {"2", "2 2"},                                                 // all digits: nothing to count on from
        {longName, longName.substr(0, kPresetNameLength - 2) + " 2"}, // cut to fit
    };
    for (const auto& [wanted, expected] : cases) {
        const std::string got = user.freeName(wanted, factory);
        EXPECT_EQ(got, expected) << wanted;
        // The length bound must hold for every case, not only the one that needs cutting.
        EXPECT_LE(got.size(), static_cast<std::size_t>(kPresetNameLength));
    }
}

// loadText keeps both presets named "A". occurrenceOf(i) counts how many earlier entries share the
// name at i, giving 0, 0, 1 for A, B, A. findByName(name, occurrence) maps that pair back to the
// index. Asking for a third "A" (occurrence 2) returns -1, and setName at index 3, past the end,
// fails.
TEST(PresetLibrary, RepeatedNamesAreFoundByTheirOccurrence) {
    PresetLibrary library;
    ASSERT_TRUE(library.loadText("preset A\nseed 1\n\npreset B\nseed 2\n\npreset A\nseed 3\n"));
    ASSERT_EQ(library.size(), 3) << "a file may hold a name twice and keeps both";
    const std::tuple<int, int, int> cases[] = {{0, 0, 0}, {1, 0, 1}, {2, 1, 2}};
    for (const auto& [index, occurrence, found] : cases) {
        EXPECT_EQ(library.occurrenceOf(index), occurrence);
        EXPECT_EQ(library.findByName(library[index].name, occurrence), found);
    }
    EXPECT_EQ(library.findByName("A", 2), -1);
    ASSERT_TRUE(library.setName(2, "C"));
    EXPECT_EQ(library[2].name, "C");
    EXPECT_FALSE(library.setName(3, "D"));
}

// loadText replaces the list rather than appending to it. Text with no preset line returns false
// but still leaves the list empty, unlike a failed loadFile.
TEST(PresetLibrary, LoadTextReplacesTheList) {
    PresetLibrary lib;
    lib.upsert(makePreset("old", 1));
    EXPECT_TRUE(lib.loadText("preset a\npreset b\n"));
    EXPECT_EQ(lib.size(), 2);
    EXPECT_FALSE(lib.loadText("# nothing\n"));
    EXPECT_TRUE(lib.empty());
}

using PresetFile = TempFolder;

// The seeds 0xA0000000 + i set the high bit, which checks that seeds are not read back as signed.
// The file must equal formatPresetText of the list exactly, and a successful save leaves only
// presets.txt.
TEST_F(PresetFile, WriteAndLoadRoundTrip) {
    PresetLibrary lib;
    for (int i = 0; i < 5; ++i)
        lib.upsert(makePreset("Sound " + std::to_string(i), 0xA0000000u + i));
    const std::string path = (folder / "presets.txt").string();
    ASSERT_TRUE(lib.saveFile(path));

    PresetLibrary back;
    ASSERT_TRUE(back.loadFile(path));
    ASSERT_EQ(back.size(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(back[i].name, lib[i].name);
        EXPECT_EQ(back[i].seed, lib[i].seed);
        EXPECT_EQ(back[i].character, lib[i].character);
        EXPECT_EQ(back[i].slots[0].values[1], 0.25f);
    }
    EXPECT_EQ(readFile(path), formatPresetText(lib.all()));
    EXPECT_TRUE(strayFiles({"presets.txt"}).empty());
}

// A missing file and a folder both return false and keep the one preset. An existing empty file
// also returns false but empties the list, as loading empty text does.
TEST_F(PresetFile, MissingFileLeavesTheListAndEmptyFileClearsIt) {
    PresetLibrary lib;
    lib.upsert(makePreset("kept", 1));
    EXPECT_FALSE(lib.loadFile((folder / "absent.txt").string()));
    EXPECT_EQ(lib.size(), 1);
    // A folder opens but cannot be read: the list must not be replaced by nothing.
    EXPECT_FALSE(lib.loadFile(folder.string()));
    EXPECT_EQ(lib.size(), 1);

    std::ofstream(folder / "empty.txt").close();
    EXPECT_FALSE(lib.loadFile((folder / "empty.txt").string()));
    EXPECT_TRUE(lib.empty());
}

// An empty list still saves successfully and writes just the three header lines.
TEST_F(PresetFile, DeletingTheLastPresetWritesOnlyTheHeader) {
    PresetLibrary lib;
    lib.upsert(makePreset("only", 1));
    const std::string path = (folder / "presets.txt").string();
    ASSERT_TRUE(lib.saveFile(path));
    ASSERT_TRUE(lib.removeAt(0));
    ASSERT_TRUE(lib.saveFile(path));
    EXPECT_EQ(readFile(path), "# Tovik Dicewright presets\n"
                              "# A chain is reproduced from its seed, so this file stays small.\n"
                              "# Edit it by hand if you like; it is read back verbatim.\n");
}

// Checks that a save interrupted part way keeps the previous file content unchanged and leaves no
// other file in the folder.
TEST_F(PresetFile, FailedWriteLeavesTheOldFileIntact) {
    const std::string path = (folder / "presets.txt").string();
    PresetLibrary lib;
    lib.upsert(makePreset("precious", 7));
    ASSERT_TRUE(lib.saveFile(path));
    const std::string before = readFile(path);

    // A list far larger than the file size limit makes the write fail half way, the way a
    // full disk would.
    for (int i = 0; i < 200; ++i)
        lib.upsert(makePreset("filler " + std::to_string(i), i));
    // RLIMIT_FSIZE capped at 1024 bytes makes writes past that size fail. SIGXFSZ is ignored so
    // the process is not killed and the write reports an error instead. Both are restored before
    // any expectation runs, so a failing check cannot leave the limit in place.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    limited.rlim_cur = 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    const bool written = lib.saveFile(path);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(written);
    EXPECT_EQ(readFile(path), before);
    EXPECT_TRUE(strayFiles({"presets.txt"}).empty());
}

// A directory sitting at the target path, and a path whose parent folder does not exist, both
// fail. The directory is left untouched and nothing else is created.
TEST_F(PresetFile, UnwritablePathsFailWithoutLeftovers) {
    PresetLibrary lib;
    lib.upsert(makePreset("x", 1));
    fs::create_directory(folder / "taken");
    EXPECT_FALSE(lib.saveFile((folder / "taken").string())); // a folder is in the way
    EXPECT_TRUE(fs::is_directory(folder / "taken"));
    EXPECT_FALSE(lib.saveFile((folder / "missing" / "presets.txt").string()));
    EXPECT_TRUE(strayFiles({"taken"}).empty());
}

// After the file is chmod-ed to 0600, the rewrite must keep that mode. The mask 0777 drops the
// file-type bits from st_mode.
TEST_F(PresetFile, RewriteKeepsTheFilePermissions) {
    const std::string path = (folder / "presets.txt").string();
    PresetLibrary lib;
    lib.upsert(makePreset("a", 1));
    ASSERT_TRUE(lib.saveFile(path));
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    lib.upsert(makePreset("b", 2));
    ASSERT_TRUE(lib.saveFile(path));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Sets or clears environment variables for one test and puts them back afterwards.
class PresetFolderEnv : public TempFolder {
  protected:
    // Each variable's old value, or its absence, is recorded before it is unset. TearDown restores
    // them before the base class removes the folder.
    void SetUp() override {
        TempFolder::SetUp();
        for (const char* name : {"TOVIK_PRESET_DIR", "XDG_CONFIG_HOME", "HOME"}) {
            const char* value = std::getenv(name);
            saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
            ::unsetenv(name);
        }
    }
    void TearDown() override {
        for (const auto& [name, value] : saved) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        TempFolder::TearDown();
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

// TOVIK_PRESET_DIR wins over XDG_CONFIG_HOME. Its path is used exactly as given, without a
// tovik-plugin subfolder, and it is created on lookup. The xdg folder is never touched.
TEST_F(PresetFolderEnv, PresetDirOverridesEverything) {
    const fs::path dir = folder / "mine";
    ::setenv("TOVIK_PRESET_DIR", dir.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (folder / "xdg").c_str(), 1);
    EXPECT_EQ(presetDirectory(), dir.string());
    EXPECT_EQ(presetFilePath(), (dir / "presets.txt").string());
    EXPECT_TRUE(fs::is_directory(dir));
    EXPECT_FALSE(fs::exists(folder / "xdg"));
    EXPECT_FALSE(fs::exists(dir / "tovik-plugin"));
}

// Fallback order: XDG_CONFIG_HOME/tovik-plugin/TovikDicewright, then
// HOME/.config/tovik-plugin/TovikDicewright, then a relative ./tovik-plugin/TovikDicewright. Each
// lookup creates its folder, and an empty value counts as unset.
TEST_F(PresetFolderEnv, ConfigHomeThenHomeThenCurrentFolder) {
    ::setenv("TOVIK_PRESET_DIR", "", 1); // empty counts as unset
    ::setenv("XDG_CONFIG_HOME", (folder / "xdg").c_str(), 1);
    ::setenv("HOME", (folder / "home").c_str(), 1);
    EXPECT_EQ(presetDirectory(), (folder / "xdg" / "tovik-plugin" / "TovikDicewright").string());
    EXPECT_TRUE(fs::is_directory(folder / "xdg" / "tovik-plugin" / "TovikDicewright"));

    ::setenv("XDG_CONFIG_HOME", "", 1);
    EXPECT_EQ(presetFilePath(),
              (folder / "home" / ".config" / "tovik-plugin" / "TovikDicewright" / "presets.txt").string());
    EXPECT_TRUE(fs::is_directory(folder / "home" / ".config" / "tovik-plugin" / "TovikDicewright"));

    ::unsetenv("HOME");
    // The working folder moves into the temp folder so the relative fallback is created there. It
    // is restored afterwards; the EXPECTs in between do not abort, so the restore always runs.
    const fs::path previous = fs::current_path();
    fs::current_path(folder);
    EXPECT_EQ(presetDirectory(), "./tovik-plugin/TovikDicewright");
    EXPECT_TRUE(fs::is_directory(folder / "tovik-plugin" / "TovikDicewright"));
    fs::current_path(previous);
}

// End to end. Loading before anything is saved fails and leaves the list empty. defaultName then
// yields "Tovik 1" and "Tovik 2", and a second library reads both back with the later seed.
TEST_F(PresetFolderEnv, UserFileLivesInThePresetDir) {
    ::setenv("TOVIK_PRESET_DIR", folder.c_str(), 1);
    PresetLibrary user;
    EXPECT_FALSE(user.loadFile(presetFilePath())); // nothing saved yet: the list stays empty
    EXPECT_TRUE(user.empty());

    user.upsert(makePreset(user.defaultName(), 11));
    ASSERT_TRUE(user.saveFile(presetFilePath()));
    user.upsert(makePreset(user.defaultName(), 12));
    ASSERT_TRUE(user.saveFile(presetFilePath()));
    EXPECT_TRUE(fs::exists(folder / "presets.txt"));

    PresetLibrary other;
    ASSERT_TRUE(other.loadFile(presetFilePath()));
    ASSERT_EQ(other.size(), 2);
    EXPECT_EQ(other[0].name, "Tovik 1");
    EXPECT_EQ(other[1].name, "Tovik 2");
    EXPECT_EQ(other[1].seed, 12u);
}

} // namespace
} // namespace tovik
