/*
 * Builds the permission page from the service's current grant and rebuilds it when that grant
 * changes. The page is a fixed heading and list of promises, followed by either a confirmation or
 * a button with its instruction. Pressing the button only asks the service to open the settings;
 * the switch to the confirmation comes back separately, through the observed value.
 */
#include "onboarding/PermissionPage.h"

#include "menubar/scan/AccessibilityService.h"
#include "onboarding/OnboardingLook.h"

namespace tovelin {

using namespace platform::ui;

namespace {

using W = Font::Weight;

// The symbols differ in width, so a fixed 28-point column makes the texts of the rows start at the
// same place.
Node promiseRow(const char* symbol, const char* text) {
    return HStack(Symbol(symbol)
                      .font(Font::system(20))
                      .foreground(OnboardingPalette::teal())
                      .frame(28, std::nullopt),
                  onboardingText(text, 17, Color::white(), W::medium))
        .spacing(10);
}

Node confirmation() {
    return HStack(Symbol("checkmark.circle.fill").foreground(Color::green()),
                  onboardingText("Permission granted — you're all set!", 16, Color::green(),
                                 W::semibold))
        .spacing(8)
        .padding(Edges::top, 8);
}

// The button's action outlives this call, so it holds the service weakly and does not extend its
// life. If the service is gone, or was null from the start, a press does nothing.
Node openSettingsButton(std::weak_ptr<AccessibilityService> service) {
    // The service opens the pane; whether it could is not the page's concern (a second press
    // simply tries again).
    Node label = HStack(Symbol("lock.open.fill").font(Font::system(14)),
                        Text("Open Accessibility Settings").font(Font::system(15, W::semibold)))
                     .spacing(8);
    return VStack(Button(std::move(label),
                         [service] {
                             if (auto s = service.lock())
                                 (void)s->openAccessibilitySettings();
                         })
                      .buttonStyle(OnboardingPrimaryButtonStyle{10, 18, 10}),
                  onboardingText("Toggle Tovelin on in the list that appears", 13,
                                 onboardingSecondaryWhite()))
        .spacing(24);
}

}  // namespace

// A null service is allowed: the page then counts as not granted and observes nothing, so it stays
// on the button.
Node PermissionPage::body(Scope& s) const {
    const bool granted = accessibilityService && accessibilityService->isGranted.get();
    // Reading the value alone would not bring the page back here; the observation makes a later
    // grant or withdrawal run this body again.
    if (accessibilityService)
        s.observe(accessibilityService->isGranted);
    // The two spacers centre the content vertically. Both alternatives are built on each pass and
    // the flag picks the one to show, so building either must have no side effects.
    return VStack(Spacer(),
                  Symbol("lock.shield.fill")
                      .font(Font::system(48))
                      .foreground(OnboardingPalette::teal()),
                  onboardingText("Grant Access", 28, Color::white(), W::bold, Font::Design::serif),
                  VStack(promiseRow("video.slash.fill", "No screen recording."),
                         promiseRow("eye.slash.fill", "No screenshots."),
                         promiseRow("icloud.slash", "No menu bar contents uploaded."))
                      .alignment(Alignment::leading())
                      .spacing(12),
                  either(granted, confirmation(), openSettingsButton(accessibilityService)),
                  Spacer())
        .spacing(24)
        .padding(Edges::horizontal, 40);
}

}  // namespace tovelin
