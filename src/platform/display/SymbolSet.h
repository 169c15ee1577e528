#pragma once
// The system's symbols as the display draws them: each symbol name of the mapping table
// (web/symbols.json) is drawn with an icon of the open icon set the build embeds (bootstrap-icons,
// 16 × 16 SVG icons; DisplayAssets.h); a name the table lacks is drawn as the plain stand-in, a
// rounded square outline, so a missing icon is visible without looking like another symbol.
//
// For the PNG renderer an icon's SVG is read into outlines: the `path`, `circle` and `rect`
// elements of the set's icons, with the path commands of SVG (lines, Bézier curves, arcs — arcs
// and quadratic curves become cubic ones). Plain functions over constant data; any thread.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Result.h"
#include "platform/geometry/Geometry.h"

namespace tovelin::platform::display {

/// The icon set's name for a symbol, when the table maps it.
std::optional<std::string_view> iconForSymbol(std::string_view symbol);
/// The SVG document that draws a symbol, when the table maps it.
std::optional<std::string_view> symbolSvg(std::string_view symbol);
/// Every symbol name the table maps, sorted.
std::vector<std::string> mappedSymbols();

/// One closed or open run of an outline: a start point, then cubic segments (a line is a cubic
/// whose control points lie on it).
struct Contour {
    Point start;
    struct Cubic {
        Point c1, c2, to;
    };
    std::vector<Cubic> segments;
};

/// One filled element of an icon.
struct IconShape {
    bool evenOdd = false;
    std::vector<Contour> contours;
};

struct IconOutline {
    Size viewBox{16, 16};
    std::vector<IconShape> shapes;
};

/// Reads the elements of an icon's SVG into outlines; an error names what could not be read.
Result<IconOutline> parseIconSvg(std::string_view svg);
/// Reads SVG path data ("M1 2L3 4Z…") into contours.
Result<std::vector<Contour>> parsePathData(std::string_view data);

}  // namespace tovelin::platform::display
