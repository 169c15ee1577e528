// The PNG renderer over plain draw lists: sizes, shapes where their frames say, text with the
// Debian font, symbols from the icon set (and the stand-in), clips, opacity groups and images.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "platform/display/SnapshotRenderer.h"
#include "platform/display/SymbolSet.h"
#include "platform/foundation/Symbol.h"

namespace tovelin::platform::display {
namespace {

using Pixel = std::array<std::uint8_t, 4>;

// Colours go in as components from 0 to 1 and come out of a Bitmap as bytes, so a solid kRed is
// read back as {255, 0, 0, 255}.
const Rgba kRed{1, 0, 0, 1};
const Rgba kWhite{1, 1, 1, 1};
const Rgba kBlack{0, 0, 0, 1};

/// The number of pixels in a box that are darker than mid-grey (ink).
int ink(const Bitmap& b, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            auto p = b.pixel(x, y);
            // Mid-grey is a channel sum of 384: black gives 0 and counts, white gives 765 and does
            // not. The alpha test keeps untouched canvas out, whose colour bytes say nothing about
            // ink.
            if (p[3] > 0 && p[0] + p[1] + p[2] < 3 * 128)
                ++n;
        }
    return n;
}

class SnapshotRendererTest : public ::testing::Test {
  protected:
    SnapshotRenderer renderer;
    Bitmap render(const DrawList& list, double scale = 1) {
        auto b = renderer.render(list, scale);
        // A failed render is recorded with the renderer's own message but does not stop the test;
        // the caller gets an empty Bitmap instead.
        EXPECT_TRUE(b.has_value()) << (b ? "" : b.error().message);
        return b ? *b : Bitmap{};
    }
};

TEST_F(SnapshotRendererTest, FillsLandWhereTheirFramesSayAtEveryScale) {
    DrawList list(Size{40, 20});
    list.fill({0, 0, 40, 20}, DrawPaint::solid(kWhite));
    list.fill({10, 5, 10, 10}, DrawPaint::solid(kRed));
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        Bitmap b = render(list, scale);
        // The sizes are asserted before a pixel is read, because a failed render comes back as an
        // empty bitmap.
        ASSERT_EQ(b.width, 40 * scale);
        ASSERT_EQ(b.height, 20 * scale);
        // Points are multiplied by the scale to find the pixel: (15, 10), the middle of the red
        // frame, is pixel (30, 20) at scale 2.
        EXPECT_EQ(b.pixel(static_cast<int>(15 * scale), static_cast<int>(10 * scale)),
                  (Pixel{255, 0, 0, 255}));
        EXPECT_EQ(b.pixel(static_cast<int>(10 * scale), static_cast<int>(5 * scale)),
                  (Pixel{255, 0, 0, 255}));  // the frame's first pixel
        EXPECT_EQ(b.pixel(static_cast<int>(20 * scale), static_cast<int>(10 * scale)),
                  (Pixel{255, 255, 255, 255}));  // just past its right edge
        // The row above the frame's top edge: at scale 2 red begins at row 10 and this reads row
        // 8.
        EXPECT_EQ(b.pixel(static_cast<int>(15 * scale), static_cast<int>(4 * scale)),
                  (Pixel{255, 255, 255, 255}));
    }
}

TEST_F(SnapshotRendererTest, RoundedCornersStrokesGradientsAndShadows) {
    // Each of the four drawings has its own 30-point quarter of the canvas. Nothing is laid
    // underneath, so an alpha of 0 means that no drawing reached the pixel.
    DrawList list(Size{60, 60});
    list.fill({0, 0, 30, 30}, DrawPaint::solid(kRed), DrawShape::rounded(10));
    list.stroke({30, 0, 30, 30}, kBlack, 2);
    list.fill({0, 30, 30, 30},
              DrawPaint::gradient({{0, 0, 0, 1}, {1, 1, 1, 1}}, {0, 0.5}, {1, 0.5}));
    list.shadow({36, 36, 18, 18}, DrawShape::rectangle(), kBlack, 6, {0, 0});
    Bitmap b = render(list);
    // The corner's arc is centred on (10, 10). This pixel's middle, (0.5, 0.5), is about 13.4
    // away, beyond the radius of 10.
    EXPECT_EQ(b.pixel(0, 0)[3], 0);  // cut off by the corner
    EXPECT_EQ(b.pixel(15, 15), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(b.pixel(30, 15), (Pixel{0, 0, 0, 255}));  // the stroke inside the edge
    EXPECT_EQ(b.pixel(45, 15)[3], 0);                   // the stroke's inside stays empty
    // The ramp spans x 0 to 30, so a linear blend gives about 21 at column 2 and 234 at column 27;
    // the bounds leave some room for rounding.
    EXPECT_LT(b.pixel(2, 45)[0], 30);                   // the gradient runs dark to light
    EXPECT_GT(b.pixel(27, 45)[0], 220);
    EXPECT_GT(b.pixel(45, 45)[3], 200);  // the shadow under its shape
    // The shadow's frame starts at x 36 and its offset is zero, so colour at column 34 can come
    // only from the blur.
    EXPECT_GT(b.pixel(34, 45)[3], 0);    // and blurred past its edge
    EXPECT_LT(b.pixel(34, 45)[3], b.pixel(45, 45)[3]);
}

TEST_F(SnapshotRendererTest, UnevenCornersRoundOnlyTheCornersGiven) {
    // Square top corners and rounded bottom ones, as a bar laid under the menu bar has.
    DrawList list(Size{40, 20});
    list.fill({0, 0, 40, 20}, DrawPaint::solid(kRed), DrawShape::uneven({0, 0, 8, 8}));
    Bitmap b = render(list);
    EXPECT_EQ(b.pixel(0, 0), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(b.pixel(39, 0), (Pixel{255, 0, 0, 255}));
    // The middle of this pixel is 7.5 points from the arc's centre (8, 12) on both axes, about
    // 10.6 in all and so outside the radius of 8.
    EXPECT_EQ(b.pixel(0, 19)[3], 0);
    EXPECT_EQ(b.pixel(39, 19)[3], 0);
    EXPECT_EQ(b.pixel(20, 19), (Pixel{255, 0, 0, 255}));
}

TEST_F(SnapshotRendererTest, TextIsInkInsideItsLineAndAlignedThere) {
    DrawList list(Size{200, 40});
    // White goes down first so that ink() measures dark glyphs against a light ground;
    // half-covered edge pixels then blend towards white.
    list.fill({0, 0, 200, 40}, DrawPaint::solid(kWhite));
    list.text({0, 0, 200, 15.6}, "Menu Bar", TextStyle{13, 400}, kBlack);
    list.text({0, 20, 200, 15.6}, "Hidden", TextStyle{13, 700}, kBlack, TextAlign::trailing);
    Bitmap b = render(list);
    // No alignment is given for the first line, and its ink must stay at the left. The columns
    // between the checked boxes are left open, so the exact width of the text does not matter.
    EXPECT_GT(ink(b, 0, 0, 80, 16), 40);
    EXPECT_EQ(ink(b, 100, 0, 200, 16), 0);
    EXPECT_EQ(ink(b, 0, 20, 120, 36), 0);
    EXPECT_GT(ink(b, 140, 20, 200, 36), 40);
}

TEST_F(SnapshotRendererTest, SymbolsComeFromTheIconSetAndUnknownOnesAreTheStandIn) {
    DrawList list(Size{48, 16});
    list.symbol({0, 0, 16, 16}, "circle.fill", kBlack);
    list.symbol({16, 0, 16, 16}, "no.such.symbol", kBlack);
    list.symbol({32, 0, 16, 16}, "gearshape", kBlack);
    // At scale 2 each 16-point symbol fills a 32-pixel square, so the three start at columns 0, 32
    // and 64 and their middles are at 16, 48 and 80.
    Bitmap b = render(list, 2);
    EXPECT_EQ(b.pixel(16, 16), (Pixel{0, 0, 0, 255}));  // a filled circle's middle
    EXPECT_EQ(b.pixel(1, 1)[3], 0);                     // its corner
    EXPECT_EQ(b.pixel(48, 16)[3], 0);                   // the stand-in is an outline
    EXPECT_GT(ink(b, 36, 4, 60, 28), 20);
    EXPECT_GT(ink(b, 64, 0, 96, 32), 60);  // the gear's teeth and ring
    EXPECT_EQ(b.pixel(80, 16)[3], 0);      // and its hole
}

TEST_F(SnapshotRendererTest, ClipsAndOpacityGroupsAndImages) {
    DrawList list(Size{40, 20});
    list.pushClip({0, 0, 10, 10});
    list.fill({0, 0, 20, 20}, DrawPaint::solid(kRed));
    // The clip has to be popped before the next drawings, which lie wholly outside it and would
    // otherwise vanish.
    list.popClip();
    list.pushOpacity(0.5);
    list.fill({20, 0, 10, 10}, DrawPaint::solid(kBlack));
    list.fill({20, 0, 10, 10}, DrawPaint::solid(kBlack));  // one layer: not darker for two
    list.popOpacity();
    auto image = std::make_shared<Image>(Bitmap::filled(2, 2, {0, 0, 255, 255}));
    list.image({30, 10, 10, 10}, image);
    Bitmap b = render(list);
    EXPECT_EQ(b.pixel(5, 5), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(b.pixel(15, 5)[3], 0);
    // Half of 255 rounds to 128. Two fills blended separately at half strength would give about
    // 191.
    EXPECT_EQ(b.pixel(25, 5)[3], 128);
    // The 2 by 2 image is stretched over its 10-point frame, so the frame's middle is blue too.
    EXPECT_EQ(b.pixel(35, 15), (Pixel{0, 0, 255, 255}));
}

TEST_F(SnapshotRendererTest, RefusesSizesItCannotHoldAndFontsItCannotFind) {
    EXPECT_FALSE(renderer.render(DrawList(Size{0, 10})).has_value());
    // At scale 2 this list would be 10000 pixels wide. Refusals arrive as an error value, not as
    // an exception.
    EXPECT_FALSE(renderer.render(DrawList(Size{5000, 10}), 2).has_value());
    EXPECT_FALSE(renderer.render(DrawList(Size{10, 10}), 0).has_value());

    // Constructing the renderer with a missing font directory reports nothing. The error comes
    // from render(), even for a list without text, and names the full path of the font file.
    SnapshotRenderer nowhere("/nonexistent/fonts");
    auto failed = nowhere.render(DrawList(Size{10, 10}));
    ASSERT_FALSE(failed.has_value());
    EXPECT_NE(failed.error().message.find("/nonexistent/fonts/DejaVuSans.ttf"), std::string::npos);

    auto png = renderer.renderPNG(DrawList(Size{3, 2}));
    ASSERT_TRUE(png.has_value());
    auto decoded = Image::fromPNG(*png);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->bitmap().width, 3);
}

TEST(SymbolSet, EverySymbolTheSystemKnowsHasAnIconAndTheTableIsSorted) {
    auto mapped = mappedSymbols();
    EXPECT_TRUE(std::is_sorted(mapped.begin(), mapped.end()));
    for (const auto& name : SymbolRegistry().knownNames()) {
        SCOPED_TRACE(name);
        // Asserted first because the next line dereferences the optional.
        ASSERT_TRUE(symbolSvg(name).has_value());
        auto outline = parseIconSvg(*symbolSvg(name));
        ASSERT_TRUE(outline.has_value()) << outline.error().message;
        EXPECT_FALSE(outline->shapes.empty());
    }
    EXPECT_EQ(iconForSymbol("gearshape"), std::optional<std::string_view>("gear"));
    EXPECT_EQ(iconForSymbol("no.such.symbol"), std::nullopt);
}

TEST(SymbolSet, PathDataInItsCompactForms) {
    struct Row {
        const char* data;
        std::size_t contours;
        // A closing Z counts as a segment back to the contour's start: the first row has two lines
        // plus the close, making 3, and ends at (0, 0).
        std::size_t segments;  // in all contours
        Point end;             // of the last segment
    };
    const Row rows[] = {
        {"M0 0L10 0L10 10Z", 1, 3, {0, 0}},
        {"M0,0 10,0 10,10z", 1, 3, {0, 0}},          // implicit lines after a move
        {"m1 1h5v5h-5z", 1, 4, {1, 1}},              // relative, horizontal, vertical
        {"M.5.5l-.25.25", 1, 1, {0.25, 0.75}},       // numbers run together
        {"M0 0C1 1 2 2 3 3S5 5 6 6", 1, 2, {6, 6}},  // reflected control point
        {"M0 0Q1 1 2 0T4 0", 1, 2, {4, 0}},
        {"M0 8a8 8 0 0116 0", 1, 2, {16, 8}},  // arc flags written together: a half turn
        {"M0 0L1 0ZM5 5L6 5", 2, 3, {6, 5}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.data);
        auto contours = parsePathData(row.data);
        ASSERT_TRUE(contours.has_value()) << contours.error().message;
        EXPECT_EQ(contours->size(), row.contours);
        std::size_t segments = 0;
        for (const auto& c : *contours)
            segments += c.segments.size();
        EXPECT_EQ(segments, row.segments);
        Point end = contours->back().segments.back().to;
        // Relative steps and arcs add up in floating point, so the end is compared within a
        // tolerance.
        EXPECT_NEAR(end.x, row.end.x, 1e-9);
        EXPECT_NEAR(end.y, row.end.y, 1e-9);
    }
    // In order: a line before any move, a move with one coordinate, an unknown command, numbers
    // after a close, which takes none, and an arc flag that is neither 0 nor 1.
    for (const char* bad : {"L1 1", "M1", "M0 0X1 1", "M0 0Z 1 1", "M0 0A1 1 0 2 0 1 1"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(parsePathData(bad).has_value());
    }
}

}  // namespace
}  // namespace tovelin::platform::display
