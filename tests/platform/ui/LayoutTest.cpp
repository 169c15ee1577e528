// The layout pass: text measured with the faces that draw it (1.2 em lines; the body font is 13
// points, so a line is 15.6 high), stacks, spacers, frames, paddings, grids, scroll views and
// fitting sizes.
#include <gtest/gtest.h>

#include "ViewTestSupport.h"
#include "platform/ui/FontMetrics.h"
#include "platform/ui/Layout.h"

namespace tovelin::platform::ui::test {
namespace {

class LayoutTest : public ViewTest {};

/// The advance of one line of text, in the body font unless told.
double W(const std::string& text, const Font& font = Font::body()) {
    // Expected frames are built from the same metrics the layout uses, so the layout tests check
    // placement and not glyph widths. Those are pinned separately, by the "H" check in the
    // TextMetrics test.
    return textmetrics::width(text, font);
}

// The tolerance absorbs rounding: heights such as 15.6 have no exact binary form, and sums taken
// in a different order may differ in their last digits.
void expectRect(const Rect& actual, const Rect& expected) {
    EXPECT_NEAR(actual.origin.x, expected.origin.x, 1e-9);
    EXPECT_NEAR(actual.origin.y, expected.origin.y, 1e-9);
    EXPECT_NEAR(actual.size.width, expected.size.width, 1e-9);
    EXPECT_NEAR(actual.size.height, expected.size.height, 1e-9);
}

TEST_F(LayoutTest, FramesFollowTheLayoutRules) {
    // A tree, the query for the node to look at, and the frame that node must get.
    struct Case {
        const char* name;
        Node root;
        Query node;
        Rect frame;
    };
    std::vector<Case> cases;
    // Across, "Hi" is set in by the padding of 10 and half the difference in width. Down, it
    // stands after the padding, one line and the default gap: 10 + 15.6 + 8 = 33.6.
    cases.push_back({"padded stack centres its children",
                     VStack(Text("Hello"), Text("Hi")).padding(10),
                     by::text("Hi"),
                     {10 + (W("Hello") - W("Hi")) / 2, 10 + 15.6 + 8, W("Hi"), 15.6}});
    cases.push_back({"a spacer takes what the texts leave",
                     HStack(Text("A"), Spacer(), Text("B")).frame(300, std::nullopt),
                     by::text("B"),
                     {300 - W("B"), 0, W("B"), 15.6}});
    // A spacer in a row has no height of its own, so it sits at half the line height, 7.8. Its
    // width is 300 less both texts and less two gaps of 8, one on either side of it.
    cases.push_back({"the spacer itself",
                     HStack(Text("A"), Spacer(), Text("B")).frame(300, std::nullopt),
                     by::kind(NodeKind::spacer),
                     {W("A") + 8, 7.8, 300 - W("A") - W("B") - 16, 0}});
    cases.push_back({"a frame without a maximum width expands to the proposal",
                     VStack(Text("ab").maxWidthInfinity(Alignment::leading()).testId("t"))
                         .frame(200, std::nullopt),
                     by::id("t"),
                     {0, 0, 200, 15.6}});
    // The text answers the 20 points it was offered, not the width of the characters left after
    // cutting.
    cases.push_back({"one line truncates at the frame",
                     Text("abcdefgh").lineLimit(1).frame(20, std::nullopt).testId("t"),
                     by::text("abcdefgh"),
                     {0, 0, 20, 15.6}});
    // The extra point leaves room for "aa bb" but not for the third word. The text then takes the
    // width of its wider line, and centring splits the spare point into 0.5 on either side. Two
    // lines make 31.2.
    cases.push_back({"text wraps at spaces",
                     VStack(Text("aa bb cc")).frame(W("aa bb") + 1, std::nullopt),
                     by::text("aa bb cc"),
                     {0.5, 0, W("aa bb"), 31.2}});
    // The origin is negative here: the word is wider than 40, and centring lets it stick out
    // equally on both sides.
    cases.push_back({"a word wider than the proposal is not broken: the text takes its width",
                     VStack(Text("Migration")).frame(40, std::nullopt),
                     by::text("Migration"),
                     {(40 - W("Migration")) / 2, 0, W("Migration"), 15.6}});
    cases.push_back(
        {"minimum frame keeps its width",
         HStack(Text("x").frame(mod::Frame{.minWidth = 148, .minHeight = 28}).testId("t")),
         by::id("t"),
         {0, 0, 148, 28}});
    // "a" and "b" fill the two columns, so "c" starts a second row in the first column, one line
    // and a gap of 8 down: 23.6.
    cases.push_back({"grid cells stand in their columns",
                     LazyVGrid({{40, 8}, {40, 8}}, {Text("a"), Text("b"), Text("c")}, 8)
                         .alignment(Alignment::leading()),
                     by::text("c"),
                     {0, 15.6 + 8, W("c"), 15.6}});
    // The fill is as large as the text with its padding, 4 on each side, because the background is
    // applied after the padding.
    cases.push_back({"a background covers the padded content",
                     Text("ab").padding(4).background(Color::black()),
                     by::kind(NodeKind::fill),
                     {0, 0, W("ab") + 8, 15.6 + 8}});
    // The second text is measured first and keeps its full width at the right edge. The first gets
    // what remains after the gap, and its limit of one line makes it cut instead of wrapping.
    cases.push_back({"layout priority wins the space first",
                     HStack(Text("aaaaaaaaaa").lineLimit(1), Text("bbbbbbbbbb").layoutPriority(1))
                         .frame(100, std::nullopt),
                     by::text("bbbbbbbbbb"),
                     {100 - W("bbbbbbbbbb"), 0, W("bbbbbbbbbb"), 15.6}});
    // The nodes are moved into the host, so a case can be shown once. Taking each tree down before
    // the next keeps a query from meeting nodes of an earlier case.
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        show(std::move(c.root));
        auto n = ui().find(c.node);
        ASSERT_TRUE(n);
        expectRect(n.frame(), c.frame);
        host->teardown();
    }
}

TEST_F(LayoutTest, FittingSizeOfAWindowSizedToItsContent) {
    // A notice page: fixed 500 wide, its height following the content.
    show(VStack(Text("Title").font(Font::system(20, Font::Weight::semibold)), Text("Body line"),
                Button("Quit", [] {}))
             .spacing(14)
             .alignment(Alignment::leading())
             .padding(24)
             .frame(500, std::nullopt, Alignment::leading()));
    // The width is fixed at 500 by the frame, while the height is left open and so is the sum of
    // the content.
    Size fitting = host->fittingSize();
    EXPECT_DOUBLE_EQ(fitting.width, 500);
    // 24 + 24 (title) + 14 + 15.6 + 14 + 21.6 (button: line + 6) + 24
    EXPECT_NEAR(fitting.height, 24 + 24 + 14 + 15.6 + 14 + 21.6 + 24, 1e-9);

    // Offered a bigger window, the content stands in the middle of it.
    host->setProposedSize(Size{700, 520});
    ui().flush();
    // Centring by numbers: (700 - 500) / 2 = 100 across, and with a fitting height of 137.2, (520
    // - 137.2) / 2 = 191.4 down. The title then starts at 100 plus the padding of 24.
    Rect root = ui().root().frame();
    EXPECT_NEAR(root.origin.x, 100, 1e-9);
    EXPECT_NEAR(root.origin.y, (520 - fitting.height) / 2, 1e-9);
    EXPECT_DOUBLE_EQ(ui().find("Title").frame().origin.x, 124);
}

// Zero spacing makes row n start at n * 15.6. Row 20 is at 312, and the content is 468 high in a
// viewport of 100, so offsets up to 368 keep the viewport full. A row much nearer the end could
// not reach the top.
TEST_F(LayoutTest, ScrollToBringsARowIntoView) {
    struct List {
        Node body(Scope& s) const {
            std::vector<int> rows(30);
            for (int i = 0; i < 30; ++i)
                rows[i] = i;
            // The proxy finds a row by the key that ForEach gave it, here the number as a string,
            // not by the text it displays.
            auto proxy = s.scrollProxy();
            return VStack(
                ScrollView(VStack(ForEach(
                                      rows, [](int i) { return std::to_string(i); },
                                      [](int i) { return Text("row " + std::to_string(i)); }))
                               .spacing(0))
                    .frame(std::nullopt, 100),
                Button("Go", [proxy] { proxy.scrollTo("20", UnitPoint::top()); }));
        }
    };
    show(view(List{}));
    // Taken before scrolling and used again afterwards: the scroll view itself stays where it is
    // while its rows move.
    Rect viewport = ui().find(by::kind(NodeKind::scroll)).frame();
    EXPECT_DOUBLE_EQ(viewport.height(), 100);
    EXPECT_GT(ui().find("row 20").frame().minY(), viewport.maxY());
    EXPECT_OK(ui().find("Go").press());
    ui().flush();
    // The frame found for a row includes the scroll offset, so a row brought to the top has the
    // same minY as the viewport.
    EXPECT_NEAR(ui().find("row 20").frame().minY(), viewport.minY(), 1e-9);
    EXPECT_NEAR(ui().find(by::kind(NodeKind::scroll)).node().scrollOffset.y, 20 * 15.6, 1e-9);
}

TEST_F(LayoutTest, FirstThatFitsLaysOutTheFirstCandidateWhoseIdealSizeFits) {
    // A language name and its button: side by side, or one over the other (the button, 16 wider
    // than its title, is the wider).
    auto arrangements = [](Axes axes) {
        // Candidates are tried in the order given, the row first. The test ids tell which one was
        // laid out.
        return ViewThatFits(
            axes, HStack(Text("Deutsch"), Button("Change", [] {})).spacing(8).testId("row"),
            VStack(Text("Deutsch"), Button("Change", [] {}))
                .spacing(8)
                .alignment(Alignment::trailing())
                .testId("column"));
    };
    struct Case {
        const char* name;
        Node root;
        const char* chosen;
        double width;
    };
    // Expected widths: the row is the name, a gap of 8 and the button; the column is as wide as
    // its wider child, the button.
    const double row = W("Deutsch") + 8 + W("Change") + 16, column = W("Change") + 16;
    std::vector<Case> cases;
    cases.push_back(
        {"room for the row", arrangements(Axes::horizontal).frame(200, std::nullopt), "row", row});
    cases.push_back({"too narrow for the row",
                     arrangements(Axes::horizontal).frame(100, std::nullopt), "column", column});
    // Neither candidate fits in 40, so the last one is used at its own width, which is why the
    // expected width is larger than the frame.
    cases.push_back({"too narrow for either: the last, overflowing",
                     arrangements(Axes::horizontal).frame(40, std::nullopt), "column", column});
    cases.push_back({"no size offered: the first", arrangements(Axes::horizontal), "row", row});
    // A row is 21.6 high, the height of its button, which is within 30. Its width is not compared
    // with the frame at all.
    cases.push_back({"checked along the height only, the row fits a short frame",
                     arrangements(Axes::vertical).frame(300, 30), "row", row});
    // Three lines make 46.8, more than 30, so the choice falls to the single line, which is 15.6
    // high.
    cases.push_back(
        {"and the column does not fit a short one",
         ViewThatFits(Axes::vertical, Text("a\nb\nc").testId("row"), Text("abc").testId("column"))
             .frame(100, 30),
         "column", W("abc")});
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        show(std::move(c.root));
        std::string other = std::string(c.chosen) == "row" ? "column" : "row";
        auto chosen = ui().find(by::id(c.chosen));
        ASSERT_TRUE(chosen);
        EXPECT_FALSE(ui().find(by::id(other)));  // the other is neither shown nor found
        EXPECT_NEAR(chosen.frame().width(), c.width, 1e-9);
        host->teardown();
    }

    // A window made narrower lays the other candidate out.
    show(arrangements(Axes::horizontal), Size{300, 100});
    EXPECT_TRUE(ui().find(by::id("row")));
    // No state changes here. The new size alone must make the choice be taken again.
    host->setProposedSize(Size{90, 100});
    ui().flush();
    EXPECT_TRUE(ui().find(by::id("column")));
    EXPECT_FALSE(ui().find(by::id("row")));
    // Both candidates contain the same two texts, so a list with each of them once shows that the
    // rejected candidate contributes nothing.
    EXPECT_EQ(ui().texts(), (std::vector<std::string>{"Deutsch", "Change"}));
}

TEST_F(LayoutTest, TextShrinksDownToItsMinimumScaleFactorToFit) {
    auto label = [](double factor) {
        return Text("Show hidden icons").lineLimit(1).minimumScaleFactor(factor);
    };
    const double full = W("Show hidden icons");
    // The text breaks into "aaa bbb" and "ccc ddd" at this scale, and the scale times the wider
    // line's full width gives 50, the frame's width.
    const double twoLines = 50 / W("aaa bbb");  // its wider line, "aaa bbb", just fits
    struct Case {
        const char* name;
        Node root;
        double scale;
        double width;
    };
    std::vector<Case> cases;
    cases.push_back({"it fits: no shrinking", label(0.5).frame(200, std::nullopt), 1, full});
    // With a minimum of 1 there is nothing to shrink to, and a single cut line answers the 66 it
    // was offered.
    cases.push_back(
        {"a factor of 1 never shrinks, the text is cut", label(1).frame(66, std::nullopt), 1, 66});
    // The frame is 0.8 of the full width, above the minimum of 0.75, so the scale stops at 0.8 and
    // the whole text is shown.
    cases.push_back(
        {"shrinks just enough", label(0.75).frame(full * 0.8, std::nullopt), 0.8, full * 0.8});
    cases.push_back({"shrinks exactly to its minimum", label(0.5).frame(full / 2, std::nullopt),
                     0.5, full / 2});
    cases.push_back({"no further than its minimum, then it is cut",
                     label(0.75).frame(66, std::nullopt), 0.75, 66});
    cases.push_back({"the factor is inherited; two lines at 50 points",
                     VStack(Text("aaa bbb ccc ddd").lineLimit(2))
                         .minimumScaleFactor(0.5)
                         .frame(50, std::nullopt),
                     twoLines, 50});
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        show(std::move(c.root));
        auto text = ui().find(by::kind(NodeKind::text));
        // These tolerances are wider than those for plain frames, so the scale needs to be right
        // to within 1e-5 and the width to within 1e-4.
        EXPECT_NEAR(text.node().textScale, c.scale, 1e-5);
        EXPECT_NEAR(text.contentFrame().width(), c.width, 1e-4);
        host->teardown();
    }
}

TEST_F(LayoutTest, PresentationsStayWithinTheirWindowAndHoldTheirTexts) {
    // A report sheet taller than its window is offered the window's height: its list scrolls and
    // its buttons stay inside.
    std::vector<Node> rows;
    // Thirty lines of 15.6 are already 468 high without any gaps, more than the 300 of the window,
    // so the list cannot be shown in full.
    for (int i = 0; i < 30; ++i)
        rows.push_back(Text("Row " + std::to_string(i)));
    show(Text("Window").sheet(Binding<bool>::constant(true),
                              [&rows] {
                                  return VStack(ScrollView(VStack(rows)), Button("Cancel", [] {}))
                                      .frame(mod::Frame{
                                          .width = 300, .idealHeight = 600, .maxHeight = 600});
                              }),
         Size{400, 300});
    // The sheet asks for 600 but is held to the window's 300. Cancel comes after the list, so it
    // would be the first thing pushed out if the list did not give way.
    Rect sheet = ui().find(by::kind(NodeKind::sheet)).frame();
    EXPECT_NEAR(sheet.height(), 300, 1e-9);
    EXPECT_LE(ui().find("Cancel").frame().maxY(), 300 + 1e-9);
    host->teardown();

    // An alert draws its message under its title, and grows for a word wider than its text.
    const std::string word = "/Users/someone/Library/Application-Support/Tovelin/settings.json";
    show(Text("Window").alert(
             "Import Failed", Binding<bool>::constant(true),
             [] { return std::vector<Node>{Button("OK", [] {})}; }, word),
         Size{800, 600});
    const Node& alert = ui().find(by::kind(NodeKind::alert)).node();
    AlertTexts texts = alertTexts(alert);
    // The word cannot be broken, so the alert must be at least as wide as the word in the callout
    // font plus a margin on both sides.
    EXPECT_GE(alert.rect.width(), W(word, Font::callout()) + 2 * kAlertMargin - 1e-9);
    // Title, message and button must follow one another downwards without overlapping, and the
    // button must lie inside the alert.
    EXPECT_GT(texts.message.minY(), texts.title.maxY());
    EXPECT_LE(texts.message.maxY(), ui().find("OK").frame().minY());
    EXPECT_TRUE(alert.rect.contains(ui().find("OK").frame().center()));
}

TEST(TextMetrics, MeasuresWithTheFacesThatDrawTheText) {
    // Checked with ASSERT, since the numbers below hold for this font and would mean nothing with
    // another.
    ASSERT_TRUE(FontMetrics::loaded()) << "Debian's fonts-dejavu-core is missing";
    Font body = Font::body();
    // The hyphen takes three bytes in UTF-8, so the string has seven bytes but five characters.
    EXPECT_EQ(textmetrics::characterCount("Wi‑Fi"), 5u);
    // Each glyph at its own advance: a narrow letter is narrower than a wide one, bold is wider,
    // and every digit of the monospaced face is as wide as any other of its characters.
    EXPECT_LT(W("iiii"), W("WWWW"));
    EXPECT_GT(W("Source", body.bold()), W("Source"));
    EXPECT_GT(W("Source", body.weighted(Font::Weight::semibold)), W("Source"));
    // Medium is measured like the regular weight, while semibold above is already wider.
    EXPECT_DOUBLE_EQ(W("Source", body.weighted(Font::Weight::medium)), W("Source"));
    Font mono = body.designed(Font::Design::monospaced);
    EXPECT_DOUBLE_EQ(W("1111", mono), W("WWWW", mono));
    // DejaVu Sans: "H" advances 1540 of its 2048 units.
    EXPECT_NEAR(W("H"), 13 * 1540.0 / 2048, 1e-9);
    EXPECT_DOUBLE_EQ(textmetrics::measure("Hello", body, std::nullopt, {}).width, W("Hello"));
    EXPECT_DOUBLE_EQ(textmetrics::measure("a\nbb", body, std::nullopt, {}).height, 31.2);
    // Empty text still takes the height of one line, so a label does not collapse when its text is
    // cleared.
    EXPECT_DOUBLE_EQ(textmetrics::measure("", body, std::nullopt, {}).height, 15.6);
    Size twoLines = textmetrics::measure("aa bb cc", body, W("aa bb"), 2);
    EXPECT_DOUBLE_EQ(twoLines.height, 31.2);
    // At this width the text needs three lines, "aa bb", "cc dd" and "ee"; the limit of two holds
    // the height at 31.2.
    Size clipped = textmetrics::measure("aa bb cc dd ee", body, W("aa bb"), 2);
    EXPECT_DOUBLE_EQ(clipped.height, 31.2);
}

TEST(TextMetrics, LinesBreakBetweenWordsOnlyAndAreTheOnesTheLayoutPassMeasures) {
    const Font font = Font::system(10);
    struct Row {
        std::string text;
        std::optional<double> width;
        std::optional<int> limit;
    };
    const Row rows[] = {
        {"one line", std::nullopt, std::nullopt},
        {"several words that wrap onto lines", 60, std::nullopt},
        {"averyveryverylongwordthatisnotcut here", 40, std::nullopt},
        {"first\nsecond paragraph that wraps", 70, std::nullopt},
        {"limited to two lines of text here", 40, 2},
        {"truncated on one line", 50, 1},
        {"Migration", 30, std::nullopt},
        {"", 50, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        auto lines = textmetrics::lines(row.text, font, row.width, row.limit);
        Size measured = textmetrics::measure(row.text, font, row.width, row.limit);
        // Ties the two functions together: the height must be the number of lines returned times
        // the line height. For the empty row this means one empty line and not an empty list.
        EXPECT_DOUBLE_EQ(static_cast<double>(lines.size()) * textmetrics::lineHeight(font),
                         measured.height);
        double widest = 0;
        for (const auto& line : lines) {
            widest = std::max(widest, W(line, font));
            // Every line is whole words of the text (or its start, cut with "…"), and is no wider
            // than the width unless it is a single word.
            bool cut = line.ends_with("…");
            // The ellipsis is three bytes long in UTF-8, hence the 3.
            std::string kept = cut ? line.substr(0, line.size() - 3) : line;
            EXPECT_NE(row.text.find(kept), std::string::npos) << line;
            // A line without a space is a single word and may be wider than offered, as
            // "Migration" is at 30, so the bound applies just to lines with several words.
            if (row.width && line.find(' ') != std::string::npos) {
                EXPECT_LE(W(line, font), *row.width + 1e-9) << line;
            }
            // An uncut line must begin and end at a space, a newline or an end of the text. A cut
            // line is exempt because it may stop inside a word.
            if (!cut && !kept.empty()) {
                std::size_t at = row.text.find(kept);
                EXPECT_TRUE(at == 0 || row.text[at - 1] == ' ' || row.text[at - 1] == '\n');
                std::size_t end = at + kept.size();
                EXPECT_TRUE(end == row.text.size() || row.text[end] == ' ' ||
                            row.text[end] == '\n');
            }
        }
        // One line cut with "…" answers the width it was offered.
        double expected =
            row.limit == 1 ? std::min(W(row.text.substr(0, row.text.find('\n')), font), *row.width)
                           : widest;
        EXPECT_NEAR(measured.width, expected, 1e-9);
    }
    // A line cut with "…" keeps as much as fits.
    auto cut = textmetrics::lines("truncated on one line", font, 50, 1);
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_LE(W(cut[0], font), 50);
    std::string longer = "truncated on one line";
    // Rebuilds the cut line with one character more. Dropping the three bytes of the ellipsis and
    // adding one byte works because this text is ASCII. The result must exceed 50, which proves
    // that the cut was not made too early.
    longer = longer.substr(0, cut[0].size() - 3 + 1) + "…";
    EXPECT_GT(W(longer, font), 50);
    EXPECT_EQ(textmetrics::lines("averyveryverylongwordthatisnotcut here", font, 40, {}),
              (std::vector<std::string>{"averyveryverylongwordthatisnotcut", "here"}));
}

}  // namespace
}  // namespace tovelin::platform::ui::test
