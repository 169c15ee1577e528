// The applications' icons on the simulated desktop: drawn here, of our own making, so that every
// application has a recognisable picture without any real application's artwork. An icon is a
// rounded square in a colour of the application's own, lit from the top, with a white glyph
// (a ring, a disc, bars, a diamond, a triangle, a plus, dots or a frame); colour and glyph come
// from the application's identity, so the same application looks the same in every run.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>

#include "platform/desktop/World.h"

namespace tovelin::platform::desktop {

namespace {

constexpr int kPixels = 64;       // 32 x 32 points at scale 2
constexpr int kSamples = 4;       // per side, for smooth edges
constexpr double kCorner = 0.22;  // of the side

struct Rgb {
    double r, g, b;
};

/// A saturated colour around the hue wheel.
Rgb hueColour(double hue, double saturation, double value) {
    const double h = std::fmod(hue, 1.0) * 6;
    const int sector = static_cast<int>(h);
    const double f = h - sector;
    const double p = value * (1 - saturation), q = value * (1 - saturation * f),
                 t = value * (1 - saturation * (1 - f));
    switch (sector % 6) {
        case 0:
            return {value, t, p};
        case 1:
            return {q, value, p};
        case 2:
            return {p, value, t};
        case 3:
            return {p, q, value};
        case 4:
            return {t, p, value};
        default:
            return {value, p, q};
    }
}

bool insideRoundedSquare(double x, double y) {
    const double r = kCorner;
    const double cx = std::clamp(x, r, 1 - r), cy = std::clamp(y, r, 1 - r);
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}

/// Whether the point (unit square, y down) is on the glyph.
bool onGlyph(int glyph, double x, double y) {
    const double dx = x - 0.5, dy = y - 0.5;
    const double d = std::sqrt(dx * dx + dy * dy);
    switch (glyph) {
        case 0:  // ring
            return d <= 0.27 && d >= 0.17;
        case 1:  // disc
            return d <= 0.22;
        case 2: {  // three bars, rising
            for (int i = 0; i < 3; ++i) {
                const double left = 0.25 + i * 0.18, top = 0.62 - i * 0.14;
                if (x >= left && x <= left + 0.12 && y >= top && y <= 0.75)
                    return true;
            }
            return false;
        }
        case 3:  // diamond
            return std::abs(dx) + std::abs(dy) <= 0.26;
        case 4:  // triangle, pointing up
            return y <= 0.72 && y >= 0.28 && std::abs(dx) <= (y - 0.28) * 0.6;
        case 5:  // plus
            return (std::abs(dx) <= 0.07 && std::abs(dy) <= 0.25) ||
                   (std::abs(dy) <= 0.07 && std::abs(dx) <= 0.25);
        case 6: {  // four dots
            const double ox = std::abs(dx) - 0.12, oy = std::abs(dy) - 0.12;
            return ox * ox + oy * oy <= 0.07 * 0.07;
        }
        default:  // a frame
            return std::max(std::abs(dx), std::abs(dy)) <= 0.24 &&
                   std::max(std::abs(dx), std::abs(dy)) >= 0.16;
    }
}

}  // namespace

std::shared_ptr<const Image> makeIcon(const std::string& seed) {
    const std::size_t hash = std::hash<std::string>{}(seed);
    const double hue = static_cast<double>(hash % 360) / 360.0;
    const int glyph = static_cast<int>((hash / 360) % 8);
    const Rgb top = hueColour(hue, 0.55, 0.98), bottom = hueColour(hue + 0.04, 0.85, 0.70);
    Bitmap bitmap = Bitmap::filled(kPixels, kPixels, {0, 0, 0, 0});
    for (int py = 0; py < kPixels; ++py) {
        for (int px = 0; px < kPixels; ++px) {
            int square = 0, mark = 0;
            for (int sy = 0; sy < kSamples; ++sy) {
                for (int sx = 0; sx < kSamples; ++sx) {
                    const double x = (px + (sx + 0.5) / kSamples) / kPixels;
                    const double y = (py + (sy + 0.5) / kSamples) / kPixels;
                    if (!insideRoundedSquare(x, y))
                        continue;
                    ++square;
                    if (onGlyph(glyph, x, y))
                        ++mark;
                }
            }
            if (square == 0)
                continue;
            const double t = static_cast<double>(py) / (kPixels - 1);
            const double glyphShare = static_cast<double>(mark) / square;
            auto channel = [&](double a, double b) {
                const double base = a + (b - a) * t;
                const double lit = base + (1 - base) * glyphShare;
                return static_cast<std::uint8_t>(std::lround(std::clamp(lit, 0.0, 1.0) * 255));
            };
            const auto alpha =
                static_cast<std::uint8_t>(std::lround(255.0 * square / (kSamples * kSamples)));
            bitmap.setPixel(px, py,
                            {channel(top.r, bottom.r), channel(top.g, bottom.g),
                             channel(top.b, bottom.b), alpha});
        }
    }
    Image image(std::move(bitmap), ImageSize{32, 32});
    image.setAccessibilityDescription(seed);
    return std::make_shared<const Image>(std::move(image));
}

}  // namespace tovelin::platform::desktop
