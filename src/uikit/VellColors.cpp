/*
 * Supplies colours and fonts mostly as references to function-local statics, so callers share one
 * object. Some accessors forward to another one and some constants derive from another by opacity;
 * the first call then builds the source on the way, so no start-up order between files matters.
 * Settings icon colours and adaptive colours are instead built on each call and returned by value.
 * The environment functions pair writers with readers that share a key and a value type, and the
 * readers fall back to a default.
 */
#include "uikit/VellColors.h"

namespace tovelin {

using ui::Color;
using ui::Font;

namespace {

// Components are fractions from 0 to 1, unlike the 0 to 255 integers in color() below. The name
// passed is that of the accessor itself.
Color srgb(const char* name, double r, double g, double b) {
    return Color::named(name, r, g, b);
}

}  // namespace

// Each constant is made by a thread-safe one-time initializer on first use.
const Color& VellColors::accent() {
    // Forwards instead of making a second static, so both accessors return the very same object
    // and a change to brandTeal() changes the accent too.
    return brandTeal();
}
const Color& VellColors::success() {
    static const Color c = Color::green();
    return c;
}
const Color& VellColors::error() {
    static const Color c = Color::red();
    return c;
}
const Color& VellColors::warning() {
    static const Color c = Color::orange();
    return c;
}
const Color& VellColors::info() {
    static const Color c = Color::blue();
    return c;
}
const Color& VellColors::statusGreen() {
    static const Color c = Color::green();
    return c;
}
const Color& VellColors::statusRed() {
    static const Color c = Color::red();
    return c;
}
const Color& VellColors::statusOrange() {
    static const Color c = Color::orange();
    return c;
}
const Color& VellColors::brandTeal() {
    static const Color c = srgb("brandTeal", 0.05, 0.64, 0.78);
    return c;
}
const Color& VellColors::deepTeal() {
    static const Color c = srgb("deepTeal", 0.06, 0.45, 0.56);
    return c;
}
const Color& VellColors::skyCyan() {
    static const Color c = srgb("skyCyan", 0.36, 0.86, 0.95);
    return c;
}
const Color& VellColors::accentBlue() {
    static const Color c = srgb("accentBlue", 0.22, 0.45, 1.00);
    return c;
}
const Color& VellColors::royalBlue() {
    static const Color c = srgb("royalBlue", 0.10, 0.24, 0.78);
    return c;
}
const Color& VellColors::lightBlue() {
    static const Color c = srgb("lightBlue", 0.57, 0.76, 1.00);
    return c;
}
const Color& VellColors::cyan() {
    static const Color c = srgb("cyan", 0.32, 0.88, 0.94);
    return c;
}
const Color& VellColors::navy() {
    static const Color c = srgb("navy", 0.11, 0.20, 0.46);
    return c;
}
const Color& VellColors::deepNavy() {
    static const Color c = srgb("deepNavy", 0.07, 0.14, 0.32);
    return c;
}
const Color& VellColors::slateBlue() {
    static const Color c = srgb("slateBlue", 0.14, 0.26, 0.56);
    return c;
}
const Color& VellColors::highlight() {
    return accentBlue();
}
const Color& VellColors::surfaceDark() {
    return deepNavy();
}
const Color& VellColors::slateBlueWash() {
    static const Color c = slateBlue().opacity(0.1);
    return c;
}
const Color& VellColors::glow() {
    return cyan();
}
const Color& VellColors::white20() {
    static const Color c = Color::white().opacity(0.2);
    return c;
}
const Color& VellColors::white12() {
    static const Color c = Color::white().opacity(0.12);
    return c;
}
const Color& VellColors::black20() {
    static const Color c = Color::black().opacity(0.2);
    return c;
}

Color color(VellSettingsIconSemantic semantic) {
    // Dividing by 255.0 rather than 255 keeps the fraction: 174 / 255.0 is about 0.682, while
    // integer division would give 0.
    auto rgb255 = [](const char* name, int r, int g, int b) {
        return Color::named(name, r / 255.0, g / 255.0, b / 255.0);
    };
    switch (semantic) {
        case VellSettingsIconSemantic::general:
            return rgb255("settings.general", 174, 184, 199);
        case VellSettingsIconSemantic::rules:
            return rgb255("settings.rules", 255, 176, 66);
        case VellSettingsIconSemantic::appearance:
            return rgb255("settings.appearance", 199, 147, 250);
        case VellSettingsIconSemantic::shortcuts:
            return rgb255("settings.shortcuts", 97, 184, 255);
        case VellSettingsIconSemantic::content:
            return rgb255("settings.content", 97, 217, 143);
        case VellSettingsIconSemantic::sync:
            return rgb255("settings.sync", 82, 224, 240);
        case VellSettingsIconSemantic::storage:
            return rgb255("settings.storage", 245, 138, 61);
        case VellSettingsIconSemantic::about:
            return rgb255("settings.about", 202, 217, 235);
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // that checks enum switches can warn when a new kind lacks a colour.
    return Color::white();
}

// Dark uses an 8 percent white film that lets what lies behind show through; the light surface is
// opaque white.
Color AdaptiveColors::surface() const {
    return colorScheme == ui::ColorScheme::dark ? Color::white().opacity(0.08) : Color::white();
}
Color AdaptiveColors::border() const {
    return colorScheme == ui::ColorScheme::dark ? Color::white().opacity(0.12)
                                                : VellColors::brandTeal().opacity(0.18);
}
Color AdaptiveColors::shadow() const {
    return colorScheme == ui::ColorScheme::dark ? Color::black().opacity(0.15)
                                                : VellColors::deepTeal().opacity(0.12);
}
double AdaptiveColors::shadowRadius() const {
    return colorScheme == ui::ColorScheme::dark ? 8 : 6;
}

AdaptiveColors adaptiveColors(const ui::Environment& environment) {
    // The type asked for must stay the one setAdaptiveColors() stores under this key. The default
    // object passed here has the dark scheme.
    return environment.value<AdaptiveColors>(AdaptiveColorsKey, AdaptiveColors{});
}
void setAdaptiveColors(ui::Environment& environment, AdaptiveColors colors) {
    environment.values[AdaptiveColorsKey] = colors;
}

std::optional<Color> brandAccent(const ui::Environment& environment) {
    // The optional itself is the stored type, so an unset key and a key holding an empty optional
    // both read as none.
    return environment.value<std::optional<Color>>(VellBrandAccentKey, std::nullopt);
}
std::optional<Color> brandAccentSoft(const ui::Environment& environment) {
    return environment.value<std::optional<Color>>(VellBrandAccentSoftKey, std::nullopt);
}

// An absent accent or soft is still written, as an empty optional, so it replaces a value the
// environment already held under that key. The tint follows the accent alone; soft does not affect
// it. The lambda copies both colours and so does not rely on this call's parameters.
ui::Node vellBrandAccent(ui::Node content, std::optional<Color> accent, std::optional<Color> soft) {
    return std::move(content).environment(
        [accent, soft](ui::Environment& e) {
            e.values[VellBrandAccentKey] = accent;
            e.values[VellBrandAccentSoftKey] = soft;
            e.tint = accent ? std::optional<ui::Paint>(ui::Paint(*accent)) : std::nullopt;
        },
        "vellBrandAccent");
}

const Font& VellTypography::bodyMedium() {
    static const Font f = Font::system(bodySize, Font::Weight::medium);
    return f;
}
const Font& VellTypography::bodySemibold() {
    static const Font f = Font::system(bodySize, Font::Weight::semibold);
    return f;
}
const Font& VellTypography::headingSemibold() {
    // The heading size equals the body size (13), so this font has the same size and weight as
    // bodySemibold(); the separate constant lets headings change alone.
    static const Font f = Font::system(headingSize, Font::Weight::semibold);
    return f;
}
const Font& VellTypography::titleBold() {
    static const Font f = Font::system(titleSize, Font::Weight::bold);
    return f;
}
const Font& VellTypography::bodyMonospaced() {
    static const Font f = Font::system(bodySize).monospaced();
    return f;
}
const Color& VellTypography::primaryOnDark() {
    static const Color c = Color::white();
    return c;
}

}  // namespace tovelin
