/*
 * Turns the model's settings and its two appearance flags into the node tree of the overlay. The
 * view subscribes to the model, so a change there runs the body again; within a geometry reader it
 * takes one copy of the settings, builds the clip for the measured size, picks glass or a flat
 * tint as the fill, and lays the border over its bottom edge. Clip and shadow are applied last, to
 * the whole stack.
 */
#include "settingsui/MenuBarOverlayView.h"

#include "platform/foundation/ProcessContext.h"
#include "settingsui/ColorHex.h"

namespace tovelin {

namespace ui = platform::ui;

namespace {

constexpr const char* kRegularGlass = "glassEffect.regular";
constexpr double kShadowRadius = 4;
constexpr double kShadowOffsetY = 2;

}  // namespace

bool systemHasPlatformGlass() {
    return platform::ProcessContext::current()->operatingSystemVersion.isAtLeast(26, 0);
}

MenuBarOverlayViewModel::MenuBarOverlayViewModel(bool reduceTransparency, bool isDarkAppearance)
    : reduceTransparency(this, reduceTransparency), isDarkAppearance(this, isDarkAppearance) {}

std::string MenuBarOverlayViewModel::tintText() const {
    auto s = settings.get();
    return isDarkAppearance.get() ? s.tintColorDark : s.tintColor;
}

// With Reduce Transparency on, a stored 0.2 comes out as 0.5 while 0.8 stays 0.8; with it off, the
// stored number passes through unchanged, so any range limit has to come from the settings record.
double MenuBarOverlayViewModel::tintOpacity() const {
    auto s = settings.get();
    double opacity = isDarkAppearance.get() ? s.tintOpacityDark : s.tintOpacity;
    // Without transparency a faint tint would read as no tint at all.
    if (reduceTransparency.get() && opacity <= kReducedTransparencyMinimumOpacity)
        return kReducedTransparencyMinimumOpacity;
    return opacity;
}

ui::Color MenuBarOverlayViewModel::tintColor() const {
    return colorFromHex(tintText()).opacity(tintOpacity());
}

bool MenuBarOverlayViewModel::usesGlass() const {
    return !reduceTransparency.get() && settings.get().useLiquidGlass && systemHasPlatformGlass();
}

AnyShape overlayClipShape(const MenuBarAppearanceSettings& settings) {
    if (!settings.hasRoundedCorners)
        return {[](const platform::Rect&) { return ui::Shape::rectangle(); }};
    // Copied out because the returned closure may run after the settings reference has gone.
    double radius = settings.cornerRadius;
    return {[radius](const platform::Rect&) {
        // Only the two middle radii are set, which are the bottom corners; the top ones stay
        // square against the screen edge.
        return ui::Shape::unevenRoundedRectangle(0, radius, radius, 0, true);
    }};
}

ui::Node MenuBarOverlayView::body(ui::Scope& scope) const {
    scope.observe(*viewModel);
    // The closure holds its own shared pointer, so the model lives as long as the reader can still
    // call it.
    return ui::GeometryReader([vm = viewModel](platform::Size size) {
        const MenuBarOverlayViewModel& model = *vm;
        const MenuBarAppearanceSettings s = model.settings.get();
        const ui::Shape clip = overlayClipShape(s).path({0, 0, size.width, size.height});
        const ui::Color tint = model.tintColor();
        // The system is asked again as the fill is built: glass exists only from macOS 26.
        ui::Node fill =
            model.usesGlass() && systemHasPlatformGlass()
                ? ui::Rectangle()
                      .fill(ui::Color::clear())
                      .background(ui::Paint::namedStyle(kRegularGlass), clip)
                      .overlay(ui::Rectangle().fill(tint).ignoresSafeArea())
                      .attribute("overlay.fill", std::string("glass"))
                : ui::Rectangle().fill(tint).attribute("overlay.fill", std::string("tint"));
        // The border comes second so that it paints over the fill, and the bottom alignment puts
        // its strip on the lower edge.
        ui::Node stack =
            ui::ZStack(std::move(fill), ui::when(s.hasBorder,
                                                 [&s] {
                                                     return ui::Rectangle()
                                                         .fill(colorFromHex(s.borderColor))
                                                         .frame(std::nullopt, s.borderWidth)
                                                         .attribute("overlay.border", true);
                                                 }))
                .alignment(ui::Alignment::bottom());
        const ui::Color shadow =
            s.hasShadow ? ui::Color::black().opacity(s.shadowOpacity) : ui::Color::clear();
        // The shadow must follow the clip: applied earlier, it would be cut off at the clip's
        // outline. Without a shadow the same modifier stays in place with a clear color and zero
        // sizes.
        return std::move(stack)
            .maxWidthInfinity(ui::Alignment::top())
            .maxHeightInfinity(ui::Alignment::top())
            .clipShape(clip)
            .shadow(shadow, s.hasShadow ? kShadowRadius : 0, 0, s.hasShadow ? kShadowOffsetY : 0)
            .allowsHitTesting(false);
    });
}

}  // namespace tovelin
