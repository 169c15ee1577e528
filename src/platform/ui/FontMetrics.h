#pragma once
// How wide text is in the fonts this desktop draws with. The system font stands in as the DejaVu
// faces of Debian's fonts-dejavu-core: Sans for every design but monospaced (Sans Mono), each in
// book and, from semibold up, bold. Their advance widths are read once with FreeType, so the
// layout measures text with the very faces that draw it: the display page serves the same files
// (`faceFiles`) and draws with them without kerning or ligatures, and the snapshots rasterise
// them.
//
// Without the font files (a machine without the package) every character falls back to 0.6 of
// the font size, the metric of an average sans-serif face; `FontMetrics::loaded` tells.
//
// Loaded on first use; read-only after that, so any thread may measure.
#include <array>
#include <string>
#include <string_view>

#include "platform/ui/Types.h"

namespace tovelin::platform::ui {

class FontMetrics {
  public:
    /// Where Debian's fonts-dejavu-core puts its fonts.
    static constexpr const char* defaultFolder = "/usr/share/fonts/truetype/dejavu";
    /// The four faces, as file names in that folder: book, bold, mono, mono bold.
    static constexpr std::array<const char*, 4> faceFiles = {
        "DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSansMono.ttf", "DejaVuSansMono-Bold.ttf"};

    /// The face a font draws with, as an index into `faceFiles`.
    static std::size_t faceOf(const Font& font);
    /// Whether a weight draws with a bold face (the display's rule: 600 and above).
    static bool drawsBold(Font::Weight weight);

    /// The advance of a run of UTF-8 text on one line, in points.
    static double width(std::string_view text, const Font& font);
    static bool loaded();
};

}  // namespace tovelin::platform::ui
