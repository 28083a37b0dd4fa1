// process allocates nothing: counted at malloc, so that allocations inside the bundle (which
// carries its own C++ runtime) are seen too. A long run with parameter storms, new seeds,
// characters, slot edits, mutes, restored states and chunked host blocks.

#include "Playing.h"

#include "hostlib/HostObjects.h"
#include "hostlib/Module.h"
#include "model/Generator.h"

#include <cstdlib>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <malloc.h>

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
}

namespace {
thread_local size_t mallocCalls = 0;

// Hosts load the bundle with RTLD_DEEPBIND, which would bind its malloc calls straight to the C
// library. Loaded here first without it, its calls come through the counters below; the later
// load as a host does finds the library already mapped.
void* const preloaded =
    dlopen(tovik::host::bundleLibraryPath(TOVIK_BUNDLE_PATH).c_str(), RTLD_NOW | RTLD_LOCAL);
} // namespace

extern "C" {
void* malloc(size_t n) {
    ++mallocCalls;
    return __libc_malloc(n);
}
void* calloc(size_t n, size_t size) {
    ++mallocCalls;
    return __libc_calloc(n, size);
}
void* realloc(void* p, size_t n) {
    ++mallocCalls;
    return __libc_realloc(p, n);
}
void* memalign(size_t align, size_t n) {
    ++mallocCalls;
    return __libc_memalign(align, n);
}
void* aligned_alloc(size_t align, size_t n) {
    ++mallocCalls;
    return __libc_memalign(align, n);
}
int posix_memalign(void** out, size_t align, size_t n) {
    ++mallocCalls;
    void* p = __libc_memalign(align, n);
    if (p == nullptr) return 12; // ENOMEM
    *out = p;
    return 0;
}
}

using namespace Steinberg;
using namespace Steinberg::Vst;
using tovik::test::Playing;

TEST(ProcessAllocations, TheCounterSeesAllocationsInsideTheBundle) {
    ASSERT_NE(preloaded, nullptr) << dlerror();
    Playing p;
    IPtr<tovik::test::CountingPoint> peer = owned(new tovik::test::CountingPoint());
    const size_t before = mallocCalls;
    FUnknownPtr<IConnectionPoint>(p.component)->connect(peer.get()); // makes a message object
    EXPECT_GT(mallocCalls, before);
    FUnknownPtr<IConnectionPoint>(p.component)->disconnect(peer.get());
}

TEST(ProcessAllocations, NoneOverALongRunWithParameterStorms) {
    for (int32 sampleSize : {kSample32, kSample64}) {
        Playing p(44100.0, 256, sampleSize);
        p.fillInput(99);
        // Warm-up: the host's own output queues grow once; they are not the plug-in's.
        p.run(256, {{tovik::kParamSeedHigh, 0.5}, {tovik::kParamSeedLow, 0.5}});
        p.run(256);
        // And once with a note that changes the character, which adds that queue.
        IPtr<tovik::host::EventList> warmNotes = owned(new tovik::host::EventList());
        warmNotes->noteOn(10, 38);
        p.run(256, {}, warmNotes.get());

        uint32_t rng = 12345;
        auto next = [&rng] {
            rng ^= rng << 13;
            rng ^= rng >> 17;
            rng ^= rng << 5;
            return rng;
        };
        size_t inProcess = 0;
        // A playing transport with a position, so that synced blocks (id 68 in the storm) lock.
        p.buffers.context.state |= ProcessContext::kProjectTimeMusicValid;
        for (int b = 0; b < 3000; ++b) {
            if (b % 400 == 399) {
                // A restore while processing: the next block picks it up.
                p.loadState(p.saveState());
            }
            const int32 frames = b % 7 == 0 ? 1000 : static_cast<int32>(next() % 257); // chunked, or short
            ProcessData& data = p.buffers.prepare(frames);
            const int storm = static_cast<int>(next() % 6);
            for (int i = 0; i < storm; ++i) {
                const ParamID id = next() % 70;
                p.buffers.inputChanges->add(id, static_cast<double>(next() % 1001) / 1000.0);
            }
            if (b % 5 == 0) p.buffers.inputChanges->add(0, (b / 5) % 2 ? 1.0 : 0.0);
            p.buffers.context.projectTimeMusic += frames * 2.0 / 44100.0;
            // Pads hit now and then, trigger notes and others, anywhere in the block.
            IPtr<tovik::host::EventList> notes = owned(new tovik::host::EventList());
            for (int i = static_cast<int>(next() % 8); i < 3; ++i)
                notes->noteOn(static_cast<int32>(next() % 1024), static_cast<int16>(34 + next() % 10));
            data.inputEvents = notes.get();
            const size_t before = mallocCalls;
            p.processor->process(data);
            inProcess += mallocCalls - before;
        }
        EXPECT_EQ(inProcess, 0u) << "sample size " << sampleSize;
    }
}

TEST(ProcessAllocations, NoneWhileMorphSweepsAndItsTargetChanges) {
    Playing p(44100.0, 256);
    p.fillInput(42);
    // Warm-up: the host's own output queues grow once (seed, mutes, the target's seed).
    p.run(256, {{tovik::kParamSeedHigh, 0.5}, {tovik::kParamSeedLow, 0.5}});
    p.run(256, {{tovik::kParamMorph, 0.5}, {tovik::kParamRandomize, 0.0}});
    p.run(256, {{tovik::kParamRandomize, 1.0}});
    FUnknownPtr<IConnectionPoint> point(p.component);
    ASSERT_TRUE(point);
    uint32_t rng = 777;
    auto next = [&rng] {
        rng = rng * 1664525u + 1013904223u;
        return rng >> 8;
    };
    size_t inProcess = 0;
    for (int b = 0; b < 2000; ++b) {
        // MORPH TO and SWAP reach the processor as a target message between blocks, SWAP with the
        // sound's seed and character as well.
        if (b % 90 == 17) {
            tovik::Chain chain{};
            tovik::generateChain(chain, next() | 1u, 0.5f,
                                 tovik::characterProfile(static_cast<int32_t>(next() % 5)));
            IPtr<tovik::host::Message> message = owned(new tovik::host::Message());
            message->setMessageID("DicewrightMorphTarget");
            message->getAttributes()->setString("seed", reinterpret_cast<const TChar*>(u"12345"));
            message->getAttributes()->setInt("character", static_cast<int64>(next() % 5));
            message->getAttributes()->setBinary("chain", &chain, sizeof chain);
            point->notify(message.get());
        }
        const int32 frames = static_cast<int32>(1 + next() % 600);
        p.buffers.prepare(frames);
        // Sweeps up and down, with jumps to the ends now and then.
        const double sweep = (b % 200) < 100 ? (b % 100) / 99.0 : 1.0 - (b % 100) / 99.0;
        p.buffers.inputChanges->add(tovik::kParamMorph,
                                    b % 37 == 0 ? static_cast<double>(next() % 2) : sweep);
        if (b % 23 == 0) p.buffers.inputChanges->add(tovik::kParamRandomize, (b / 23) % 2 ? 1.0 : 0.0);
        if (b % 90 == 17) {
            const uint32_t seed = next() | 1u;
            p.buffers.inputChanges->add(tovik::kParamSeedHigh, tovik::seedHighValue(seed));
            p.buffers.inputChanges->add(tovik::kParamSeedLow, tovik::seedLowValue(seed));
        }
        if (b % 111 == 5) p.buffers.inputChanges->add(tovik::kParamCharacter, (next() % 5) * 0.25);
        if (b % 300 == 299) p.loadState(p.saveState());
        const size_t before = mallocCalls;
        p.processor->process(p.buffers.data);
        // The first round is the host's warm-up: its output list grows to the most queues a block reports.
        if (b >= 100) inProcess += mallocCalls - before;
    }
    EXPECT_EQ(inProcess, 0u);
}
