// The gate's philosophy page (a verse and three pillar cards) and its permission page (one card
// per permission section, with its bullets and its grant status or the button that asks).
#include <limits>

#include "uikit/onboarding/WelcomeGateView.h"

namespace tovelin::vellui {

using namespace platform::ui;
using W = Font::Weight;
using D = Font::Design;

namespace {

// Used as a maxWidth, infinity means the frame sets no upper limit of its own on a card's width.
constexpr double kPermissionPagesUnbounded = std::numeric_limits<double>::infinity();

// The check sits in a column 12 wide, so the texts of a card's lines all start at the same offset.
// Top alignment keeps the check beside the first line when a long text wraps, and the 2 pt of top
// padding lowers it a little against that line.
Node pillarLine(const std::string& line) {
    return HStack(Symbol("checkmark")
                      .font(Font::system(14, W::bold))
                      .foreground(Color::green())
                      .frame(12.0, std::nullopt)
                      .padding(Edges::top, 2),
                  wrapping(gateText(line, 14, W::medium)))
        .spacing(5)
        .alignment(Alignment::top());
}

/// The status part of a section card: the granted line, the button, a plain note, or nothing.
Node sectionStatus(const WelcomeGatePermissionConfig::Section& section, bool granted) {
    // The tests run in order of precedence. Being granted is not enough here: a granted section
    // without a grantedMessage falls through, and still shows its button if it has a label and an
    // action.
    if (granted && section.grantedMessage) {
        return HStack(Symbol("checkmark.circle.fill").foreground(Color::green()),
                      wrapping(gateText(*section.grantedMessage, 14, W::semibold)))
            .spacing(8)
            .padding(Edges::top, 2);
    }
    // Both parts are needed for a button. A section with a label but an empty action goes on to
    // the plain note below instead of showing a button that does nothing.
    if (section.actionLabel && section.action) {
        // The style's numbers follow its field order: corner radius 10, horizontal padding 16,
        // vertical padding 8.
        Node button = Button(HStack(Symbol("lock.open.fill").font(Font::system(14)),
                                    Text(*section.actionLabel).font(Font::system(14, W::semibold)))
                                 .spacing(8),
                             section.action)
                          .buttonStyle(OnboardingPrimaryButtonStyle{10, 16, 8});
        // The hint is dereferenced inside the lambda, under the has_value() condition, because an
        // absent optional must not be read.
        return Group(std::move(button), when(section.actionHint.has_value(), [&] {
                         return wrapping(gateText(*section.actionHint, 14));
                     }));
    }
    // A section that is not granted and has no usable button gets here. Its grantedMessage then
    // serves as a plain note, without the green check that would claim a grant.
    if (section.grantedMessage) {
        return wrapping(gateText(*section.grantedMessage, 14, W::medium)
                            .multilineTextAlignment(TextAlignment::leading));
    }
    return Empty();
}

// The grant state comes in as an argument and is not read from section.initiallyGranted, because
// the live answer may have changed since the gate opened.
Node sectionCard(const WelcomeGatePermissionConfig::Section& section, bool granted) {
    std::vector<Node> bullets;
    for (std::size_t i = 0; i < section.bullets.size(); ++i) {
        const auto& bullet = section.bullets[i];
        // Ids come from the position, not the wording, so two bullets with the same text still
        // have different ids.
        bullets.push_back(HStack(permissionBulletRow(bullet.icon, bullet.text))
                              .spacing(10)
                              .alignment(Alignment::top())
                              .id("bullet-" + std::to_string(i)));
    }
    return VStack(gateText(section.title, 17, W::semibold), Group(std::move(bullets)),
                  sectionStatus(section, granted))
        .spacing(8)
        .alignment(Alignment::leading())
        .frame(mod::Frame{.maxWidth = kPermissionPagesUnbounded, .alignment = Alignment::leading()})
        .padding(12)
        .background(
            RoundedRectangle(16, true)
                .fill(Color::white().opacity(0.05))
                .overlay(RoundedRectangle(16, true).stroke(Color::white().opacity(0.08), 1)));
}

}  // namespace

// Gives back the two nodes without a stack, so the caller chooses spacing and alignment;
// sectionCard uses 10 and top. The symbol's column is 28 wide whatever the glyph, which lines up
// the texts of successive bullets.
std::vector<Node> permissionBulletRow(const std::string& icon, const std::string& text) {
    std::vector<Node> out;
    out.push_back(
        Symbol(icon).font(Font::system(18)).foreground(gateTeal()).frame(28.0, std::nullopt));
    out.push_back(wrapping(gateText(text, 15, W::medium)));
    return out;
}

// The minimum height of 188 evens out cards whose texts wrap differently, and top alignment keeps
// their symbols level. A card with more text can still grow past it.
Node PromisePillarCard::body(Scope&) const {
    std::vector<Node> rows;
    // The line's own text is its id, so the lines within one card have to differ from each other,
    // as those given by philosophyPage do.
    for (const auto& line : lines)
        rows.push_back(pillarLine(line).id(line));
    return VStack(Symbol(icon).font(Font::system(30)).foreground(color),
                  gateText(title, 18, W::semibold),
                  VStack(std::move(rows)).spacing(8).alignment(Alignment::leading()))
        .spacing(12)
        .frame(mod::Frame{
            .maxWidth = kPermissionPagesUnbounded, .minHeight = 188, .alignment = Alignment::top()})
        .padding(12)
        .background(RoundedRectangle(12, true)
                        .fill(gateNavy())
                        .overlay(RoundedRectangle(12, true).stroke(gateTeal().opacity(0.24), 1))
                        .shadow(gateDeepTeal().opacity(0.16), 8, 0, 3));
}

// Returns three siblings in a Group and no stack of its own: body() wraps them in the column that
// sets their spacing of 20.
Node WelcomeGateView::philosophyPage() const {
    Node verse =
        VStack(
            gateText("\"For God has not given us a spirit of fear,", 15, W::regular, D::serif),
            gateText("but of power and of love and of a sound mind.\"", 15, W::regular, D::serif),
            gateText("— 2 Timothy 1:7", 14, W::medium))
            .spacing(6);
    Node pillars =
        HStack(
            view(PromisePillarCard{"bolt.fill",
                                   Color::yellow(),
                                   "Power",
                                   {"Your data stays on your device.", "100% transparent code.",
                                    "Actively maintained."}}),
            view(PromisePillarCard{
                "heart.fill",
                Color::red(),
                "Love",
                {"Built to serve you.", "No ads, no upsells.", "Made with care."}}),
            view(PromisePillarCard{"brain.head.profile",
                                   Color::cyan(),
                                   "Sound Mind",
                                   {"Calm and focused.", "Does one thing well.", "No clutter."}}))
            .spacing(13)
            .padding(EdgeInsets{4, 13, 0, 13});
    return Group(gateText("Our Vell Philosophy", 28, W::bold, D::serif), std::move(verse),
                 std::move(pillars));
}

// States and sections are matched by index. body() seeds one state per section and
// refreshPermissionGrants() answers in the same order, so reordering either side alone would put a
// grant on the wrong card.
Node WelcomeGateView::permissionPage(const Live& live) const {
    const std::vector<bool>& states = *live.permissionGrantedStates;
    std::vector<Node> cards;
    for (std::size_t i = 0; i < permissionConfig.sections.size(); ++i) {
        const auto& section = permissionConfig.sections[i];
        // The bounds check covers a state list shorter than the sections: with two states and
        // three sections, the card at index 2 shows its initiallyGranted value.
        const bool granted = i < states.size() ? states[i] : section.initiallyGranted;
        cards.push_back(sectionCard(section, granted).id("section-" + std::to_string(i)));
    }
    // body() places this column in a vertical scroll view, so the cards may be taller than the
    // window. Without sections, the symbol, title and sentence still appear above an empty stack.
    return VStack(Symbol("lock.shield.fill").font(Font::system(38)).foreground(gateTeal()),
                  gateText(permissionConfig.title, 26, W::bold, D::serif),
                  wrapping(gateText("Turn on only the access " + appName +
                                        " needs for its optional workflows.",
                                    14, W::medium)
                               .multilineTextAlignment(TextAlignment::center)),
                  VStack(std::move(cards))
                      .spacing(10)
                      .frame(mod::Frame{.maxWidth = kPermissionPagesUnbounded,
                                        .alignment = Alignment::top()})
                      .padding(EdgeInsets{14, 40, 8, 40}))
        .spacing(14)
        .padding(EdgeInsets{12, 0, 32, 0});
}

}  // namespace tovelin::vellui
