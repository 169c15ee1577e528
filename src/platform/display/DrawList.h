#pragma once
// A plain draw list: what the display page and the PNG snapshots both draw, so a snapshot shows
// what the page shows. A list is a size and an ordered sequence of operations — filled and
// stroked shapes, shadows, single lines of text, system symbols, images — with clip and opacity
// groups around runs of them. Coordinates are points with the origin at the top-left corner of
// the list and y down (the view layer's), colours are sRGB with straight alpha.
//
// Text operations hold one line each, already broken and placed by whoever built the list (the
// layout pass decides where lines go); renderers only align the line inside its rectangle.
// Symbols are named by the system's symbol names; renderers draw them from the icon set
// (SymbolSet.h), or the plain stand-in for a name it lacks.
//
// Plain values; any thread.
#include <array>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/foundation/Image.h"
#include "platform/geometry/Geometry.h"

namespace tovelin::platform::display {

struct Rgba {
    double r = 0, g = 0, b = 0, a = 1;
    Rgba withAlpha(double factor) const { return {r, g, b, a * factor}; }
    bool operator==(const Rgba&) const = default;
};

/// What a shape is filled with. A material is one of the system's translucent backgrounds; it is
/// drawn as its tint colour (renderers do not blur what lies behind).
struct DrawPaint {
    enum class Kind { solid, linearGradient, material };
    Kind kind = Kind::solid;
    Rgba color;               // solid; a material's tint
    std::vector<Rgba> stops;  // evenly spaced gradient colours
    Point start{0.5, 0};      // gradient start and end, in unit coordinates of the rectangle
    Point end{0.5, 1};
    std::string material;  // "regular", "hudWindow", …

    static DrawPaint solid(Rgba c) { return {Kind::solid, c, {}, {0.5, 0}, {0.5, 1}, {}}; }
    static DrawPaint gradient(std::vector<Rgba> stops, Point start, Point end);
    static DrawPaint materialNamed(std::string name, Rgba tint);
    bool operator==(const DrawPaint&) const = default;
};

struct DrawShape {
    enum class Kind { rectangle, roundedRectangle, capsule, ellipse, unevenRounded };
    Kind kind = Kind::rectangle;
    double cornerRadius = 0;
    /// Uneven corners: top-left, top-right, bottom-right, bottom-left (y down).
    std::array<double, 4> cornerRadii{};

    static DrawShape rectangle() { return {}; }
    static DrawShape rounded(double radius) { return {Kind::roundedRectangle, radius}; }
    static DrawShape capsule() { return {Kind::capsule, 0}; }
    static DrawShape ellipse() { return {Kind::ellipse, 0}; }
    static DrawShape uneven(std::array<double, 4> radii) { return {Kind::unevenRounded, 0, radii}; }
    /// The radius of the corner nearest to the point (uneven corners; otherwise `radiusIn`).
    double radiusNear(const Rect& r, double x, double y) const;
    /// The corner radius this shape has in a rectangle (a capsule's is half its short side).
    double radiusIn(const Rect& r) const;
    bool operator==(const DrawShape&) const = default;
};

struct TextStyle {
    double size = 13;
    int weight = 400;  // 100 … 900; 600 and above draw bold
    bool monospaced = false;
    bool italic = false;
    bool operator==(const TextStyle&) const = default;
};

enum class TextAlign { leading, center, trailing };

struct DrawOp {
    enum class Kind {
        fill,      // rect, shape, paint
        stroke,    // rect, shape, paint (its colour), lineWidth: inside the rectangle's edge
        shadow,    // rect, shape, paint (its colour), blur, offset: the shape's blurred shadow
        text,      // rect, text (one line), style, align, paint (its colour)
        symbol,    // rect, text (the symbol name), paint (its colour)
        image,     // rect, image
        pushClip,  // rect, shape: what follows is clipped to the shape
        popClip,
        pushOpacity,  // opacity: what follows until popOpacity is composited as one layer
        popOpacity,
        help,  // rect, text: where a view's tooltip belongs (nothing is drawn)
    };
    Kind kind = Kind::fill;
    Rect rect;
    DrawShape shape;
    DrawPaint paint;
    double lineWidth = 1;
    double blur = 0;
    Point offset;
    double opacity = 1;
    std::string text;
    TextStyle style;
    TextAlign align = TextAlign::leading;
    std::shared_ptr<const Image> image;
    /// What the operation shows, for the page's hit targets and for tests ("item 12", "title").
    std::string tag;
};

class DrawList {
  public:
    DrawList() = default;
    explicit DrawList(Size size) : size_(size) {}

    Size size() const { return size_; }
    void setSize(Size size) { size_ = size; }
    const std::vector<DrawOp>& ops() const { return ops_; }
    bool isEmpty() const { return ops_.empty(); }

    DrawList& fill(Rect r, DrawPaint paint, DrawShape shape = {}, std::string tag = {});
    DrawList& stroke(Rect r, Rgba color, double lineWidth, DrawShape shape = {});
    DrawList& shadow(Rect r, DrawShape shape, Rgba color, double blur, Point offset);
    DrawList& text(Rect r, std::string line, TextStyle style, Rgba color,
                   TextAlign align = TextAlign::leading, std::string tag = {});
    DrawList& symbol(Rect r, std::string name, Rgba color, std::string tag = {});
    DrawList& image(Rect r, std::shared_ptr<const Image> image, std::string tag = {});
    DrawList& pushClip(Rect r, DrawShape shape = {});
    DrawList& popClip();
    DrawList& pushOpacity(double opacity);
    DrawList& popOpacity();
    DrawList& help(Rect r, std::string text);
    /// Appends another list's operations moved by `offset` (a window's content under its title
    /// bar).
    DrawList& append(const DrawList& other, Point offset);
    DrawList& add(DrawOp op);

    /// The page's form: {"size": [w, h], "ops": [...]} with colours as CSS texts, images as PNG
    /// data addresses (encoded once per image object through `images`).
    nlohmann::json toJson(class ImageEncoder& images) const;

  private:
    Size size_;
    std::vector<DrawOp> ops_;
};

/// Encodes images for the page once per image object: a status item's icon is the same object
/// from one state document to the next, so it is not encoded again.
class ImageEncoder {
  public:
    /// "data:image/png;base64,…", or empty when the image cannot be encoded.
    std::string dataAddress(const std::shared_ptr<const Image>& image);
    /// Forgets the images no longer used since the last `sweep` (call once per document).
    void sweep();

  private:
    struct Entry {
        std::weak_ptr<const Image> image;
        std::string address;
        bool used = false;
    };
    std::vector<std::pair<const Image*, Entry>> entries_;
};

/// "rgba(r,g,b,a)" with 0–255 components.
std::string cssColor(const Rgba& c);
nlohmann::json rectJson(const Rect& r);

}  // namespace tovelin::platform::display
