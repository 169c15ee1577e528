#pragma once
// What the library's welcome gate (WelcomeGateView.h) and its pages share: the product key an
// application's name gives and the content size chosen from it, the permission configuration an
// application hands in (with the default "Privacy First" one, which asks for nothing), and the
// gate's look: its colours, its two button styles, its background and the small row builders the
// pages compose.
//
// The gate belongs to the library, not to this application: its button styles carry the same
// names as the application's own onboarding look (onboarding/OnboardingLook.h) but are separate
// types, so the gate lives in the `vellui` namespace. Colours are made once, on first use, and
// never change; everything else belongs to the main thread.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/geometry/Geometry.h"
#include "platform/ui/Node.h"
#include "platform/ui/State.h"

namespace tovelin::vellui {

namespace ui = platform::ui;

/// A symbol and a text: one feature of an application, or one bullet of a permission card.
struct WelcomeGateIconText {
    std::string icon;
    std::string text;
    bool operator==(const WelcomeGateIconText&) const = default;
};

/// The application's name in lower case with every space removed ("Tovelin" gives "tovelin").
std::string welcomeGateProductKey(const std::string& appName);

/// The gate's content size by product key; the body and the window use the same rule.
struct WelcomeGateLayoutPolicy {
    WelcomeGateLayoutPolicy() = delete;
    static platform::Size windowSize(const std::string& productKey);
};

/// What the permission page shows. The gate reads only `title` and `sections`; the other fields
/// summarize the sections for callers that ask one permission only.
struct WelcomeGatePermissionConfig {
    struct Section {
        std::string title;
        std::vector<WelcomeGateIconText> bullets;
        std::optional<std::string> grantedMessage;
        std::optional<std::string> actionLabel;
        std::optional<std::string> actionHint;
        bool initiallyGranted = false;
        /// Asked for the grant state whenever the application becomes active.
        std::function<bool()> refreshGranted;
        /// Run by the card's button.
        std::function<void()> action;

        Section(std::string title, std::vector<WelcomeGateIconText> bullets,
                std::optional<std::string> grantedMessage, std::optional<std::string> actionLabel,
                std::optional<std::string> actionHint, bool initiallyGranted,
                std::function<bool()> refreshGranted, std::function<void()> action);
    };

    std::string title;
    std::vector<Section> sections;
    std::vector<WelcomeGateIconText> bullets;
    std::optional<std::string> grantedMessage;
    std::optional<std::string> actionLabel;
    std::optional<std::string> actionHint;
    bool initiallyGranted = false;
    std::function<bool()> refreshGranted;
    std::function<void()> action;

    /// One permission: these values, and one section holding the same.
    WelcomeGatePermissionConfig(std::string title, std::vector<WelcomeGateIconText> bullets,
                                std::optional<std::string> grantedMessage,
                                std::optional<std::string> actionLabel,
                                std::optional<std::string> actionHint, bool initiallyGranted,
                                std::function<bool()> refreshGranted, std::function<void()> action);
    /// Several permissions: the summary is the first section's (empty without sections), granted
    /// only when every section starts granted, with no refresh of its own.
    WelcomeGatePermissionConfig(std::string title, std::vector<Section> sections);

    /// "Privacy First": asks for nothing and says what the application does not collect.
    static WelcomeGatePermissionConfig defaultConfig();
};

// MARK: - Look

const ui::Color& gateNavy();
const ui::Color& gateDeepTeal();
const ui::Color& gateTeal();
const ui::Color& gateCyan();
/// Cyan to teal, leading to trailing.
const ui::Paint& gateGradient();

/// The gate's glassy button: a white label on cyan glass with a thin white rim and a deep-teal
/// shadow; a press shrinks it to 99 % and tightens the shadow, over 0.14 s.
struct OnboardingPrimaryButtonStyle {
    double cornerRadius = 10;
    double horizontalPadding = 18;
    double verticalPadding = 10;

    ui::ButtonStyle style() const;
    operator ui::ButtonStyle() const { return style(); }  // NOLINT: a style where one is asked
    ui::Node makeBody(ui::Node label, const ui::ButtonConfiguration& configuration) const;
};

/// An outline button the library offers beside the primary one.
struct OnboardingSecondaryButtonStyle {
    double cornerRadius = 10;

    ui::ButtonStyle style() const;
    operator ui::ButtonStyle() const { return style(); }  // NOLINT: a style where one is asked
    ui::Node makeBody(ui::Node label, const ui::ButtonConfiguration& configuration) const;
};

/// A pager's page change: the new page fades in from the trailing edge and the old one out to the
/// leading edge going forward, the other way round going back.
ui::Transition pagerTransition(bool forward);

/// The gate's background: the library's still gradient, a deep-teal glow from the top and a
/// faint blue-to-indigo wash.
ui::Node gateBackground();

/// The symbol and the text of a chip, both 14 pt semibold, uncoloured: the caller's row colours
/// them.
std::vector<ui::Node> iconLabel(const std::string& icon, const std::string& text);
/// A white semibold title over a white medium subtitle, for the caller's stack.
std::vector<ui::Node> titleSubtitle(const std::string& title, const std::string& subtitle,
                                    double titleSize, double subtitleSize);
/// A cyan symbol in a fixed column (14 wide compact, else 16) and a white wrapping text.
std::vector<ui::Node> featureRow(const std::string& icon, const std::string& text, bool compact,
                                 double iconSize, double textSize);

/// A text in the system font at `size`, white unless given another colour.
ui::Node gateText(std::string text, double size,
                  ui::Font::Weight weight = ui::Font::Weight::regular,
                  ui::Font::Design design = ui::Font::Design::standard);
/// A text that takes as many lines as it needs (its height is never compressed).
ui::Node wrapping(ui::Node text);

}  // namespace tovelin::vellui
