/*
 * Records drawing operations in call order and turns them into a JSON document. The builder
 * methods each fill in one operation and hand it to `add`, which returns the list so that calls
 * can be chained; `append` merges another list at an offset. `toJson` then walks the operations
 * once, writing short keys and rounded numbers, and asks the `ImageEncoder` for the address of
 * each picture. The encoder outlives a single conversion and keeps its encoded pictures between
 * them, until `sweep` drops those that were not asked for since the previous sweep.
 */
#include "platform/display/DrawList.h"

#include <fmt/core.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "platform/foundation/Base64.h"

namespace tovelin::platform::display {

namespace {

// Maps 0..1 to 0..255, rounding to nearest: 0.5 gives 127.5, so 128. The finite test comes first
// because a NaN would pass through the clamp and have no integer value; an infinity also gives 0,
// not 255.
int channel(double v) {
    if (!std::isfinite(v))
        return 0;
    return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
}

// Keeps two decimals, so 12.3456 becomes 12.35. NaN and infinities become 0, since JSON has no
// number for them.
double rounded(double v) {
    return std::isfinite(v) ? std::round(v * 100) / 100 : 0;
}

// The switch has no default, so a compiler can warn about a kind added without its word; the last
// return only covers a value outside the enum.
const char* kindName(DrawOp::Kind k) {
    switch (k) {
        case DrawOp::Kind::fill:
            return "fill";
        case DrawOp::Kind::stroke:
            return "stroke";
        case DrawOp::Kind::shadow:
            return "shadow";
        case DrawOp::Kind::text:
            return "text";
        case DrawOp::Kind::symbol:
            return "symbol";
        case DrawOp::Kind::image:
            return "image";
        case DrawOp::Kind::pushClip:
            return "clip";
        case DrawOp::Kind::popClip:
            return "unclip";
        case DrawOp::Kind::pushOpacity:
            return "opacity";
        case DrawOp::Kind::popOpacity:
            return "unopacity";
        case DrawOp::Kind::help:
            return "help";
    }
    return "fill";
}

// A shape without parameters is a bare string, one with radii an array that starts with its name.
// The radii go out as stored, not limited to the rectangle as in `radiusIn`. The four uneven ones
// run top left, top right, bottom right, bottom left, the order `radiusNear` indexes.
nlohmann::json shapeJson(const DrawShape& s) {
    switch (s.kind) {
        case DrawShape::Kind::rectangle:
            return "rect";
        case DrawShape::Kind::roundedRectangle:
            return nlohmann::json::array({"rounded", rounded(s.cornerRadius)});
        case DrawShape::Kind::capsule:
            return "capsule";
        case DrawShape::Kind::ellipse:
            return "ellipse";
        case DrawShape::Kind::unevenRounded:
            return nlohmann::json::array({"uneven", rounded(s.cornerRadii[0]),
                                          rounded(s.cornerRadii[1]), rounded(s.cornerRadii[2]),
                                          rounded(s.cornerRadii[3])});
    }
    return "rect";
}

// The JSON type tells the paints apart: a string is a plain colour, an object with "gradient" or
// "material" one of the others.
nlohmann::json paintJson(const DrawPaint& p) {
    switch (p.kind) {
        case DrawPaint::Kind::solid:
            return cssColor(p.color);
        case DrawPaint::Kind::linearGradient: {
            nlohmann::json stops = nlohmann::json::array();
            for (const auto& c : p.stops)
                stops.push_back(cssColor(c));
            return {{"gradient", stops},
                    {"from", {rounded(p.start.x), rounded(p.start.y)}},
                    {"to", {rounded(p.end.x), rounded(p.end.y)}}};
        }
        case DrawPaint::Kind::material:
            return {{"material", p.material}, {"tint", cssColor(p.color)}};
    }
    return cssColor(p.color);
}

const char* alignName(TextAlign a) {
    switch (a) {
        case TextAlign::leading:
            return "leading";
        case TextAlign::center:
            return "center";
        case TextAlign::trailing:
            return "trailing";
    }
    return "leading";
}

}  // namespace

DrawPaint DrawPaint::gradient(std::vector<Rgba> stops, Point start, Point end) {
    DrawPaint p;
    p.kind = Kind::linearGradient;
    // Read before the move below empties the argument. Without stops the colour is fully
    // transparent.
    p.color = stops.empty() ? Rgba{0, 0, 0, 0} : stops.front();
    p.stops = std::move(stops);
    p.start = start;
    p.end = end;
    return p;
}

// The tint is kept in `color`, from where `paintJson` writes it as "tint".
DrawPaint DrawPaint::materialNamed(std::string name, Rgba tint) {
    DrawPaint p;
    p.kind = Kind::material;
    p.color = tint;
    p.material = std::move(name);
    return p;
}

// No radius exceeds half the shorter side: in a 100 by 20 rectangle a corner radius of 30 becomes
// 10, the same as a capsule's. Uneven corners have no single radius and give 0 here; `radiusNear`
// answers for them.
double DrawShape::radiusIn(const Rect& r) const {
    double half = std::min(r.width(), r.height()) / 2;
    switch (kind) {
        case Kind::rectangle:
        case Kind::ellipse:
            return 0;
        case Kind::roundedRectangle:
            return std::clamp(cornerRadius, 0.0, half);
        case Kind::capsule:
            return half;
        case Kind::unevenRounded:
            return 0;
    }
    return 0;
}

// Picks the corner of the quadrant the point lies in; a point exactly on a middle line counts as
// right or bottom. In a 100 by 40 rectangle at the origin, (80, 10) is right but not bottom, so
// index 1 is used, limited to 20.
double DrawShape::radiusNear(const Rect& r, double x, double y) const {
    if (kind != Kind::unevenRounded)
        return radiusIn(r);
    double half = std::min(r.width(), r.height()) / 2;
    bool right = x >= r.midX(), bottom = y >= r.midY();
    std::size_t corner = bottom ? (right ? 2 : 3) : (right ? 1 : 0);
    return std::clamp(cornerRadii[corner], 0.0, half);
}

DrawList& DrawList::add(DrawOp op) {
    ops_.push_back(std::move(op));
    return *this;
}

DrawList& DrawList::fill(Rect r, DrawPaint paint, DrawShape shape, std::string tag) {
    DrawOp op;
    op.kind = DrawOp::Kind::fill;
    op.rect = r;
    op.paint = std::move(paint);
    op.shape = shape;
    op.tag = std::move(tag);
    return add(std::move(op));
}

DrawList& DrawList::stroke(Rect r, Rgba color, double lineWidth, DrawShape shape) {
    DrawOp op;
    op.kind = DrawOp::Kind::stroke;
    op.rect = r;
    op.paint = DrawPaint::solid(color);
    op.lineWidth = lineWidth;
    op.shape = shape;
    return add(std::move(op));
}

DrawList& DrawList::shadow(Rect r, DrawShape shape, Rgba color, double blur, Point offset) {
    DrawOp op;
    op.kind = DrawOp::Kind::shadow;
    op.rect = r;
    op.shape = shape;
    op.paint = DrawPaint::solid(color);
    op.blur = blur;
    op.offset = offset;
    return add(std::move(op));
}

DrawList& DrawList::text(Rect r, std::string line, TextStyle style, Rgba color, TextAlign align,
                         std::string tag) {
    DrawOp op;
    op.kind = DrawOp::Kind::text;
    op.rect = r;
    op.text = std::move(line);
    op.style = style;
    op.paint = DrawPaint::solid(color);
    op.align = align;
    op.tag = std::move(tag);
    return add(std::move(op));
}

// The symbol's name travels in `text` and is written under "t", as a line of text is; only the
// kind tells them apart.
DrawList& DrawList::symbol(Rect r, std::string name, Rgba color, std::string tag) {
    DrawOp op;
    op.kind = DrawOp::Kind::symbol;
    op.rect = r;
    op.text = std::move(name);
    op.paint = DrawPaint::solid(color);
    op.tag = std::move(tag);
    return add(std::move(op));
}

// The operation shares ownership of the picture, which matters because the encoder holds it only
// weakly.
DrawList& DrawList::image(Rect r, std::shared_ptr<const Image> image, std::string tag) {
    DrawOp op;
    op.kind = DrawOp::Kind::image;
    op.rect = r;
    op.image = std::move(image);
    op.tag = std::move(tag);
    return add(std::move(op));
}

// Pushes and pops are recorded as they come and their pairing is not checked, here or in `toJson`,
// so the caller must balance them. The same holds for opacity.
DrawList& DrawList::pushClip(Rect r, DrawShape shape) {
    DrawOp op;
    op.kind = DrawOp::Kind::pushClip;
    op.rect = r;
    op.shape = shape;
    return add(std::move(op));
}

DrawList& DrawList::popClip() {
    DrawOp op;
    op.kind = DrawOp::Kind::popClip;
    return add(std::move(op));
}

DrawList& DrawList::pushOpacity(double opacity) {
    DrawOp op;
    op.kind = DrawOp::Kind::pushOpacity;
    op.opacity = opacity;
    return add(std::move(op));
}

DrawList& DrawList::popOpacity() {
    DrawOp op;
    op.kind = DrawOp::Kind::popOpacity;
    return add(std::move(op));
}

DrawList& DrawList::help(Rect r, std::string text) {
    DrawOp op;
    op.kind = DrawOp::Kind::help;
    op.rect = r;
    op.text = std::move(text);
    return add(std::move(op));
}

// Only rectangles move: shadow offsets and gradient points are copied unchanged, and this list's
// own size stays as it was. Any clip or opacity left open in `other` stays open for what is added
// afterwards.
DrawList& DrawList::append(const DrawList& other, Point offset) {
    ops_.reserve(ops_.size() + other.ops_.size());
    // Taken by value, so the shift does not touch `other`.
    for (DrawOp op : other.ops_) {
        op.rect = op.rect.offsetBy(offset.x, offset.y);
        ops_.push_back(std::move(op));
    }
    return *this;
}

nlohmann::json DrawList::toJson(ImageEncoder& images) const {
    nlohmann::json ops = nlohmann::json::array();
    for (const auto& op : ops_) {
        nlohmann::json j = {{"k", kindName(op.kind)}};
        // Operations without a rectangle are finished here. `continue` goes on with the loop over
        // the operations, skipping the rectangle and the tag below.
        switch (op.kind) {
            case DrawOp::Kind::popClip:
            case DrawOp::Kind::popOpacity:
                ops.push_back(std::move(j));
                continue;
            case DrawOp::Kind::pushOpacity:
                j["o"] = rounded(op.opacity);
                ops.push_back(std::move(j));
                continue;
            default:
                break;
        }
        j["r"] = rectJson(op.rect);
        switch (op.kind) {
            case DrawOp::Kind::fill:
                j["p"] = paintJson(op.paint);
                j["s"] = shapeJson(op.shape);
                break;
            case DrawOp::Kind::stroke:
                j["p"] = paintJson(op.paint);
                j["s"] = shapeJson(op.shape);
                j["w"] = rounded(op.lineWidth);
                break;
            case DrawOp::Kind::shadow:
                j["p"] = paintJson(op.paint);
                j["s"] = shapeJson(op.shape);
                j["b"] = rounded(op.blur);
                j["d"] = {rounded(op.offset.x), rounded(op.offset.y)};
                break;
            case DrawOp::Kind::text:
                j["t"] = op.text;
                j["f"] = {{"size", rounded(op.style.size)},
                          {"weight", op.style.weight},
                          {"mono", op.style.monospaced},
                          {"italic", op.style.italic}};
                j["a"] = alignName(op.align);
                j["p"] = paintJson(op.paint);
                break;
            case DrawOp::Kind::symbol:
                j["t"] = op.text;
                j["p"] = paintJson(op.paint);
                break;
            case DrawOp::Kind::help:
                j["t"] = op.text;
                break;
            case DrawOp::Kind::image:
                // Also marks the picture as used, which carries it through the next `sweep`. A
                // null picture gives an empty "src".
                j["src"] = images.dataAddress(op.image);
                break;
            case DrawOp::Kind::pushClip:
                j["s"] = shapeJson(op.shape);
                break;
            default:
                break;
        }
        if (!op.tag.empty())
            j["tag"] = op.tag;
        ops.push_back(std::move(j));
    }
    return {{"size", {rounded(size_.width), rounded(size_.height)}}, {"ops", std::move(ops)}};
}

// Encodes a picture once and answers from the cache afterwards. If there is no PNG data, the empty
// address is cached too, so the encoding is not tried again while the entry lives.
std::string ImageEncoder::dataAddress(const std::shared_ptr<const Image>& image) {
    if (!image)
        return {};
    for (auto& [key, entry] : entries_) {
        // The pointer alone is not enough: a new picture may be allocated where a freed one was.
        // The old entry's weak reference no longer locks then, so the new picture gets its own
        // entry.
        if (key == image.get() && entry.image.lock() == image) {
            entry.used = true;
            return entry.address;
        }
    }
    Entry entry;
    entry.image = image;
    entry.used = true;
    if (auto png = image->pngData())
        entry.address = "data:image/png;base64," + base64Encode(*png);
    entries_.emplace_back(image.get(), std::move(entry));
    return entries_.back().second.address;
}

// Meant to follow a complete round of `toJson` calls. A picture drawn in round one survives that
// sweep with its mark cleared; if round two does not draw it, the second sweep removes it.
// Sweeping twice with no conversion between empties the cache.
void ImageEncoder::sweep() {
    std::erase_if(entries_,
                  [](const auto& e) { return !e.second.used || e.second.image.expired(); });
    for (auto& e : entries_)
        e.second.used = false;
}

// Alpha stays a fraction with three decimals (0.12345 becomes 0.123) while the colours become
// whole numbers; a non-finite alpha is transparent.
std::string cssColor(const Rgba& c) {
    double a = std::isfinite(c.a) ? std::clamp(c.a, 0.0, 1.0) : 0;
    return fmt::format("rgba({},{},{},{})", channel(c.r), channel(c.g), channel(c.b),
                       std::round(a * 1000) / 1000);
}

// Written as x, y, width, height, each rounded on its own, so the right edge can differ slightly
// from the exact one: x 0.004 and width 10.004 give 0 and 10, although the edge lies at 10.008.
nlohmann::json rectJson(const Rect& r) {
    Rect s = r.standardized();
    return {rounded(s.minX()), rounded(s.minY()), rounded(s.width()), rounded(s.height())};
}

}  // namespace tovelin::platform::display
