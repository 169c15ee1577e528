/*
 * Converts the menu-bar overlay settings to and from JSON and brings the two tint colours into one
 * canonical form. Reading gathers the fields, asks the reader for its verdict, and only then
 * passes both tints through the hex normalizer, so a failed read gives an error and no half-filled
 * record. Both ways of writing share one field list, so the JSON value and the direct text carry
 * the same keys.
 */
#include "settingsui/MenuBarAppearanceSettings.h"

#include <algorithm>
#include <cstdint>

#include "platform/foundation/Text.h"
#include "settings/JsonFields.h"

namespace tovelin {
namespace {

// Accepts ASCII digits and letters only, so other Unicode digits fail here and the later narrowing
// to char loses nothing.
bool isHexDigit(char32_t c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// True for an empty view as well, so the caller has to check the length itself.
bool allHexDigits(std::u32string_view scalars) {
    return std::all_of(scalars.begin(), scalars.end(), isHexDigit);
}

// Expects digits that already passed allHexDigits: the cast to char and the letter arithmetic hold
// only for ASCII.
std::string upperHex(std::u32string_view six) {
    std::string out = "#";
    for (char32_t c : six) {
        out.push_back(static_cast<char>(c >= 'a' && c <= 'f' ? c - 'a' + 'A' : c));
    }
    return out;
}

}  // namespace

// For example, " #f0a " is trimmed, loses its "#" and is doubled to "ff00aa", giving "#FF00AA".
// The fallback is returned as given, without being checked.
std::string MenuBarAppearanceSettings::normalizedHex(std::optional<std::string_view> text,
                                                     std::string_view fallback) {
    std::string body = platform::trimmed(text.value_or(std::string_view{}),
                                         platform::TrimSet::whitespaceAndNewlines);
    if (!body.empty() && body.front() == '#') {
        body.erase(body.begin());
    }
    // Lengths count characters as a user sees them; the kept digits are plain ASCII, so checking
    // the last scalars is enough.
    const std::u32string scalars = platform::unicodeScalars(body);
    std::u32string six;
    switch (platform::graphemeCount(body)) {
        case 8:
            // Keeps the unsigned subtraction below from wrapping. "80FF0000" becomes "FF0000"; the
            // two dropped characters are not examined.
            if (scalars.size() < 6) {
                return std::string(fallback);
            }
            six = scalars.substr(scalars.size() - 6);
            break;
        case 6:
            six = scalars;
            break;
        case 3:
            for (char32_t c : scalars) {
                six.push_back(c);
                six.push_back(c);
            }
            break;
        default:
            return std::string(fallback);
    }
    // Six visible characters can hold more than six scalars, for instance a letter with a
    // combining accent, so the size is tested as well as the digits.
    if (six.size() != 6 || !allHexDigits(six)) {
        return std::string(fallback);
    }
    return upperHex(six);
}

MenuBarAppearanceSettings MenuBarAppearanceSettings::normalized() const {
    MenuBarAppearanceSettings out = *this;
    out.tintColor = normalizedHex(tintColor, kDefaultTintColor);
    out.tintColorDark = normalizedHex(tintColorDark, kDefaultTintColorDark);
    return out;
}

Result<MenuBarAppearanceSettings> MenuBarAppearanceSettings::fromJson(const Json& json,
                                                                      DateStyle dates) {
    auto reader = JsonFieldReader::open(json, dates);
    if (!reader) {
        return platform::fail(reader.error());
    }
    MenuBarAppearanceSettings s;
    std::optional<std::string> tint;
    std::optional<std::string> tintDark;
    reader->read("isEnabled", s.isEnabled);
    reader->read("useLiquidGlass", s.useLiquidGlass);
    reader->read("tintColor", tint);
    reader->read("tintOpacity", s.tintOpacity);
    reader->read("tintColorDark", tintDark);
    reader->read("tintOpacityDark", s.tintOpacityDark);
    reader->read("hasShadow", s.hasShadow);
    reader->read("shadowOpacity", s.shadowOpacity);
    reader->read("hasBorder", s.hasBorder);
    reader->read("borderColor", s.borderColor);
    reader->read("borderWidth", s.borderWidth);
    reader->read("hasRoundedCorners", s.hasRoundedCorners);
    reader->read("cornerRadius", s.cornerRadius);
    // The single reads are not checked one by one; a failure among them surfaces here, before the
    // tints are normalized.
    if (auto done = reader->finish(); !done) {
        return platform::fail(done.error());
    }
    // A missing tint reads as the empty text, which normalizes to the default.
    s.tintColor = normalizedHex(tint.value_or(""), kDefaultTintColor);
    s.tintColorDark = normalizedHex(tintDark.value_or(""), kDefaultTintColorDark);
    return s;
}

// The template can be defined in this source file because both instantiations are made below. The
// keys must match those in fromJson, or a saved value would read back as its default.
template <class Writer>
void MenuBarAppearanceSettings::writeFields(Writer& w) const {
    w.write("isEnabled", isEnabled);
    w.write("useLiquidGlass", useLiquidGlass);
    w.write("tintColor", tintColor);
    w.write("tintOpacity", tintOpacity);
    w.write("tintColorDark", tintColorDark);
    w.write("tintOpacityDark", tintOpacityDark);
    w.write("hasShadow", hasShadow);
    w.write("shadowOpacity", shadowOpacity);
    w.write("hasBorder", hasBorder);
    w.write("borderColor", borderColor);
    w.write("borderWidth", borderWidth);
    w.write("hasRoundedCorners", hasRoundedCorners);
    w.write("cornerRadius", cornerRadius);
}

Json MenuBarAppearanceSettings::toJson(DateStyle dates) const {
    JsonFieldWriter w(dates);
    writeFields(w);
    return w.take();
}

void MenuBarAppearanceSettings::writeJson(JsonTextWriter& w) const {
    writeFields(w);
}

}  // namespace tovelin
