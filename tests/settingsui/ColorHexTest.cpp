// Colour texts to colours and back.
#include <gtest/gtest.h>

#include "settingsui/ColorHex.h"

namespace tovelin {
namespace {

// Reads each text with colorFromHex and compares all four channels. Eight digits put alpha first,
// so 80 gives 128/255; with three digits each one is doubled, so A becomes AA, 170. Text without a
// readable number, and a five-digit one, gives opaque black. "#12GG56" stops at 12, which as a
// number fills only the lowest byte, blue.
TEST(ColorHexTest, ColourFromText) {
    struct Case {
        const char* text;
        platform::ui::Color expected;
    };
    const std::vector<Case> cases = {
        {"#80FF0000", platform::ui::Color::rgb(1, 0, 0, 128 / 255.0)},
        {"#F0A", platform::ui::Color::rgb(1, 0, 170 / 255.0, 1)},
        {"", platform::ui::Color::rgb(0, 0, 0, 1)},
        {"red", platform::ui::Color::rgb(0, 0, 0, 1)},
        {"  #336699  ", platform::ui::Color::rgb(0x33 / 255.0, 0x66 / 255.0, 0x99 / 255.0, 1)},
        {"#12GG56", platform::ui::Color::rgb(0, 0, 0x12 / 255.0, 1)},  // the readable prefix
        {"12345", platform::ui::Color::rgb(0, 0, 0, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const platform::ui::Color color = colorFromHex(c.text);
        EXPECT_DOUBLE_EQ(color.r, c.expected.r);
        EXPECT_DOUBLE_EQ(color.g, c.expected.g);
        EXPECT_DOUBLE_EQ(color.b, c.expected.b);
        EXPECT_DOUBLE_EQ(color.a, c.expected.a);
    }
}

TEST(ColorHexTest, TextFromColour) {
    // Alpha is left out of the text. 0.5 * 255 = 127.5 becomes 128, hex 80, and channels beyond 0
    // to 1 end at 00 or FF.
    EXPECT_EQ(hexString(platform::ui::Color::rgb(1.0, 0.5, 0.0, 0.3)), "#FF8000");
    EXPECT_EQ(hexString(platform::ui::Color::rgb(0, 0, 0, 1)), "#000000");
    EXPECT_EQ(hexString(platform::ui::Color::rgb(1.2, -0.1, 0.2, 1)), "#FF0033");
    for (const char* text : {"#000000", "#FFFFFF", "#12AB34", "#808080"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(hexString(colorFromHex(text)), text);
    }
}

}  // namespace
}  // namespace tovelin
