/*
 * Loads the editor's regular and bold faces once per process and hands them to cairo. The loaders
 * are tried in order: Inter files from the module's bundle, TOVIK_FONT_DIR or a build-time folder;
 * then fontconfig's "sans-serif"; then cairo's toy face. Each FreeType face is tied to its cairo
 * face through user data, so destroying the cairo face also frees the FreeType face.
 * Per-code-point fallback faces are looked up through fontconfig on demand and cached for the
 * process under a mutex.
 */
#include "editor/platform/Fonts.h"

#include <cairo-ft.h>
#include <dlfcn.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace tovik::editor {

namespace {

namespace fs = std::filesystem;

struct LoadedFace {
    FT_Face ft = nullptr;
    cairo_font_face_t* cairo = nullptr;
};

// Only this variable's address matters: it is the key under which each cairo face carries its
// FT_Face, and releaseFtFace runs when cairo destroys that face.
cairo_user_data_key_t ftFaceKey;

void releaseFtFace(void* face) {
    FT_Done_Face(static_cast<FT_Face>(face));
}

// FreeType's library lives as long as the process: cairo may keep faces cached past any point
// where we could safely tear it down. That holds across a host's unload too, as the module stays
// loaded once it has made an editor (ResidentLibraries.h).
FT_Library freetype() {
    static FT_Library library = [] {
        FT_Library lib = nullptr;
        // A failed init leaves the library null, and loadFile then loads nothing.
        return FT_Init_FreeType(&lib) == 0 ? lib : nullptr;
    }();
    return library;
}

LoadedFace loadFile(const fs::path& path, int index = 0) {
    LoadedFace face;
    FT_Library lib = freetype();
    // Any failure returns an empty LoadedFace (both pointers null), which callers treat as "not
    // loaded".
    if (lib == nullptr || FT_New_Face(lib, path.c_str(), index, &face.ft) != 0) {
        return {};
    }
    face.cairo = cairo_ft_font_face_create_for_ft_face(face.ft, 0);
    if (cairo_font_face_status(face.cairo) != CAIRO_STATUS_SUCCESS ||
        cairo_font_face_set_user_data(face.cairo, &ftFaceKey, face.ft, releaseFtFace) !=
            CAIRO_STATUS_SUCCESS) {
        // The FT_Face is freed by hand here because the user data that would free it was never
        // attached.
        cairo_font_face_destroy(face.cairo);
        FT_Done_Face(face.ft);
        return {};
    }
    return face;
}

// The folder this module was loaded from (the plug-in's Contents/<arch>-linux inside a bundle).
fs::path moduleFolder() {
    Dl_info info{};
    // dladdr on one of this module's own functions names the shared object that holds it, not the
    // host executable.
    if (dladdr(reinterpret_cast<void*>(&moduleFolder), &info) == 0 || info.dli_fname == nullptr) {
        return {};
    }
    std::error_code ec;
    fs::path path = fs::canonical(info.dli_fname, ec);
    // If canonical fails, for example when the file has gone, the raw path's folder is used
    // instead.
    return ec ? fs::path(info.dli_fname).parent_path() : path.parent_path();
}

std::vector<fs::path> fontFolders() {
    std::vector<fs::path> folders;
    if (const fs::path module = moduleFolder(); !module.empty()) {
        // For a module in Contents/x86_64-linux this gives Contents/Resources.
        folders.push_back(module.parent_path() / "Resources");
    }
    // An unset or empty variable adds no folder.
    if (const char* env = std::getenv("TOVIK_FONT_DIR"); env != nullptr && *env != '\0') {
        folders.emplace_back(env);
    }
#ifdef TOVIK_SYSTEM_FONT_DIR
    folders.emplace_back(TOVIK_SYSTEM_FONT_DIR);
#endif
    // The order here is the search order, because FontSet keeps the first face that loads.
    return folders;
}

std::pair<std::string, int> fontconfigMatch(const char* family, bool bold, uint32_t codePoint) {
    if (FcInit() == FcFalse) {
        // An empty file name in the result means no match.
        return {};
    }
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    // A code point of 0 means "any font of this family and weight"; otherwise the font must also
    // cover that character.
    if (codePoint != 0) {
        FcCharSet* set = FcCharSetCreate();
        FcCharSetAddChar(set, codePoint);
        FcPatternAddCharSet(pattern, FC_CHARSET, set);
        FcCharSetDestroy(set);
    }
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    // FcFontMatch returns its best match even when that font lacks the character, so coverage is
    // checked on the result below.
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    std::pair<std::string, int> found;
    if (match != nullptr) {
        FcChar8* file = nullptr;
        int index = 0;
        FcCharSet* charset = nullptr;
        const bool covers =
            codePoint == 0 || (FcPatternGetCharSet(match, FC_CHARSET, 0, &charset) == FcResultMatch &&
                               FcCharSetHasChar(charset, codePoint));
        if (covers && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
            // A missing FC_INDEX leaves the index at 0, the first face in the file.
            FcPatternGetInteger(match, FC_INDEX, 0, &index);
            found = {reinterpret_cast<const char*>(file), index};
        }
        FcPatternDestroy(match);
    }
    return found;
}

struct FontSet {
    LoadedFace faces[2]; // regular, bold
    // Keyed by code point and weight. Failed lookups stay as empty entries, so a missing glyph is
    // asked of fontconfig only once.
    std::map<std::pair<uint32_t, bool>, LoadedFace> fallbacks;
    // Every access to fallbacks in fallbackFace holds this mutex.
    std::mutex fallbackMutex;

    FontSet() {
        const char* files[2][2] = {{"Inter-Regular.otf", "Inter-Regular.ttf"},
                                   {"Inter-Bold.otf", "Inter-Bold.ttf"}};
        for (int bold = 0; bold < 2; ++bold) {
            for (const fs::path& folder : fontFolders()) {
                // Within each folder the .otf is tried before the .ttf. Once a face has loaded,
                // later folders and names are skipped.
                for (const char* name : files[bold]) {
                    std::error_code ec;
                    if (faces[bold].cairo == nullptr && fs::exists(folder / name, ec)) {
                        faces[bold] = loadFile(folder / name);
                    }
                }
            }
            if (faces[bold].cairo == nullptr) {
                const auto [file, index] = fontconfigMatch("sans-serif", bold == 1, 0);
                if (!file.empty()) {
                    faces[bold] = loadFile(file, index);
                }
            }
            if (faces[bold].cairo == nullptr) {
                // The toy face has no FT_Face, which fontHasGlyph reads as "covers everything".
                faces[bold].cairo =
                    cairo_toy_font_face_create("sans-serif", CAIRO_FONT_SLANT_NORMAL,
                                               bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
            }
        }
    }
};

FontSet& fontSet() {
    // Built on first use. The function-local static makes that construction happen once, even if
    // several threads call first.
    static FontSet set;
    return set;
}

int faceIndex(Font font) {
    // Normal and Small share the regular face; only Large uses bold.
    return font == Font::Large ? 1 : 0;
}

} // namespace

cairo_font_face_t* fontFace(Font font) {
    return fontSet().faces[faceIndex(font)].cairo;
}

double fontEmHeight(Font font) {
    switch (font) {
    case Font::Large:
        return 21.0;
    case Font::Normal:
        return 12.0;
    case Font::Small:
        return 11.0;
    }
    // Reached only for a value outside the three enumerators.
    return 12.0;
}

bool fontHasGlyph(Font font, uint32_t codePoint) {
    const LoadedFace& face = fontSet().faces[faceIndex(font)];
    // Without a FreeType face of our own, the toy face's fontconfig fallback covers everything.
    return face.ft == nullptr || FT_Get_Char_Index(face.ft, codePoint) != 0;
}

cairo_font_face_t* fallbackFace(Font font, uint32_t codePoint) {
    FontSet& set = fontSet();
    const bool bold = faceIndex(font) == 1;
    std::lock_guard lock(set.fallbackMutex);
    // try_emplace inserts an empty face only for a key not seen before, so fontconfig is asked
    // only on that first lookup.
    auto [it, inserted] = set.fallbacks.try_emplace({codePoint, bold});
    if (inserted) {
        const auto [file, index] = fontconfigMatch("sans-serif", bold, codePoint);
        if (!file.empty()) {
            it->second = loadFile(file, index);
        }
    }
    // Null when fontconfig found no covering font, or when its file failed to load.
    return it->second.cairo;
}

} // namespace tovik::editor
