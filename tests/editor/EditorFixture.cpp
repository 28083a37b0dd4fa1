/*
 * These are the editor test helpers. The fake view logs every scale request and keeps a menu's
 * completion until a test chooses a command. The recording canvas answers lookups over what was
 * drawn. The fixture attaches a recording handler to a controller for its whole lifetime and turns
 * logical click coordinates into device pixels at the state's scale. presetText builds library
 * text for a given number of presets.
 */
#include "EditorFixture.h"

#include <algorithm>
#include <cmath>

using namespace Steinberg;

namespace tovik::test {

// Refused requests are still logged. An accepted scale is clamped to 0.75..2.0 and the width comes
// from a 960-wide base: 1.25 gives 1200.
bool FakeView::applyScale(double scale, bool persist) {
    scaleRequests.push_back({scale, persist});
    if (!acceptResize || !std::isfinite(scale)) return false;
    state.scale = std::clamp(scale, 0.75, 2.0);
    state.width = static_cast<int32_t>(std::lround(960 * state.scale));
    state.height = static_cast<int32_t>(std::lround(state.baseHeight() * state.scale));
    return true;
}

bool FakeView::openMenu(const editor::Menu& shown, editor::Point at, std::function<void(int)> done) {
    menu = shown;
    menuAt = at;
    pending = std::move(done);
    return true;
}

// Pending is cleared before the call, so menuOpen is false inside the completion and a menu opened
// from there keeps its own completion.
void FakeView::choose(int command) {
    auto done = std::move(pending);
    pending = nullptr;
    if (done) done(command);
}

const RecordingCanvas::Text* RecordingCanvas::find(const std::string& part) const {
    for (const Text& t : texts)
        if (t.text.find(part) != std::string::npos) return &t;
    return nullptr;
}

int RecordingCanvas::count(const std::string& part) const {
    return static_cast<int>(std::count_if(
        texts.begin(), texts.end(), [&](const Text& t) { return t.text.find(part) != std::string::npos; }));
}

const RecordingCanvas::Fill* RecordingCanvas::fillOf(const editor::Rect& rect) const {
    for (auto it = fills.rbegin(); it != fills.rend(); ++it)
        if (it->rect == rect) return &*it;
    return nullptr;
}

// Searches from the end, like fillOf, so the latest outline of that rectangle is returned.
const RecordingCanvas::Fill* RecordingCanvas::outlineOf(const editor::Rect& rect) const {
    for (auto it = outlines.rbegin(); it != outlines.rend(); ++it)
        if (it->rect == rect) return &*it;
    return nullptr;
}

EditorFixture::EditorFixture()
    : controller(makeInitializedController()), handler(owned(new host::ComponentHandler())) {
    controller->setComponentHandler(handler.get());
}

// The handler is detached here, before the members are released, while both the controller and the
// handler still exist.
EditorFixture::~EditorFixture() {
    controller->setComponentHandler(nullptr);
}

// Rounds up so the pixel lands inside the logical unit: at 1.5, logical 101 gives ceil(151.5) =
// 152.
int EditorFixture::device(int logical) const {
    return static_cast<int>(std::ceil(logical * state.scale));
}

void EditorFixture::click(int x, int y) {
    input.buttonDown(device(x), device(y));
    input.buttonUp();
}

std::string presetText(int n) {
    std::string text;
    for (int i = 0; i < n; ++i) {
        char seed[16];
        // Each preset adds 7919 to the seed, so consecutive presets get different seeds, printed
        // as eight hex digits.
        std::snprintf(seed, sizeof seed, "%08X", 0x1000u + static_cast<unsigned>(i) * 7919u);
        text += "preset P" + std::to_string(i) + "\ncharacter space\nseed " + seed +
                "\nchaos 0.5\nmix 1\nslot 0 6 0.5 0.5 0.5 0.5 0.5 0 0 0\n\n";
    }
    return text;
}

} // namespace tovik::test
