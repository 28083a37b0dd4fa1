// After prepare, the engine allocates nothing: not in runChain, reset or applyParameters.

#include "EngineTestSupport.h"
#include "engine/Engine.h"
#include "measure/AllocCounter.h"

#include <gtest/gtest.h>

#include <memory>

namespace tovik {
namespace {

// Types are assigned as (first + i - 1) % kModuleCount + 1. For example, first 13 and i 5 give 17
// % 17 + 1 = 1, so the last chain wraps back to type 1. With six slots, first takes 1, 7 and 13.
TEST(EngineAllocation, NothingIsAllocatedAfterPrepare) {
    auto engine = std::make_unique<Engine>();
    engine->prepare(48000.0, 512);
    // The engine and the noise buffer are made before the scope below, so scope.count() only
    // judges the work done inside the loop.
    test::Stereo io = test::noise(512, 0.8f);
    // Three chains of six slots cover all seventeen types, in both banks.
    for (int first = 1; first <= kModuleCount; first += kMaxSlots) {
        tovik::test::AllocationScope scope;
        for (ChainBank& bank : engine->banks) {
            bank.chain.count = kMaxSlots;
            for (int i = 0; i < kMaxSlots; ++i) {
                const int32_t type = (first + i - 1) % kModuleCount + 1;
                const test::SlotValues values = test::upperValues(type);
                bank.chain.slots[i].type = type;
                std::copy(values.begin(), values.end(), bank.chain.slots[i].values);
                bank.state.applyParameters(type, values.data(), true);
            }
        }
        // Bits 2 and 5 are set, so a mask with some bits set is in place while both banks run.
        engine->muteMask = 0b100100;
        for (int block = 0; block < 40; ++block) {
            engine->runChain(0, io.left.data(), io.right.data(), 512);
            // The second bank runs 77 frames, an odd size below the 512 given to prepare.
            engine->runChain(1, io.left.data(), io.right.data(), 77);
        }
        for (ChainBank& bank : engine->banks)
            bank.state.reset();
        engine->publishChain();
        EXPECT_EQ(scope.count(), 0u) << "chain starting at type " << first;
    }
}

} // namespace
} // namespace tovik
