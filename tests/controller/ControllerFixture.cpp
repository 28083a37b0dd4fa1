/*
 * Helpers for the controller tests: controllers built bare or initialised with a host application,
 * a stream whose reads fail, chain and state helpers, and readers of the edits a recording handler
 * collected. The preset folder is made once per process and published through TOVIK_PRESET_DIR
 * before any test runs.
 */
#include "ControllerFixture.h"

#include "model/Catalogue.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace Steinberg;

namespace tovik::test {

const std::string& presetFolder() {
    // A static local, so the folder is created and the variable set only once; if mkdtemp fails,
    // /tmp is used instead.
    static const std::string folder = [] {
        char pattern[] = "/tmp/tovik-controller-test-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        std::string path = made != nullptr ? made : "/tmp";
        ::setenv("TOVIK_PRESET_DIR", path.c_str(), 1);
        return path;
    }();
    return folder;
}

// Set before any test runs, so that no controller ever reads the user's folder.
[[maybe_unused]] static const std::string& folderAtStart = presetFolder();

IPtr<Controller> makeController() {
    return owned(new Controller());
}

IPtr<Controller> makeInitializedController() {
    auto controller = makeController();
    auto application = owned(new host::HostApplication());
    // A failed initialize marks the test failed, but the controller is still returned.
    EXPECT_EQ(controller->initialize(static_cast<Vst::IHostApplication*>(application.get())), kResultOk);
    return controller;
}

tresult PLUGIN_API FailingStream::read(void* buffer, int32 numBytes, int32* numBytesRead) {
    if (numBytesRead != nullptr) *numBytesRead = 0;
    // Checked only at the start of a read: with failAt 6 and position 4, a 4-byte read succeeds up
    // to position 8 and the next read fails.
    if (position >= failAt) return kResultFalse;
    const size_t available = data.size() - position;
    const auto count = std::min<size_t>(static_cast<size_t>(numBytes), available);
    std::memcpy(buffer, data.data() + position, count);
    position += count;
    if (numBytesRead != nullptr) *numBytesRead = static_cast<int32>(count);
    return kResultOk;
}

Chain makeChain(std::initializer_list<std::pair<int32_t, float>> slots) {
    Chain chain{};
    for (const auto& [type, value] : slots) {
        // Slots fill from index 0 in the order given, count rising by one for each.
        Slot& slot = chain.slots[chain.count++];
        slot.type = type;
        for (float& v : slot.values)
            v = value;
    }
    return chain;
}

std::vector<char> stateBytes(Controller& controller) {
    auto stream = owned(new host::MemoryStream());
    // The bytes are returned even when getState fails, holding whatever it wrote.
    EXPECT_EQ(controller.getState(stream.get()), kResultOk);
    return stream->data;
}

Chain generated(uint32_t seed, float chaos, int32_t character, const Chain& previous, int32_t lockMask) {
    Chain chain{};
    generateChain(chain, seed, chaos, characterProfile(character), previous, lockMask);
    return chain;
}

std::string editTrace(const host::ComponentHandler& handler) {
    std::string trace;
    for (const auto& edit : handler.edits) {
        if (!trace.empty()) trace += ' ';
        trace += edit.kind;
        trace += std::to_string(edit.id);
    }
    return trace;
}

bool editIds(const host::ComponentHandler& handler, std::vector<Vst::ParamID>& ids) {
    ids.clear();
    const auto& edits = handler.edits;
    // Edits must form whole 'b', 'p', 'e' triplets on one id each: b3 p3 e3 b5 p5 e5 gives 3 and
    // 5; on false, ids may hold the ids read so far.
    if (edits.size() % 3 != 0) return false;
    for (size_t i = 0; i < edits.size(); i += 3) {
        const Vst::ParamID id = edits[i].id;
        if (edits[i].kind != 'b' || edits[i + 1].kind != 'p' || edits[i + 2].kind != 'e' ||
            edits[i + 1].id != id || edits[i + 2].id != id)
            return false;
        ids.push_back(id);
    }
    return true;
}

} // namespace tovik::test
