/*
 * Resolves the preset folder from environment variables on every call and creates it if needed,
 * treating an empty variable as unset.
 */
#include "presets/PresetLocation.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace tovik {

namespace {

const char* environment(const char* name) {
    const char* value = std::getenv(name);
    // An empty value counts as unset, so TOVIK_PRESET_DIR set to nothing falls back to the default
    // folder.
    return value != nullptr && value[0] != '\0' ? value : nullptr;
}

void createFolder(const std::string& path) {
    std::error_code ignored;
    // The error_code overload reports failures there instead of throwing, and they are dropped.
    std::filesystem::create_directories(path, ignored);
}

std::string configHome() {
    if (const char* config = environment("XDG_CONFIG_HOME")) return std::string(config);
    if (const char* home = environment("HOME")) return std::string(home) + "/.config";
    // With neither variable set, the path is relative to the process's working directory.
    return std::string(".");
}

} // namespace

std::string presetDirectory() {
    const char* chosen = environment("TOVIK_PRESET_DIR");
    const std::string folder = chosen ? std::string(chosen) : configHome() + "/tovik-plugin/TovikDicewright";
    createFolder(folder);
    return folder;
}

std::string presetFilePath() {
    return presetDirectory() + "/presets.txt";
}

} // namespace tovik
