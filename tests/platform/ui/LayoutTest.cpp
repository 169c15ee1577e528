// The layout pass: fixed text metrics (0.6 em per character, 1.2 em lines; the body font is 13
// points, so a character is 7.8 wide and a line 15.6 high), stacks, spacers, frames, paddings,
// grids, scroll views and fitting sizes.
#include <gtest/gtest.h>

#include "ViewTestSupport.h"
#include "platform/ui/Layout.h"

namespace tovelin::platform::ui::test {
namespace {

class LayoutTest : public ViewTest {};

void expectRect(const Rect& actual, const Rect& expected) {
    EXPECT_NEAR(actual.origin.x, expected.origin.x, 1e-9);
    EXPECT_NEAR(actual.origin.y, expected.origin.y, 1e-9);
    EXPECT_NEAR(actual.size.width, expected.size.width, 1e-9);
    EXPECT_NEAR(actual.size.height, expected.size.height, 1e-9);
}

TEST_F(LayoutTest, FramesFollowTheLayoutRules) {
    struct Case {
        const char* name;
        Node root;
        Query node;
        Rect frame;
    };
    std::vector<Case> cases;
    cases.push_back({"padded stack centres its children",
                     VStack(Text("Hello"), Text("Hi")).padding(10),
                     by::text("Hi"),
                     {10 + (39 - 15.6) / 2, 10 + 15.6 + 8, 15.6, 15.6}});
    cases.push_back({"a spacer takes what the texts leave",
                     HStack(Text("A"), Spacer(), Text("B")).frame(300, std::nullopt),
                     by::text("B"),
                     {300 - 7.8, 0, 7.8, 15.6}});
    cases.push_back({"the spacer itself",
                     HStack(Text("A"), Spacer(), Text("B")).frame(300, std::nullopt),
                     by::kind(NodeKind::spacer),
                     {15.8, 7.8, 300 - 2 * 7.8 - 16, 0}});
    cases.push_back({"a frame without a maximum width expands to the proposal",
                     VStack(Text("ab").maxWidthInfinity(Alignment::leading()).testId("t"))
                         .frame(200, std::nullopt),
                     by::id("t"),
                     {0, 0, 200, 15.6}});
    cases.push_back({"one line truncates at the frame",
                     Text("abcdefgh").lineLimit(1).frame(20, std::nullopt).testId("t"),
                     by::text("abcdefgh"),
                     {0, 0, 20, 15.6}});
    cases.push_back({"text wraps at spaces",
                     VStack(Text("aa bb cc")).frame(40, std::nullopt),
                     by::text("aa bb cc"),
                     {0.5, 0, 39, 31.2}});
    cases.push_back(
        {"minimum frame keeps its width",
         HStack(Text("x").frame(mod::Frame{.minWidth = 148, .minHeight = 28}).testId("t")),
         by::id("t"),
         {0, 0, 148, 28}});
    cases.push_back({"grid cells stand in their columns",
                     LazyVGrid({{40, 8}, {40, 8}}, {Text("a"), Text("b"), Text("c")}, 8)
                         .alignment(Alignment::leading()),
                     by::text("c"),
                     {0, 15.6 + 8, 7.8, 15.6}});
    cases.push_back({"a background covers the padded content",
                     Text("ab").padding(4).background(Color::black()),
                     by::kind(NodeKind::fill),
                     {0, 0, 15.6 + 8, 15.6 + 8}});
    cases.push_back({"layout priority wins the space first",
                     HStack(Text("aaaaaaaaaa").lineLimit(1), Text("bbbbbbbbbb").layoutPriority(1))
                         .frame(100, std::nullopt),
                     by::text("bbbbbbbbbb"),
                     {100 - 78, 0, 78, 15.6}});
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
    Size fitting = host->fittingSize();
    EXPECT_DOUBLE_EQ(fitting.width, 500);
    // 24 + 24 (title) + 14 + 15.6 + 14 + 21.6 (button: line + 6) + 24
    EXPECT_NEAR(fitting.height, 24 + 24 + 14 + 15.6 + 14 + 21.6 + 24, 1e-9);

    // Offered a bigger window, the content stands in the middle of it.
    host->setProposedSize(Size{700, 520});
    ui().flush();
    Rect root = ui().root().frame();
    EXPECT_NEAR(root.origin.x, 100, 1e-9);
    EXPECT_NEAR(root.origin.y, (520 - fitting.height) / 2, 1e-9);
    EXPECT_DOUBLE_EQ(ui().find("Title").frame().origin.x, 124);
}

TEST_F(LayoutTest, ScrollToBringsARowIntoView) {
    struct List {
        Node body(Scope& s) const {
            std::vector<int> rows(30);
            for (int i = 0; i < 30; ++i)
                rows[i] = i;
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
    Rect viewport = ui().find(by::kind(NodeKind::scroll)).frame();
    EXPECT_DOUBLE_EQ(viewport.height(), 100);
    EXPECT_GT(ui().find("row 20").frame().minY(), viewport.maxY());
    EXPECT_OK(ui().find("Go").press());
    ui().flush();
    EXPECT_NEAR(ui().find("row 20").frame().minY(), viewport.minY(), 1e-9);
    EXPECT_NEAR(ui().find(by::kind(NodeKind::scroll)).node().scrollOffset.y, 20 * 15.6, 1e-9);
}

TEST_F(LayoutTest, FirstThatFitsLaysOutTheFirstCandidateWhoseIdealSizeFits) {
    // A language name and its button: "Deutsch" is 54.6 wide, the button 62.8; side by side
    // (125.4) or one over the other (62.8).
    auto arrangements = [](Axes axes) {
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
    std::vector<Case> cases;
    cases.push_back({"room for the row", arrangements(Axes::horizontal).frame(200, std::nullopt),
                     "row", 125.4});
    cases.push_back({"too narrow for the row",
                     arrangements(Axes::horizontal).frame(100, std::nullopt), "column", 62.8});
    cases.push_back({"too narrow for either: the last, overflowing",
                     arrangements(Axes::horizontal).frame(40, std::nullopt), "column", 62.8});
    cases.push_back({"no size offered: the first", arrangements(Axes::horizontal), "row", 125.4});
    cases.push_back({"checked along the height only, the row fits a short frame",
                     arrangements(Axes::vertical).frame(300, 30), "row", 125.4});
    cases.push_back(
        {"and the column does not fit a short one",
         ViewThatFits(Axes::vertical, Text("a\nb\nc").testId("row"), Text("abc").testId("column"))
             .frame(100, 30),
         "column", 23.4});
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
    host->setProposedSize(Size{90, 100});
    ui().flush();
    EXPECT_TRUE(ui().find(by::id("column")));
    EXPECT_FALSE(ui().find(by::id("row")));
    EXPECT_EQ(ui().texts(), (std::vector<std::string>{"Deutsch", "Change"}));
}

TEST_F(LayoutTest, TextShrinksDownToItsMinimumScaleFactorToFit) {
    // "Show hidden icons": 17 characters, 132.6 wide at the body size.
    auto label = [](double factor) {
        return Text("Show hidden icons").lineLimit(1).minimumScaleFactor(factor);
    };
    struct Case {
        const char* name;
        Node root;
        double scale;
        double width;
    };
    std::vector<Case> cases;
    cases.push_back({"it fits: no shrinking", label(0.5).frame(200, std::nullopt), 1, 132.6});
    cases.push_back(
        {"a factor of 1 never shrinks, the text is cut", label(1).frame(66, std::nullopt), 1, 66});
    cases.push_back({"shrinks just enough", label(0.75).frame(106.08, std::nullopt), 0.8, 106.08});
    cases.push_back(
        {"shrinks exactly to its minimum", label(0.5).frame(66.3, std::nullopt), 0.5, 66.3});
    cases.push_back({"no further than its minimum, then it is cut",
                     label(0.75).frame(66, std::nullopt), 0.75, 66});
    cases.push_back({"the factor is inherited; two lines of 7 characters at 50 points",
                     VStack(Text("aaa bbb ccc ddd").lineLimit(2))
                         .minimumScaleFactor(0.5)
                         .frame(50, std::nullopt),
                     50 / (7 * 7.8), 50 / (7 * 7.8) * 7 * 7.8});
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        show(std::move(c.root));
        auto text = ui().find(by::kind(NodeKind::text));
        EXPECT_NEAR(text.node().textScale, c.scale, 1e-5);
        EXPECT_NEAR(text.contentFrame().width(), c.width, 1e-4);
        host->teardown();
    }
}

TEST(TextMetrics, MeasuresWithFixedMetrics) {
    Font body = Font::body();
    EXPECT_EQ(textmetrics::characterCount("Wi‑Fi"), 5u);
    EXPECT_DOUBLE_EQ(textmetrics::measure("Hello", body, std::nullopt, {}).width, 39);
    EXPECT_DOUBLE_EQ(textmetrics::measure("a\nbb", body, std::nullopt, {}).height, 31.2);
    EXPECT_DOUBLE_EQ(textmetrics::measure("", body, std::nullopt, {}).height, 15.6);
    Size twoLines = textmetrics::measure("aa bb cc", body, 40, 2);
    EXPECT_DOUBLE_EQ(twoLines.height, 31.2);
    Size clipped = textmetrics::measure("aa bb cc dd ee", body, 40, 2);
    EXPECT_DOUBLE_EQ(clipped.height, 31.2);
}

TEST(TextMetrics, LinesAreTheOnesTheLayoutPassMeasures) {
    const Font font = Font::system(10);
    struct Row {
        std::string text;
        std::optional<double> width;
        std::optional<int> limit;
    };
    const Row rows[] = {
        {"one line", std::nullopt, std::nullopt},
        {"several words that wrap onto lines", 60, std::nullopt},
        {"averyveryverylongwordthatiscut here", 40, std::nullopt},
        {"first\nsecond paragraph that wraps", 70, std::nullopt},
        {"limited to two lines of text here", 40, 2},
        {"truncated on one line", 50, 1},
        {"", 50, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        auto lines = textmetrics::lines(row.text, font, row.width, row.limit);
        Size measured = textmetrics::measure(row.text, font, row.width, row.limit);
        EXPECT_DOUBLE_EQ(static_cast<double>(lines.size()) * textmetrics::lineHeight(font),
                         measured.height);
        for (const auto& line : lines) {
            if (row.width) {
                EXPECT_LE(static_cast<double>(textmetrics::characterCount(line)) *
                              textmetrics::characterWidth(font),
                          *row.width + 1e-9)
                    << line;
            }
        }
    }
    EXPECT_EQ(textmetrics::lines("truncated on one line", font, 50, 1),
              std::vector<std::string>{"truncat…"});
}

}  // namespace
}  // namespace tovelin::platform::ui::test
