/*
 * Builds three walkthrough pages: the plea not to skip, the two browse layouts and the guide to
 * the zones. Small local helpers make the repeated pieces (titles, pictures, cards, rows), and the
 * page bodies arrange them. The helpers take nodes by value and hand back decorated ones, so a
 * node is moved along from one to the next. The zone guide draws whatever rows it holds, while the
 * other two pages have fixed content.
 */
#include "onboarding/WalkthroughPages.h"

#include <limits>

#include "onboarding/OnboardingLook.h"

namespace tovelin {

using namespace platform::ui;

namespace {

using W = Font::Weight;
using D = Font::Design;

Color whiteAt(double opacity) {
    return Color::white().opacity(opacity);
}

/// "Core Workflow", "Advanced Workflow": a white word, then "Workflow" in the accent gradient.
Node workflowTitle(const std::string& lead) {
    // The words sit side by side with no spacing, so the gap must come from the end of `lead`:
    // "Core " gives "Core Workflow", on screen and in the accessibility label alike. Both words
    // keep their ideal size, so neither is shortened or wrapped in a narrow row.
    Font font = Font::system(28, W::bold, D::serif);
    return HStack(Text(lead).font(font).foreground(Color::white()).fixedSize(),
                  Text("Workflow")
                      .font(font)
                      .foreground(OnboardingPalette::accentGradient())
                      .fixedSize())
        .spacing(0)
        .accessibilityLabel(lead + "Workflow");
}

/// A picture of the asset catalogue, scaled to fit its width, clipped and lifted by a shadow.
Node picture(const std::string& name, Size natural, double cornerRadius, double shadowRadius,
             double shadowY, double shadowOpacity = 0.3) {
    // With no ratio given, the picture keeps its own: 640 by 400 shown 300 wide is 187.5 high. It
    // must be made resizable first, or it would stay at its natural size. The clip comes before
    // the shadow, because clipping afterwards would cut the shadow away.
    return ImageView(name, natural)
        .resizable()
        .aspectRatio(std::nullopt, false)
        .clipShape(Shape::roundedRectangle(cornerRadius, true))
        .shadow(Color::black().opacity(shadowOpacity), shadowRadius, 0, shadowY);
}

// The unlimited width makes two of these cards in a row share the space equally, with title,
// picture and caption centred in their half.
Node layoutCard(const std::string& title, Node image, const std::string& caption) {
    return VStack(onboardingText(title, 14, Color::white(), W::semibold), std::move(image),
                  onboardingText(caption, 13, onboardingSecondaryWhite())
                      .multilineTextAlignment(TextAlignment::center))
        .spacing(6)
        .maxWidthInfinity()
        .testId("layout-card");
}

// Leaves the width to the parent and insists on the height the text needs, so a long text breaks
// into more lines instead of being truncated when the page is tight.
Node wrapping(Node text) {
    return std::move(text).fixedSize(false, true);
}

/// The walkthrough cards: a faint white fill with a faint white rim.
Node card(Node content, double inset) {
    // The inset is applied first, so fill and rim lie outside it. Both use a radius of 10 and must
    // change together, or the rim would leave the fill's corners.
    auto shape = Shape::roundedRectangle(10, true);
    return std::move(content)
        .padding(inset)
        .background(RoundedRectangle(10, true).fill(whiteAt(0.04)))
        .overlay(ShapeView(shape).stroke(whiteAt(0.10), 1));
}

// The row widens to its container before the background is added, so the bands come out equally
// wide however short their texts are. The fixed 18-point icon column lines up the titles.
Node zoneRow(const ZoneGuidePage::ZoneRow& row) {
    return HStack(Symbol(row.icon)
                      .font(Font::system(13, W::bold))
                      .foreground(row.accent)
                      .frame(18, std::nullopt),
                  VStack(onboardingText(row.title, 14, Color::white(), W::semibold),
                         wrapping(onboardingText(row.detail, 12, whiteAt(0.92))))
                      .alignment(Alignment::leading())
                      .spacing(2))
        .alignment(Alignment::top())
        .spacing(10)
        .padding(EdgeInsets{8, 12, 8, 12})
        .frame(mod::Frame{.maxWidth = std::numeric_limits<double>::infinity(),
                          .alignment = Alignment::leading()})
        .background(RoundedRectangle(10, true).fill(whiteAt(0.06)));
}

// Uses the icon width and spacing of zoneRow but has no background of its own, as it is placed
// inside a card.
Node hintRow(const std::string& symbol, const std::string& text) {
    return HStack(Symbol(symbol)
                      .font(Font::system(13, W::semibold))
                      .foreground(OnboardingPalette::cyan())
                      .frame(18, std::nullopt),
                  wrapping(onboardingText(text, 13, whiteAt(0.92))))
        .alignment(Alignment::top())
        .spacing(10);
}

}  // namespace

// Spacers above and below hold the message in the middle of the page. The line break inside the
// text is deliberate and stays at that point whatever the width.
Node DontSkipPage::body(Scope&) const {
    return VStack(Spacer(),
                  Symbol("hand.wave.fill")
                      .font(Font::system(48))
                      .foreground(OnboardingPalette::teal()),
                  onboardingText("Don't skip this.", 28, Color::white(), W::bold, D::serif),
                  onboardingText("It's only a few screens and you'll be\nconfused if you rush "
                                 "through.",
                                 17, onboardingSecondaryWhite())
                      .multilineTextAlignment(TextAlignment::center),
                  onboardingText("Five minutes now saves you a puzzled hour later.", 15,
                                 onboardingSecondaryWhite(), W::medium, D::serif),
                  Spacer())
        .spacing(24)
        .padding(Edges::horizontal, 40);
}

// There is a spacer only at the end, so the content sits at the top. Both pictures are declared
// 640 by 400, so at equal card widths they have equal heights and the captions below them start on
// the same line. The picture names must match those in the asset catalogue.
Node BrowseIconsPage::body(Scope&) const {
    return VStack(
               workflowTitle("Core "),
               onboardingText("Open with ⌘⇧Space, then browse icons in either layout.", 13,
                              onboardingSecondaryWhite())
                   .multilineTextAlignment(TextAlignment::center),
               HStack(layoutCard("Icon Panel", picture("OnboardingIconPanel", {640, 400}, 8, 8, 4),
                                 "Grid view for browsing and organizing icons."),
                      layoutCard("Second Menu Bar",
                                 picture("OnboardingSecondMenuBar", {640, 400}, 6, 6, 3),
                                 "Compact strip below the menu bar for quick organization."))
                   .alignment(Alignment::top())
                   .spacing(18),
               Spacer())
        .spacing(13)
        .padding(EdgeInsets{16, 24, 16, 24});
}

// The values are title, detail, symbol and accent, in that order. The two strings after the title
// are easy to swap, since the compiler would accept either order.
std::vector<ZoneGuidePage::ZoneRow> ZoneGuidePage::defaultRows() {
    return {
        {"Visible", "Stays shown in your menu bar.", "checkmark.circle.fill",
         OnboardingPalette::cyan()},
        {"Hidden", "Shows when Tovelin is active.", "eye.slash.fill", Color::yellow().opacity(0.9)},
        {"Always Hidden", "Stays hidden even while revealing hidden icons.", "lock.fill",
         Color::orange().opacity(0.92)},
    };
}

// Builds the two cards first and then places them side by side under the title. Each is moved into
// the row, so neither node may be used again after that.
Node ZoneGuidePage::body(Scope&) const {
    constexpr double kUnbounded = std::numeric_limits<double>::infinity();
    // The picture is capped at 142 points high, half of its 284, so fitted to that height it is at
    // most 280 wide (560 × 142 / 284). In a wider card it stays at the top left and leaves the
    // rest empty.
    Node browseStyle =
        card(VStack(onboardingText("Browse style", 15, Color::white(), W::semibold),
                    wrapping(onboardingText("Settings → General → Browse Icons. Switch between "
                                            "Icon Panel and Second Menu Bar anytime.",
                                            13, whiteAt(0.92))),
                    picture("OnboardingBrowseSettings", {560, 284}, 8, 7, 4)
                        .frame(mod::Frame{.maxWidth = kUnbounded,
                                          .maxHeight = 142,
                                          .alignment = Alignment::topLeading()}))
                 .alignment(Alignment::leading())
                 .spacing(8)
                 .frame(mod::Frame{.maxWidth = kUnbounded, .alignment = Alignment::topLeading()}),
             10);
    // The heading goes into the same list as the rows, so it must be pushed first and shares their
    // spacing. With no rows the card still shows its heading.
    std::vector<Node> zones;
    zones.push_back(onboardingText("Zones", 15, Color::white(), W::semibold));
    // Rows are identified by position ("zone-0", "zone-1" and so on), so two rows with the same
    // text remain distinct. Reordering the rows leaves the identity with the place, not with the
    // text.
    for (std::size_t i = 0; i < rows.size(); ++i)
        zones.push_back(zoneRow(rows[i]).id("zone-" + std::to_string(i)));
    // The 222-point width is set outside the card and so includes its inset: 222 − 2 × 10 leaves
    // 202 for the rows. The browse card has no fixed width and takes what remains of the row.
    Node zonesCard =
        card(VStack(std::move(zones))
                 .alignment(Alignment::leading())
                 .spacing(10)
                 .frame(mod::Frame{.maxWidth = kUnbounded, .alignment = Alignment::topLeading()}),
             10)
            .frame(222, std::nullopt, Alignment::topLeading());
    // The title is stretched to the full width and aligned to its leading edge, which starts it in
    // line with the cards below. The last spacer may shrink to nothing, so it takes up spare
    // height at the bottom without demanding any when the page is full.
    return VStack(workflowTitle("Advanced ")
                      .frame(mod::Frame{.maxWidth = kUnbounded, .alignment = Alignment::leading()}),
                  wrapping(onboardingText("Choose your browse style, then organize icons across "
                                          "Visible, Hidden, and Always Hidden.",
                                          13, onboardingSecondaryWhite())),
                  HStack(std::move(browseStyle), std::move(zonesCard))
                      .alignment(Alignment::top())
                      .spacing(16),
                  card(VStack(hintRow("command",
                                      "In the macOS menu bar itself, rearranging uses ⌘ + drag."))
                           .alignment(Alignment::leading())
                           .spacing(9)
                           .frame(mod::Frame{.maxWidth = kUnbounded,
                                             .alignment = Alignment::leading()}),
                       12),
                  Spacer(0))
        .alignment(Alignment::leading())
        .spacing(12)
        .padding(EdgeInsets{16, 34, 16, 34});
}

}  // namespace tovelin
