#pragma once
// The pixel side of the snapshot renderer: a canvas of premultiplied RGBA pixels onto which
// coverage masks are composited (source over) with a colour or a gradient, under a stack of clips
// (a rectangle, or a shape's anti-aliased mask) and of opacity layers (a group drawn apart, then
// composited at its opacity). Shapes are rasterised analytically from their signed distance, so
// their edges are anti-aliased at any scale. Coordinates here are pixels, y down.
//
// Plain values used by one renderer call at a time; any thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/display/DrawList.h"
#include "platform/foundation/Image.h"

namespace tovelin::platform::display::raster {

/// A pixel box: [x0, x1) × [y0, y1).
struct Box {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool isEmpty() const { return x1 <= x0 || y1 <= y0; }
    int width() const { return x1 - x0; }
    int height() const { return y1 - y0; }
    Box intersect(const Box& o) const;
    /// The pixels a rectangle (in pixels) touches, grown by `margin`.
    static Box around(const Rect& r, double margin = 1);
};

/// Coverage in [0, 1] for the pixels of a box, row by row.
struct Mask {
    Box box;
    std::vector<float> coverage;

    static Mask empty(Box box);
    float at(int x, int y) const;  // 0 outside the box
    float& ref(int x, int y) { return coverage[index(x, y)]; }
    std::size_t index(int x, int y) const {
        return static_cast<std::size_t>(y - box.y0) * static_cast<std::size_t>(box.width()) +
               static_cast<std::size_t>(x - box.x0);
    }
};

/// The shape's coverage over `limit` (pixels; the rectangle in pixels).
Mask shapeMask(const Rect& r, const DrawShape& shape, const Box& limit);
/// The band just inside the shape's edge, `lineWidth` pixels wide.
Mask strokeMask(const Rect& r, const DrawShape& shape, double lineWidth, const Box& limit);
/// A Gaussian-like blur (three box passes) with this standard deviation in pixels.
void blur(Mask& mask, double sigma);

/// The colour a paint gives a pixel of the rectangle it fills (straight alpha).
using Sampler = std::function<Rgba(double x, double y)>;
Sampler samplerFor(const DrawPaint& paint, const Rect& r);

class Canvas {
  public:
    Canvas(int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }

    /// Source-over of `color` through `mask`, under the clips, onto the top layer.
    void composite(const Mask& mask, const Rgba& color);
    void composite(const Mask& mask, const Sampler& sampler);
    /// Draws a bitmap scaled into a rectangle (pixels), bilinear, under the clips.
    void drawBitmap(const Bitmap& bitmap, const Rect& r);

    void pushClip(const Rect& r, const DrawShape& shape);
    void popClip();
    void pushLayer(double opacity);
    void popLayer();

    /// The result, straight alpha, 8 bits a channel (open layers and clips are closed first).
    Bitmap finish();

  private:
    struct Clip {
        Box box;
        std::shared_ptr<const Mask> mask;  // null: the box alone
    };
    struct Layer {
        std::vector<float> pixels;  // premultiplied RGBA
        double opacity = 1;
    };
    float clipAt(const Clip& clip, int x, int y) const;
    void blend(int x, int y, float coverage, const Rgba& color);

    int width_, height_;
    std::vector<Layer> layers_;
    std::vector<Clip> clips_;
};

}  // namespace tovelin::platform::display::raster
