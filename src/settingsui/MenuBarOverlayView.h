#pragma once
// What the appearance overlay shows: `MenuBarOverlayView` draws the tint, the optional glass, the
// optional bottom border, the rounded bottom corners and the shadow that a
// `MenuBarAppearanceSettings` value describes, from `MenuBarOverlayViewModel`, which the
// appearance service owns and updates; the view only reads it. Nothing in the view takes a
// click: the overlay lies over the menu bar and every click belongs to what is under it.
//
// The model's three properties notify only on a real change (the settings by the record's
// equality), so an unchanged push from the service redraws nothing. The derived values (tint,
// opacity, whether glass is drawn) are computed on every read. Main thread.
#include <functional>
#include <memory>
#include <string>

#include "platform/geometry/Geometry.h"
#include "platform/runtime/Published.h"
#include "platform/ui/Node.h"
#include "platform/ui/State.h"
#include "settingsui/MenuBarAppearanceSettings.h"

namespace tovelin {

class MenuBarOverlayViewModel : public platform::ObservableObject {
  public:
    /// Reduce Transparency as the workspace reports it; dark as the service resolves it.
    MenuBarOverlayViewModel(bool reduceTransparency, bool isDarkAppearance);

    /// The lowest tint opacity drawn while Reduce Transparency is on.
    static constexpr double kReducedTransparencyMinimumOpacity = 0.5;

    platform::Observed<MenuBarAppearanceSettings> settings{
        this, MenuBarAppearanceSettings{}.normalized()};
    platform::Observed<bool> reduceTransparency;
    platform::Observed<bool> isDarkAppearance;

    std::string tintText() const;
    double tintOpacity() const;
    platform::ui::Color tintColor() const;
    /// Reduce Transparency off, glass asked for, and a system that has the platform's glass.
    bool usesGlass() const;
};

/// A shape made of one function from a rectangle to the shape drawn in it.
struct AnyShape {
    std::function<platform::ui::Shape(const platform::Rect&)> pathBuilder;
    platform::ui::Shape path(const platform::Rect& rect) const { return pathBuilder(rect); }
};

/// The overlay's clip: only the two bottom corners rounded (continuous), or the plain rectangle.
AnyShape overlayClipShape(const MenuBarAppearanceSettings& settings);

struct MenuBarOverlayView {
    std::shared_ptr<MenuBarOverlayViewModel> viewModel;
    platform::ui::Node body(platform::ui::Scope& scope) const;
};

/// The operating system has the platform's glass effect (macOS 26 and later).
bool systemHasPlatformGlass();

}  // namespace tovelin
