// Icon activation as the program does it on the desktop: the icon is hidden (or always hidden, or
// under the camera housing), the activation reveals it, waits, finds it afresh and clicks it the
// way its owner takes, and the desktop says what really showed: a menu, a window, nothing.
#include <gtest/gtest.h>

#include "BrowseDesktop.h"
#include "browse/SearchService.h"
#include "browse/SearchWindowController.h"
#include "menubar/statusitems/HidingService.h"
#include "platform/desktop/AccessibilityWorld.h"
#include "platform/events/Event.h"
#include "platform/system/LocalAuthentication.h"

namespace tovelin::test {
namespace {

using Origin = SearchServiceSupport::ActivationOrigin;
using platform::system::AuthenticationOutcome;

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.rfind(prefix, 0) == 0;
}
bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class ActivationScenarioTest : public BrowseDesktopTest {
  protected:
    explicit ActivationScenarioTest(platform::desktop::Scenario s = browseOwners().build())
        : BrowseDesktopTest(std::move(s)) {}
    const SearchServiceSupport::ActivationDiagnostics& last() {
        return SearchService::shared()->lastActivationDiagnostics;
    }
    std::size_t windowsOf(const std::string& identifier) {
        return desktop.desktop().applicationWindows(item(identifier).owner).size();
    }
    /// Lets the search rehide put the icons away and closes what the last click opened.
    void settle() {
        desktop.desktop().closeMenus();
        desktop.runFor(16);
    }
};

// Each owner answers the revealed click its own way; the desktop shows what really happened, and
// the search rehide hides the icons again afterwards.
TEST_F(ActivationScenarioTest, EachOwnerTakesTheClickItsOwnWay) {
    launch();
    struct Row {
        const char* identifier;
        Origin origin;
        const char* outcome;
        const char* verification;  // what the first attempt's line holds
        bool menuOpens;
        std::size_t windowsAdded;
    };
    const Row rows[] = {
        {"menu.status", Origin::browsePanel, "click succeeded", "verification=verified (shownMenu)",
         true, 0},
        {"menu.status", Origin::direct, "click succeeded", "verification=verified (shownMenu)",
         true, 0},
        {"window.status", Origin::browsePanel, "click succeeded",
         "verification=verified (windowServerWindowCount", false, 1},
        // No Accessibility action: the press fails and a synthesized click opens the menu.
        {"noax.status", Origin::direct, "click succeeded", "verification=verified (shownMenu)",
         true, 0},
        // A slow owner's click overruns its time-out: the menu opens, the attempt counts as
        // failed and is not retried.
        {"slow.status", Origin::browsePanel, "click failed (kept browse panel active)",
         "timedOut=true", true, 0},
        {"slow.status", Origin::direct, "workspace activation fallback", "timedOut=true", true, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.identifier) +
                     (row.origin == Origin::direct ? " direct" : " panel"));
        ASSERT_EQ(state(), HidingState::hidden);
        ASSERT_FALSE(onScreen(row.identifier));
        const RunningApp app = listed(row.identifier);
        const std::size_t windowsBefore = windowsOf(row.identifier);
        activate(app, false, row.origin);
        EXPECT_EQ(last().finalOutcome, row.outcome);
        EXPECT_TRUE(contains(last().firstAttempt, row.verification)) << last().firstAttempt;
        EXPECT_TRUE(last().didReveal);
        EXPECT_EQ(item(row.identifier).menuOpen, row.menuOpens);
        EXPECT_EQ(windowsOf(row.identifier), windowsBefore + row.windowsAdded);
        EXPECT_TRUE(onScreen(row.identifier));
        if (row.origin == Origin::direct && std::string(row.identifier) != "slow.status") {
            // A left click on another vendor's icon with an identifier of its own waits for it.
            EXPECT_TRUE(startsWith(last().waitOutcome, "stable after ")) << last().waitOutcome;
        }
        if (std::string(row.identifier) == "slow.status") {
            EXPECT_EQ(last().retryAttempt, "skipped (first attempt timed out)");
            const bool ownerInFront =
                desktop.desktop().frontmostPid() == item(row.identifier).owner;
            EXPECT_EQ(ownerInFront, row.origin == Origin::direct);
        }
        settle();
        EXPECT_EQ(state(), HidingState::hidden);  // the search rehide
        EXPECT_FALSE(onScreen(row.identifier));
    }
}

// A hung owner takes nothing: the click reaches its item and nothing shows, which the check sees.
TEST_F(ActivationScenarioTest, AHungOwnerIsNotReportedAsClicked) {
    launch();
    const RunningApp hung = listed("hung.status");
    platform::desktop::AccessibilityWorld::of(desktop.desktopPointer())
        ->setResponding(item("hung.status").owner, false);
    activate(hung, false, Origin::browsePanel);
    EXPECT_EQ(last().finalOutcome, "click failed (kept browse panel active)");
    EXPECT_EQ(last().retryAttempt, "skipped (AXExtrasMenuBar unavailable)");
    EXPECT_FALSE(item("hung.status").menuOpen);
    EXPECT_NE(desktop.desktop().frontmostPid(), item("hung.status").owner);
    settle();

    activate(hung, false, Origin::direct);
    EXPECT_EQ(last().finalOutcome, "workspace activation fallback");
    EXPECT_EQ(desktop.desktop().frontmostPid(), item("hung.status").owner);
}

// A failed activation whose owner has quit activates nothing and says so; from the browse panel
// the log names the click that failed.
TEST_F(ActivationScenarioTest, AFallbackWithoutAnOwnerSaysTheOwnerIsNotRunning) {
    launch();
    const RunningApp menu = listed("menu.status");
    const auto front = desktop.desktop().frontmostPid();
    desktop.desktop().quit(item("menu.status").owner);
    activate(menu, false, Origin::direct);
    EXPECT_EQ(last().finalOutcome, "workspace activation fallback (owner not running)");
    EXPECT_EQ(desktop.desktop().frontmostPid(), front);
    settle();
    activate(menu, false, Origin::browsePanel);
    EXPECT_EQ(last().finalOutcome, "click failed (kept browse panel active)");
    EXPECT_TRUE(
        logged("SearchService", "Click failed for browse-panel left-click; keeping panel active"));
}

// An owner without an extras menu bar gets its click at the icon's place; without a reaction to
// read, the browse panel does not count it as done.
TEST_F(ActivationScenarioTest, AnOwnerWithoutAnExtrasMenuBarIsClickedWhereItsIconStands) {
    launch();
    // Listed while shown (the scan finds it where it stands), then hidden again.
    showIcons();
    const RunningApp app = listed("noextras.status");
    ASSERT_TRUE(app.xPosition && *app.xPosition > 0);
    hideIcons();
    ASSERT_TRUE(desktop.runUntil([&] { return !onScreen("noextras.status"); }));

    activate(app, false, Origin::browsePanel);
    EXPECT_TRUE(
        contains(last().firstAttempt,
                 "verification=unavailable (AXExtrasMenuBar unavailable; spatial fallback)"))
        << last().firstAttempt;
    EXPECT_EQ(last().retryAttempt, "skipped (AXExtrasMenuBar unavailable)");
    EXPECT_EQ(last().finalOutcome, "click failed (kept browse panel active)");
    EXPECT_TRUE(item("noextras.status").menuOpen);
}

// An Always Hidden icon is far off screen: from the browse panel all sections are shown for it; a
// direct request shows only the Hidden zone and the icon stays out of reach.
TEST_F(ActivationScenarioTest, AnAlwaysHiddenIconIsReachedOnlyWhenAllSectionsAreShown) {
    stored.alwaysHiddenSectionEnabled = true;
    launch();
    const RunningApp deep = listed("deep.status");
    ASSERT_TRUE(deep.xPosition && *deep.xPosition < -2000);

    activate(deep, false, Origin::direct);
    EXPECT_EQ(last().finalOutcome, "workspace activation fallback");
    EXPECT_FALSE(item("deep.status").menuOpen);
    EXPECT_FALSE(onScreen("deep.status"));
    settle();

    activate(deep, false, Origin::browsePanel);
    EXPECT_EQ(last().finalOutcome, "click succeeded");
    EXPECT_TRUE(item("deep.status").menuOpen);
    EXPECT_TRUE(onScreen("deep.status"));
    settle();
    EXPECT_FALSE(onScreen("deep.status"));
}

// A pin by the owner's bundle identifier shows all sections; when authentication is required
// and refused, nothing is shown at all.
TEST_F(ActivationScenarioTest, APinnedIconShowsAllSectionsAfterTheRequiredAuthentication) {
    stored.alwaysHiddenSectionEnabled = true;
    stored.alwaysHiddenPinnedItemIds = {"com.example.deep"};
    stored.requireAuthToShowHiddenIcons = true;
    launch();
    const RunningApp deep = listed("deep.status");
    auto authentication = platform::system::LocalAuthentication::current();
    authentication->push({AuthenticationOutcome::failure});
    activate(deep, false, Origin::direct);
    EXPECT_EQ(last().finalOutcome, "aborted (auth failed before always-hidden reveal)");
    EXPECT_EQ(state(), HidingState::hidden);
    EXPECT_FALSE(onScreen("deep.status"));
    EXPECT_FALSE(onScreen("menu.status"));

    // The gate was released: another icon is taken at once (its reveal asks too).
    authentication->push({AuthenticationOutcome::success});
    activate(listed("menu.status"), false, Origin::direct);
    EXPECT_EQ(last().finalOutcome, "click succeeded");
    // With the icons shown no prompt is needed: all sections come at once.
    desktop.runFor(0.5);
    activate(deep, false, Origin::direct);
    EXPECT_EQ(last().finalOutcome, "click succeeded");
    EXPECT_TRUE(item("deep.status").menuOpen);
}

// An icon under the camera housing is on the screen and out of sight: the click shows nothing and
// the activation says so instead of claiming success.
class UnderTheHousingTest : public ActivationScenarioTest {
  protected:
    UnderTheHousingTest()
        : ActivationScenarioTest(
              browseOwners().app("com.example.wide", "Wide").item("wide.status", 420).build()) {}
};

TEST_F(UnderTheHousingTest, AnIconUnderTheHousingIsNotReportedAsClicked) {
    launch();
    const RunningApp wide = listed("wide.status");
    for (Origin origin : {Origin::browsePanel, Origin::direct}) {
        SCOPED_TRACE(origin == Origin::direct ? "direct" : "panel");
        activate(wide, false, origin);
        EXPECT_TRUE(item("wide.status").occluded);
        EXPECT_FALSE(item("wide.status").menuOpen);
        EXPECT_NE(last().finalOutcome, "click succeeded");
        settle();
    }
    EXPECT_EQ(desktop.desktop().frontmostPid(), item("wide.status").owner);  // the direct fallback
}

// Two activations at once: the second is refused and leaves the first alone; the same icon again
// within 0.45 s of the end is refused, later it runs.
TEST_F(ActivationScenarioTest, TheGateTakesOneActivationAtATime) {
    launch();
    const RunningApp menu = listed("menu.status");
    const RunningApp window = listed("window.status");
    int finished = 0;
    auto run = [](RunningApp app, int* finished) -> platform::Async<void> {
        co_await SearchService::shared()->activate(app, false, Origin::direct);
        ++*finished;
    };
    platform::spawn(run, menu, &finished);
    platform::spawn(run, window, &finished);
    ASSERT_TRUE(desktop.runUntil([&] { return finished == 1; }));
    EXPECT_EQ(last().finalOutcome, "skipped (activation already in flight or debounced)");
    EXPECT_TRUE(contains(last().requestedApp, "window.status"));
    ASSERT_TRUE(desktop.runUntil([&] { return finished == 2; }));
    EXPECT_EQ(last().finalOutcome, "click succeeded");
    EXPECT_TRUE(item("menu.status").menuOpen);
    EXPECT_EQ(windowsOf("window.status"), 0u);

    desktop.runFor(0.3);
    activate(menu, false, Origin::direct);
    EXPECT_EQ(last().finalOutcome, "skipped (activation already in flight or debounced)");
    desktop.runFor(0.2);
    activate(menu, false, Origin::direct);
    EXPECT_NE(last().finalOutcome, "skipped (activation already in flight or debounced)");
}

// A request that names one of two icons of an owner by an identity the owner no longer shows is
// never turned into a guess between the two.
TEST_F(ActivationScenarioTest, ALostPreciseIdentityIsNotGuessedAmongTwoIcons) {
    launch();
    RunningApp gone = listed("twin.a");
    gone.menuExtraIdentifier = "twin.renamed";
    gone.xPosition.reset();
    activate(gone, false, Origin::browsePanel);
    EXPECT_TRUE(contains(last().initialResolution, " method=preciseIdentityLost"))
        << last().initialResolution;
    EXPECT_TRUE(contains(last().initialTarget, "id=com.example.twin::axid:twin.renamed"));
}

// A right click goes out as a synthesized click and leaves the pointer on the icon; a left click
// puts the pointer back where it was.
TEST_F(ActivationScenarioTest, TheSynthesizedClickPutsThePointerBackOnlyForALeftClick) {
    launch();
    const platform::Point rest{300, 600};
    platform::events::warpMouseCursorPosition(rest);
    activate(listed("menu.status"), false, Origin::browsePanel);
    EXPECT_EQ(last().finalOutcome, "click succeeded");
    EXPECT_EQ(platform::events::pointerLocation(), rest);
    settle();

    activate(listed("menu.status"), true, Origin::browsePanel);
    EXPECT_EQ(last().finalOutcome, "click succeeded");
    EXPECT_TRUE(item("menu.status").menuOpen);
    EXPECT_TRUE(
        eventFrame("menu.status").insetBy(-1, -1).contains(platform::events::pointerLocation()));
}

}  // namespace
}  // namespace tovelin::test
