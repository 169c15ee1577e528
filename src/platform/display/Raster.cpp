#include "platform/display/Raster.h"

#include <algorithm>
#include <cmath>

namespace tovelin::platform::display::raster {

namespace {

/// Signed distance from a pixel centre to a rounded rectangle's edge (negative inside).
double roundedRectDistance(double px, double py, const Rect& r, double radius) {
    double hw = r.width() / 2, hh = r.height() / 2;
    double qx = std::abs(px - r.midX()) - (hw - radius);
    double qy = std::abs(py - r.midY()) - (hh - radius);
    double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
    double inside = std::min(std::max(qx, qy), 0.0);
    return outside + inside - radius;
}

/// An ellipse's distance, scaled from the unit circle's: exact for circles, close enough for the
/// anti-aliased edge of others.
double ellipseDistance(double px, double py, const Rect& r) {
    double a = r.width() / 2, b = r.height() / 2;
    if (a <= 0 || b <= 0)
        return 1;
    double nx = (px - r.midX()) / a, ny = (py - r.midY()) / b;
    return (std::hypot(nx, ny) - 1) * std::min(a, b);
}

double distance(double px, double py, const Rect& r, const DrawShape& shape) {
    if (shape.kind == DrawShape::Kind::ellipse)
        return ellipseDistance(px, py, r);
    return roundedRectDistance(px, py, r, shape.radiusNear(r, px, py));
}

float coverageOf(double d) {
    return static_cast<float>(std::clamp(0.5 - d, 0.0, 1.0));
}

Rgba mix(const Rgba& a, const Rgba& b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
            a.a + (b.a - a.a) * t};
}

void boxBlurRows(Mask& m, int radius) {
    int w = m.box.width(), h = m.box.height();
    std::vector<float> row(static_cast<std::size_t>(w));
    for (int y = 0; y < h; ++y) {
        float* line = &m.coverage[static_cast<std::size_t>(y) * static_cast<std::size_t>(w)];
        double sum = 0;
        for (int x = -radius; x <= radius; ++x)
            sum += (x >= 0 && x < w) ? line[x] : 0;
        for (int x = 0; x < w; ++x) {
            row[static_cast<std::size_t>(x)] = static_cast<float>(sum / (2 * radius + 1));
            int out = x - radius, in = x + radius + 1;
            sum -= (out >= 0 && out < w) ? line[out] : 0;
            sum += (in >= 0 && in < w) ? line[in] : 0;
        }
        std::copy(row.begin(), row.end(), line);
    }
}

void transpose(Mask& m) {
    int w = m.box.width(), h = m.box.height();
    std::vector<float> t(m.coverage.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            t[static_cast<std::size_t>(x) * static_cast<std::size_t>(h) +
              static_cast<std::size_t>(y)] =
                m.coverage[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
                           static_cast<std::size_t>(x)];
    m.coverage = std::move(t);
    m.box = {m.box.y0, m.box.x0, m.box.y1, m.box.x1};
}

}  // namespace

Box Box::intersect(const Box& o) const {
    Box b{std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
    if (b.isEmpty())
        return {};
    return b;
}

Box Box::around(const Rect& r, double margin) {
    Rect s = r.standardized();
    auto lo = [](double v) { return static_cast<int>(std::clamp(std::floor(v), -1e8, 1e8)); };
    auto hi = [](double v) { return static_cast<int>(std::clamp(std::ceil(v), -1e8, 1e8)); };
    if (!s.isFinite())
        return {};
    return {lo(s.minX() - margin), lo(s.minY() - margin), hi(s.maxX() + margin),
            hi(s.maxY() + margin)};
}

Mask Mask::empty(Box box) {
    Mask m;
    m.box = box.isEmpty() ? Box{} : box;
    m.coverage.assign(
        static_cast<std::size_t>(m.box.width()) * static_cast<std::size_t>(m.box.height()), 0.0f);
    return m;
}

float Mask::at(int x, int y) const {
    if (x < box.x0 || x >= box.x1 || y < box.y0 || y >= box.y1)
        return 0;
    return coverage[index(x, y)];
}

Mask shapeMask(const Rect& r, const DrawShape& shape, const Box& limit) {
    Rect s = r.standardized();
    Mask m = Mask::empty(Box::around(s).intersect(limit));
    for (int y = m.box.y0; y < m.box.y1; ++y)
        for (int x = m.box.x0; x < m.box.x1; ++x)
            m.ref(x, y) = coverageOf(distance(x + 0.5, y + 0.5, s, shape));
    return m;
}

Mask strokeMask(const Rect& r, const DrawShape& shape, double lineWidth, const Box& limit) {
    Rect s = r.standardized();
    Mask outer = shapeMask(s, shape, limit);
    double lw = std::min(lineWidth, std::min(s.width(), s.height()) / 2);
    if (lw <= 0)
        return Mask::empty({});
    Rect inner = s.insetBy(lw, lw);
    DrawShape innerShape = shape;
    if (shape.kind == DrawShape::Kind::roundedRectangle)
        innerShape.cornerRadius = std::max(0.0, shape.radiusIn(s) - lw);
    for (double& r : innerShape.cornerRadii)
        r = std::max(0.0, r - lw);
    for (int y = outer.box.y0; y < outer.box.y1; ++y)
        for (int x = outer.box.x0; x < outer.box.x1; ++x) {
            float in =
                inner.isEmpty() ? 0 : coverageOf(distance(x + 0.5, y + 0.5, inner, innerShape));
            outer.ref(x, y) = std::max(0.0f, outer.ref(x, y) - in);
        }
    return outer;
}

void blur(Mask& mask, double sigma) {
    if (sigma <= 0.25 || mask.box.isEmpty())
        return;
    // Three box passes of this radius approximate a Gaussian of the given deviation.
    int radius = std::max(1, static_cast<int>(std::lround(sigma * 0.87)));
    for (int pass = 0; pass < 3; ++pass)
        boxBlurRows(mask, radius);
    transpose(mask);
    for (int pass = 0; pass < 3; ++pass)
        boxBlurRows(mask, radius);
    transpose(mask);
}

Sampler samplerFor(const DrawPaint& paint, const Rect& r) {
    if (paint.kind != DrawPaint::Kind::linearGradient || paint.stops.size() < 2) {
        Rgba c = paint.kind == DrawPaint::Kind::linearGradient && !paint.stops.empty()
                     ? paint.stops.front()
                     : paint.color;
        return [c](double, double) { return c; };
    }
    Rect s = r.standardized();
    Point a{s.minX() + paint.start.x * s.width(), s.minY() + paint.start.y * s.height()};
    Point b{s.minX() + paint.end.x * s.width(), s.minY() + paint.end.y * s.height()};
    double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
    std::vector<Rgba> stops = paint.stops;
    return [a, dx, dy, len2, stops](double x, double y) {
        double t = len2 > 0 ? ((x - a.x) * dx + (y - a.y) * dy) / len2 : 0;
        t = std::clamp(t, 0.0, 1.0) * static_cast<double>(stops.size() - 1);
        auto i = std::min(static_cast<std::size_t>(t), stops.size() - 2);
        return mix(stops[i], stops[i + 1], t - static_cast<double>(i));
    };
}

Canvas::Canvas(int width, int height) : width_(std::max(0, width)), height_(std::max(0, height)) {
    layers_.push_back(
        {std::vector<float>(
             static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4, 0.0f),
         1});
    clips_.push_back({{0, 0, width_, height_}, nullptr});
}

float Canvas::clipAt(const Clip& clip, int x, int y) const {
    if (x < clip.box.x0 || x >= clip.box.x1 || y < clip.box.y0 || y >= clip.box.y1)
        return 0;
    return clip.mask ? clip.mask->at(x, y) : 1.0f;
}

void Canvas::blend(int x, int y, float coverage, const Rgba& color) {
    float c =
        coverage * clipAt(clips_.back(), x, y) * static_cast<float>(std::clamp(color.a, 0.0, 1.0));
    if (c <= 0)
        return;
    float* p =
        &layers_.back().pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                                static_cast<std::size_t>(x)) *
                               4];
    float keep = 1 - c;
    p[0] = static_cast<float>(std::clamp(color.r, 0.0, 1.0)) * c + p[0] * keep;
    p[1] = static_cast<float>(std::clamp(color.g, 0.0, 1.0)) * c + p[1] * keep;
    p[2] = static_cast<float>(std::clamp(color.b, 0.0, 1.0)) * c + p[2] * keep;
    p[3] = c + p[3] * keep;
}

void Canvas::composite(const Mask& mask, const Rgba& color) {
    Box box = mask.box.intersect(clips_.back().box);
    for (int y = box.y0; y < box.y1; ++y)
        for (int x = box.x0; x < box.x1; ++x)
            blend(x, y, mask.at(x, y), color);
}

void Canvas::composite(const Mask& mask, const Sampler& sampler) {
    Box box = mask.box.intersect(clips_.back().box);
    for (int y = box.y0; y < box.y1; ++y)
        for (int x = box.x0; x < box.x1; ++x)
            blend(x, y, mask.at(x, y), sampler(x + 0.5, y + 0.5));
}

void Canvas::drawBitmap(const Bitmap& bitmap, const Rect& r) {
    Rect s = r.standardized();
    if (bitmap.isEmpty() || s.isEmpty())
        return;
    Box box = Box::around(s, 0).intersect(clips_.back().box);
    double sx = bitmap.width / s.width(), sy = bitmap.height / s.height();
    auto texel = [&](int x, int y) {
        auto p =
            bitmap.pixel(std::clamp(x, 0, bitmap.width - 1), std::clamp(y, 0, bitmap.height - 1));
        return Rgba{p[0] / 255.0, p[1] / 255.0, p[2] / 255.0, p[3] / 255.0};
    };
    for (int y = box.y0; y < box.y1; ++y)
        for (int x = box.x0; x < box.x1; ++x) {
            // The part of the pixel the rectangle covers, then a bilinear sample at its centre.
            double cover =
                std::clamp(std::min(x + 1.0, s.maxX()) - std::max(double(x), s.minX()), 0.0, 1.0) *
                std::clamp(std::min(y + 1.0, s.maxY()) - std::max(double(y), s.minY()), 0.0, 1.0);
            double u = (x + 0.5 - s.minX()) * sx - 0.5, v = (y + 0.5 - s.minY()) * sy - 0.5;
            int u0 = static_cast<int>(std::floor(u)), v0 = static_cast<int>(std::floor(v));
            double fu = u - u0, fv = v - v0;
            Rgba top = mix(texel(u0, v0), texel(u0 + 1, v0), fu);
            Rgba bottom = mix(texel(u0, v0 + 1), texel(u0 + 1, v0 + 1), fu);
            blend(x, y, static_cast<float>(cover), mix(top, bottom, fv));
        }
}

void Canvas::pushClip(const Rect& r, const DrawShape& shape) {
    const Clip& parent = clips_.back();
    Rect s = r.standardized();
    if (shape.kind == DrawShape::Kind::rectangle) {
        // A rectangle clip keeps whole pixels: the view layer's frames are on point edges.
        Box box{static_cast<int>(std::lround(std::clamp(s.minX(), -1e8, 1e8))),
                static_cast<int>(std::lround(std::clamp(s.minY(), -1e8, 1e8))),
                static_cast<int>(std::lround(std::clamp(s.maxX(), -1e8, 1e8))),
                static_cast<int>(std::lround(std::clamp(s.maxY(), -1e8, 1e8)))};
        clips_.push_back({box.intersect(parent.box), parent.mask});
        return;
    }
    auto mask = std::make_shared<Mask>(shapeMask(s, shape, parent.box));
    for (int y = mask->box.y0; y < mask->box.y1; ++y)
        for (int x = mask->box.x0; x < mask->box.x1; ++x)
            mask->ref(x, y) *= clipAt(parent, x, y);
    Box box = mask->box;
    clips_.push_back({box, std::move(mask)});
}

void Canvas::popClip() {
    if (clips_.size() > 1)
        clips_.pop_back();
}

void Canvas::pushLayer(double opacity) {
    layers_.push_back(
        {std::vector<float>(
             static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4, 0.0f),
         std::clamp(opacity, 0.0, 1.0)});
}

void Canvas::popLayer() {
    if (layers_.size() < 2)
        return;
    Layer top = std::move(layers_.back());
    layers_.pop_back();
    auto& below = layers_.back().pixels;
    auto o = static_cast<float>(top.opacity);
    for (std::size_t i = 0; i < below.size(); i += 4) {
        float a = top.pixels[i + 3] * o;
        if (a <= 0)
            continue;
        float keep = 1 - a;
        for (std::size_t c = 0; c < 3; ++c)
            below[i + c] = top.pixels[i + c] * o + below[i + c] * keep;
        below[i + 3] = a + below[i + 3] * keep;
    }
}

Bitmap Canvas::finish() {
    while (layers_.size() > 1)
        popLayer();
    clips_.resize(1);
    Bitmap out = Bitmap::filled(width_, height_, {0, 0, 0, 0});
    const auto& px = layers_.front().pixels;
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) {
            std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                             static_cast<std::size_t>(x)) *
                            4;
            float a = px[i + 3];
            if (a <= 0)
                continue;
            auto to8 = [a](float v) {
                return static_cast<std::uint8_t>(std::lround(std::clamp(v / a, 0.0f, 1.0f) * 255));
            };
            out.setPixel(x, y,
                         {to8(px[i]), to8(px[i + 1]), to8(px[i + 2]),
                          static_cast<std::uint8_t>(std::lround(std::clamp(a, 0.0f, 1.0f) * 255))});
        }
    return out;
}

}  // namespace tovelin::platform::display::raster
