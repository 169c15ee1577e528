/*
 * Builds the philosophy page from plain values: the page makes a card from each of its three line
 * lists, hands it to view() and stacks the row under the title and verse. Neither body reads its
 * Scope, so the content depends on the fields alone.
 */
#include "uikit/support/VellPromiseView.h"

#include "uikit/VellColors.h"

namespace tovelin {

using namespace platform::ui;

namespace {

Font serif(double size) {
    return Font::system(size, Font::Weight::regular, Font::Design::serif);
}

Node run(std::string text, Color color) {
    return Text(std::move(text)).font(serif(15)).foreground(std::move(color));
}

}  // namespace

// cardBg is not a parameter: it keeps the default from its declaration until someone assigns it,
// and it counts in comparisons.
VellPillarCard::VellPillarCard(std::string icon, Color color, std::string title,
                               std::vector<std::string> lines)
    : icon(std::move(icon)),
      color(std::move(color)),
      title(std::move(title)),
      lines(std::move(lines)) {}

Node VellPillarCard::body(Scope&) const {
    Shape shape = Shape::roundedRectangle(12, true);
    Node lineRows = ForEach(
        lines, [](const std::string& line) { return line; },
        [](const std::string& line) {
            // The fixed symbol width of 12 lets the texts of all rows start at the same place; top
            // alignment keeps the checkmark beside the first line when a text wraps.
            return HStack(Symbol("checkmark")
                              .font(Font::system(9, Font::Weight::bold))
                              .foreground(Color::green())
                              .frame(12, std::nullopt)
                              .padding(Edges::top, 2),
                          Text(line).font(Font::system(14)).foreground(Color::white()))
                .alignment(Alignment::top())
                .spacing(5);
        });
    // The width is stretched before the background is added, so fill, border and shadow follow the
    // widened card. One shape both clips the fill and draws the border, which keeps their corners
    // matched.
    return VStack(Symbol(icon).font(Font::system(28)).foreground(color),
                  Text(title)
                      .font(Font::system(17, Font::Weight::semibold))
                      .foreground(Color::white()),
                  VStack(std::move(lineRows)).alignment(Alignment::leading()).spacing(4))
        .spacing(10)
        .padding(EdgeInsets{14, 12, 14, 12})
        .maxWidthInfinity()
        .background(Fill(cardBg)
                        .clipShape(shape)
                        .overlay(ShapeView(shape).stroke(VellColors::brandTeal().opacity(0.20), 1))
                        .shadow(VellColors::brandTeal().opacity(0.10), 8, 0, 3));
}

Node VellPromiseView::body(Scope&) const {
    // The second line is a row of runs with spacing 0, so the blanks must be inside the strings,
    // as in "but of " before "power"; dropping one joins two words.
    Node verse = VStack(Text("\"For God has not given us a spirit of fear,")
                            .font(serif(15))
                            .foreground(Color::white()),
                        HStack(run("but of ", Color::white()), run("power", Color::yellow()),
                               run(" and of ", Color::white()), run("love", Color::red()),
                               run(" and of a ", Color::white()), run("sound mind", Color::cyan()),
                               run(".\"", Color::white()))
                            .spacing(0)
                            .testId("promise-verse-second-line"),
                        Text("— 2 Timothy 1:7")
                            .font(Font::system(14, Font::Weight::medium))
                            .foreground(Color::white()))
                     .spacing(6);
    // Each card repeats the colour of its word in the verse (yellow, red, cyan), so change both
    // together.
    Node cards =
        HStack(
            view(VellPillarCard("bolt.fill", Color::yellow(), "Power", powerLines)),
            view(VellPillarCard("heart.fill", Color::red(), "Love", loveLines)),
            view(VellPillarCard("brain.head.profile", Color::cyan(), "Sound Mind", soundMindLines)))
            .alignment(Alignment::center())
            .spacing(14)
            .padding(EdgeInsets{4, 12, 0, 12});
    return VStack(Text("Our Vell Philosophy")
                      .font(Font::system(28, Font::Weight::bold, Font::Design::serif))
                      .foreground(Color::white()),
                  std::move(verse), std::move(cards))
        .spacing(20)
        .padding(EdgeInsets{16, 24, 16, 24});
}

}  // namespace tovelin
