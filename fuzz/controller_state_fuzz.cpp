// A controller state or processor state from anywhere (an old project, a damaged file, another
// plug-in's bytes) must read without crashing, leave the model within its limits, and what is
// then written must read back to the very same bytes. The same bytes as a chain message must
// leave the chain within its limits too.

#include "controller/Controller.h"
#include "hostlib/HostObjects.h"
#include "model/Catalogue.h"
#include "session/ChainMessage.h"

#include "pluginterfaces/base/smartpointer.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

using namespace Steinberg;

namespace {

void require(bool condition) {
    if (!condition) __builtin_trap();
}

void checkModel(const tovik::Controller& c) {
    for (double p : c.params)
        require(p >= 0.0 && p <= 1.0); // false for NaN
    require(c.chain.count >= 0 && c.chain.count <= tovik::kMaxSlots);
    for (const tovik::Slot& slot : c.chain.slots) {
        require(slot.type >= 0 && slot.type <= tovik::kModuleCount);
        for (float v : slot.values)
            require(v >= 0.0f && v <= 1.0f);
    }
    require(c.character >= 0 && c.character <= 4);
    require(c.history.size() <= static_cast<size_t>(tovik::kHistoryLimit));
    require(c.evolveAmount >= 0.0f && c.evolveAmount <= 1.0f);
    // A history section is taken only whole and only when it keeps its rules.
    int favourites = 0;
    bool currentFound = c.currentSoundId == 0;
    for (size_t i = 0; i < c.history.size(); ++i) {
        const tovik::HistoryEntry& e = c.history[i];
        require(e.id != 0 && e.id < c.nextSoundId && e.parentId < e.id);
        for (size_t j = 0; j < i; ++j)
            require(c.history[j].id != e.id);
        favourites += e.favourite ? 1 : 0;
        currentFound = currentFound || e.id == c.currentSoundId;
    }
    require(favourites <= tovik::kFavouriteLimit && currentFound);
}

std::vector<char> save(tovik::Controller& c) {
    auto stream = owned(new tovik::host::MemoryStream());
    require(c.getState(stream.get()) == kResultOk);
    return stream->data;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<char> bytes(data, data + size);

    auto first = owned(new tovik::Controller());
    auto input = owned(new tovik::host::MemoryStream(bytes));
    const tresult result = first->setComponentState(input.get());
    require(result == kResultOk || result == kResultFalse);
    checkModel(*first);

    const std::vector<char> written = save(*first);
    auto second = owned(new tovik::Controller());
    auto again = owned(new tovik::host::MemoryStream(written));
    require(second->setState(again.get()) == kResultOk);
    checkModel(*second);
    require(save(*second) == written);

    // New sounds on top of whatever history was read still save a section that reads back whole.
    second->evolve(tovik::EvolveKind::Wilder, 1);
    second->pendingOrigin = tovik::SoundOrigin::CapturedEdits;
    second->setParameter(tovik::kParamMix, 0.25);
    second->pushUndo();
    checkModel(*second);
    auto third = owned(new tovik::Controller());
    auto later = owned(new tovik::host::MemoryStream(save(*second)));
    require(third->setState(later.get()) == kResultOk);
    require(third->history.size() == second->history.size() &&
            third->currentSoundId == second->currentSoundId);

    if (size >= tovik::kChainPayloadBytes) {
        auto message = owned(new tovik::host::Message());
        message->getAttributes()->setBinary(tovik::kChainAttribute, data, tovik::kChainPayloadBytes);
        require(first->notify(message.get()) == kResultOk);
        checkModel(*first);
    }
    return 0;
}
