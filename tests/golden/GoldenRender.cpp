/*
 * Produces the fixed stereo test signal and plays it through a loaded plug-in bundle in one of two
 * ways: restoring a saved processor state straight into the component, or planning a preset with
 * the render library and sending its parameter flushes through a PluginSession. Both renders push
 * the whole input, signal plus silent tail, through the plug-in in blocks of kBlock frames at
 * kSampleRate and append every output frame as float. On any refusal or exception they return an
 * empty Stereo and leave a reason in error; callers detect failure by the empty left channel.
 * dataDir and readBytes locate and load the golden files.
 */
#include "GoldenRender.h"

#include "Errors.h"
#include "PluginSession.h"
#include "SoundPlan.h"

#include "hostlib/PluginInstance.h"
#include "hostlib/ProcessBuffers.h"

#include <cmath>
#include <fstream>
#include <iterator>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace tovik::golden {

// The signal part runs for kSignalFrames frames and the remaining kTailFrames stay zero, so the
// output tail holds only what the plug-in rings on. The noise state restarts from the same
// constant on each call, so every call returns identical samples.
Stereo testInput() {
    Stereo s;
    const int frames = kSignalFrames + kTailFrames;
    s.left.assign(static_cast<size_t>(frames), 0.0f);
    s.right.assign(static_cast<size_t>(frames), 0.0f);
    // Xorshift32 state, advanced once per frame by the three shift-xor steps below; it starts
    // nonzero, and xorshift never turns a nonzero state into zero.
    uint32_t noise = 0x2545F491u;
    const int beat = 6000; // 120 ms pulse at 48 kHz
    for (int i = 0; i < kSignalFrames; ++i) {
        noise ^= noise << 13;
        noise ^= noise >> 17;
        noise ^= noise << 5;
        // Reading the state as a signed 32-bit value and dividing by 2^31 gives white noise in
        // [-1, 1).
        const float white = static_cast<float>(static_cast<int32_t>(noise)) / 2147483648.0f;
        // inBeat is the position inside the current 6000-frame pulse and step is the pulse index;
        // frame 13000, for example, is step 2 at inBeat 1000.
        const int inBeat = i % beat;
        const int step = i / beat;
        const float decay = std::exp(-static_cast<float>(inBeat) / 1800.0f);
        // Pitch cycles 220, 330, 165 Hz over successive pulses, so step 2 in the example above
        // plays 165 Hz.
        const float pitch = step % 3 == 0 ? 220.0f : (step % 3 == 1 ? 330.0f : 165.0f);
        const float tone = std::sin(2.0f * 3.14159265f * pitch * static_cast<float>(i) / 48000.0f);
        // Noise bursts sound only on even pulses and die away faster, with a time constant of 400
        // frames against the tone's 1800.
        const float burst = step % 2 == 0 ? white * std::exp(-static_cast<float>(inBeat) / 400.0f) : 0.0f;
        s.left[static_cast<size_t>(i)] = 0.35f * decay * tone + 0.25f * burst;
        // On the third and fourth of every four pulses the right side flips the tone and halves
        // it, and it adds a steady noise floor of 0.02 times the white sample, so the two channels
        // differ.
        s.right[static_cast<size_t>(i)] =
            0.3f * decay * tone * (step % 4 < 2 ? 1.0f : -0.5f) + 0.2f * white * 0.1f;
    }
    return s;
}

// The output has exactly as many frames as the input, because the last block is shortened rather
// than padded.
Stereo renderState(const host::Module& module, const std::vector<char>& state, std::string& error) {
    auto plugin = host::PluginInstance::create(module, error);
    if (!plugin) return {};
    // setState follows a successful start here; the round-trip test in GoldenTests checks both
    // orders.
    if (!plugin->start(kSampleRate, kBlock)) {
        error = "the plug-in refused the setup";
        return {};
    }
    // owned adopts the stream's initial reference, so the IPtr releases it when it goes out of
    // scope.
    IPtr<host::MemoryStream> stream = owned(new host::MemoryStream(state));
    if (plugin->component->setState(stream.get()) != kResultOk) {
        error = "the processor refused the state";
        return {};
    }
    const Stereo input = testInput();
    host::ProcessBuffers buffers(2, 2, kBlock);
    buffers.context.sampleRate = kSampleRate;
    Stereo out;
    const int frames = static_cast<int>(input.left.size());
    for (int pos = 0; pos < frames; pos += kBlock) {
        // The final block is shorter: 96000 frames make 187 full blocks of 512 and a last block of
        // 256.
        const int n = std::min(kBlock, frames - pos);
        // prepare is called once per block with that block's frame count, and process receives the
        // ProcessData it returns.
        ProcessData& data = buffers.prepare(n);
        for (int f = 0; f < n; ++f) {
            buffers.setInput(0, f, input.left[static_cast<size_t>(pos + f)]);
            buffers.setInput(1, f, input.right[static_cast<size_t>(pos + f)]);
        }
        // A refused block aborts the whole render and discards the frames gathered so far.
        if (plugin->processor->process(data) != kResultOk) {
            error = "process refused a block";
            return {};
        }
        for (int f = 0; f < n; ++f) {
            out.left.push_back(static_cast<float>(buffers.output(0, f)));
            out.right.push_back(static_cast<float>(buffers.output(1, f)));
        }
    }
    return out;
}

Stereo renderPreset(const host::Module& module, const Preset& preset, int32_t muteMask, std::string& error) {
    try {
        render::RenderOptions options;
        options.preset = preset.name;
        options.muteMask = muteMask;
        // Only this one preset is offered (count 1) and the first plan is taken; at throws if
        // planning yields none, and the catch below reports it.
        const render::SoundPlan plan = render::planRenders(options, &preset, 1u).at(0);
        render::StreamSetup setup;
        setup.sampleRate = kSampleRate;
        setup.block = kBlock;
        render::PluginSession session(module, setup);
        for (const render::ParameterFlush& flush : render::hostFlushes(plan))
            session.send(flush, plan.mix, plan.muteMask);
        // restart is called once, after every flush and before the first block.
        session.restart();

        const Stereo input = testInput();
        Stereo out;
        const int frames = static_cast<int>(input.left.size());
        // The session takes interleaved stereo doubles, with frame f at index 2f (left) and 2f+1
        // (right), so each buffer holds 2*kBlock values.
        std::vector<double> in(2 * kBlock), result(2 * kBlock);
        for (int pos = 0; pos < frames; pos += kBlock) {
            const int n = std::min(kBlock, frames - pos);
            for (int f = 0; f < n; ++f) {
                in[static_cast<size_t>(2 * f)] = input.left[static_cast<size_t>(pos + f)];
                in[static_cast<size_t>(2 * f + 1)] = input.right[static_cast<size_t>(pos + f)];
            }
            // On the short last block only the first 2n entries are filled and read back.
            session.process(in.data(), result.data(), n);
            for (int f = 0; f < n; ++f) {
                out.left.push_back(static_cast<float>(result[static_cast<size_t>(2 * f)]));
                out.right.push_back(static_cast<float>(result[static_cast<size_t>(2 * f + 1)]));
            }
        }
        return out;
    } catch (const std::exception& e) {
        error = e.what();
        return {};
    }
}

std::string dataDir() {
    return TOVIK_GOLDEN_DIR;
}

// The whole file is read as raw bytes; a missing or unreadable file yields an empty vector, which
// golden() in the tests flags.
std::vector<char> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace tovik::golden
