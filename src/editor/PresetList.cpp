/*
 * Works out the preset pop-up's geometry and its mapping between rows and entries, from
 * EditorState's presetEntries and the panel layout, and finds entries by name. The first entry
 * flagged user marks where the user section starts, and one header row is put before it, so from
 * that point on row numbers run one ahead of entry numbers. Each geometry function recomputes the
 * layout and the visible row count on every call, so painting and hit tests agree on the current
 * state without any cached value. The last two functions relate list positions in presetIndexList
 * to the session's program numbers and its user preset list.
 */
#include "editor/PresetList.h"

#include "editor/PanelLayout.h"
#include "session/SoundSession.h"

#include <algorithm>
#include <cctype>

namespace tovik::editor {

namespace {

int barTop(const EditorState& state) {
    return panelLayout(state).bar.name.top;
}

// The list spans the bar from the name box to SAVE.
int listLeft(const EditorState& state) {
    return panelLayout(state).bar.name.left;
}

int listRight(const EditorState& state) {
    return panelLayout(state).bar.save.right;
}

int entryCount(const EditorState& state) {
    return static_cast<int>(state.presetEntries.size());
}

bool hasUserSection(const EditorState& state) {
    // True when at least one entry is flagged user, which is when the header row exists.
    return presetListUserStart(state) < entryCount(state);
}

// The cast to unsigned char keeps tolower's argument in its defined range for bytes above 127;
// such bytes are compared as they are.
std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

} // namespace

int presetListUserStart(const EditorState& state) {
    const auto& entries = state.presetEntries;
    const auto first =
        std::find_if(entries.begin(), entries.end(), [](const PresetListEntry& e) { return e.user; });
    // Equals the entry count when no entry is a user preset, so the comparisons below send every
    // entry to the factory side.
    return static_cast<int>(first - entries.begin());
}

int presetListRowCount(const EditorState& state) {
    // Five factory and three user entries give 5 + 3 + 1 header = 9 rows.
    return entryCount(state) + (hasUserSection(state) ? 1 : 0);
}

int presetListVisibleRows(const EditorState& state) {
    // Rows end 7 above the bar; a 23-unit header line sits above the first row.
    const int room = (barTop(state) - 7 - 23 - kPresetListHighestTop) / kPresetListRowHeight;
    return std::min(presetListRowCount(state), std::max(1, room));
}

int presetListMaxScroll(const EditorState& state) {
    return std::max(0, presetListRowCount(state) - presetListVisibleRows(state));
}

Rect presetListArea(const EditorState& state) {
    const int bottom = barTop(state) - 4;
    // The area's bottom sits 4 above the bar, the rows end 3 above that, and above the rows sits
    // the 23-unit header line, which sets the area's top.
    return {listLeft(state), bottom - 3 - kPresetListRowHeight * presetListVisibleRows(state) - 23,
            listRight(state), bottom};
}

Rect presetListRow(const EditorState& state, int visibleRow) {
    // The lowest visible row ends 7 above the bar, and each row above it is 26 higher: with 15
    // visible rows, row 14 ends at barTop - 7 and row 0 at barTop - 7 - 26 * 14.
    const int bottom =
        barTop(state) - 7 - kPresetListRowHeight * (presetListVisibleRows(state) - 1 - visibleRow);
    return {listLeft(state), bottom - kPresetListRowHeight, listRight(state), bottom};
}

int presetListRowAt(const EditorState& state, int x, int y) {
    const int visible = presetListVisibleRows(state);
    for (int r = 0; r < visible; ++r)
        if (presetListRow(state, r).contains(x, y)) return r;
    return -1;
}

int presetListEntryOfRow(const EditorState& state, int row) {
    const int userStart = presetListUserStart(state);
    // With userStart 5, rows 0..4 are entries 0..4, row 5 is the header (-1), and row 6 is entry
    // 5.
    if (row < 0 || row >= presetListRowCount(state)) return -1;
    if (row < userStart) return row;
    return row == userStart ? -1 : row - 1;
}

int presetListRowOfEntry(const EditorState& state, int entry) {
    if (entry < 0 || entry >= entryCount(state)) return -1;
    // The inverse of presetListEntryOfRow: user entries move down one row to make room for the
    // header.
    return entry < presetListUserStart(state) ? entry : entry + 1;
}

void presetListReveal(EditorState& state, int entry, bool centre) {
    const int row = presetListRowOfEntry(state, entry);
    if (row < 0) return;
    const int visible = presetListVisibleRows(state);
    int& scroll = state.presetListScroll;
    // A row already on screen leaves the scroll as it is.
    if (row >= scroll && row < scroll + visible) return;
    if (centre)
        scroll = row - visible / 2;
    else
        scroll = row < scroll ? row : row - (visible - 1);
    // The user header stays in sight above the first user preset.
    if (row == presetListUserStart(state) + 1 && scroll == row) --scroll;
    // Clamping last keeps any result of the steps above within 0..max scroll, also at either end
    // of the list.
    scroll = std::clamp(scroll, 0, presetListMaxScroll(state));
}

int presetListFind(const EditorState& state, std::string_view text) {
    if (text.empty()) return -1;
    const std::string wanted = lower(text);
    // Holds the first entry that only contains the text; the loop goes on, so a later prefix match
    // still wins over an earlier match inside the name.
    int contains = -1;
    for (int i = 0; i < entryCount(state); ++i) {
        const std::string name = lower(state.presetEntries[static_cast<std::size_t>(i)].name);
        const std::size_t at = name.find(wanted);
        if (at == 0) return i;
        if (at != std::string::npos && contains < 0) contains = i;
    }
    return contains;
}

int selectedPresetPosition(const EditorState& state, const SoundSession& session) {
    const std::string& name = session.presetName();
    // An empty preset name means the sound is no preset.
    if (name.empty()) return -1;
    const auto& order = state.presetIndexList;
    const auto holdsName = [&](int position) {
        if (position < 0 || position >= static_cast<int>(order.size())) return false;
        // order maps a list position to a program number, which programAt resolves.
        const Preset* preset = session.programAt(order[static_cast<std::size_t>(position)]);
        return preset != nullptr && preset->name == name;
    };
    // The editor's own last choice comes first, so of two presets with the same name the one the
    // user picked stays marked.
    if (holdsName(state.presetSelection)) return state.presetSelection;
    // The host's program list chose it; positions are program numbers.
    const int program = session.hostProgram();
    const auto byHost = std::find(order.begin(), order.end(), program);
    if (byHost != order.end() && holdsName(static_cast<int>(byHost - order.begin())))
        return static_cast<int>(byHost - order.begin());
    // Last resort: the first position whose preset has the playing name.
    for (int p = 0; p < static_cast<int>(order.size()); ++p)
        if (holdsName(p)) return p;
    return -1;
}

int userPresetIndexAt(const EditorState& state, const SoundSession& session, int position) {
    const auto& order = state.presetIndexList;
    if (position < 0 || position >= static_cast<int>(order.size())) return -1;
    // User program numbers follow the factory ones: with 40 factory presets, program 42 is user
    // preset 2.
    const int user = order[static_cast<std::size_t>(position)] - session.factoryPresetList().size();
    return user >= 0 && user < session.userPresetList().size() ? user : -1;
}

} // namespace tovik::editor
