/*
 * Turns colour text into a colour and back. Reading strips the text at both ends, scans what is
 * left as one hexadecimal number and cuts that number into channels by the length of the stripped
 * text, so "#3366FF" becomes 51, 102 and 255 over 255. Writing uses the three colour components
 * alone, so an alpha that was read is not written back.
 */
#include "settingsui/ColorHex.h"

#include <fmt/format.h>
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/foundation/Text.h"

namespace tovelin {
namespace {

bool isHexDigit(char32_t c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The caller must have passed c through isHexDigit; whatever is neither 0-9 nor a-f is taken as
// A-F.
unsigned hexValue(char32_t c) {
    if (c >= '0' && c <= '9') {
        return static_cast<unsigned>(c - '0');
    }
    if (c >= 'a' && c <= 'f') {
        return static_cast<unsigned>(c - 'a' + 10);
    }
    return static_cast<unsigned>(c - 'A' + 10);
}

// The standard scanner's hexadecimal read: an optional "0x", then digits up to the first other
// character; nothing readable is 0, an overflow saturates.
std::uint64_t scanHex(std::u32string_view text) {
    std::size_t i = 0;
    if (text.size() >= 3 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') &&
        isHexDigit(text[2])) {
        i = 2;
    }
    std::uint64_t value = 0;
    for (; i < text.size() && isHexDigit(text[i]); ++i) {
        // Another shift by four would push the top digit out. The test looks at the value, not at
        // the digit count, so leading zeros do not saturate.
        if (value > (UINT64_MAX >> 4)) {
            return UINT64_MAX;
        }
        value = (value << 4) | hexValue(text[i]);
    }
    return value;
}

}  // namespace

platform::ui::Color colorFromHex(std::string_view text) {
    std::u32string scalars = platform::unicodeScalars(text);
    auto keep = [](char32_t c) { return platform::isLetterOrNumber(c); };
    const auto first = std::find_if(scalars.begin(), scalars.end(), keep);
    // base() points one past the last kept character. With nothing to keep, first is the end and
    // last the beginning, hence the first < last test below.
    const auto last = std::find_if(scalars.rbegin(), scalars.rend(), keep).base();
    const std::u32string stripped = first < last ? std::u32string(first, last) : std::u32string();
    const std::uint64_t v = scanHex(stripped);
    auto channel = [](std::uint64_t value) { return static_cast<double>(value) / 255.0; };
    switch (platform::graphemeCount(platform::fromUnicodeScalars(stripped))) {
        case 8:
            return platform::ui::Color::rgb(channel((v >> 16) & 255), channel((v >> 8) & 255),
                                            channel(v & 255), channel((v >> 24) & 255));
        case 6:
            return platform::ui::Color::rgb(channel((v >> 16) & 255), channel((v >> 8) & 255),
                                            channel(v & 255), 1.0);
        case 3:
            // Times 17 doubles a digit: A is 10 and 10 * 17 = 170 = 0xAA, so "F0A" gives 255, 0
            // and 170.
            return platform::ui::Color::rgb(channel(((v >> 8) & 15) * 17),
                                            channel(((v >> 4) & 15) * 17), channel((v & 15) * 17),
                                            1.0);
        default:
            return platform::ui::Color::rgb(0, 0, 0, 1.0);
    }
}

std::string hexString(const platform::ui::Color& color) {
    // Components outside 0…1 (an extended-range colour) are kept inside the two digits.
    auto component = [](double value) {
        const double scaled = std::round(std::clamp(value, 0.0, 1.0) * 255.0);
        return static_cast<int>(scaled);
    };
    return fmt::format("#{:02X}{:02X}{:02X}", component(color.r), component(color.g),
                       component(color.b));
}

}  // namespace tovelin
