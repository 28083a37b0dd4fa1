#include "editor/Browser.h"

namespace tovik::editor {

void paintEvolveRow(Canvas& /*canvas*/, EditorState& /*state*/, Controller* /*controller*/) {}

void paintBrowser(Canvas& /*canvas*/, EditorState& /*state*/, Controller* /*controller*/) {}

} // namespace tovik::editor
