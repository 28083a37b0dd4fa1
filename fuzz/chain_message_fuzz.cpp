// The chain message as the controller's notify reads it. The attribute list here behaves like
// the least careful host we know of: a string that fills the reader's buffer comes back without
// a terminator, a binary may be any size or a null pointer with a size. Whatever arrives, the
// controller's model must stay within its limits, keep what it was sent where the message is
// well formed, and save a state that reads back to the same bytes.
//
// Input layout: byte 0 flags, byte 1 seed length in UTF-16 units, then the seed units (two bytes
// each, little-endian), then with kHasChaos the "chaos" double (8 bytes), then the "chain"
// binary (the rest of the input).

#include "controller/Controller.h"
#include "hostlib/HostObjects.h"
#include "model/Catalogue.h"
#include "session/ChainMessage.h"
#include "session/StateCodec.h"

#include "pluginterfaces/base/smartpointer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Trapping ends the run at once, so the fuzzer records the input as a crash.
void require(bool condition) {
    if (!condition) __builtin_trap();
}

// Each flag is one bit of input byte 0.
enum Flags : uint8_t {
    kHasSeed = 1,
    kHasChain = 2,
    kNullChainData = 4,
    kUnterminatedSeed = 8,
    kLocalChainPending = 16,
    kStartFromState = 32,
    kNoAttributes = 64,
    kHasChaos = 128,
};

// Answers only the chaos float, the seed string and the chain binary, each only under its own
// attribute id. Every setter and getInt refuses.
class CarelessAttributes final : public IAttributeList, public tovik::host::RefCounted {
  public:
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
        if (FUnknownPrivate::iidEqual(iid, IAttributeList::iid) ||
            FUnknownPrivate::iidEqual(iid, FUnknown::iid)) {
            addRef();
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    TOVIK_HOST_REFCOUNT

    tresult PLUGIN_API setInt(AttrID, int64) override { return kResultFalse; }
    tresult PLUGIN_API getInt(AttrID, int64&) override { return kResultFalse; }
    tresult PLUGIN_API setFloat(AttrID, double) override { return kResultFalse; }
    // Hands back whatever double the input held, including NaN and infinities.
    tresult PLUGIN_API getFloat(AttrID id, double& value) override {
        if (!hasChaos || id == nullptr || std::strcmp(id, tovik::kChainChaosAttribute) != 0)
            return kResultFalse;
        value = chaos;
        return kResultOk;
    }
    tresult PLUGIN_API setString(AttrID, const TChar*) override { return kResultFalse; }
    tresult PLUGIN_API getString(AttrID id, TChar* out, uint32 sizeInBytes) override {
        if (!hasSeed || id == nullptr || std::strcmp(id, tovik::kChainSeedAttribute) != 0)
            return kResultFalse;
        // The capacity is counted in UTF-16 units. For example, 128 bytes gives 64 units: the
        // careful path copies at most 63 and terminates, while the careless one copies 64 with no
        // terminator once the seed is that long.
        const size_t capacity = sizeInBytes / sizeof(TChar);
        if (out == nullptr || capacity == 0) return kInvalidArgument;
        // A careful host keeps one unit for the terminator; a careless one fills the buffer.
        const size_t room = unterminated ? capacity : capacity - 1;
        const size_t units = std::min(seed.size(), room);
        std::memcpy(out, seed.data(), units * sizeof(TChar));
        // A terminator is written only while there is room after the copied units.
        if (units < capacity) out[units] = 0;
        return kResultOk;
    }
    tresult PLUGIN_API setBinary(AttrID, const void*, uint32) override { return kResultFalse; }
    tresult PLUGIN_API getBinary(AttrID id, const void*& data, uint32& sizeInBytes) override {
        if (!hasChain || id == nullptr || std::strcmp(id, tovik::kChainAttribute) != 0) return kResultFalse;
        // With kNullChainData the pointer is null but the size still reports the bytes the input
        // carried.
        data = nullChain ? nullptr : chain.data();
        sizeInBytes = static_cast<uint32>(chain.size());
        return kResultOk;
    }

    bool hasSeed = false, unterminated = false, hasChain = false, nullChain = false, hasChaos = false;
    double chaos = 0.0;
    std::u16string seed;
    std::vector<uint8_t> chain;
};

// Always reports the chain message id. getAttributes returns null when kNoAttributes left the
// attribute list unset.
class CarelessMessage final : public IMessage, public tovik::host::RefCounted {
  public:
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
        if (FUnknownPrivate::iidEqual(iid, IMessage::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid)) {
            addRef();
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    TOVIK_HOST_REFCOUNT
    FIDString PLUGIN_API getMessageID() override { return tovik::kChainMessageId; }
    void PLUGIN_API setMessageID(FIDString) override {}
    IAttributeList* PLUGIN_API getAttributes() override { return attributes.get(); }

    IPtr<CarelessAttributes> attributes;
};

// The limits are checked on every slot, including those past chain.count.
void checkModel(const tovik::Controller& c) {
    for (double p : c.params)
        require(p >= 0.0 && p <= 1.0); // false for NaN
    require(c.chain.count >= 0 && c.chain.count <= tovik::kMaxSlots);
    for (const tovik::Slot& slot : c.chain.slots) {
        require(slot.type >= 0 && slot.type <= tovik::kModuleCount);
        for (float v : slot.values)
            require(v >= 0.0f && v <= 1.0f);
    }
}

std::vector<char> save(tovik::Controller& c) {
    auto stream = owned(new tovik::host::MemoryStream());
    require(c.getState(stream.get()) == kResultOk);
    return stream->data;
}

// Reads the seed as four native-order bytes at offset 8 of a saved state. The chaos check further
// down reads the float at offset 12.
uint32_t savedSeed(const std::vector<char>& state) {
    require(state.size() >= 12);
    uint32_t seed;
    std::memcpy(&seed, state.data() + 8, 4);
    return seed;
}

// The seed a plain decimal text stands for; 0 when the text is anything else.
uint32_t plainDecimal(const std::u16string& text) {
    // More than ten digits cannot fit in 32 bits, and "4294967296" fails the final check. A result
    // of 0 sets no expectation, so the text "0" is not checked either.
    if (text.empty() || text.size() > 10) return 0;
    uint64_t value = 0;
    for (char16_t unit : text) {
        if (unit < u'0' || unit > u'9') return 0;
        value = value * 10 + static_cast<uint64_t>(unit - u'0');
    }
    return value <= 0xFFFFFFFFu ? static_cast<uint32_t>(value) : 0;
}

// A processor state with a chain of its own, so that a message has something to replace.
std::vector<char> startingState() {
    // Every field is set away from its default, so a message that wrongly keeps or drops something
    // shows up against it.
    tovik::SoundSection sound;
    sound.seed = 0x00C0FFEE;
    sound.chaos = 0.4f;
    sound.mix = 0.8f;
    sound.chain.count = 2;
    const int32_t types[] = {3, 6};
    for (int s = 0; s < 2; ++s) {
        sound.chain.slots[s].type = types[s];
        for (int k = 0; k < tovik::kSlotValues; ++k)
            sound.chain.slots[s].values[k] = 0.1f * static_cast<float>(k);
    }
    sound.character = 1;
    sound.lockMask = 5;
    sound.muteMask = 2;
    uint8_t bytes[tovik::kLargestSoundSection];
    const size_t size = tovik::encodeSoundSection(sound, bytes);
    return std::vector<char>(bytes, bytes + size);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint8_t flags = data[0];
    // The length byte is capped by the bytes left. For example, size 7 with a length of 10 gives
    // (7 − 2) / 2 = 2 units.
    const size_t seedUnits = std::min<size_t>(data[1], (size - 2) / 2);

    auto attributes = owned(new CarelessAttributes());
    attributes->hasSeed = (flags & kHasSeed) != 0;
    attributes->unterminated = (flags & kUnterminatedSeed) != 0;
    attributes->hasChain = (flags & kHasChain) != 0;
    attributes->nullChain = (flags & kNullChainData) != 0;
    for (size_t i = 0; i < seedUnits; ++i)
        attributes->seed.push_back(static_cast<char16_t>(data[2 + 2 * i] | data[3 + 2 * i] << 8));
    size_t pos = 2 + 2 * seedUnits;
    // Chaos is taken only when eight bytes remain. Otherwise those bytes fall into the chain
    // binary.
    if ((flags & kHasChaos) != 0 && size - pos >= sizeof(double)) {
        attributes->hasChaos = true;
        std::memcpy(&attributes->chaos, data + pos, sizeof(double));
        pos += sizeof(double);
    }
    // The rest of the input, possibly empty, is the chain binary.
    attributes->chain.assign(data + pos, data + size);
    auto message = owned(new CarelessMessage());
    if ((flags & kNoAttributes) == 0) message->attributes = attributes;

    auto c = owned(new tovik::Controller());
    if ((flags & kStartFromState) != 0) {
        auto state = owned(new tovik::host::MemoryStream(startingState()));
        require(c->setComponentState(state.get()) == kResultOk);
    }
    // The pending flag is set directly, so both paths of notify are reached with and without a
    // confirmed chain.
    c->localChainPending = (flags & kLocalChainPending) != 0;
    // The snapshot before notify gives the seed and chain that must survive when the message does
    // not replace them.
    const std::vector<char> before = save(*c);
    const tovik::Chain chainBefore = c->chain;

    require(c->notify(message.get()) == kResultOk);
    checkModel(*c);

    const bool seedRead = attributes->hasSeed && (flags & kNoAttributes) == 0;
    // Only the first 63 units count toward the expected seed. A longer or non-decimal text yields
    // 0 and so no seed check.
    const uint32_t expectedSeed = seedRead ? plainDecimal(attributes->seed.substr(0, 63)) : 0;
    const std::vector<char> after = save(*c);
    if (expectedSeed != 0) require(savedSeed(after) == expectedSeed);
    if (!seedRead) require(savedSeed(after) == savedSeed(before));

    if (attributes->hasChaos && (flags & kNoAttributes) == 0 && std::isfinite(attributes->chaos)) {
        // Finite chaos is expected clamped to 0..1 and stored as a float, for example 1.7 gives
        // 1.0f and −3 gives 0.
        const float expected = static_cast<float>(std::clamp(attributes->chaos, 0.0, 1.0));
        float saved;
        std::memcpy(&saved, after.data() + 12, sizeof saved);
        require(saved == expected);
    }

    // A chain counts as sent only when the attributes are present, the pointer is not null and the
    // size is exactly the payload size.
    const bool chainTaken = (flags & kNoAttributes) == 0 && attributes->hasChain && !attributes->nullChain &&
                            attributes->chain.size() == tovik::kChainPayloadBytes;
    if (chainTaken) {
        tovik::Chain sent;
        std::memcpy(&sent, attributes->chain.data(), sizeof sent);
        // The count is expected clamped, for example 9 becomes kMaxSlots when that is smaller.
        require(c->chain.count == std::clamp(sent.count, 0, tovik::kMaxSlots));
        for (int s = 0; s < tovik::kMaxSlots; ++s) {
            const tovik::Slot& in = sent.slots[s];
            const tovik::Slot& kept = c->chain.slots[s];
            // Only in-range types and finite values in 0..1 must be kept as sent. Out-of-range
            // ones are left to checkModel.
            if (in.type >= 0 && in.type <= tovik::kModuleCount) require(kept.type == in.type);
            for (int k = 0; k < tovik::kSlotValues; ++k)
                if (std::isfinite(in.values[k]) && in.values[k] >= 0.0f && in.values[k] <= 1.0f)
                    require(kept.values[k] == in.values[k]);
        }
        // Taking a chain from the processor clears the pending local chain.
        require(!c->localChainPending);
    } else if ((flags & kLocalChainPending) != 0) {
        // The controller's own chain stands until the processor confirms one.
        require(std::memcmp(&c->chain, &chainBefore, sizeof chainBefore) == 0);
    }

    // A fresh controller reading the saved state must write back exactly the same bytes.
    auto again = owned(new tovik::Controller());
    auto stream = owned(new tovik::host::MemoryStream(after));
    require(again->setState(stream.get()) == kResultOk);
    require(save(*again) == after);
    return 0;
}
