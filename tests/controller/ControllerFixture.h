#pragma once
// Shared pieces of the controller tests: a controller made the way the factory makes it, a
// recording host handler, byte streams laid out field by field, and a private preset folder.

#include "controller/Controller.h"
#include "hostlib/HostObjects.h"
#include "model/Generator.h"

#include "pluginterfaces/base/smartpointer.h"

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace tovik::test {

// Every test binary keeps its presets in a folder of its own, never in the user's.
const std::string& presetFolder();

Steinberg::IPtr<Controller> makeController();
// Constructed and initialised with a host application.
Steinberg::IPtr<Controller> makeInitializedController();

// A little-endian byte stream built field by field.
class StreamBytes {
  public:
    StreamBytes& u32(uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
        return *this;
    }
    StreamBytes& i32(int32_t v) { return u32(static_cast<uint32_t>(v)); }
    StreamBytes& f32(float v) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        return u32(bits);
    }
    StreamBytes& slot(const Slot& s) {
        i32(s.type);
        for (float v : s.values)
            f32(v);
        return *this;
    }
    // The processor's layout: header, chain and the three later fields.
    StreamBytes& header(uint32_t seed, float chaos, float mix, uint32_t bypass) {
        return u32(0x5A52414D).u32(1).u32(seed).f32(chaos).f32(mix).u32(bypass);
    }
    StreamBytes& chain(const Chain& c) {
        i32(c.count);
        for (int i = 0; i < c.count; ++i)
            slot(c.slots[i]);
        return *this;
    }
    StreamBytes& tail(int32_t character, int32_t locks, int32_t mutes) {
        return i32(character).i32(locks).i32(mutes);
    }
    Steinberg::IPtr<host::MemoryStream> stream() const {
        return Steinberg::owned(new host::MemoryStream(bytes));
    }

    std::vector<char> bytes;
};

// A stream whose reads report an error from byte offset failAt on.
class FailingStream final : public Steinberg::IBStream, public host::RefCounted {
  public:
    FailingStream(std::vector<char> bytes, size_t failAt) : data(std::move(bytes)), failAt(failAt) {}
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID, void** obj) override {
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    TOVIK_HOST_REFCOUNT
    Steinberg::tresult PLUGIN_API read(void* buffer, Steinberg::int32 numBytes,
                                       Steinberg::int32* numBytesRead) override;
    // Refuses every write: the stream of a host whose disk is full.
    Steinberg::tresult PLUGIN_API write(void*, Steinberg::int32, Steinberg::int32* written) override {
        if (written != nullptr) *written = 0;
        return Steinberg::kResultFalse;
    }
    Steinberg::tresult PLUGIN_API seek(Steinberg::int64, Steinberg::int32, Steinberg::int64*) override {
        return Steinberg::kResultFalse;
    }
    Steinberg::tresult PLUGIN_API tell(Steinberg::int64* pos) override {
        if (pos != nullptr) *pos = static_cast<Steinberg::int64>(position);
        return Steinberg::kResultOk;
    }

  private:
    std::vector<char> data;
    size_t failAt;
    size_t position = 0;
};

// A chain of the given slots (type, all eight values the same).
Chain makeChain(std::initializer_list<std::pair<int32_t, float>> slots);

inline bool sameChain(const Chain& a, const Chain& b) {
    return std::memcmp(&a, &b, sizeof(Chain)) == 0;
}

// What getState wrote, read back.
std::vector<char> stateBytes(Controller& controller);

// The chain the generator makes for these inputs.
Chain generated(uint32_t seed, float chaos, int32_t character, const Chain& previous = Chain{},
                int32_t lockMask = 0);

// The edits of one handler as "b3 p3 e3 ..." text, for readable comparisons.
std::string editTrace(const host::ComponentHandler& handler);
// Ids of the performEdit calls in order; true only when every edit is a whole triplet.
bool editIds(const host::ComponentHandler& handler, std::vector<Steinberg::Vst::ParamID>& ids);

} // namespace tovik::test
