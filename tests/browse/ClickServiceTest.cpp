// The one click of an activation, made by the click service against the desktop's owners: what
// it answers when it cannot click, the synthesized click and the Accessibility actions in their
// order, and where it leaves the pointer.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "BrowseDesktop.h"
#include "browse/AccessibilityClickService.h"
#include "menubar/scan/AccessibilityService.h"
#include "menubar/statusitems/HidingService.h"
#include "platform/desktop/AccessibilityWorld.h"
#include "platform/events/Event.h"
#include "platform/runtime/Threads.h"

namespace tovelin::test {
namespace {

namespace ax = platform::ax;
using platform::desktop::AccessibilityWorld;

class ClickServiceTest : public BrowseDesktopTest {
  protected:
    explicit ClickServiceTest(platform::desktop::Scenario s = browseOwners().build())
        : BrowseDesktopTest(std::move(s)) {}

    void launchShown() {
        stored.autoRehide = false;
        launch();
        showIcons();
        ASSERT_EQ(state(), HidingState::expanded);
    }
    std::shared_ptr<AccessibilityWorld> world() {
        return AccessibilityWorld::of(desktop.desktopPointer());
    }
    struct Click {
        std::string bundle;
        std::optional<std::string> extra;
        std::optional<platform::Point> fallback;
        bool right = false;
        bool hardwareFirst = false;
        bool immediate = false;
    };
    /// The click, made off the main thread as the timed attempt makes it.
    AccessibilityClickService::ClickResult click(const Click& c) {
        std::optional<AccessibilityClickService::ClickResult> result;
        auto service = AccessibilityService::shared();
        platform::spawn(
            [](std::shared_ptr<AccessibilityService> service, Click c,
               std::optional<AccessibilityClickService::ClickResult>* out)
                -> platform::Async<void> {
                auto work = [service, c] {
                    return AccessibilityClickService(*service).clickMenuBarItem(
                        c.bundle, c.extra, std::nullopt, c.fallback, c.right, c.hardwareFirst,
                        c.immediate);
                };
                platform::Task<AccessibilityClickService::ClickResult> task =
                    platform::background(std::move(work));
                AccessibilityClickService::ClickResult r = co_await task;
                *out = r;
            },
            service, c, &result);
        EXPECT_TRUE(desktop.runUntil([&] { return result.has_value(); }));
        desktop.runFor(0.05);  // the main-loop notes of the extras menu bar
        return result.value_or(AccessibilityClickService::ClickResult{});
    }
    std::vector<std::string> actionsOn(const std::string& identifier) {
        std::vector<std::string> out;
        const auto id = item(identifier).id;
        for (const auto& a : world()->performedActions())
            if (a.element.id() == id)
                out.push_back(a.action);
        return out;
    }
    platform::Point centreOf(const std::string& identifier) {
        return eventFrame(identifier).center();
    }
};

TEST_F(ClickServiceTest, WhatItAnswersWhenItCannotClick) {
    launchShown();
    // Without trust nothing is posted.
    world()->setTrusted(false);
    auto untrusted =
        click({"com.example.menu", "menu.status", centreOf("menu.status"), false, true, true});
    EXPECT_EQ(untrusted, (AccessibilityClickService::ClickResult{
                             false, "not-run (accessibility permission missing)"}));
    EXPECT_FALSE(item("menu.status").menuOpen);
    world()->setTrusted(true);
    // An owner that is not running: whoever stands at its point now is not clicked, however
    // current the point.
    for (bool immediate : {false, true}) {
        SCOPED_TRACE(immediate ? "a current point" : "a stale point");
        auto result = click(
            {"com.example.gone", std::nullopt, centreOf("menu.status"), false, false, immediate});
        EXPECT_EQ(result,
                  (AccessibilityClickService::ClickResult{false, "not-run (app not running)"}));
        EXPECT_FALSE(item("menu.status").menuOpen);
    }
}

TEST_F(ClickServiceTest, AnOwnerWithoutAnExtrasMenuBarIsNotedAndForgotten) {
    launchShown();
    auto service = AccessibilityService::shared();
    auto noExtras = click(
        {"com.example.noextras", std::nullopt, centreOf("noextras.status"), false, true, true});
    EXPECT_EQ(noExtras.verification, "unavailable (AXExtrasMenuBar unavailable; spatial fallback)");
    EXPECT_TRUE(item("noextras.status").menuOpen);
    EXPECT_TRUE(service->bundlesWithoutExtrasMenuBar.contains("com.example.noextras"));
    service->bundlesWithoutExtrasMenuBar.insert("com.example.menu");
    (void)click({"com.example.menu", "menu.status", std::nullopt});
    EXPECT_FALSE(service->bundlesWithoutExtrasMenuBar.contains("com.example.menu"));
}

TEST_F(ClickServiceTest, APartialChildListIsNeverPickedFrom) {
    launchShown();
    platform::desktop::ChildrenFault announces;
    announces.announcedCount = 200;
    world()->setChildrenFault(
        ax::Element(ax::Element::Kind::extrasMenuBar, item("menu.status").owner), announces);
    auto r =
        click({"com.example.menu", "menu.status", centreOf("menu.status"), false, false, true});
    EXPECT_EQ(r.verification, "unavailable (AXExtrasMenuBar children truncated; spatial fallback)");
    EXPECT_TRUE(actionsOn("menu.status").empty());
    EXPECT_TRUE(item("menu.status").menuOpen);  // the synthesized click at the current point
}

/// Owners that show nothing, whose reaction cannot be read, and whose item only presses.
platform::desktop::Scenario particularOwners() {
    auto scenario = browseOwners()
                        .app("com.example.quiet", "Quiet")
                        .item("quiet.status", 30)
                        .app("com.example.opaque", "Opaque")
                        .item("opaque.status", 30)
                        .app("com.example.pressonly", "PressOnly")
                        .item("pressonly.status", 30)
                        .build();
    for (auto& spec : scenario.menuBar) {
        if (spec.identifier == "quiet.status")
            spec.accessibility = {{"reaction", "nothing"}};
        if (spec.identifier == "opaque.status")
            spec.accessibility = {{"signals", false}};
        if (spec.identifier == "pressonly.status")
            spec.accessibility = {{"actions", {"AXPress"}}};
    }
    for (auto& app : scenario.applications)
        if (app.id == "com.example.opaque")
            app.accessibility = {{"signals", false}};
    return scenario;
}

class ParticularOwnersClickTest : public ClickServiceTest {
  protected:
    ParticularOwnersClickTest() : ClickServiceTest(particularOwners()) {}
};

TEST_F(ParticularOwnersClickTest, TheSynthesizedClickAndTheActionsInTheirOrder) {
    launchShown();

    // A right click that went out counts, even when nothing showed.
    auto quiet = click({"com.example.quiet", "quiet.status", std::nullopt, true, true});
    EXPECT_TRUE(quiet.success);
    EXPECT_EQ(quiet.verification,
              "verified (rightClickDispatch; failed (no observable menu/panel reaction))");
    // A left click whose reaction cannot be read (nor the owner's windows counted) goes through
    // "AXPress" too.
    desktop.desktop().setWindowListFault(platform::desktop::WindowListFault::fails);
    auto opaque = click({"com.example.opaque", "opaque.status", std::nullopt, false, true});
    desktop.desktop().setWindowListFault(platform::desktop::WindowListFault::none);
    EXPECT_EQ(opaque.verification, "unavailable (no comparable AX reaction signals)");
    EXPECT_TRUE(opaque.success);
    EXPECT_EQ(actionsOn("opaque.status"), std::vector<std::string>{"AXPress"});
    // A right click by the actions on an item that only presses.
    auto press = click({"com.example.pressonly", "pressonly.status", std::nullopt, true, false});
    EXPECT_EQ(press.verification, "verified (shownMenu)");
    EXPECT_EQ(actionsOn("pressonly.status"), std::vector<std::string>{"AXPress"});
    EXPECT_TRUE(logged("AccessibilityClickService",
                       "AXShowMenu unavailable; falling back to AXPress for right-click"));
}

// The pointer goes back where it was after a left click, also when it rests on a display above
// the primary one (its place is flipped against the primary's top, as every event point).
class StackedDisplaysClickTest : public ClickServiceTest {
  protected:
    StackedDisplaysClickTest()
        : ClickServiceTest(browseOwners().screen({0, 982, 1920, 1080}, 2).build()) {}
};

TEST_F(StackedDisplaysClickTest, ALeftClickPutsThePointerBackOnTheUpperDisplay) {
    launchShown();
    const platform::Point rest{500, 1500};  // AppKit, on the display above
    desktop.desktop().setPointerLocation(rest);
    const platform::Point before = platform::events::pointerLocation();
    EXPECT_LT(before.y, 0);
    auto r = click({"com.example.menu", "menu.status", centreOf("menu.status"), false, true, true});
    EXPECT_EQ(r.verification, "verified (shownMenu)");
    EXPECT_EQ(platform::events::pointerLocation(), before);
    EXPECT_EQ(desktop.desktop().pointerLocation(), rest);
}

}  // namespace
}  // namespace tovelin::test
