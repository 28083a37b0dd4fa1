// Saving and restoring state on the main thread while the audio thread processes, as VST 3
// allows. Run under ThreadSanitizer in CI (label "threads").

#include "Playing.h"

#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <thread>

using namespace Steinberg;
using namespace Steinberg::Vst;
using tovik::Chain;
using tovik::test::parseState;
using tovik::test::Playing;
using tovik::test::StateWriter;

namespace {

// Builds a state blob from the seed alone, so equal arguments give equal bytes. Slot types run 1
// to 17: with seed 101, slot 0 gets 1 + 101 % 17 = 17 and slot 1 gets 1 + 106 % 17 = 5. The values
// are multiples of 0.125, which floats hold exactly, so a restore followed by a save can return
// identical bytes.
std::vector<char> stateWith(uint32_t seed, int slots, int32_t mutes) {
    Chain c{};
    c.count = slots;
    for (int i = 0; i < slots; ++i) {
        c.slots[i].type = 1 + (i * 5 + static_cast<int>(seed)) % 17;
        for (int k = 0; k < 8; ++k)
            c.slots[i].values[k] = 0.125f * static_cast<float>((k + i + seed) % 8);
    }
    return StateWriter()
        .header(seed, 0.25f, 0.75f)
        .chain(c)
        .word(seed % 5)
        .word(0)
        .word(static_cast<uint32_t>(mutes))
        .bytes;
}

// The audio thread: blocks until told to stop; optionally a Randomize trigger every few blocks.
class AudioThread {
  public:
    // The lambda reads stop, failures and blocks. These are declared before thread, so they are
    // initialised before the thread starts running.
    AudioThread(Playing& p, bool storms)
        : thread([this, &p, storms] {
              // The input is filled once, so every block processes the same samples.
              p.fillInput(17);
              for (int b = 0; !stop.load(); ++b) {
                  std::map<int32, double> params;
                  // With storms, Randomize is sent as 0 for three blocks and then 1 for three
                  // blocks, repeating every six blocks.
                  if (storms) params[tovik::kParamRandomize] = (b % 6) < 3 ? 0.0 : 1.0;
                  if (p.run(p.block, params) != kResultOk) failures.fetch_add(1);
                  // Left-channel samples that are not finite or exceed 32 in magnitude add one
                  // failure per block at most.
                  for (int32 f = 0; f < p.block; ++f)
                      if (!std::isfinite(p.buffers.output(0, f)) ||
                          std::fabs(p.buffers.output(0, f)) > 32.0) {
                          failures.fetch_add(1);
                          break;
                      }
                  // Counts finished blocks so the tests can prove the audio thread actually ran.
                  blocks.fetch_add(1);
              }
          }) {}
    // The destructor stops the loop and joins. Each test declares its AudioThread after p, so the
    // thread ends before the Playing it uses is destroyed.
    ~AudioThread() {
        stop.store(true);
        thread.join();
    }
    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};
    std::atomic<int> blocks{0};

  private:
    std::thread thread;
};

} // namespace

TEST(ProcessorThreads, StateRestoredWhileProcessingIsWhatTheNextSaveReturns) {
    Playing p(48000.0, 128);
    // The four states cover 2, 6 and 0 slots and several mute words, so consecutive restores
    // change the chain length.
    const std::vector<std::vector<char>> states = {stateWith(101, 2, 1), stateWith(202, 6, 0),
                                                   stateWith(303, 0, 0), stateWith(404, 4, 10)};
    AudioThread audio(p, false);
    for (int i = 0; i < 400; ++i) {
        const auto& state = states[static_cast<size_t>(i) % states.size()];
        ASSERT_EQ(p.loadState(state), kResultOk);
        // The save must return the exact bytes just restored, even though a block may run between
        // the two calls.
        ASSERT_EQ(p.saveState(), state) << "round " << i;
    }
    EXPECT_GT(audio.blocks.load(), 0);
    EXPECT_EQ(audio.failures.load(), 0);
}

TEST(ProcessorThreads, SavesDuringRandomizeStormsAreWholeStates) {
    Playing p(48000.0, 64);
    AudioThread audio(p, true);
    // A counting peer is connected every 100 rounds and disconnected at the end, so connection
    // handling also runs concurrently with processing.
    FUnknownPtr<IConnectionPoint> point(p.component);
    IPtr<tovik::test::CountingPoint> peer = owned(new tovik::test::CountingPoint());
    uint32_t distinctSeeds = 0, lastSeed = 0;
    for (int i = 0; i < 1500; ++i) {
        const auto bytes = p.saveState();
        ASSERT_GE(bytes.size(), 40u);
        const auto s = parseState(bytes);
        ASSERT_EQ(s.magic, 0x5A52414Du);
        ASSERT_GE(s.chain.count, 0);
        ASSERT_LE(s.chain.count, 6);
        // Each slot adds 36 bytes to a 40-byte header, so a 3-slot save is 148 bytes. A size that
        // fits no count means the save mixed two chains.
        ASSERT_EQ(bytes.size(), 40u + 36u * static_cast<size_t>(s.chain.count));
        for (int k = 0; k < s.chain.count; ++k) {
            ASSERT_GE(s.chain.slots[k].type, 0);
            ASSERT_LE(s.chain.slots[k].type, 17);
        }
        // Counts changes between consecutive saves. The loads every 50 rounds set seed 7 + i, so
        // seeds should change more than twice.
        if (s.seed != lastSeed) ++distinctSeeds;
        lastSeed = s.seed;
        if (i % 50 == 0) {
            ASSERT_EQ(p.loadState(stateWith(7u + static_cast<uint32_t>(i), 3, 0)), kResultOk);
        }
        if (i % 100 == 0) point->connect(peer.get());
        std::this_thread::yield();
    }
    point->disconnect(peer.get());
    EXPECT_GT(distinctSeeds, 2u);
    EXPECT_EQ(audio.failures.load(), 0);
}
