// The history section of the controller state on its own, read over a controller that already
// has a history of its own. A section is taken whole or not at all: a refused one leaves the
// history, the counters, the evolve amount and the undo stack exactly as they were; an accepted
// one keeps the history's rules and is written back byte for byte as it was read.

#include "controller/Controller.h"
#include "hostlib/HostObjects.h"
#include "model/Catalogue.h"
#include "session/StateCodec.h"

#include "pluginterfaces/base/smartpointer.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

using namespace Steinberg;

namespace {

void require(bool condition) {
    if (!condition) __builtin_trap();
}

// A controller state with a few sounds, an evolved one and a favourite, made the same way on
// every run so that the fuzzer sees a deterministic target.
const std::vector<char>& baselineState() {
    static const std::vector<char> bytes = [] {
        auto c = owned(new tovik::Controller());
        tovik::Preset preset;
        preset.name = "base";
        preset.character = 2;
        preset.seed = 0x1234ABCD;
        preset.chaos = 0.6f;
        c->applyPreset(preset);
        c->pushUndo();
        c->evolve(tovik::EvolveKind::Wider, 77);
        c->evolve(tovik::EvolveKind::Softer, 78);
        c->toggleFavourite(c->history.front().id);
        auto stream = owned(new tovik::host::MemoryStream());
        c->getState(stream.get());
        return stream->data;
    }();
    return bytes;
}

struct Snapshot {
    std::vector<char> history;
    uint32_t current, next;
    float amount;
    int32_t undoCount, undoIndex;
};

Snapshot snapshot(tovik::Controller& c) {
    auto stream = owned(new tovik::host::MemoryStream());
    c.writeHistorySection(stream.get());
    return {stream->data, c.currentSoundId, c.nextSoundId, c.evolveAmount, c.undoCount, c.undoIndex};
}

void checkHistory(const tovik::Controller& c) {
    require(c.history.size() <= static_cast<size_t>(tovik::kHistoryLimit));
    require(c.evolveAmount >= 0.0f && c.evolveAmount <= 1.0f && c.nextSoundId != 0);
    int favourites = 0;
    bool currentFound = c.currentSoundId == 0;
    for (size_t i = 0; i < c.history.size(); ++i) {
        const tovik::HistoryEntry& e = c.history[i];
        require(e.id != 0 && e.id < c.nextSoundId && e.parentId < e.id);
        require(static_cast<uint32_t>(e.origin) <= tovik::kLastSoundOrigin);
        const tovik::Sound& s = e.sound;
        require(s.character >= 0 && s.character <= 4 && s.seed != 0 && s.lockMask <= 63 && s.muteMask <= 63);
        require(s.chaos >= 0.0f && s.chaos <= 1.0f && s.mix >= 0.0f && s.mix <= 1.0f);
        for (const tovik::PresetSlot& slot : s.slots) {
            require(slot.type >= 0.0f && slot.type <= tovik::kModuleCount &&
                    slot.type == std::floor(slot.type));
            for (float v : slot.values)
                require(v >= 0.0f && v <= 1.0f);
        }
        for (size_t j = 0; j < i; ++j)
            require(c.history[j].id != e.id);
        favourites += e.favourite ? 1 : 0;
        currentFound = currentFound || e.id == c.currentSoundId;
    }
    require(favourites <= tovik::kFavouriteLimit && currentFound);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto c = owned(new tovik::Controller());
    auto base = owned(new tovik::host::MemoryStream(baselineState()));
    require(c->setState(base.get()) == kResultOk);
    const Snapshot before = snapshot(*c);

    auto section = owned(new tovik::host::MemoryStream(std::vector<char>(data, data + size)));
    if (!c->readHistorySection(section.get())) {
        const Snapshot after = snapshot(*c);
        require(after.history == before.history && after.current == before.current &&
                after.next == before.next);
        require(std::memcmp(&after.amount, &before.amount, sizeof after.amount) == 0);
        require(after.undoCount == before.undoCount && after.undoIndex == before.undoIndex);
        return 0;
    }

    checkHistory(*c);
    require(c->undoCount == 1 && c->undoIndex == 0);
    const size_t taken = tovik::kHistoryHeaderBytes + tovik::kHistoryEntryBytes * c->history.size();
    require(size >= taken);
    const Snapshot after = snapshot(*c);
    require(after.history.size() == taken && std::memcmp(after.history.data(), data, taken) == 0);

    // The same bytes behind a leading section read through the whole state.
    std::vector<char> whole(baselineState().begin(),
                            baselineState().begin() +
                                static_cast<std::ptrdiff_t>(tovik::soundSectionBytes(c->chain.count)));
    whole.insert(whole.end(), data, data + size);
    auto full = owned(new tovik::Controller());
    auto stream = owned(new tovik::host::MemoryStream(whole));
    if (full->setState(stream.get()) == kResultOk) checkHistory(*full);
    return 0;
}
