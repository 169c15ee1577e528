/*
 * Supplies the colours, background and text helper that the onboarding pages build on. Two surface
 * colours and the accent gradient are made here; the remaining palette entries forward the
 * library's colours, so a change there reaches these pages too.
 */
#include "onboarding/OnboardingLook.h"

#include "uikit/VellBackgrounds.h"
#include "uikit/VellColors.h"

namespace tovelin {

using namespace platform::ui;

// Each constant is made by a thread-safe one-time initializer on first use.
const Color& OnboardingPalette::surface() {
    // The components run from 0 to 1: 0.08, 0.10, 0.18 is roughly 20, 26, 46 out of 255, a dark
    // blue.
    static const Color c = Color::named("onboarding.surface", 0.08, 0.10, 0.18);
    return c;
}
const Color& OnboardingPalette::surfaceDeep() {
    static const Color c = Color::named("onboarding.surfaceDeep", 0.06, 0.08, 0.16);
    return c;
}
const Color& OnboardingPalette::tealDeep() {
    return VellColors::deepTeal();
}
const Color& OnboardingPalette::teal() {
    return VellColors::brandTeal();
}
const Color& OnboardingPalette::cyan() {
    return VellColors::skyCyan();
}
const Paint& OnboardingPalette::accentGradient() {
    static const Paint p = Paint::linearGradient({VellColors::skyCyan(), VellColors::brandTeal()},
                                                 UnitPoint::leading(), UnitPoint::trailing());
    return p;
}

// The stack draws from back to front, so the blur has to stay first or it would cover both tints.
// The tints end in clear colour and stay at 14 % opacity or less, which keeps the blur visible
// through them.
Node OnboardingBackground::body(Scope&) const {
    return ZStack(view(VisualEffectBlur{"sidebar", "behindWindow", "active", true}),
                  Fill(Paint::radialGradient(
                      {OnboardingPalette::tealDeep().opacity(0.14), Color::clear()},
                      UnitPoint::top(), 50, 400)),
                  Fill(Paint::linearGradient(
                      {Color::blue().opacity(0.06), Color::named("indigo", 0.35, 0.34, 0.84, 0.04),
                       Color::clear()},
                      UnitPoint::topLeading(), UnitPoint::bottomTrailing())))
        .maxWidthInfinity()
        .maxHeightInfinity();
}

// The parameter order differs from Font::system: the colour sits between size and weight, so that
// weight and design can be left to their defaults.
Node onboardingText(std::string text, double size, Color color, Font::Weight weight,
                    Font::Design design) {
    return Text(std::move(text)).font(Font::system(size, weight, design)).foreground(color);
}

Color onboardingSecondaryWhite() {
    return Color::white().opacity(0.9);
}

}  // namespace tovelin
