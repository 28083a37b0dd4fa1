#include "SoakHost.h"

#include "AudioThreadProbe.h"
#include "ConnectionProxy.h"
#include "EditorCycles.h"
#include "PresetChurn.h"

#include "hostlib/PluginInstance.h"
#include "hostlib/ProcessBuffers.h"
#include "model/Catalogue.h"
#include "model/Parameters.h"
#include "session/StateCodec.h"

#include "pluginterfaces/vst/vstspeaker.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace tovik::soak {
namespace {

// Bytes of a processor state's original fields (header, chain, character, locks, mutes), before
// any settings entries; 0 when the state is shorter than its chain says.
size_t processorFieldBytes(const std::vector<char>& state) {
    SoundSection section;
    SectionExtent extent;
    const bool whole =
        decodeSoundSection(reinterpret_cast<const uint8_t*>(state.data()), state.size(), section, extent);
    return whole && extent.trailingFields == 3 ? extent.end : 0;
}

// The controller's own state may end with the program it has chosen (12 bytes), an entry the
// processor's state never has.
size_t withoutProgramEntry(const std::vector<char>& b) {
    if (b.size() < 12) return b.size();
    uint32_t tag = 0, length = 0;
    std::memcpy(&tag, b.data() + b.size() - 12, 4);
    std::memcpy(&length, b.data() + b.size() - 8, 4);
    return tag == kExtraProgramTag && length == 4 ? b.size() - 12 : b.size();
}

// True when both states open with the same seed, chaos and chain (count and slots, bit for bit).
bool sameSeedChaosChain(const std::vector<char>& a, const std::vector<char>& b) {
    SoundSection x, y;
    SectionExtent ex, ey;
    if (!decodeSoundSection(reinterpret_cast<const uint8_t*>(a.data()), a.size(), x, ex) ||
        !decodeSoundSection(reinterpret_cast<const uint8_t*>(b.data()), b.size(), y, ey))
        return false;
    return x.seed == y.seed && floatBits(x.chaos) == floatBits(y.chaos) && x.chain.count == y.chain.count &&
           std::memcmp(x.chain.slots, y.chain.slots, sizeof(Slot) * static_cast<size_t>(x.chain.count)) == 0;
}

constexpr int32 kLargestBlock = 8192;
// Every id of the table, MORPH among them.
constexpr int32 kStormIds = kParameterCount;
// Chain output never exceeds this; a dry signal passes limited to the input limit.
constexpr double kWetLimit = 4.0, kInputLimit = 32.0;

struct Failure {
    bool failed = false;
    std::string what;
};

// Empty when bytes are a processor state within its documented limits.
std::string checkProcessorState(const std::vector<char>& b) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(b.data());
    SoundSection s;
    SectionExtent extent;
    const bool chainWhole = decodeSoundSection(bytes, b.size(), s, extent);
    if (b.size() < soundSectionBytes(0) || !extent.headerRead) return "no processor state header";
    if (!chainWhole || extent.trailingFields < 3)
        return "slot count " + std::to_string(extent.slotCount) + " in " + std::to_string(b.size()) +
               " bytes";
    // Settings added later follow as tagged entries (tag, payload length, payload), whole.
    if (!extraEntriesWhole(bytes + extent.end, b.size() - extent.end))
        return "a broken entry after the fields";
    if (!(s.chaos >= 0.0f && s.chaos <= 1.0f && s.mix >= 0.0f && s.mix <= 1.0f))
        return "chaos or mix out of range";
    for (int k = 0; k < s.chain.count; ++k) {
        const Slot& slot = s.chain.slots[k];
        if (static_cast<uint32_t>(slot.type) > static_cast<uint32_t>(kModuleCount))
            return "module type out of range";
        for (float v : slot.values)
            if (!(v >= 0.0f && v <= 1.0f)) return "slot value out of range";
    }
    if (s.character > 4 || s.lockMask > 63 || s.muteMask > 63) return "masks out of range";
    return "";
}

std::vector<char> saveState(IComponent& component) {
    IPtr<host::MemoryStream> s = owned(new host::MemoryStream());
    component.getState(s.get());
    return s->data;
}

std::vector<char> saveState(IEditController& controller) {
    IPtr<host::MemoryStream> s = owned(new host::MemoryStream());
    controller.getState(s.get());
    return s->data;
}

tresult loadState(IComponent& component, const std::vector<char>& bytes) {
    IPtr<host::MemoryStream> s = owned(new host::MemoryStream(bytes));
    return component.setState(s.get());
}

tresult loadState(IEditController& controller, const std::vector<char>& bytes, bool component) {
    IPtr<host::MemoryStream> s = owned(new host::MemoryStream(bytes));
    return component ? controller.setComponentState(s.get()) : controller.setState(s.get());
}

// A processor and controller made by the host helper, then connected through proxies instead
// of to each other.
struct Instance {
    std::unique_ptr<host::PluginInstance> plugin;
    IPtr<ConnectionProxy> toController, toProcessor;

    bool create(const host::Module& module, std::string& error) {
        plugin = host::PluginInstance::create(module, error);
        if (!plugin) return false;
        plugin->componentConnection->disconnect(plugin->controllerConnection.get());
        plugin->controllerConnection->disconnect(plugin->componentConnection.get());
        toController = owned(new ConnectionProxy(plugin->controllerConnection.get()));
        toProcessor = owned(new ConnectionProxy(plugin->componentConnection.get()));
        return true;
    }
    // The processor sends its chain message on connect.
    void connect(bool copyMessages) {
        toController->copyMessages = copyMessages;
        plugin->controllerConnection->connect(toProcessor.get());
        plugin->componentConnection->connect(toController.get());
    }
    void disconnect() {
        plugin->componentConnection->disconnect(toController.get());
        plugin->controllerConnection->disconnect(toProcessor.get());
    }
    ~Instance() {
        if (plugin) {
            disconnect();
            // The helper's own disconnect then finds nothing connected.
            plugin.reset();
        }
    }
};

int32 channelsOf(SpeakerArrangement arrangement) {
    return SpeakerArr::getChannelCount(arrangement);
}

// What the audio thread does in one round; drawn by the main thread before it starts.
struct AudioPlan {
    uint64_t seed = 0;
    int blocks = 0;
    int32 maxBlock = 512;
    bool storms = true;
    int32 processMode = kRealtime;
};

// Runs on the audio thread. Everything it needs is allocated before it starts.
class AudioThread {
  public:
    AudioThread(IAudioProcessor& processor, host::ProcessBuffers& buffers, const AudioPlan& plan,
                int32 inputs, int32 outputs)
        : processor(processor), buffers(buffers), plan(plan), inputs(inputs), outputs(outputs) {
        thread = std::thread([this] { run(); });
    }
    void join() { thread.join(); }

    std::atomic<bool> done{false};
    std::atomic<double> reportedHigh{-1.0}, reportedLow{-1.0};

    // Main thread only: set once an edit went to the audio thread, which then no longer plays
    // exactly the state last restored.
    bool editsForwarded = false;

    // Edits the editor made, passed on by the main thread as hosts do; they reach the next
    // block's parameter changes. A full inbox drops the edit (only the soak's own traffic).
    void forwardEdit(ParamID id, ParamValue value) {
        const uint32_t tail = inboxTail.load(std::memory_order_relaxed);
        if (tail - inboxHead.load(std::memory_order_acquire) >= kInbox) return;
        inbox[tail % kInbox] = {id, value};
        inboxTail.store(tail + 1, std::memory_order_release);
    }
    long frames = 0, storms = 0;
    // Written once by the audio thread, read after join.
    char failure[400] = {};

  private:
    void fail(int block, const char* what, double a = 0.0, double b = 0.0) {
        if (failure[0] == 0)
            std::snprintf(failure, sizeof failure, "block %d of %d: %s (%.9g, %.9g)", block, plan.blocks,
                          what, a, b);
    }

    static double hostileValue(Random& r) {
        static const double values[] = {0.0,
                                        1.0,
                                        -1.0,
                                        2.0,
                                        0.5,
                                        1e300,
                                        -1e-300,
                                        std::numeric_limits<double>::quiet_NaN(),
                                        std::numeric_limits<double>::infinity(),
                                        -std::numeric_limits<double>::infinity()};
        return r.pick(values);
    }

    void addStorm(Random& r, int32 frames, double& randomize) {
        host::ParameterChanges& changes = *buffers.inputChanges;
        const bool everyId = r.chance(0.1);
        const int queues = everyId ? kStormIds + 2 : r.range(0, 10);
        for (int q = 0; q < queues; ++q) {
            const ParamID id =
                everyId ? static_cast<ParamID>(q) : static_cast<ParamID>(r.below(kStormIds + 3));
            const int points = r.range(1, 4);
            int32 offset = 0;
            for (int p = 0; p < points; ++p) {
                offset += r.range(0, std::max(1, frames / points));
                const double value = r.chance(0.15) ? hostileValue(r) : r.unit();
                changes.add(id, value, frames > 0 ? std::min(offset, frames - 1) : 0);
            }
        }
        // RANDOM pressed and released; during a fade as often as not.
        if (r.chance(0.3)) {
            randomize = randomize < 0.5 ? 1.0 : 0.0;
            changes.add(0, randomize, 0);
        }
        ++storms;
    }

    void fillInput(Random& r, int32 frames, double& peak) {
        const int kind = static_cast<int>(r.below(10));
        const double level = r.chance(0.1) ? 40.0 * r.unit() : r.unit();
        const double step = 0.001 + 0.2 * r.unit();
        uint64_t noise = r.next() | 1;
        peak = 0.0;
        for (int32 c = 0; c < inputs; ++c)
            for (int32 f = 0; f < frames; ++f) {
                noise ^= noise << 13;
                noise ^= noise >> 7;
                noise ^= noise << 17;
                double v = 0.0;
                if (kind < 5)
                    v = level * (static_cast<double>(noise >> 11) / 4503599627370496.0 - 1.0);
                else if (kind < 8)
                    v = level * std::sin(step * f + c);
                if (kind == 9 && (noise & 63) == 0) {
                    static const double hostile[] = {std::numeric_limits<double>::quiet_NaN(),
                                                     std::numeric_limits<double>::infinity(), -1e30, 1e-40};
                    v = hostile[(noise >> 8) & 3];
                }
                buffers.setInput(c, f, v);
                const double stored = buffers.input(c, f);
                if (std::isfinite(stored)) peak = std::max(peak, std::min(std::fabs(stored), kInputLimit));
            }
    }

    void run() {
        Random r(plan.seed);
        double randomize = 0.0;
        for (int b = 0; b < plan.blocks; ++b) {
            int32 n;
            if (r.chance(0.05))
                n = 0;
            else if (r.chance(0.1) && plan.maxBlock < kLargestBlock)
                n = r.range(plan.maxBlock + 1, kLargestBlock);
            else
                n = r.range(1, plan.maxBlock);
            ProcessData& data = buffers.prepare(n);
            data.processMode = plan.processMode;
            double peak = 0.0;
            fillInput(r, n, peak);
            takeForwardedEdits();
            if (plan.storms && r.chance(0.6)) addStorm(r, n, randomize);
            buffers.fillOutput(1234.5); // anything the plug-in leaves unwritten shows

            const ThreadCalls before = threadCalls();
            const tresult result = processor.process(data);
            const ThreadCalls after = threadCalls();
            if (result != kResultOk) fail(b, "process refused a block", n, plan.maxBlock);
            if (after.allocations != before.allocations)
                fail(b, "process allocated", static_cast<double>(after.allocations - before.allocations));
            if (after.locks != before.locks)
                fail(b, "process took a lock", static_cast<double>(after.locks - before.locks));

            const double limit = std::max(kWetLimit, peak) * (1.0 + 1e-6) + 1e-6;
            for (int32 c = 0; c < outputs; ++c)
                for (int32 f = 0; f < n; ++f) {
                    const double v = buffers.output(c, f);
                    if (!std::isfinite(v) || std::fabs(v) > limit) {
                        char what[160];
                        std::snprintf(
                            what, sizeof what,
                            "output outside its limits at frame %d of %d, channel %d (input there %.9g)", f,
                            n, c, inputs > 0 ? buffers.input(std::min(c, inputs - 1), f) : 0.0);
                        fail(b, what, v, limit);
                        break;
                    }
                }
            ParamValue v;
            if (buffers.outputChanges->lastValue(kParamSeedHigh, v)) reportedHigh.store(v);
            if (buffers.outputChanges->lastValue(kParamSeedLow, v)) reportedLow.store(v);
            frames += n;
            // The plug-in is left as the failure found it.
            if (failure[0] != 0) break;
        }
        done.store(true);
    }

    void takeForwardedEdits() {
        uint32_t head = inboxHead.load(std::memory_order_relaxed);
        const uint32_t tail = inboxTail.load(std::memory_order_acquire);
        for (; head != tail; ++head)
            buffers.inputChanges->add(inbox[head % kInbox].first, inbox[head % kInbox].second, 0);
        inboxHead.store(head, std::memory_order_release);
    }

    static constexpr uint32_t kInbox = 256;
    std::pair<ParamID, ParamValue> inbox[kInbox] = {};
    std::atomic<uint32_t> inboxHead{0}, inboxTail{0};

    IAudioProcessor& processor;
    host::ProcessBuffers& buffers;
    AudioPlan plan;
    int32 inputs, outputs;
    std::thread thread;
};

class Soak {
  public:
    Soak(const host::Module& module, const SoakOptions& options, SoakTotals& totals)
        : module(module), options(options), totals(totals), random(options.seed) {}

    bool run() {
        if (options.editorCycles) {
            std::string why;
            editor = EditorCycles::open(why);
            if (!editor) return fail("editor cycles asked for, but " + why);
        }
        const auto start = std::chrono::steady_clock::now();
        const auto elapsed = [&] {
            return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        };
        std::unique_ptr<Instance> instance;
        bool clean = newInstance(instance);
        while (clean && (options.rounds > 0 ? totals.rounds < options.rounds : elapsed() < options.seconds)) {
            ++totals.rounds;
            clean = !(random.chance(0.08) && !newInstance(instance)) && round(*instance);
        }
        totals.presetsSaved = churn.saved;
        totals.presetsDeleted = churn.deleted;
        // Before the instance goes, failed or not.
        return closeEditor() && clean;
    }

  private:
    bool fail(const std::string& what) {
        std::fprintf(stderr, "soak: FAILED in round %ld: %s\n", totals.rounds, what.c_str());
        return false;
    }

    // A host removes the editor before it lets its plug-in go.
    bool closeEditor() {
        if (!editor) return true;
        const std::string bad = editor->close();
        totals.editorCycles = editor->cycles;
        totals.editorActions = editor->actions;
        totals.editorMenus = editor->menusSeen;
        return bad.empty() || fail("editor: " + bad);
    }

    bool newInstance(std::unique_ptr<Instance>& instance) {
        if (!closeEditor()) return false;
        instance.reset();
        instance = std::make_unique<Instance>();
        std::string error;
        if (!instance->create(module, error)) return fail("the plug-in could not be created: " + error);
        // The processor makes its chain message inside the bundle: the probe must see that.
        const ThreadCalls before = threadCalls();
        instance->connect(random.chance(0.5));
        if (probeAvailable() && threadCalls().allocations == before.allocations)
            return fail("the allocation probe does not see allocations inside the bundle");
        ++totals.instances;
        pool.clear();
        return true;
    }

    bool round(Instance& instance) {
        host::PluginInstance& p = *instance.plugin;
        IAudioProcessor& processor = *p.processor;
        IComponent& component = *p.component;
        IEditController& controller = *p.controller;

        // Inactive: the host asks for buses and sets up at a rate and sample size of its choice.
        static const SpeakerArrangement arrangements[] = {SpeakerArr::kMono, SpeakerArr::kStereo,
                                                          SpeakerArr::kStereoSide, SpeakerArr::k51,
                                                          SpeakerArr::kEmpty};
        SpeakerArrangement in = random.pick(arrangements), out = random.pick(arrangements);
        processor.setBusArrangements(&in, 1, &out, 1);
        if (processor.getBusArrangement(kInput, 0, in) != kResultOk ||
            processor.getBusArrangement(kOutput, 0, out) != kResultOk)
            return fail("getBusArrangement failed after a request");
        const int32 inputs = channelsOf(in), outputs = channelsOf(out);

        static const double rates[] = {8000, 11025, 22050, 44100, 48000, 88200, 96000, 192000, 768000};
        ProcessSetup setup{};
        setup.sampleRate = random.chance(0.2) ? 8000.0 + random.unit() * 760000.0 : random.pick(rates);
        static const int32 blocks[] = {1, 16, 64, 128, 256, 512, 1024, 4096, 8192};
        setup.maxSamplesPerBlock = random.chance(0.3) ? random.range(1, kLargestBlock) : random.pick(blocks);
        setup.symbolicSampleSize = random.chance(0.5) ? kSample32 : kSample64;
        setup.processMode = random.chance(0.15) ? kOffline : kRealtime;
        if (processor.canProcessSampleSize(setup.symbolicSampleSize) != kResultOk)
            return fail("sample size refused");
        // Drawn whether or not it is used: how full the pool is depends on the thread timing.
        const bool loadFirst = random.chance(0.2);
        const uint64_t pick = random.next();
        if (loadFirst && !pool.empty()) {
            // A project loaded before processing is set up.
            if (loadState(component, pool[pick % pool.size()]) != kResultOk)
                return fail("setState refused a state the processor saved, before setup");
        }
        if (processor.setupProcessing(setup) != kResultOk) return fail("setupProcessing refused");
        if (component.setActive(true) != kResultOk) return fail("setActive(true) refused");
        processor.setProcessing(true);

        host::ProcessBuffers buffers(std::max(inputs, 1), std::max(outputs, 1), kLargestBlock,
                                     setup.symbolicSampleSize);
        buffers.inputBus.numChannels = inputs;
        buffers.outputBus.numChannels = outputs;
        buffers.context.sampleRate = setup.sampleRate;
        // The host's output queues grow once here, not inside process.
        for (int warm = 0; warm < 2; ++warm) {
            for (ParamID id = 0; id < kStormIds + 3; ++id)
                for (int32 k = 0; k < 8; ++k)
                    buffers.outputChanges->add(id, 0.0, k);
            buffers.prepare(0);
        }

        AudioPlan plan;
        plan.seed = random.next();
        plan.blocks = random.range(10, 120);
        plan.maxBlock = setup.maxSamplesPerBlock;
        plan.storms = random.chance(0.7);
        plan.processMode = setup.processMode;
        // Whole states saved by the processor while it plays; a quiet round also requires an exact
        // round trip, since nothing else changes the sound meanwhile.
        // The main thread's own draws get a stream of their own: how many steps it takes while the
        // audio runs depends on timing, and must not shift what later rounds draw.
        Random mainThread(random.next());
        AudioThread audio(processor, buffers, plan, inputs, outputs);
        std::string error;
        while (!audio.done.load() && error.empty())
            error = mainThreadStep(instance, audio, plan.storms, mainThread);
        audio.join();
        totals.blocks += plan.blocks;
        totals.frames += audio.frames;
        totals.storms += audio.storms;
        if (!error.empty()) return fail(error);
        if (audio.failure[0] != 0) return fail(audio.failure);

        // With the audio stopped: exact round trips and the two ways of syncing the controller.
        const std::vector<char> state = saveState(component);
        if (const std::string bad = checkProcessorState(state); !bad.empty())
            return fail("saved state: " + bad);
        if (loadState(component, state) != kResultOk || saveState(component) != state)
            return fail("the processor state did not round-trip exactly");
        if (loadState(controller, state, true) != kResultOk) return fail("setComponentState refused");
        // The controller's state opens with the processor's fields; the settings entries after
        // them come after the controller's history section instead.
        const std::vector<char> own = saveState(controller);
        const size_t fields = processorFieldBytes(state);
        if (fields == 0 || own.size() < fields ||
            !std::equal(state.begin(), state.begin() + fields, own.begin()))
            return fail("after setComponentState the controller's sound differs from the processor's");
        // The program the controller has chosen (in the editor, say) is its own entry; every other
        // setting must be the processor's.
        const size_t ownEnd = withoutProgramEntry(own);
        if (fields < state.size() &&
            (ownEnd < state.size() - fields ||
             !std::equal(state.begin() + fields, state.end(),
                         own.begin() + static_cast<std::ptrdiff_t>(ownEnd - (state.size() - fields)))))
            return fail("after setComponentState the controller's settings differ from the processor's");
        const std::vector<char> before = saveState(controller);
        if (loadState(controller, before, false) != kResultOk || saveState(controller) != before)
            return fail("the controller state did not round-trip exactly");
        totals.stateRoundTrips += 2;

        const int delivered = instance.toController->delivered;
        instance.disconnect();
        instance.connect(random.chance(0.5));
        if (instance.toController->delivered != delivered + 1) return fail("connect sent no chain message");
        const std::vector<char> shown = saveState(controller);
        if (!sameSeedChaosChain(state, shown))
            return fail(
                "after the chain message the controller's seed, chaos or chain differs from the processor's");
        totals.syncs += 2;
        ++totals.messages;
        pool.push_back(state);
        if (pool.size() > 16) pool.erase(pool.begin());

        // The editor stays open across rounds as often as not, as it does while a user plays.
        if (editor && random.chance(0.3) && !closeEditor()) return false;
        processor.setProcessing(false);
        component.setActive(false);
        return true;
    }

    // One thing the host's main thread does while audio runs. Empty, or what went wrong.
    std::string mainThreadStep(Instance& instance, AudioThread& audio, bool storms, Random& r) {
        host::PluginInstance& p = *instance.plugin;
        switch (r.below(editor ? 11 : 8)) {
        case 0: {
            const std::vector<char> state = saveState(*p.component);
            if (const std::string bad = checkProcessorState(state); !bad.empty())
                return "state saved while processing: " + bad;
            pool.push_back(state);
            if (pool.size() > 16) pool.erase(pool.begin());
            break;
        }
        case 1:
            if (!pool.empty()) {
                const std::vector<char>& state = pool[r.below(static_cast<uint32_t>(pool.size()))];
                if (loadState(*p.component, state) != kResultOk)
                    return "setState refused a state the processor saved, while processing";
                if (!storms && !audio.editsForwarded && saveState(*p.component) != state)
                    return "a state restored while processing did not save back the same";
                ++totals.stateRoundTrips;
            }
            break;
        case 2: {
            const std::vector<char> own = saveState(*p.controller);
            if (loadState(*p.controller, own, false) != kResultOk || saveState(*p.controller) != own)
                return "the controller state did not round-trip exactly while audio ran";
            ++totals.stateRoundTrips;
            break;
        }
        case 3: {
            // The host passes the processor's output parameters on to the controller.
            const double high = audio.reportedHigh.load(), low = audio.reportedLow.load();
            if (high >= 0.0) p.controller->setParamNormalized(kParamSeedHigh, high);
            if (low >= 0.0) p.controller->setParamNormalized(kParamSeedLow, low);
            break;
        }
        case 4:
            if (loadState(*p.controller, saveState(*p.component), true) != kResultOk)
                return "setComponentState refused the processor's state";
            break;
        case 5:
            if (r.chance(0.3)) {
                if (std::string bad = churn.step(r); !bad.empty()) return bad;
            }
            break;
        case 8:
        case 9:
        case 10: {
            const size_t seen = p.handler->edits.size();
            if (std::string bad = editor->step(*p.controller, r); !bad.empty()) return "editor: " + bad;
            for (size_t e = seen; e < p.handler->edits.size(); ++e)
                if (p.handler->edits[e].kind == 'p') {
                    audio.forwardEdit(p.handler->edits[e].id, p.handler->edits[e].value);
                    audio.editsForwarded = true;
                    ++totals.editorEdits;
                }
            p.handler->edits.clear();
            totals.editorCycles = editor->cycles;
            totals.editorActions = editor->actions;
            totals.editorMenus = editor->menusSeen;
            break;
        }
        default:
            std::this_thread::sleep_for(std::chrono::microseconds(r.range(0, 400)));
            break;
        }
        return "";
    }

    const host::Module& module;
    const SoakOptions& options;
    SoakTotals& totals;
    Random random;
    PresetChurn churn;
    std::vector<std::vector<char>> pool;
    std::unique_ptr<EditorCycles> editor;
};

} // namespace

bool runSoak(const host::Module& module, const SoakOptions& options, SoakTotals& totals) {
    Soak soak(module, options, totals);
    return soak.run();
}

} // namespace tovik::soak
