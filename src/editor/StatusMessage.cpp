#include "editor/StatusMessage.h"

#include "controller/Controller.h"

#include <cstring>
#include <utility>

namespace tovik::editor {

namespace {

// FNV-1a over the bytes of each value in turn.
class Fingerprint {
  public:
    template <typename T> void add(const T& value) { addBytes(&value, sizeof value); }
    void addBytes(const void* data, std::size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i) {
            hash ^= bytes[i];
            hash *= 1099511628211ull;
        }
    }
    uint64_t value() const { return hash; }

  private:
    uint64_t hash = 14695981039346656037ull;
};

} // namespace

uint64_t soundMark(const Controller* controller) {
    if (controller == nullptr) return 0;
    Fingerprint print;
    print.add(controller->changeCounter);
    print.add(controller->character);
    for (int id = 0; id < kParameterCount; ++id) {
        // The program list's position follows the preset's name, which is taken below; the
        // chain message hands values back narrowed to single precision, which is no change.
        if (id == kParamProgram) continue;
        print.add(static_cast<float>(controller->params[id]));
    }
    const std::string& name = controller->currentPresetName;
    print.addBytes(name.data(), name.size());
    return print.value();
}

void showStatus(EditorState& state, const Controller* controller, std::string text) {
    state.statusMessage = std::move(text);
    state.statusSoundMark = soundMark(controller);
    state.statusTimed = false;
}

bool ageStatusMessage(EditorState& state, const Controller* controller, uint64_t nowMs) {
    if (state.statusMessage.empty()) return false;
    if (!state.statusTimed || nowMs < state.statusSinceMs) {
        state.statusTimed = true;
        state.statusSinceMs = nowMs;
    }
    if (nowMs - state.statusSinceMs < kStatusMessageMs && soundMark(controller) == state.statusSoundMark)
        return false;
    state.statusMessage.clear();
    state.statusTimed = false;
    return true;
}

} // namespace tovik::editor
