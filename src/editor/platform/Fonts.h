#pragma once
// The editor's three faces, loaded once per process through FreeType: Inter from the bundle's
// Contents/Resources, else from TOVIK_FONT_DIR or the build machine's Inter, else whatever
// fontconfig gives for "sans-serif". Glyphs the face lacks come from a fontconfig fallback.

#include "editor/Canvas.h"

#include <cairo.h>
#include <cstdint>

namespace tovik::editor {

// The face of a font (never null: cairo's own toy face stands in when nothing loads).
cairo_font_face_t* fontFace(Font font);

// Em height of a font in logical units.
double fontEmHeight(Font font);

// Whether the face of font has a glyph for the code point.
bool fontHasGlyph(Font font, uint32_t codePoint);

// A face that has the code point, or null when no installed font has it.
cairo_font_face_t* fallbackFace(Font font, uint32_t codePoint);

} // namespace tovik::editor
