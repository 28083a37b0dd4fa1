#pragma once
// Shared pieces of the editor tests: a view host that records what the input asks of the
// window, a canvas that records what is drawn, and a controller with a recording host handler.

#include "../controller/ControllerFixture.h"
#include "editor/Canvas.h"
#include "editor/EditorState.h"
#include "editor/Input.h"
#include "editor/Menus.h"
#include "editor/ViewHost.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tovik::test {

class FakeView final : public editor::ViewHost {
  public:
    explicit FakeView(editor::EditorState& state) : state(state) {}

    bool applyScale(double scale, bool persist) override;
    double fitScale() override { return fit; }
    void saveScaleFile() override { ++scaleSaves; }
    void invalidate() override { ++invalidations; }
    bool openMenu(const editor::Menu& menu, editor::Point at, std::function<void(int)> done) override;
    bool menuOpen() const override { return static_cast<bool>(pending); }
    // Runs the completion of the open menu as if command was chosen.
    void choose(int command);

    editor::EditorState& state;
    bool acceptResize = true;
    double fit = 1.5;
    int invalidations = 0;
    int scaleSaves = 0;
    struct ScaleRequest {
        double scale;
        bool persist;
    };
    std::vector<ScaleRequest> scaleRequests;
    std::optional<editor::Menu> menu;
    editor::Point menuAt{};
    std::function<void(int)> pending;
};

class RecordingCanvas final : public editor::Canvas {
  public:
    struct Text {
        editor::Rect rect;
        std::string text;
        editor::Font font;
        editor::Rgb colour;
    };
    struct Fill {
        editor::Rect rect;
        editor::Rgb colour;
    };
    void fillRect(const editor::Rect& rect, editor::Rgb colour) override { fills.push_back({rect, colour}); }
    void fillRects(const editor::Rect* rects, int count, editor::Rgb colour) override {
        for (int i = 0; i < count; ++i)
            fills.push_back({rects[i], colour});
    }
    void roundRect(const editor::Rect& rect, int, int, const editor::Rgb* fill, const editor::Rgb* outline,
                   double) override {
        if (fill != nullptr) fills.push_back({rect, *fill});
        if (outline != nullptr) outlines.push_back({rect, *outline});
    }
    void rectOutline(const editor::Rect& rect, editor::Rgb colour, double) override {
        outlines.push_back({rect, colour});
    }
    void line(editor::Point, editor::Point, editor::Rgb, double) override { ++lines; }
    void polyline(const editor::Point*, int, editor::Rgb, double) override { ++polylines; }
    void arc(const editor::Rect&, editor::Point, editor::Point, editor::Rgb, double) override {}
    void ellipse(const editor::Rect&, const editor::Rgb*, const editor::Rgb*, double) override {}
    void polygon(const editor::Point*, int, const editor::Rgb* fill, const editor::Rgb*, double) override {
        ++polygons;
        if (fill != nullptr) ++filledPolygons;
    }
    void text(const editor::Rect& rect, std::string_view utf8, editor::Font font, editor::Rgb colour,
              editor::TextPlace) override {
        texts.push_back({rect, std::string(utf8), font, colour});
    }

    // The first text containing part, or nullptr.
    const Text* find(const std::string& part) const;
    int count(const std::string& part) const;
    // The last fill of exactly this rectangle, or nullptr.
    const Fill* fillOf(const editor::Rect& rect) const;
    const Fill* outlineOf(const editor::Rect& rect) const;

    std::vector<Text> texts;
    std::vector<Fill> fills;
    std::vector<Fill> outlines;
    int lines = 0;
    int polylines = 0;
    int polygons = 0;
    int filledPolygons = 0;
};

// A controller as the host sets it up, with a recording handler; detaches the handler when done.
struct EditorFixture {
    EditorFixture();
    ~EditorFixture();
    EditorFixture(const EditorFixture&) = delete;
    EditorFixture& operator=(const EditorFixture&) = delete;

    // Press and release at logical (x, y) at the state's scale.
    void click(int x, int y);
    int device(int logical) const;

    Steinberg::IPtr<Controller> controller;
    Steinberg::IPtr<host::ComponentHandler> handler;
    editor::EditorState state;
    FakeView view{state};
    editor::Input input{state, controller.get(), view};
};

// A library text of n presets named "P0".."Pn-1" with distinct seeds.
std::string presetText(int n);

} // namespace tovik::test
