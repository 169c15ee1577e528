#pragma once
// The look the welcome window and every one of its pages share: the window background
// (`OnboardingBackground`), the glassy button of the pager and the permission page
// (`OnboardingPrimaryButtonStyle`) and the onboarding's colour constants (`OnboardingPalette`).
// The background and the palette are the application's own; the button is the library's.
//
// The palette constants are made once, on first use, and never change; any thread may read them.
// The views and the style belong to the main thread.
#include <string>

#include "platform/ui/Node.h"
#include "platform/ui/State.h"
#include "uikit/onboarding/WelcomeGateLook.h"

namespace tovelin {

namespace ui = platform::ui;

struct OnboardingPalette {
    static const ui::Color& surface();
    static const ui::Color& surfaceDeep();
    static const ui::Color& tealDeep();
    static const ui::Color& teal();
    static const ui::Color& cyan();
    /// Sky cyan to brand teal, leading to trailing: the highlighted words of the titles.
    static const ui::Paint& accentGradient();
};

/// A white label on tinted glass with a thin white rim and a teal shadow; a press shrinks it to
/// 99 % and tightens the shadow, animated over 0.14 s: the very button the library's welcome gate
/// draws, so the two first-run screens cannot drift apart.
using OnboardingPrimaryButtonStyle = vellui::OnboardingPrimaryButtonStyle;

/// The welcome window's background: a sidebar blur, a teal glow from the top edge and a faint
/// blue-to-indigo wash, filling the view.
struct OnboardingBackground {
    ui::Node body(ui::Scope&) const;
    bool operator==(const OnboardingBackground&) const = default;
};

/// A text of the pages: the system font at `size` (its weight and design), in `color`.
ui::Node onboardingText(std::string text, double size, ui::Color color,
                        ui::Font::Weight weight = ui::Font::Weight::regular,
                        ui::Font::Design design = ui::Font::Design::standard);
/// White at 90 %, the pages' secondary text colour.
ui::Color onboardingSecondaryWhite();

}  // namespace tovelin
