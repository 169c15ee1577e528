/*
 * Lays out the philosophy page: a title, the verse and a row of cards built from a fixed table.
 * The page turns each table entry into a view of its own, and the card draws itself from its icon,
 * colour, title and lines. Wording is changed in the table, appearance in the card.
 */
#include "onboarding/VellPromisePage.h"

#include <limits>

#include "onboarding/OnboardingLook.h"

namespace tovelin {

using namespace platform::ui;

namespace {
using W = Font::Weight;
using D = Font::Design;
}  // namespace

// The order of modifiers matters: the card is widened, then padded, then given its background, so
// the fill covers the full stretched width including the padding.
Node PillarCard::body(Scope&) const {
    // The first function gives a row its identity, the text itself; the second builds what is
    // shown.
    Node rows = ForEach(
        lines, [](const std::string& line) { return line; },
        [](const std::string& line) {
            // The text keeps the width it is offered but takes the height it needs, so a long
            // promise wraps instead of being cut off. Top alignment then keeps the checkmark at
            // the first line, lowered 2 points to meet it.
            return HStack(Symbol("checkmark")
                              .font(Font::system(13, W::bold))
                              .foreground(Color::green())
                              .frame(12, std::nullopt)
                              .padding(Edges::top, 2),
                          onboardingText(line, 13, Color::white()).fixedSize(false, true))
                .alignment(Alignment::top())
                .spacing(5);
        });
    // The rim is a separate stroke over the fill, so its radius of 12 has to match the fill's
    // below, or the corners would come apart.
    auto shape = Shape::roundedRectangle(12, true);
    return VStack(Symbol(icon).font(Font::system(28)).foreground(color),
                  onboardingText(title, 17, Color::white(), W::semibold),
                  VStack(std::move(rows)).alignment(Alignment::leading()).spacing(4))
        .spacing(10)
        .frame(mod::Frame{.maxWidth = std::numeric_limits<double>::infinity()})
        .padding(EdgeInsets{14, 12, 14, 12})
        .background(
            RoundedRectangle(12, true)
                .fill(OnboardingPalette::surface())
                .overlay(ShapeView(shape).stroke(OnboardingPalette::teal().opacity(0.24), 1))
                .shadow(OnboardingPalette::tealDeep().opacity(0.16), 8, 0, 3));
}

// The values follow PillarCard's field order: icon, colour, title, lines. The list is built anew
// on each call, and its order is the order on screen.
std::vector<PillarCard> VellPromisePage::pillars() {
    return {
        {"bolt.fill",
         Color::yellow(),
         "Power",
         {"Your data stays on your device.", "100% transparent code.", "Actively maintained."}},
        {"heart.fill",
         Color::red(),
         "Love",
         {"Built to serve you.", "Your feedback shapes it.", "Kind to your Mac."}},
        {"brain.head.profile",
         Color::cyan(),
         "Sound Mind",
         {"Calm and focused.", "Does one thing well.", "No clutter."}},
    };
}

// The number of cards follows from the table. Since a card has no upper limit on its width, the
// row divides its space among them; their heights are their own, and centre alignment evens out a
// difference.
Node VellPromisePage::body(Scope&) const {
    std::vector<Node> cards;
    for (const auto& pillar : pillars())
        cards.push_back(view(pillar));
    return VStack(
               onboardingText("Our Vell Philosophy", 28, Color::white(), W::bold, D::serif),
               VStack(onboardingText("\"For God has not given us a spirit of fear,", 15,
                                     Color::white(), W::regular, D::serif),
                      onboardingText("but of power and of love and of a sound mind.\"", 15,
                                     Color::white(), W::regular, D::serif),
                      onboardingText("— 2 Timothy 1:7", 13, onboardingSecondaryWhite(), W::medium))
                   .spacing(6),
               HStack(std::move(cards))
                   .alignment(Alignment::center())
                   .spacing(14)
                   .padding(EdgeInsets{4, 12, 0, 12}))
        .spacing(20)
        .padding(EdgeInsets{16, 24, 16, 24});
}

}  // namespace tovelin
