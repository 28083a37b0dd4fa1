#pragma once
// Where the user preset file lives: $TOVIK_PRESET_DIR when set, otherwise
// $XDG_CONFIG_HOME (else $HOME/.config, else ".") + "/tovik-plugin/TovikDicewright".
// Evaluated on every call; missing folders are created, failures to create them ignored
// (the file operations that follow then fail on their own).

#include <string>

namespace tovik {

std::string presetDirectory();
std::string presetFilePath(); // presetDirectory() + "/presets.txt"

} // namespace tovik
