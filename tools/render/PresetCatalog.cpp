/*
 * Gathers the factory presets from built-in text and the user's presets from their file. It
 * answers lookups by exact name and by close spelling, and prints both lists. Every lookup
 * searches the factory list before the user list, so a factory preset hides a user preset with the
 * same name. Free helpers turn a preset into a Chain, check a preset file before it is saved, and
 * add a preset to a file.
 */
#include "PresetCatalog.h"

#include "Errors.h"
#include "SoundPlan.h"

#include "model/Catalogue.h"
#include "presets/FactoryPresets.h"
#include "presets/PresetLocation.h"
#include "presets/PresetText.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace tovik::render {
namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    // The cast to unsigned char keeps std::tolower defined for bytes above 127.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// This is the Levenshtein distance, kept in one row of length b.size()+1. For example, "hall" and
// "halo" give 1.
size_t editDistance(const std::string& a, const std::string& b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        // diagonal keeps the previous row's value at j-1 before it is overwritten, which is the
        // substitution cell.
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            // The three terms are deletion, insertion, and substitution (free when the characters
            // match).
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

void printList(std::FILE* out, const char* title, const PresetLibrary& list) {
    std::fprintf(out, "%s (%d):\n", title, list.size());
    for (const Preset& preset : list.all()) {
        char summary[160];
        chainSummary(chainOfPreset(preset), summary, sizeof summary);
        // The seed is printed as eight uppercase hex digits, zero-padded.
        std::fprintf(out, "  %-40s  %-8s  %08X  %s\n", preset.name.c_str(), characterKey(preset.character),
                     preset.seed, summary);
    }
}

} // namespace

PresetCatalog PresetCatalog::load() {
    PresetCatalog catalog;
    catalog.factory.loadText(factoryPresetText());
    catalog.userFile = presetFilePath();
    catalog.user.loadFile(catalog.userFile);
    return catalog;
}

const Preset* PresetCatalog::find(std::string_view name) const {
    for (const PresetLibrary* list : {&factory, &user}) {
        const int index = list->findByName(name);
        if (index >= 0) return &(*list)[index];
    }
    return nullptr;
}

std::vector<std::string> PresetCatalog::nearbyNames(std::string_view name, size_t limit) const {
    const std::string wanted = lower(name);
    // The allowed distance is a third of the wanted length, but never less than 2. For example, 12
    // characters allow 4 and 5 characters allow 2.
    const size_t allowed = std::max<size_t>(2, wanted.size() / 3);
    std::vector<std::pair<size_t, std::string>> scored;
    for (const PresetLibrary* list : {&factory, &user}) {
        for (const Preset& preset : list->all()) {
            const std::string candidate = lower(preset.name);
            // Containing the text (or being contained) counts as close: "glass" finds "Glass Hall 3".
            size_t distance = editDistance(wanted, candidate);
            // An empty name is excluded from the containment rule, since it would be contained in
            // every name.
            if (!wanted.empty() &&
                (candidate.find(wanted) != std::string::npos || wanted.find(candidate) != std::string::npos))
                distance = std::min<size_t>(distance, 1);
            if (distance <= allowed) scored.emplace_back(distance, preset.name);
        }
    }
    // The stable sort keeps factory-before-user and file order among equal distances.
    std::stable_sort(scored.begin(), scored.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> names;
    for (const auto& [distance, presetName] : scored) {
        if (names.size() == limit) break;
        // A name found in both libraries is listed once, and the limit counts distinct names.
        if (std::find(names.begin(), names.end(), presetName) == names.end()) names.push_back(presetName);
    }
    return names;
}

void PresetCatalog::print(std::FILE* out) const {
    printList(out, "factory presets", factory);
    std::fprintf(out, "\n");
    printList(out, ("user presets in " + userFile).c_str(), user);
}

Chain chainOfPreset(const Preset& preset) {
    Chain chain{};
    for (int s = 0; s < kMaxSlots; ++s) {
        // count ends one past the last slot with a nonzero type, so empty slots before it stay
        // inside the chain. Values are clamped into 0..1.
        const int32_t type = presetSlotType(preset.slots[s]);
        chain.slots[s].type = type;
        for (int k = 0; k < kSlotValues; ++k)
            chain.slots[s].values[k] = std::clamp(preset.slots[s].values[k], 0.0f, 1.0f);
        if (type != 0) chain.count = s + 1;
    }
    return chain;
}

void checkPresetFile(const std::string& path) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) throw InputError(path + ": is a folder, not a preset file");
    // A missing file is accepted when its folder exists or the path names no folder at all.
    if (!std::filesystem::exists(path, ec)) {
        const std::filesystem::path folder = std::filesystem::path(path).parent_path();
        if (!folder.empty() && !std::filesystem::is_directory(folder, ec))
            throw InputError(path + ": the folder " + folder.string() + " does not exist");
        return;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) throw InputError(path + ": cannot be read");
    std::ostringstream text;
    text << in.rdbuf();
    std::vector<Preset> presets;
    // A file that parses as presets is accepted as it is.
    if (parsePresetText(text.str(), presets)) return;
    // Only blank and comment lines may stand in a file that holds no preset yet.
    std::istringstream lines(text.str());
    for (std::string line; std::getline(lines, line);) {
        const size_t first = line.find_first_not_of(" \t\r");
        if (first != std::string::npos && line[first] != '#')
            throw InputError(path + ": is not a preset file; it will not be rewritten");
    }
}

void addToPresetFile(const std::string& path, const Preset& preset) {
    PresetLibrary library;
    library.loadFile(path);
    // A negative result from upsert is reported as a full file, and nothing is saved.
    if (library.upsert(preset) < 0) throw RenderFailure(path + ": the preset file is full");
    if (!library.saveFile(path)) throw RenderFailure(path + ": the preset file could not be written");
}

} // namespace tovik::render
