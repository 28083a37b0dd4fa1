#pragma once
// The fixed renders the golden files must reproduce, always through the built bundle: a saved
// processor state restored by the host, or a preset (or a history sound) sent as the host
// parameter changes that the render tool and the editor send for it.

#include "hostlib/Module.h"
#include "presets/Preset.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tovik::golden {

inline constexpr double kSampleRate = 48000.0;
inline constexpr int kBlock = 512;
// 1.5 s of signal, then 0.5 s of silence so that tails are part of the sound.
inline constexpr int kSignalFrames = 72000;
inline constexpr int kTailFrames = 24000;

struct Stereo {
    std::vector<float> left, right;
};

// Plucked tones and noise bursts on a steady pulse, different on the two sides; made from
// integer arithmetic and a few sines, so it does not depend on any file or tool.
Stereo testInput();

// Empty with a reason in error when the plug-in refuses the state or a call.
Stereo renderState(const host::Module& module, const std::vector<char>& state, std::string& error);
Stereo renderPreset(const host::Module& module, const Preset& preset, int32_t muteMask, std::string& error);

std::string dataDir();
std::vector<char> readBytes(const std::string& path);

} // namespace tovik::golden
