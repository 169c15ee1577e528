// The welcome gate's pages: the welcome page's icon, highlights and texts, the workflow card, the
// philosophy pillars, the permission cards' status cases, the gradient titles and the companion
// cards with their one-second guard.
#include <gtest/gtest.h>

#include "WelcomeGateTestSupport.h"
#include "platform/appkit/Application.h"
#include "platform/foundation/Image.h"

namespace tovelin {
namespace {

using namespace platform::ui;
using namespace vellui;
using Section = WelcomeGatePermissionConfig::Section;
using test::WelcomeGateTest;

// Mounts one gate page at a time and checks what it shows for a given product name, feature count,
// permission configuration or application icon. Several tests walk a table of cases, with a trace
// naming the failing row. The title builder is examined directly as a node, and the companion
// cards are mounted in a small harness that supplies the state they need. This helper returns the
// visible texts that start with a prefix, in the inspector's order, so callers can check sequence
// as well as number.
std::vector<std::string> textsWithPrefix(const Inspector& ui, const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& t : ui.texts()) {
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test that does not scan the rest of the text.
        if (t.rfind(prefix, 0) == 0)
            out.push_back(t);
    }
    return out;
}

TEST_F(WelcomeGateTest, WelcomePageShowsUpToThreeHighlightsAndTheWorkflowCardAll) {
    struct Row {
        int features;
        std::vector<std::string> highlights;
    };
    // The counts lie at zero, below and above the limit of three. With five features the welcome
    // page shows the first three, while the workflow card on page 2 lists all five.
    for (const Row& row : {Row{0, {}}, Row{2, {"Feature 1", "Feature 2"}},
                           Row{5, {"Feature 1", "Feature 2", "Feature 3"}}}) {
        SCOPED_TRACE(row.features);
        showGate(gate(0, std::nullopt, "Tovelin", row.features));
        EXPECT_EQ(textsWithPrefix(ui(), "Feature "), row.highlights);
        EXPECT_TRUE(ui().exists(
            by::text("Take control of your menu bar so your Mac stays clean and focused.")));
        EXPECT_TRUE(ui().exists(by::text("This setup takes under 60 seconds.")));
        for (const char* chip : {"Set Up", "Learn", "Launch"})
            EXPECT_TRUE(ui().exists(by::text(chip)));

        showGate(gate(2, std::nullopt, "Tovelin", row.features));
        EXPECT_EQ(textsWithPrefix(ui(), "Feature ").size(), static_cast<std::size_t>(row.features));
        EXPECT_TRUE(ui().exists(by::text("Core Workflow")));
    }
}

TEST_F(WelcomeGateTest, ANameWithASpaceIsShownAsGivenAndKeysTheFallbackRows) {
    // The title keeps the capitals and the space of "My App", although its product key is "myapp".
    // The subtitle is the general one and not the menu bar sentence shown for Tovelin.
    showGate(gate(0, std::nullopt, "My App"));
    EXPECT_TRUE(ui().exists(by::text("Welcome to My App")));
    EXPECT_TRUE(ui().exists(by::text("A calm setup to get productive fast.")));
    showGate(gate(2, std::nullopt, "My App"));
    // The heading is drawn in separate runs, "How ", the name and " Works". The outer runs carry
    // the spaces, and the name has the gradient.
    auto name = ui().find(by::text("My App"));
    ASSERT_TRUE(name);
    EXPECT_EQ(name.foreground(), std::optional<Paint>(gateGradient()));
    EXPECT_TRUE(ui().exists(by::text("How ")));
    EXPECT_TRUE(ui().exists(by::text(" Works")));
}

TEST_F(WelcomeGateTest, WelcomeIconFallsBackToTheApplicationIconThenTheSymbol) {
    // This has to run before an application icon is set, since the symbol appears only as the last
    // resort.
    showGate(gate());
    EXPECT_TRUE(ui().exists(by::symbol("menubar.rectangle")));

    auto icon = std::make_shared<const platform::Image>(
        platform::Image(platform::Bitmap::filled(16, 16, {0, 0, 0, 255})));
    // The icon is set on the shared application object, and the gate is then shown afresh to pick
    // it up.
    platform::appkit::Application::shared()->setApplicationIconImage(icon);
    showGate(gate());
    EXPECT_FALSE(ui().exists(by::symbol("menubar.rectangle")));
    auto image = ui().find(by::kind(NodeKind::image));
    ASSERT_TRUE(image);
    // The bitmap is 16 by 16, so a frame of 80 by 80 shows that the page sets the size and not the
    // image.
    EXPECT_EQ(image.frame().size, (platform::Size{80, 80}));
}

TEST_F(WelcomeGateTest, PhilosophyPageHasThreeEquallyWidePillars) {
    showGate(gate(3));
    EXPECT_TRUE(ui().exists(by::text("Our Vell Philosophy")));
    auto cards = ui().findAll(by::type("PromisePillarCard"));
    ASSERT_EQ(cards.size(), 3u);
    for (auto& card : cards) {
        // Every card is measured against the first. The height is only a lower bound, so longer
        // text may make a card taller.
        EXPECT_DOUBLE_EQ(card.frame().width(), cards[0].frame().width());
        EXPECT_GE(card.frame().height(), 188);
    }
    EXPECT_TRUE(ui().exists(by::text("Power")));
    EXPECT_TRUE(ui().exists(by::text("Built to serve you.")));
    EXPECT_TRUE(ui().exists(by::text("— 2 Timothy 1:7")));
}

TEST_F(WelcomeGateTest, DefaultPermissionPageIsOnePlainPrivacyCard) {
    showGate(gate(4));
    EXPECT_TRUE(
        ui().exists(by::text("Turn on only the access Tovelin needs for its optional "
                             "workflows.")));
    EXPECT_TRUE(ui().exists(by::text("No screen recording or screenshots.")));
    EXPECT_TRUE(ui().exists(
        by::text("Your personal content stays on your device. No extra access is required here.")));
    // The default section is not granted and has neither label nor action, so its card shows no
    // status mark and no unlock symbol.
    EXPECT_FALSE(ui().exists(by::symbol("checkmark.circle.fill")));
    EXPECT_FALSE(ui().exists(by::symbol("lock.open.fill")));
}

TEST_F(WelcomeGateTest, SectionCardsShowTheFirstStatusThatApplies) {
    // The cases fix an order of precedence: granted with a message, then a button if both label
    // and action exist, then the message as a plain note, then nothing. A granted section without
    // a message therefore falls through to the button.
    struct Row {
        const char* name;
        bool granted;
        bool message, label, action;
        const char* expect;  // "granted", "button", "note" or "nothing"
    };
    for (const Row& row : {Row{"granted with message", true, true, true, true, "granted"},
                           Row{"granted without message", true, false, true, true, "button"},
                           Row{"asks", false, true, true, true, "button"},
                           Row{"label without action", false, true, true, false, "note"},
                           Row{"nothing to say", false, false, true, false, "nothing"}}) {
        SCOPED_TRACE(row.name);
        int pressed = 0;
        // The two bullets are identical on purpose: both must appear, so rows cannot be told apart
        // by their content alone.
        Section s("Camera", {{"camera", "Same"}, {"camera", "Same"}},
                  row.message ? std::optional<std::string>("Camera is on") : std::nullopt,
                  row.label ? std::optional<std::string>("Allow Camera") : std::nullopt,
                  std::optional<std::string>("Opens System Settings"), row.granted, nullptr,
                  row.action ? std::function<void()>([&pressed] { ++pressed; }) : nullptr);
        showGate(gate(4, WelcomeGatePermissionConfig("Access", {s})));
        const std::string expect = row.expect;
        EXPECT_EQ(ui().findAll(by::text("Same")).size(), 2u);
        // Presence and absence are both checked for each row. "Camera is on" appears in the
        // granted and the note case alike, and only the check mark separates them. The "Opens
        // System Settings" text comes and goes with the button.
        EXPECT_EQ(ui().exists(by::symbol("checkmark.circle.fill")), expect == "granted");
        EXPECT_EQ(hasButton("Allow Camera"), expect == "button");
        EXPECT_EQ(ui().exists(by::text("Opens System Settings")), expect == "button");
        EXPECT_EQ(ui().exists(by::text("Camera is on")), expect == "granted" || expect == "note");
        if (expect == "button") {
            press("Allow Camera");
            EXPECT_EQ(pressed, 1);
        }
    }

    // With no sections the page falls back to a shield symbol and the configuration's own title.
    showGate(gate(4, WelcomeGatePermissionConfig("Empty", std::vector<Section>{})));
    EXPECT_TRUE(ui().exists(by::symbol("lock.shield.fill")));
    EXPECT_TRUE(ui().exists(by::text("Empty")));
}

TEST(WelcomeGateBlocks, GradientLeadTitleColoursOnlyTheFirstWord) {
    struct Row {
        std::string title;
        std::vector<std::pair<std::string, bool>> runs;  // text, in the gradient
    };
    // A leading space does not split the title, so " Quick" stays one run in the gradient. "Quick
    // setup steps" splits after the first word, and the second run keeps the space in front of
    // "setup".
    for (const Row& row : {Row{"Quick", {{"Quick", true}}}, Row{" Quick", {{" Quick", true}}},
                           Row{"Quick setup steps", {{"Quick", true}, {" setup steps", false}}}}) {
        SCOPED_TRACE(row.title);
        Node n = gradientLeadTitle(row.title);
        // An unsplit title is a bare text node, while a split one holds its runs as children.
        // Wrapping the bare node in a vector lets one loop check both.
        std::vector<Node> runs = n.kind == NodeKind::text ? std::vector<Node>{n} : n.children;
        ASSERT_EQ(runs.size(), row.runs.size());
        for (std::size_t i = 0; i < runs.size(); ++i) {
            EXPECT_EQ(runs[i].text, row.runs[i].first);
            EXPECT_EQ(runs[i].modifier<mod::Foreground>()->paint == Paint(gateGradient()),
                      row.runs[i].second);
        }
    }
}

/// The companion section on a page of its own, with the gate's state.
struct CompanionHarness {
    WelcomeGateView gate;
    Node body(Scope& s) const {
        // The section reads its state through Live, which is filled by position, so the harness
        // creates the same kinds of state itself. The in-flight flag starts as false, so the first
        // press is accepted.
        WelcomeGateView::Live live{s.state("page", 0), s.state("forward", true),
                                   s.state("grants", std::vector<bool>{}),
                                   s.state("outboundActionInFlight", false), s.dismiss()};
        return VStack(gate.companionSection(live));
    }
};

TEST_F(WelcomeGateTest, CompanionCardsOpenOncePerSecond) {
    // Under the name "Tovelin" the heading appears without cards; under "Rova Note" there are
    // three.
    show(view(CompanionHarness{gate(0, std::nullopt, "Tovelin")}));
    EXPECT_TRUE(ui().exists(by::text("More helpful RovaVude")));
    EXPECT_TRUE(ui().findAll(by::type("CompanionAppCard")).empty());

    show(view(CompanionHarness{gate(0, std::nullopt, "Rova Note")}));
    auto cards = ui().findAll(by::type("CompanionAppCard"));
    ASSERT_EQ(cards.size(), 3u);
    auto tovelin = ui().find(by::label("Tovelin: Hide menu bar clutter fast"));
    ASSERT_TRUE(tovelin);
    // Three presses without advancing the clock, the last on another card, open a single URL. The
    // guard is therefore shared by the cards and not kept for each one.
    ASSERT_TRUE(tovelin.press());
    ASSERT_TRUE(tovelin.press());
    ASSERT_TRUE(ui().find(by::label("Rova Pad: Quick notes in a keystroke")).press());
    settle();
    ASSERT_EQ(desktop.desktop().openedURLs().size(), 1u);
    // The opened address carries the presenting product in lower case without its space: "Rova
    // Note" becomes "rovanote-app".
    EXPECT_NE(desktop.desktop().openedURLs()[0].find("ref=rovanote-app"), std::string::npos);

    // Just over one second lets the guard expire. The card that was refused before now opens,
    // bringing the total to two.
    desktop.runFor(1.01);
    ASSERT_TRUE(ui().find(by::label("Rova Pad: Quick notes in a keystroke")).press());
    settle();
    EXPECT_EQ(desktop.desktop().openedURLs().size(), 2u);
}

}  // namespace
}  // namespace tovelin
