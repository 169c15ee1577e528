#pragma once
// Window snapshots: a draw list (DrawList.h) rendered into pixels, the same geometry the display
// page draws, so a snapshot shows what the page shows.
//
//     display::SnapshotRenderer renderer;            // fonts from the default folder
//     auto png = renderer.renderPNG(list, 2);        // PNG bytes at 2 pixels a point
//
// Text is drawn with FreeType from the DejaVu fonts of Debian's fonts-dejavu-core (Sans, Sans
// Bold, Sans Mono, Sans Mono Bold; italic is slanted); symbols from the embedded icon set's
// outlines, the stand-in for a name the set lacks; images are scaled into their rectangles.
// Fonts load on the first render; a missing font folder makes `render` fail with an error that
// names it (nothing is drawn without text). The pixel size of a render is the list's size times
// the scale, at most 8192 pixels a side.
//
// One renderer is used by one thread at a time (it keeps its fonts and parsed icons); renderers
// are independent of each other and of the main loop.
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/display/DrawList.h"
#include "platform/display/SymbolSet.h"
#include "platform/foundation/Image.h"
#include "platform/foundation/Result.h"
#include "platform/ui/FontMetrics.h"

namespace tovelin::platform::display {

class SnapshotRenderer {
  public:
    /// Where Debian's fonts-dejavu-core puts its fonts.
    static constexpr const char* defaultFontFolder = ui::FontMetrics::defaultFolder;

    explicit SnapshotRenderer(std::string fontFolder = defaultFontFolder);
    ~SnapshotRenderer();
    SnapshotRenderer(const SnapshotRenderer&) = delete;
    SnapshotRenderer& operator=(const SnapshotRenderer&) = delete;

    /// The list drawn at `scale` pixels a point, on a transparent ground.
    Result<Bitmap> render(const DrawList& list, double scale = 1);
    /// The same as PNG bytes.
    Result<std::string> renderPNG(const DrawList& list, double scale = 1);

  private:
    struct Fonts;
    Result<void> loadFonts();
    const IconOutline* outline(const std::string& symbol);

    std::string fontFolder_;
    std::unique_ptr<Fonts> fonts_;
    std::map<std::string, std::optional<IconOutline>> outlines_;
};

}  // namespace tovelin::platform::display
