/*
 * Runs the built render tool as a child process and reads back what it wrote, for end-to-end
 * tests. Scratch makes a private temporary folder and a sibling ".log" folder. run and start both
 * go through spawnTool, which puts the tool path and built bundle first, points TOVIK_PRESET_DIR
 * at the scratch presets folder, sends stdout and stderr to the log folder and starts the child
 * inside the scratch folder. run then waits and reads both logs into a ToolRun, while start hands
 * back the pid, which the caller must reap. The audio helpers write repeatable test signals and
 * read files back through libsndfile as interleaved floats.
 */
#include "RenderTool.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

// The current process environment; SpawnArgs copies it so the child inherits every variable that
// is not overridden.
extern char** environ;

namespace tovik::test {
namespace {

namespace fs = std::filesystem;

// Reads the whole file as bytes; a file that cannot be opened reads as an empty string rather than
// failing.
std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// argv and envp for posix_spawn, kept alive by the strings they point into.
struct SpawnArgs {
    std::vector<std::string> args;
    std::vector<std::string> env;
    std::vector<char*> argv;
    std::vector<char*> envp;

    // The environment keeps each inherited entry whose name is not in overrides and then appends
    // every override, so an override replaces a variable instead of duplicating it. Example: with
    // HOME=/h inherited and overrides {HOME: /x}, envp holds only HOME=/x.
    SpawnArgs(std::vector<std::string> toolArgs, const std::map<std::string, std::string>& overrides)
        : args(std::move(toolArgs)) {
        // The built bundle first, so that a test's own --bundle wins.
        args.insert(args.begin(), {toolPath(), "--bundle", bundlePath()});
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            // An entry without '=' makes find return npos, so the whole entry counts as its name.
            const std::string name = entry.substr(0, entry.find('='));
            if (overrides.count(name) == 0) env.push_back(entry);
        }
        for (const auto& [name, value] : overrides)
            env.push_back(name + "=" + value);
        // The pointers are taken only once args and env are complete, because growing those
        // vectors later could move the strings they point into. Both arrays end in nullptr, as
        // posix_spawn requires.
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
    }
};

// Returns the child's pid without waiting, or -1 after recording a gtest failure when the tool
// cannot be started.
int spawnTool(const Scratch& scratch, std::vector<std::string> args,
              const std::map<std::string, std::string>& env, const std::string& outFile,
              const std::string& errFile) {
    std::map<std::string, std::string> overrides = env;
    // emplace keeps a TOVIK_PRESET_DIR that the caller already put in env; only without one is the
    // scratch preset folder used.
    overrides.emplace("TOVIK_PRESET_DIR", scratch.presetDir());
    SpawnArgs spawnArgs(std::move(args), overrides);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's descriptors 1 and 2 are reopened onto the log files and truncated, so each run's
    // output replaces the one before.
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const std::string cwd = scratch.dir;
    // The child runs inside the scratch folder, so relative IN and OUT paths in the tests resolve
    // there.
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    pid_t pid = -1;
    // posix_spawn returns an error number instead of setting errno, which is why that number goes
    // straight to strerror.
    const int failed =
        posix_spawn(&pid, spawnArgs.argv[0], &actions, nullptr, spawnArgs.argv.data(), spawnArgs.envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        ADD_FAILURE() << "cannot start " << toolPath() << ": " << std::strerror(failed);
        return -1;
    }
    return pid;
}

} // namespace

std::string toolPath() {
    return TOVIK_RENDER_TOOL;
}
std::string bundlePath() {
    return TOVIK_BUNDLE_PATH;
}

Scratch::Scratch() {
    // mkdtemp fills in the trailing XXXXXX in place, so the pattern must be a writable string and
    // dir is set only afterwards.
    std::string pattern = (fs::temp_directory_path() / "dicewright-render-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    dir = pattern;
    fs::create_directories(presetDir());
    // The tool's own output goes outside the folder whose files the tests list.
    fs::create_directories(dir + ".log");
}

// Errors go into ec and are ignored, so cleanup never throws from the destructor.
Scratch::~Scratch() {
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::remove_all(dir + ".log", ec);
}

ToolRun Scratch::run(std::vector<std::string> args, const std::map<std::string, std::string>& env) const {
    const std::string outFile = dir + ".log/out", errFile = dir + ".log/err";
    ToolRun result;
    const int pid = spawnTool(*this, std::move(args), env, outFile, errFile);
    // A tool that could not start yields the default ToolRun: exitStatus -1, signal 0 and empty
    // output.
    if (pid < 0) return result;
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    // The logs are read only after waitpid, when the child has finished writing them.
    result.out = readText(outFile);
    result.err = readText(errFile);
    return result;
}

// Takes no env overrides and writes to the same log files as run; the caller must waitpid the
// returned pid.
int Scratch::start(std::vector<std::string> args) const {
    return spawnTool(*this, std::move(args), {}, dir + ".log/out", dir + ".log/err");
}

// Returns bare names of regular files only, sorted, so two listings compare with == and subfolders
// such as presets are left out. An empty sub lists the scratch folder itself.
std::vector<std::string> Scratch::files(const std::string& sub) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(sub.empty() ? dir : path(sub)))
        if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<char> fileBytes(const std::string& path) {
    const std::string text = readText(path);
    return std::vector<char>(text.begin(), text.end());
}

void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

bool exists(const std::string& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

// Each sample is 0.5 × a sine at 220 Hz plus 110 Hz per channel index, shaped by exp(-8 × time
// since the last quarter-second boundary), plus noise. Example: on channel 1 at 0.3 s the tone is
// 330 Hz, 0.05 s into its burst, so the envelope is exp(-0.4) ≈ 0.67. The fixed noise state makes
// equal arguments write equal samples.
void writeTestAudio(const std::string& path, int channels, int sampleRate, int64_t frames, int format) {
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = sampleRate;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << path << ": " << sf_strerror(nullptr);
    std::vector<float> samples(static_cast<size_t>(frames * channels));
    uint32_t noise = 0x12345678u;
    for (int64_t f = 0; f < frames; ++f) {
        const double t = static_cast<double>(f) / sampleRate;
        const double sinceBurst = std::fmod(t, 0.25);
        for (int c = 0; c < channels; ++c) {
            // The xorshift state advances once per sample across all channels, so each channel
            // gets different noise.
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            const double tone = std::sin(2.0 * M_PI * (220.0 + 110.0 * c) * t) * std::exp(-8.0 * sinceBurst);
            // noise / 2^32 lies in [0, 1); subtracting 0.5 and scaling by 0.05 gives hiss in
            // [-0.025, 0.025).
            const double hiss = (static_cast<double>(noise) / 4294967296.0 - 0.5) * 0.05;
            samples[static_cast<size_t>(f * channels + c)] = static_cast<float>(0.5 * tone + hiss);
        }
    }
    sf_writef_float(file, samples.data(), frames);
    sf_close(file);
}

// Writes every mono sample twice, left then right, as 32-bit float WAV at the mono file's rate and
// with the same number of frames.
void writeDualMono(const std::string& monoPath, const std::string& stereoPath) {
    const AudioData mono = readAudio(monoPath);
    SF_INFO info{};
    info.channels = 2;
    info.samplerate = mono.sampleRate;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(stereoPath.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr);
    std::vector<float> samples;
    for (float v : mono.samples) {
        samples.push_back(v);
        samples.push_back(v);
    }
    sf_writef_float(file, samples.data(), mono.frames);
    sf_close(file);
}

// If the file will not open, a gtest failure is recorded and an empty AudioData is returned.
// frames is the count sf_readf_float actually read.
AudioData readAudio(const std::string& path) {
    AudioData audio;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        ADD_FAILURE() << path << ": " << sf_strerror(nullptr);
        return audio;
    }
    audio.channels = info.channels;
    audio.sampleRate = info.samplerate;
    audio.samples.resize(static_cast<size_t>(info.frames * info.channels));
    audio.frames = sf_readf_float(file, audio.samples.data(), info.frames);
    sf_close(file);
    return audio;
}

bool sameSamples(const AudioData& a, const AudioData& b) {
    return a.channels == b.channels && a.sampleRate == b.sampleRate && a.frames == b.frames &&
           std::memcmp(a.samples.data(), b.samples.data(), a.samples.size() * sizeof(float)) == 0;
}

// The largest absolute sample on one channel; 0 for audio with no frames.
double peak(const AudioData& audio, int channel) {
    double p = 0.0;
    for (int64_t f = 0; f < audio.frames; ++f)
        p = std::max(p, std::fabs(static_cast<double>(audio.sample(f, channel))));
    return p;
}

} // namespace tovik::test
