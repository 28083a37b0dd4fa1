#pragma once
// Runs the built dicewright-render in a scratch folder and reads what it wrote.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tovik::test {

struct ToolRun {
    int exitStatus = -1; // -1 when the tool ended through a signal
    int signal = 0;
    std::string out;
    std::string err;
};

struct AudioData {
    int channels = 0;
    int sampleRate = 0;
    int64_t frames = 0;
    std::vector<float> samples; // interleaved
    float sample(int64_t frame, int channel) const {
        return samples[static_cast<size_t>(frame * channels + channel)];
    }
};

// A fresh folder per test, removed afterwards; TOVIK_PRESET_DIR points into it so no test
// sees the user's own presets.
class Scratch {
  public:
    Scratch();
    ~Scratch();
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    std::string path(const std::string& name) const { return dir + "/" + name; }
    std::string presetDir() const { return path("presets"); }

    // The tool with args and --bundle of the built bundle, in this folder.
    ToolRun run(std::vector<std::string> args, const std::map<std::string, std::string>& env = {}) const;
    // The tool started without waiting; returns its pid.
    int start(std::vector<std::string> args) const;

    std::vector<std::string> files(const std::string& sub = "") const;

    std::string dir;
};

std::vector<char> fileBytes(const std::string& path);
void writeBytes(const std::string& path, const std::string& bytes);
bool exists(const std::string& path);

// A test signal written with libsndfile: a decaying tone burst every 0.25 s plus a little noise,
// different on each channel.
void writeTestAudio(const std::string& path, int channels, int sampleRate, int64_t frames, int format);
// The same mono signal written as a stereo file with two equal channels.
void writeDualMono(const std::string& monoPath, const std::string& stereoPath);
AudioData readAudio(const std::string& path);

// The audio data only (libsndfile's view), for files whose headers may legitimately differ.
bool sameSamples(const AudioData& a, const AudioData& b);
double peak(const AudioData& audio, int channel);

std::string toolPath();
std::string bundlePath();

} // namespace tovik::test
