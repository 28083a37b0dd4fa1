#include "editor/StatusMessage.h"

#include "model/Parameters.h"
#include "session/SoundSession.h"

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

uint64_t soundMark(const SoundSession* session) {
    if (session == nullptr) return 0;
    Fingerprint print;
    print.add(session->changeCount());
    print.add(session->currentCharacter());
    for (int id = 0; id < kParameterCount; ++id) {
        // The program list's position follows the preset's name, which is taken below; the
        // chain message hands values back narrowed to single precision, which is no change.
        if (id == kParamProgram) continue;
        print.add(static_cast<float>(session->parameter(id)));
    }
    const std::string& name = session->presetName();
    print.addBytes(name.data(), name.size());
    return print.value();
}

void showStatus(EditorState& state, const SoundSession* session, std::string text) {
    state.statusMessage = std::move(text);
    state.statusSoundMark = soundMark(session);
    state.statusTimed = false;
}

bool ageStatusMessage(EditorState& state, const SoundSession* session, uint64_t nowMs) {
    if (state.statusMessage.empty()) return false;
    if (!state.statusTimed || nowMs < state.statusSinceMs) {
        state.statusTimed = true;
        state.statusSinceMs = nowMs;
    }
    if (nowMs - state.statusSinceMs < kStatusMessageMs && soundMark(session) == state.statusSoundMark)
        return false;
    state.statusMessage.clear();
    state.statusTimed = false;
    return true;
}

} // namespace tovik::editor
