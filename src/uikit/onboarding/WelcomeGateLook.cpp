/*
 * Supplies what the gate's pages share: the product key and window size derived from it, the
 * permission page's configuration, and the colours, button styles, transition, background and
 * small text builders. A display name is first reduced to a key, which then selects per-product
 * values such as the canvas size. The builders return plain nodes or lists of nodes, leaving
 * stacking and spacing to the page that calls them. Nothing here changes after it is made; the
 * shared colours, gradient and size table are created on first use and kept for the life of the
 * process.
 */
#include "uikit/onboarding/WelcomeGateLook.h"

#include <algorithm>
#include <map>

#include "uikit/VellBackgrounds.h"
#include "uikit/VellColors.h"

namespace tovelin::vellui {

using namespace platform::ui;

// Drops spaces and lowers A to Z, so "Rova Pad" becomes "rovapad". Other characters, including
// tabs, hyphens and the bytes of non-ASCII letters, pass through unchanged, and an empty name
// gives an empty key.
std::string welcomeGateProductKey(const std::string& appName) {
    std::string key;
    key.reserve(appName.size());
    for (char c : appName) {
        if (c == ' ')
            continue;
        key.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    return key;
}

// Expects a finished key; a display name such as "Rova Pad" would miss the table. Any key without
// an entry, the empty one included, gets 700 by 520.
platform::Size WelcomeGateLayoutPolicy::windowSize(const std::string& productKey) {
    // The family's applications with more to show on their pages ask for a larger canvas.
    static const std::map<std::string, platform::Size> sizes = {
        {"rovapad", {760, 560}},
        {"rovanote", {740, 540}},
    };
    auto it = sizes.find(productKey);
    return it == sizes.end() ? platform::Size{700, 520} : it->second;
}

WelcomeGatePermissionConfig::Section::Section(
    std::string title, std::vector<WelcomeGateIconText> bullets,
    std::optional<std::string> grantedMessage, std::optional<std::string> actionLabel,
    std::optional<std::string> actionHint, bool initiallyGranted,
    std::function<bool()> refreshGranted, std::function<void()> action)
    : title(std::move(title)),
      bullets(std::move(bullets)),
      grantedMessage(std::move(grantedMessage)),
      actionLabel(std::move(actionLabel)),
      actionHint(std::move(actionHint)),
      initiallyGranted(initiallyGranted),
      refreshGranted(std::move(refreshGranted)),
      action(std::move(action)) {}

// The one-section form: the same values fill the single section and the flat fields beside it. The
// section takes copies because the parameters are moved from afterwards. Members are initialised
// in the order the class declares them, not the order written here, so `sections` must stay
// declared ahead of the fields that move from these parameters, or it would copy emptied values.
WelcomeGatePermissionConfig::WelcomeGatePermissionConfig(
    std::string title, std::vector<WelcomeGateIconText> bullets,
    std::optional<std::string> grantedMessage, std::optional<std::string> actionLabel,
    std::optional<std::string> actionHint, bool initiallyGranted,
    std::function<bool()> refreshGranted, std::function<void()> action)
    : title(title),
      sections{Section(title, bullets, grantedMessage, actionLabel, actionHint, initiallyGranted,
                       refreshGranted, action)},
      bullets(std::move(bullets)),
      grantedMessage(std::move(grantedMessage)),
      actionLabel(std::move(actionLabel)),
      actionHint(std::move(actionHint)),
      initiallyGranted(initiallyGranted),
      refreshGranted(std::move(refreshGranted)),
      action(std::move(action)) {}

WelcomeGatePermissionConfig::WelcomeGatePermissionConfig(std::string title,
                                                         std::vector<Section> sections)
    : title(std::move(title)), sections(std::move(sections)) {
    // The parameter has been moved from and hides the member of the same name, so `this->` is
    // needed to reach the stored list. Texts and action of the first section are mirrored into the
    // flat fields; with no sections they keep their defaults.
    if (!this->sections.empty()) {
        const Section& first = this->sections.front();
        bullets = first.bullets;
        grantedMessage = first.grantedMessage;
        actionLabel = first.actionLabel;
        actionHint = first.actionHint;
        action = first.action;
    }
    // The whole counts as granted at the start only if every section does: granted and not granted
    // together give false. For an empty list all_of answers true, so a configuration without
    // sections starts as granted.
    initiallyGranted = std::all_of(this->sections.begin(), this->sections.end(),
                                   [](const Section& s) { return s.initiallyGranted; });
}

// A purely informative section: it has no action label, and both callbacks are empty functions, so
// code that uses them must test them before calling.
WelcomeGatePermissionConfig WelcomeGatePermissionConfig::defaultConfig() {
    return WelcomeGatePermissionConfig(
        "Privacy First",
        {{"video.slash.fill", "No screen recording or screenshots."},
         {"doc.text.magnifyingglass",
          "Your files, scripts, clipboard, and other personal content are not captured."},
         {"chart.bar.xaxis",
          "Anonymous aggregate product events may be sent as described in the privacy policy."}},
        "Your personal content stays on your device. No extra access is required here.",
        std::nullopt, std::nullopt, false, nullptr, nullptr);
}

// MARK: - Look

// Each constant is made by a thread-safe one-time initializer on first use.
const Color& gateNavy() {
    static const Color c = Color::named("gateNavy", 0.08, 0.10, 0.18);
    return c;
}
const Color& gateDeepTeal() {
    return VellColors::deepTeal();
}
const Color& gateTeal() {
    return VellColors::brandTeal();
}
const Color& gateCyan() {
    return VellColors::skyCyan();
}
// Built from the colour functions inside a local static, so it does not depend on the order in
// which globals of different source files are initialised.
const Paint& gateGradient() {
    static const Paint p = Paint::linearGradient({gateCyan(), gateTeal()}, UnitPoint::leading(),
                                                 UnitPoint::trailing());
    return p;
}

ButtonStyle OnboardingPrimaryButtonStyle::style() const {
    ButtonStyle s;
    s.name = "OnboardingPrimaryButtonStyle";
    // The closure holds a copy of this style, so the returned ButtonStyle stays valid after a
    // temporary it was made from is gone.
    s.makeBody = [look = *this](Node label, const ButtonConfiguration& c) {
        return look.makeBody(std::move(label), c);
    };
    s.parameters = {{"cornerRadius", cornerRadius},
                    {"horizontalPadding", horizontalPadding},
                    {"verticalPadding", verticalPadding}};
    return s;
}

// Pressing shrinks the button to 0.99 and pulls the shadow in, from radius 8 and offset 3 to 3 and
// 1, which makes it look pushed down. Glass and outline take the same corner radius and must
// change together.
Node OnboardingPrimaryButtonStyle::makeBody(Node label, const ButtonConfiguration& c) const {
    const bool pressed = c.isPressed;
    VellGlassParameters glass{
        cornerRadius, VellColors::cyan(), VellColors::lightBlue(), 0.6, 0.22, true, 0.18, 7, 3};
    const double scale = pressed ? 0.99 : 1;
    return std::move(label)
        .foreground(Color::white())
        .padding(EdgeInsets::symmetric(horizontalPadding, verticalPadding))
        .background(view(VellGlassRoundedBackground{glass}))
        .overlay(RoundedRectangle(cornerRadius, true).stroke(Color::white().opacity(0.18), 0.9))
        .shadow(gateDeepTeal().opacity(pressed ? 0.2 : 0.3), pressed ? 3 : 8, 0, pressed ? 1 : 3)
        .scaleEffect(scale, scale)
        .animation(Animation::easeInOut(0.14), pressed);
}

ButtonStyle OnboardingSecondaryButtonStyle::style() const {
    ButtonStyle s;
    s.name = "OnboardingSecondaryButtonStyle";
    // Captures a copy for the same reason as the primary style: the closure outlives this call.
    s.makeBody = [look = *this](Node label, const ButtonConfiguration& c) {
        return look.makeBody(std::move(label), c);
    };
    s.parameters = {{"cornerRadius", cornerRadius}};
    return s;
}

// Has no shadow or glass; a press is shown by a brighter fill, 0.14 instead of 0.08, and the
// slight shrink. Unlike in the primary style the padding is fixed, and only the corner radius can
// be set.
Node OnboardingSecondaryButtonStyle::makeBody(Node label, const ButtonConfiguration& c) const {
    const bool pressed = c.isPressed;
    const double scale = pressed ? 0.99 : 1;
    return std::move(label)
        .foreground(Color::white())
        .padding(EdgeInsets::symmetric(14, 7))
        .background(RoundedRectangle(cornerRadius, true)
                        .fill(Color::white().opacity(pressed ? 0.14 : 0.08)))
        .overlay(RoundedRectangle(cornerRadius, true).stroke(Color::white().opacity(0.22), 0.9))
        .scaleEffect(scale, scale)
        .animation(Animation::easeInOut(0.14), pressed);
}

// Both pages travel the same way. Going forward, the new page enters from the trailing edge while
// the old one leaves by the leading edge; going back swaps the two. The direction must therefore
// be known when the page changes.
Transition pagerTransition(bool forward) {
    Transition in =
        Transition::opacity().combined(Transition::move(forward ? Edge::trailing : Edge::leading));
    Transition out =
        Transition::opacity().combined(Transition::move(forward ? Edge::leading : Edge::trailing));
    return Transition::asymmetric(std::move(in), std::move(out));
}

// The layers are drawn in this order, with the library's gradient at the bottom. The two fills
// above it are almost transparent and end in clear, so they only tint it; an opaque colour in
// either would hide the base.
Node gateBackground() {
    return ZStack(
        view(VellGradientBackground{VellGradientBackgroundStyle::standard,
                                    VellGradientBackgroundMotion::static_, true}),
        Fill(Paint::radialGradient({gateDeepTeal().opacity(0.14), Color::clear()}, UnitPoint::top(),
                                   50, 400)),
        Fill(Paint::linearGradient({Color::blue().opacity(0.06),
                                    Color::named("indigo", 0.35, 0.34, 0.84, 0.04), Color::clear()},
                                   UnitPoint::topLeading(), UnitPoint::bottomTrailing())));
}

// Answers two loose nodes, not a stack, so the caller picks the gap. They carry no colour either,
// which lets welcomeChip tint both at once.
std::vector<Node> iconLabel(const std::string& icon, const std::string& text) {
    const Font font = Font::system(14, Font::Weight::semibold);
    std::vector<Node> out;
    out.push_back(Symbol(icon).font(font));
    out.push_back(Text(text).font(font));
    return out;
}

std::vector<Node> titleSubtitle(const std::string& title, const std::string& subtitle,
                                double titleSize, double subtitleSize) {
    std::vector<Node> out;
    out.push_back(gateText(title, titleSize, Font::Weight::semibold));
    out.push_back(gateText(subtitle, subtitleSize, Font::Weight::medium));
    return out;
}

// The icon gets a fixed width, 14 when compact and 16 otherwise, so that texts line up from row to
// row although symbols differ in width. Its height is left open, and a long text wraps beside it.
std::vector<Node> featureRow(const std::string& icon, const std::string& text, bool compact,
                             double iconSize, double textSize) {
    std::vector<Node> out;
    out.push_back(Symbol(icon)
                      .font(Font::system(iconSize, Font::Weight::semibold))
                      .foreground(gateCyan())
                      .frame(compact ? 14.0 : 16.0, std::nullopt));
    out.push_back(wrapping(gateText(text, textSize, Font::Weight::medium)));
    return out;
}

// The colour is always white, so text that needs another paint, such as the gradient titles, is
// built directly from Text.
Node gateText(std::string text, double size, Font::Weight weight, Font::Design design) {
    return Text(std::move(text))
        .font(Font::system(size, weight, design))
        .foreground(Color::white());
}

// Width stays flexible while height is fixed to what the text needs. A long text therefore breaks
// into more lines instead of being cut short when the surrounding stack is tight on height.
Node wrapping(Node text) {
    return std::move(text).fixedSize(false, true);
}

}  // namespace tovelin::vellui
