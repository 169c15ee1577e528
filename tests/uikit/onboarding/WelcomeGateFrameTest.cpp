// The welcome gate's frame and model: the product key and canvas size, the permission
// configurations, the clamped first page, the navigation bar and dots, the page transitions, the
// finishing order, the page-change hook and the grant refresh on activation.
#include <gtest/gtest.h>

#include <algorithm>

#include "WelcomeGateTestSupport.h"
#include "platform/appkit/Application.h"

namespace tovelin {
namespace {

using namespace platform::ui;
using namespace vellui;
using Section = WelcomeGatePermissionConfig::Section;
using test::WelcomeGateTest;

// Tests the gate's product key, window size and permission model as plain values, then drives the
// mounted gate through its buttons and reads the resulting pages, callbacks and transitions. The
// helper here derives a section's bullet, granted message and button label from its title, so
// "Screen" yields "Screen granted" and "Allow Screen", and tests can tell a section's state by its
// text. Callbacks record into local vectors by reference, which must outlive the gate that calls
// them. Presses and activation need a settle before the new state is read.
Section section(std::string title, bool initiallyGranted, std::function<bool()> refresh = nullptr) {
    return Section(std::move(title), {{"lock", title + " bullet"}}, title + " granted",
                   "Allow " + title, std::nullopt, initiallyGranted, std::move(refresh), [] {});
}

TEST(WelcomeGateModel, ProductKeyAndCanvasSize) {
    EXPECT_EQ(welcomeGateProductKey("Tovelin"), "tovelin");
    EXPECT_EQ(welcomeGateProductKey("My App"), "myapp");
    // Leading, doubled and trailing spaces all disappear, not just a single one between words.
    EXPECT_EQ(welcomeGateProductKey(" Rova  Pad "), "rovapad");
    EXPECT_EQ(WelcomeGateLayoutPolicy::windowSize("tovelin"), (platform::Size{700, 520}));
    // A key without an entry of its own still gets a usable size, here the same 700 by 520.
    EXPECT_EQ(WelcomeGateLayoutPolicy::windowSize("unknown"), (platform::Size{700, 520}));
}

TEST(WelcomeGateModel, ConfigurationsSummarizeTheirSections) {
    // One section that is not granted makes the whole configuration not granted. The bullets,
    // message and label come from the first section alone, and refreshGranted stays empty because
    // neither section supplies a refresh.
    WelcomeGatePermissionConfig two("Access", {section("Screen", true), section("Files", false)});
    EXPECT_FALSE(two.initiallyGranted);
    EXPECT_EQ(two.bullets, (std::vector<WelcomeGateIconText>{{"lock", "Screen bullet"}}));
    EXPECT_EQ(two.grantedMessage, "Screen granted");
    EXPECT_EQ(two.actionLabel, "Allow Screen");
    EXPECT_TRUE(two.action);
    EXPECT_FALSE(two.refreshGranted);

    // With no sections there is nothing left to grant, so an empty list counts as granted.
    WelcomeGatePermissionConfig none("Nothing", std::vector<Section>{});
    EXPECT_TRUE(none.initiallyGranted);
    EXPECT_TRUE(none.bullets.empty());
    EXPECT_FALSE(none.grantedMessage);

    auto privacy = WelcomeGatePermissionConfig::defaultConfig();
    EXPECT_EQ(privacy.title, "Privacy First");
    ASSERT_EQ(privacy.sections.size(), 1u);
    EXPECT_EQ(privacy.sections[0].title, "Privacy First");
    EXPECT_EQ(privacy.sections[0].bullets.size(), 3u);
    EXPECT_FALSE(privacy.sections[0].initiallyGranted);
    EXPECT_FALSE(privacy.sections[0].actionLabel);
    EXPECT_FALSE(privacy.sections[0].action);
}

TEST_F(WelcomeGateTest, InitialPageIsClampedToThePages) {
    // Below the range the gate opens on the first page, which has no Back button; above it, on the
    // last, where the finishing button replaces Next. Other tests pass 99 simply to reach the last
    // page.
    showGate(gate(-3));
    EXPECT_TRUE(ui().exists(by::text("Welcome to Tovelin")));
    EXPECT_FALSE(hasButton("Back"));

    showGate(gate(99));
    EXPECT_TRUE(ui().exists(by::text("Privacy First")));
    EXPECT_TRUE(hasButton("Start Using Tovelin"));
    EXPECT_FALSE(hasButton("Next"));
}

TEST_F(WelcomeGateTest, NavigationAndDotsFollowThePage) {
    std::vector<int> changes;
    auto v = gate();
    v.onPageChange = [&changes](int page) { changes.push_back(page); };
    showGate(v);
    for (int page = 0; page < WelcomeGateView::totalPages; ++page) {
        SCOPED_TRACE(page);
        const bool last = page == WelcomeGateView::totalPages - 1;
        EXPECT_EQ(hasButton("Back"), page >= 1);
        EXPECT_EQ(hasButton("Next"), !last);
        EXPECT_EQ(hasButton("Start Using Tovelin"), last);
        // The dots fill cumulatively: on page 2 three of them are teal, and the rest must have the
        // faint white paint.
        int teal = 0;
        for (int i = 0; i < WelcomeGateView::totalPages; ++i) {
            auto* fill =
                ui().find(by::id("welcome-gate-dot-" + std::to_string(i))).modifier<mod::FillMod>();
            ASSERT_TRUE(fill);
            if (fill->paint == Paint(gateTeal()))
                ++teal;
            else
                EXPECT_EQ(fill->paint, Paint(Color::white().opacity(0.15)));
        }
        EXPECT_EQ(teal, page + 1);
        // The last page has no Next button, so the loop must stop pressing there.
        if (!last) {
            auto next = ui().find(by::id("welcome-next"));
            EXPECT_EQ(next.label(), "Next");
            ASSERT_TRUE(next.press());
            settle();
        }
    }
    // Four presses account for 1 to 4. The leading 0 is reported for the page the gate opens on,
    // without a press.
    EXPECT_EQ(changes, (std::vector<int>{0, 1, 2, 3, 4}));
    press("Back");
    EXPECT_EQ(changes.back(), 3);
}

TEST_F(WelcomeGateTest, GoingBackSlidesInFromTheLeadingEdge) {
    showGate(gate(2));
    // Collects the page transitions since the previous call and clears the host's record. Sorting
    // both this list and the expected one keeps the order in which the two pages are recorded out
    // of the comparison.
    auto sides = [&] {
        std::vector<std::string> out;
        for (const auto& record : host->transitions()) {
            if (record.identity.find("gate-page-") != std::string::npos)
                out.push_back(std::string(record.inserted ? "in:" : "out:") +
                              record.transition.describe());
        }
        host->clearTransitions();
        std::sort(out.begin(), out.end());
        return out;
    };
    // Drops whatever opening the gate recorded, so the next call sees only the Back press.
    sides();
    press("Back");
    auto expected = std::vector<std::string>{
        "in:" + Transition::opacity().combined(Transition::move(Edge::leading)).describe(),
        "out:" + Transition::opacity().combined(Transition::move(Edge::trailing)).describe()};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sides(), expected);
}

TEST_F(WelcomeGateTest, FinishingButtonsRunTheirActionsInOrderThenDismiss) {
    std::vector<std::string> trace;
    auto v = gate(99);
    v.onComplete = [&trace] { trace.push_back("complete"); };
    v.onSecondaryCompletion = [&trace] { trace.push_back("secondary"); };
    showGate(v);
    // The dismiss action is installed on the current host, so it is set again after the second
    // showGate.
    host->setDismissAction([&trace] { trace.push_back("dismiss"); });
    EXPECT_FALSE(hasButton("Later"));  // no label, no second button

    v.secondaryCompletionActionLabel = "Later";
    showGate(v);
    host->setDismissAction([&trace] { trace.push_back("dismiss"); });
    auto later = ui().find(by::text("Later").withKind(NodeKind::button));
    ASSERT_TRUE(later);
    EXPECT_EQ(later.testId(), "");
    EXPECT_LT(later.frame().minX(), ui().find(by::text("Start Using Tovelin")).frame().minX());
    press("Later");
    // The secondary button runs its own action first, then the same completion and dismissal as
    // the main button.
    EXPECT_EQ(trace, (std::vector<std::string>{"secondary", "complete", "dismiss"}));

    // The dismiss action only records a word, so the gate stays mounted and the main button can be
    // pressed next.
    trace.clear();
    press("Start Using Tovelin");
    EXPECT_EQ(trace, (std::vector<std::string>{"complete", "dismiss"}));
}

TEST_F(WelcomeGateTest, ActivationAsksTheSectionsThatCanRefresh) {
    bool screen = false;
    // The refresh reads the local flag by reference, so changing the flag later stands for a grant
    // made outside the gate. "Files" has no refresh and must keep its initial state.
    WelcomeGatePermissionConfig config(
        "Access", {section("Screen", false, [&screen] { return screen; }), section("Files", true)});
    showGate(gate(99, config));
    EXPECT_FALSE(ui().exists(by::text("Screen granted")));
    EXPECT_TRUE(hasButton("Allow Screen"));
    EXPECT_TRUE(ui().exists(by::text("Files granted")));

    screen = true;
    settle();
    EXPECT_TRUE(hasButton("Allow Screen"));  // nothing asks before the application is active
    platform::appkit::Application::shared()->activate(true);
    settle();
    EXPECT_TRUE(ui().exists(by::text("Screen granted")));
    EXPECT_FALSE(hasButton("Allow Screen"));
    EXPECT_TRUE(ui().exists(by::text("Files granted")));  // kept without a refresh of its own
}

}  // namespace
}  // namespace tovelin
