#include "platform/display/SnapshotRenderer.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SYNTHESIS_H

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/display/Raster.h"

namespace tovelin::platform::display {

namespace {

constexpr double kMaximumSide = 8192;
constexpr int kMaximumLayers = 8;

Error renderError(std::string message) {
    return makeError("SnapshotRenderer", 1, std::move(message));
}

Rect scaled(const Rect& r, double s) {
    Rect n = r.standardized();
    return {n.minX() * s, n.minY() * s, n.width() * s, n.height() * s};
}

/// UTF-8 to code points; a malformed byte becomes U+FFFD.
std::vector<char32_t> codePoints(const std::string& text) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < text.size();) {
        auto b = static_cast<unsigned char>(text[i]);
        int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
        if (extra < 0 || i + static_cast<std::size_t>(extra) >= text.size()) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        char32_t cp = extra == 0 ? b : (b & (0x3F >> extra));
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            auto c = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            if ((c & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (c & 0x3F);
        }
        if (!ok) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

struct SpanTarget {
    raster::Mask* mask;
    int height;
};

void collectSpans(int y, int count, const FT_Span* spans, void* user) {
    auto* t = static_cast<SpanTarget*>(user);
    int row = t->mask->box.y0 + (t->height - 1 - y);
    for (int i = 0; i < count; ++i)
        for (int x = spans[i].x; x < spans[i].x + spans[i].len; ++x) {
            int px = t->mask->box.x0 + x;
            if (px < t->mask->box.x0 || px >= t->mask->box.x1 || row < t->mask->box.y0 ||
                row >= t->mask->box.y1)
                continue;
            float& c = t->mask->ref(px, row);
            c = std::max(c, spans[i].coverage / 255.0f);
        }
}

}  // namespace

struct SnapshotRenderer::Fonts {
    FT_Library library = nullptr;
    FT_Face regular = nullptr, bold = nullptr, mono = nullptr, monoBold = nullptr;

    ~Fonts() {
        for (FT_Face f : {regular, bold, mono, monoBold})
            if (f)
                FT_Done_Face(f);
        if (library)
            FT_Done_FreeType(library);
    }
    FT_Face face(const TextStyle& s) const {
        bool heavy = s.weight >= 600;
        if (s.monospaced)
            return heavy ? monoBold : mono;
        return heavy ? bold : regular;
    }
};

SnapshotRenderer::SnapshotRenderer(std::string fontFolder) : fontFolder_(std::move(fontFolder)) {}
SnapshotRenderer::~SnapshotRenderer() = default;

Result<void> SnapshotRenderer::loadFonts() {
    if (fonts_)
        return {};
    auto fonts = std::make_unique<Fonts>();
    if (FT_Init_FreeType(&fonts->library) != 0)
        return fail(renderError("FreeType could not start"));
    struct Want {
        FT_Face* face;
        const char* file;
    } wants[] = {{&fonts->regular, ui::FontMetrics::faceFiles[0]},
                 {&fonts->bold, ui::FontMetrics::faceFiles[1]},
                 {&fonts->mono, ui::FontMetrics::faceFiles[2]},
                 {&fonts->monoBold, ui::FontMetrics::faceFiles[3]}};
    for (auto& w : wants) {
        std::string path = fontFolder_ + "/" + w.file;
        if (FT_New_Face(fonts->library, path.c_str(), 0, w.face) != 0)
            return fail(renderError("cannot load the font " + path +
                                    " (Debian's fonts-dejavu-core; make deps installs it)"));
    }
    fonts_ = std::move(fonts);
    return {};
}

const IconOutline* SnapshotRenderer::outline(const std::string& symbol) {
    auto it = outlines_.find(symbol);
    if (it == outlines_.end()) {
        std::optional<IconOutline> parsed;
        if (auto svg = symbolSvg(symbol)) {
            if (auto o = parseIconSvg(*svg))
                parsed = std::move(*o);
        }
        it = outlines_.emplace(symbol, std::move(parsed)).first;
    }
    return it->second ? &*it->second : nullptr;
}

namespace {

struct TextDrawer {
    FT_Face face;
    double scale;

    void draw(raster::Canvas& canvas, const DrawOp& op) const {
        auto px = static_cast<FT_UInt>(std::clamp(std::lround(op.style.size * scale), 1L, 2048L));
        if (FT_Set_Pixel_Sizes(face, 0, px) != 0)
            return;
        auto glyphs = codePoints(op.text);
        double width = 0;
        for (char32_t cp : glyphs)
            if (FT_Load_Char(face, cp, FT_LOAD_DEFAULT) == 0)
                width += face->glyph->advance.x / 64.0;
        Rect r = scaled(op.rect, scale);
        double ascender = face->size->metrics.ascender / 64.0;
        double descender = face->size->metrics.descender / 64.0;
        double baseline = r.minY() + (r.height() - (ascender - descender)) / 2 + ascender;
        double pen = r.minX();
        if (op.align == TextAlign::center)
            pen = r.midX() - width / 2;
        else if (op.align == TextAlign::trailing)
            pen = r.maxX() - width;
        for (char32_t cp : glyphs) {
            if (FT_Load_Char(face, cp, FT_LOAD_DEFAULT) != 0)
                continue;
            FT_GlyphSlot slot = face->glyph;
            if (op.style.italic)
                FT_GlyphSlot_Oblique(slot);
            if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) == 0 && slot->bitmap.width > 0) {
                int x0 = static_cast<int>(std::lround(pen)) + slot->bitmap_left;
                int y0 = static_cast<int>(std::lround(baseline)) - slot->bitmap_top;
                auto m = raster::Mask::empty({x0, y0, x0 + static_cast<int>(slot->bitmap.width),
                                              y0 + static_cast<int>(slot->bitmap.rows)});
                for (unsigned y = 0; y < slot->bitmap.rows; ++y)
                    for (unsigned x = 0; x < slot->bitmap.width; ++x)
                        m.ref(x0 + static_cast<int>(x), y0 + static_cast<int>(y)) =
                            slot->bitmap
                                .buffer[y * static_cast<unsigned>(std::abs(slot->bitmap.pitch)) +
                                        x] /
                            255.0f;
                canvas.composite(m, op.paint.color);
            }
            pen += slot->advance.x / 64.0;
        }
    }
};

/// An icon's outlines filled into the symbol's rectangle; each element is rasterised apart and
/// the elements are united.
raster::Mask iconMask(FT_Library library, const IconOutline& icon, const Rect& r) {
    raster::Box box = raster::Box::around(r, 0);
    auto mask = raster::Mask::empty(box);
    if (box.isEmpty())
        return mask;
    double sx = r.width() / icon.viewBox.width, sy = r.height() / icon.viewBox.height;
    auto toFT = [&](Point p) {
        double x = r.minX() + p.x * sx - box.x0;
        double y = box.y1 - (r.minY() + p.y * sy);
        return FT_Vector{static_cast<FT_Pos>(std::lround(x * 64)),
                         static_cast<FT_Pos>(std::lround(y * 64))};
    };
    for (const auto& shape : icon.shapes) {
        std::size_t points = 0;
        for (const auto& c : shape.contours)
            points += 1 + 3 * c.segments.size();
        if (points == 0 || points > 32767 || shape.contours.size() > 32767)
            continue;
        FT_Outline outline;
        if (FT_Outline_New(library, static_cast<FT_UInt>(points),
                           static_cast<FT_Int>(shape.contours.size()), &outline) != 0)
            continue;
        std::size_t at = 0;
        for (std::size_t ci = 0; ci < shape.contours.size(); ++ci) {
            const auto& c = shape.contours[ci];
            outline.points[at] = toFT(c.start);
            outline.tags[at++] = FT_CURVE_TAG_ON;
            for (const auto& s : c.segments) {
                outline.points[at] = toFT(s.c1);
                outline.tags[at++] = FT_CURVE_TAG_CUBIC;
                outline.points[at] = toFT(s.c2);
                outline.tags[at++] = FT_CURVE_TAG_CUBIC;
                outline.points[at] = toFT(s.to);
                outline.tags[at++] = FT_CURVE_TAG_ON;
            }
            outline.contours[ci] = static_cast<short>(at - 1);
        }
        // FT_OUTLINE_OWNER stays: it is what lets FT_Outline_Done free the points.
        if (shape.evenOdd)
            outline.flags |= FT_OUTLINE_EVEN_ODD_FILL;
        raster::Mask part = raster::Mask::empty(box);
        SpanTarget target{&part, box.height()};
        FT_Raster_Params params{};
        params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT | FT_RASTER_FLAG_CLIP;
        params.gray_spans = collectSpans;
        params.user = &target;
        params.clip_box = {0, 0, box.width(), box.height()};
        FT_Outline_Render(library, &outline, &params);
        FT_Outline_Done(library, &outline);
        for (std::size_t i = 0; i < mask.coverage.size(); ++i)
            mask.coverage[i] = std::max(mask.coverage[i], part.coverage[i]);
    }
    return mask;
}

/// The stand-in for a symbol the icon set lacks: a rounded square outline.
raster::Mask standInMask(const Rect& r, double scale) {
    double side = std::min(r.width(), r.height()) * 0.72;
    Rect square{r.midX() - side / 2, r.midY() - side / 2, side, side};
    return raster::strokeMask(square, DrawShape::rounded(side * 0.22), std::max(1.0, 1.25 * scale),
                              raster::Box::around(square));
}

}  // namespace

Result<Bitmap> SnapshotRenderer::render(const DrawList& list, double scale) {
    if (!std::isfinite(scale) || scale <= 0 || scale > 8)
        return fail(renderError("the scale must lie in (0, 8]"));
    double w = std::ceil(list.size().width * scale), h = std::ceil(list.size().height * scale);
    if (!std::isfinite(w) || !std::isfinite(h) || w < 1 || h < 1 || w > kMaximumSide ||
        h > kMaximumSide)
        return fail(renderError("a snapshot must be 1 to 8192 pixels a side"));
    if (auto loaded = loadFonts(); !loaded)
        return fail(loaded.error());
    raster::Canvas canvas(static_cast<int>(w), static_cast<int>(h));
    const raster::Box all{0, 0, canvas.width(), canvas.height()};
    std::vector<bool> layers;  // per open opacity group: whether it has a layer of its own
    for (const auto& op : list.ops()) {
        Rect r = scaled(op.rect, scale);
        switch (op.kind) {
            case DrawOp::Kind::fill: {
                DrawShape shape = op.shape;
                shape.cornerRadius *= scale;
                for (double& r : shape.cornerRadii)
                    r *= scale;
                auto mask = raster::shapeMask(r, shape, all);
                if (op.paint.kind == DrawPaint::Kind::linearGradient)
                    canvas.composite(mask, raster::samplerFor(op.paint, r));
                else
                    canvas.composite(mask, op.paint.color);
                break;
            }
            case DrawOp::Kind::stroke: {
                DrawShape shape = op.shape;
                shape.cornerRadius *= scale;
                for (double& r : shape.cornerRadii)
                    r *= scale;
                canvas.composite(raster::strokeMask(r, shape, op.lineWidth * scale, all),
                                 op.paint.color);
                break;
            }
            case DrawOp::Kind::shadow: {
                DrawShape shape = op.shape;
                shape.cornerRadius *= scale;
                for (double& r : shape.cornerRadii)
                    r *= scale;
                double sigma = op.blur * scale / 2;
                Rect moved = r.offsetBy(op.offset.x * scale, op.offset.y * scale);
                // The mask spans the blur's reach, so the shadow fades out beyond the shape.
                raster::Box reach = raster::Box::around(moved, 3 * sigma + 1).intersect(all);
                auto shapeOnly = raster::shapeMask(moved, shape, reach);
                auto mask = raster::Mask::empty(reach);
                for (int y = shapeOnly.box.y0; y < shapeOnly.box.y1; ++y)
                    for (int x = shapeOnly.box.x0; x < shapeOnly.box.x1; ++x)
                        mask.ref(x, y) = shapeOnly.at(x, y);
                raster::blur(mask, sigma);
                canvas.composite(mask, op.paint.color);
                break;
            }
            case DrawOp::Kind::text:
                TextDrawer{fonts_->face(op.style), scale}.draw(canvas, op);
                break;
            case DrawOp::Kind::symbol:
                if (const IconOutline* icon = outline(op.text))
                    canvas.composite(iconMask(fonts_->library, *icon, r), op.paint.color);
                else
                    canvas.composite(standInMask(r, scale), op.paint.color);
                break;
            case DrawOp::Kind::image:
                if (op.image)
                    canvas.drawBitmap(op.image->bitmap(), r);
                break;
            case DrawOp::Kind::pushClip: {
                DrawShape shape = op.shape;
                shape.cornerRadius *= scale;
                for (double& r : shape.cornerRadii)
                    r *= scale;
                canvas.pushClip(r, shape);
                break;
            }
            case DrawOp::Kind::popClip:
                canvas.popClip();
                break;
            case DrawOp::Kind::pushOpacity: {
                int open = static_cast<int>(std::count(layers.begin(), layers.end(), true));
                bool own = open < kMaximumLayers;
                if (own)
                    canvas.pushLayer(op.opacity);
                layers.push_back(own);
                break;
            }
            case DrawOp::Kind::popOpacity:
                if (!layers.empty()) {
                    if (layers.back())
                        canvas.popLayer();
                    layers.pop_back();
                }
                break;
            case DrawOp::Kind::help:
                break;  // a tooltip shows only under a resting pointer
        }
    }
    return canvas.finish();
}

Result<std::string> SnapshotRenderer::renderPNG(const DrawList& list, double scale) {
    auto bitmap = render(list, scale);
    if (!bitmap)
        return fail(bitmap.error());
    return Image(std::move(*bitmap)).pngData();
}

}  // namespace tovelin::platform::display
