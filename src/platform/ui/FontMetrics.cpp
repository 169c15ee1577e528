/*
 * Measures text by summing per-character advances, stored in ems and scaled by the font size. The
 * first measurement loads every face through FreeType under a once-flag, and later calls only read
 * the tables. `faceOf` picks the table, `next` decodes UTF-8, and a face that failed to load gives
 * each character a fixed width.
 */
#include "platform/ui/FontMetrics.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <memory>
#include <mutex>
#include <unordered_map>

namespace tovelin::platform::ui {

namespace {

/// One face's advances in ems, every character of its character map.
struct FaceTable {
    // Zero-filled, so an ASCII character the face does not map measures 0 rather than using the
    // fallback in `advance`.
    std::array<float, 128> ascii{};
    std::unordered_map<char32_t, float> others;
    bool present = false;

    double advance(char32_t cp) const {
        if (cp < 128)
            return ascii[cp];
        if (auto it = others.find(cp); it != others.end())
            return it->second;
        // Drawn from another font the browser falls back to: wide scripts take a whole em.
        return cp >= 0x2E80 ? 1.0 : 0.6;
    }
};

struct Tables {
    std::array<FaceTable, FontMetrics::faceFiles.size()> faces;
};

FaceTable readFace(FT_Library library, const std::string& path) {
    FaceTable t;
    FT_Face face = nullptr;
    if (FT_New_Face(library, path.c_str(), 0, &face) != 0)
        return t;
    // Guards the division below against a face that reports no em size. With 2048 units, an
    // advance of 1024 becomes 0.5 em.
    double units = face->units_per_EM > 0 ? face->units_per_EM : 2048;
    FT_UInt glyph = 0;
    // FreeType sets `glyph` to 0 at the end of the character map, which ends the loop.
    for (FT_ULong cp = FT_Get_First_Char(face, &glyph); glyph != 0;
         cp = FT_Get_Next_Char(face, cp, &glyph)) {
        FT_Fixed advance = 0;
        if (FT_Get_Advance(face, glyph, FT_LOAD_NO_SCALE, &advance) != 0)
            continue;
        auto em = static_cast<float>(static_cast<double>(advance) / units);
        if (cp < 128)
            t.ascii[cp] = em;
        else
            t.others.emplace(static_cast<char32_t>(cp), em);
    }
    FT_Done_Face(face);
    t.present = true;
    return t;
}

std::once_flag loadOnce;
std::unique_ptr<Tables> tables;

const Tables& load() {
    std::call_once(loadOnce, [] {
        // Created before anything can fail, so load() has a table to return even when FreeType
        // does not start; its faces then stay not present.
        tables = std::make_unique<Tables>();
        FT_Library library = nullptr;
        if (FT_Init_FreeType(&library) != 0)
            return;
        for (std::size_t i = 0; i < FontMetrics::faceFiles.size(); ++i)
            tables->faces[i] = readFace(
                library, std::string(FontMetrics::defaultFolder) + "/" + FontMetrics::faceFiles[i]);
        FT_Done_FreeType(library);
    });
    return *tables;
}

/// The next code point of UTF-8 text; a malformed byte counts as one character.
char32_t next(std::string_view text, std::size_t& i) {
    auto b = static_cast<unsigned char>(text[i++]);
    // The lead byte's top bits give the number of bytes that follow: C3 gives 1, E2 gives 2, F0
    // gives 3. A stray continuation byte gives -1.
    int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
    if (extra <= 0)
        return extra == 0 ? b : 0xFFFD;
    // Keeps the lead byte's payload bits. For C3 A9, C3 & 1F is 3, and (3 << 6) | 29 is E9, "é".
    char32_t cp = b & (0x3F >> extra);
    for (int k = 0; k < extra; ++k) {
        // The offending byte is not consumed, so the next call decodes it as a start of its own.
        if (i >= text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            return 0xFFFD;
        cp = (cp << 6) | (static_cast<unsigned char>(text[i++]) & 0x3F);
    }
    return cp;
}

}  // namespace

bool FontMetrics::drawsBold(Font::Weight weight) {
    return weight >= Font::Weight::semibold;
}

// Follows the order of `faceFiles`: bold adds 1 and monospaced adds 2, so bold monospaced is 3.
std::size_t FontMetrics::faceOf(const Font& font) {
    std::size_t face = drawsBold(font.weight) ? 1 : 0;
    return font.design == Font::Design::monospaced ? face + 2 : face;
}

bool FontMetrics::loaded() {
    return load().faces[0].present;
}

double FontMetrics::width(std::string_view text, const Font& font) {
    const FaceTable& face = load().faces[faceOf(font)];
    double ems = 0;
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = next(text, i);
        ems += face.present ? face.advance(cp) : 0.6;
    }
    // With the face missing, ten characters at size 13 measure 10 × 0.6 × 13 = 78.
    return ems * font.size;
}

}  // namespace tovelin::platform::ui
