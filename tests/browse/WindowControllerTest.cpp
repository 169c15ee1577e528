// The browse window as the person sees it on the desktop: a real window of our process, placed
// under the menu bar, shown, toggled and closed, closing itself when left alone, and hiding the
// icons again when the session ends; with the virtual clock for every timer.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "BrowseDesktop.h"
#include "browse/KeyablePanel.h"
#include "browse/SearchWindowController.h"
#include "menubar/statusitems/HidingService.h"
#include "platform/appkit/Screen.h"
#include "platform/desktop/AccessibilityWorld.h"
#include "platform/events/Event.h"
#include "platform/foundation/FileSystem.h"
#include "platform/runtime/NotificationCenter.h"
#include "platform/system/LocalAuthentication.h"
#include "triggers/HoverService.h"

namespace tovelin::test {
namespace {

using Mode = SearchWindowMode;
using platform::system::AuthenticationOutcome;

class WindowControllerTest : public BrowseDesktopTest {
  protected:
    explicit WindowControllerTest(platform::desktop::Scenario s = browseOwners().build())
        : BrowseDesktopTest(std::move(s)) {}

    std::shared_ptr<SearchWindowController> browse() { return SearchWindowController::shared(); }
    /// Our windows in the desktop's window list that are on screen, by title.
    std::vector<platform::desktop::WindowInfo> ourWindows() {
        auto all = desktop.desktop().applicationWindows(desktop.desktop().selfPid(), true);
        return all;
    }
    platform::Rect visibleFrame() { return platform::appkit::Screen::main()->visibleFrame(); }
    /// Reveals the icons as a person's click on the main icon would.
    void reveal() {
        showIcons();
        ASSERT_EQ(state(), HidingState::expanded);
    }
    void movePointer(platform::Point appKit) {
        platform::events::warpMouseCursorPosition(desktop.desktop().toEventPoint(appKit));
    }
    std::size_t prompts() {
        return platform::system::LocalAuthentication::current()->history().size();
    }
};

TEST_F(WindowControllerTest, TheIconPanelIsAWindowOfOursCentredUnderTheMenuBar) {
    launch();
    int shows = 0;
    std::vector<std::string> searchPosts;
    auto& center = platform::NotificationCenter::defaultCenter();
    auto a = center.addObserver(SearchWindowController::windowDidShowNotification, nullptr,
                                platform::NotificationQueue::posting,
                                [&](const platform::Notification&) { ++shows; });
    auto b = center.addObserver(
        SearchWindowController::setSearchTextNotification, nullptr,
        platform::NotificationQueue::posting,
        [&](const platform::Notification& n) { searchPosts.push_back(n.userInfo["searchText"]); });
    auto c = center.addObserver(
        SearchWindowController::resetSearchNotification, nullptr,
        platform::NotificationQueue::posting,
        [&](const platform::Notification&) { searchPosts.push_back("<reset>"); });

    browse()->show(Mode::findIcon, "abc");
    desktop.runFor(0.1);
    auto windows = ourWindows();
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0].name, "Icon Panel");
    auto window = browse()->window;
    ASSERT_TRUE(window);
    EXPECT_EQ(window->contentSize(), (platform::Size{420, 520}));
    EXPECT_EQ(window->level(), platform::appkit::WindowLevel::floating);
    EXPECT_TRUE(window->isKeyWindow());
    const platform::Rect visible = visibleFrame();
    EXPECT_DOUBLE_EQ(window->frame().midX(), visible.midX());
    EXPECT_DOUBLE_EQ(window->frame().maxY(), visible.maxY() - 20);
    // The session: hover suspended, the Always Hidden section turned on for the panel's tab.
    EXPECT_TRUE(browse()->isBrowseSessionActive);
    EXPECT_TRUE(manager->hoverService->isSuspended);
    EXPECT_TRUE(manager->settings.peek().alwaysHiddenSectionEnabled);
    EXPECT_EQ(shows, 1);
    EXPECT_TRUE(searchPosts.empty());  // the new window got the text itself

    // Shown again: placed again (a panel dragged away comes back), the text handed over.
    window->setFrameOrigin({50, 50});
    browse()->show(Mode::findIcon, "abc");
    browse()->show(Mode::findIcon, std::nullopt);
    EXPECT_DOUBLE_EQ(window->frame().maxY(), visible.maxY() - 20);
    EXPECT_EQ(searchPosts, (std::vector<std::string>{"abc", "<reset>"}));
    EXPECT_EQ(shows, 3);
    EXPECT_EQ(browse()->window, window);  // reused
}

TEST_F(WindowControllerTest, TheSecondMenuBarIsAStripUnderTheMainIconsMenuBar) {
    stored.useSecondMenuBar = true;
    launch();
    browse()->show(std::nullopt, "ignored");
    auto window = browse()->window;
    ASSERT_TRUE(std::dynamic_pointer_cast<KeyablePanel>(window));
    EXPECT_EQ(window->styleMask(), platform::appkit::WindowStyle::resizable);
    EXPECT_EQ(window->collectionBehavior(), 337u);
    EXPECT_FALSE(window->hidesOnDeactivate());
    EXPECT_FALSE(manager->settings.peek().alwaysHiddenSectionEnabled);
    const platform::Rect mainIcon = manager->mainStatusItem()->button()->window()->frame();
    EXPECT_EQ(window->frame().size, (platform::Size{400, 140}));
    EXPECT_DOUBLE_EQ(window->frame().maxX(), mainIcon.maxX());
    EXPECT_DOUBLE_EQ(window->frame().maxY(), visibleFrame().maxY() - 4);

    // The relayout passes refit it to its content, 180 ms and 700 ms after the show (the view's
    // classified refreshes add passes of their own).
    const auto passes = browse()->lastSecondMenuBarDiagnostics.relayoutPassCount;
    desktop.runFor(0.1);
    EXPECT_EQ(browse()->lastSecondMenuBarDiagnostics.relayoutPassCount, passes);
    desktop.runFor(0.9);
    EXPECT_GE(browse()->lastSecondMenuBarDiagnostics.relayoutPassCount, passes + 2);
    EXPECT_EQ(browse()->lastSecondMenuBarDiagnostics.lastRelayoutReason, "refit");
    EXPECT_DOUBLE_EQ(window->frame().maxX(), mainIcon.maxX());

    // Without the permission the view does not refresh, and the passes are the shows' alone: a
    // second show 100 ms after the first replaces them, so only its own two run.
    platform::desktop::AccessibilityWorld::of(desktop.desktopPointer())->setTrusted(false);
    desktop.runFor(1);
    const auto before = browse()->lastSecondMenuBarDiagnostics.relayoutPassCount;
    browse()->show(std::nullopt, std::nullopt);
    desktop.runFor(0.1);
    browse()->show(std::nullopt, std::nullopt);
    desktop.runFor(1);
    EXPECT_EQ(browse()->lastSecondMenuBarDiagnostics.relayoutPassCount, before + 2);
}

/// A content view that wants a given size.
class SizedContent : public platform::appkit::ContentView {
  public:
    explicit SizedContent(platform::Size wanted) : wanted_(wanted) {}
    platform::Size fittingSize() override { return wanted_; }
    void setFrameSize(platform::Size size) override { size_ = size; }
    platform::Size frameSize() const override { return size_; }

  private:
    platform::Size wanted_;
    platform::Size size_;
};

TEST_F(WindowControllerTest, TheStripTakesItsContentsSizeWithinItsLimits) {
    launch();
    struct Row {
        double screenWidth;
        platform::Size fitting;
        platform::Size expected;
    };
    const Row rows[] = {
        {1000, {1200, 140}, {800, 140}}, {1000, {150, 140}, {200, 140}},
        {1000, {400, 40}, {400, 80}},    {1000, {400, 900}, {400, 500}},
        {600, {1200, 140}, {580, 140}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.screenWidth);
        desktop.desktop().setScreenFrame(1, {0, 0, row.screenWidth, 982});
        desktop.runFor(0.5);
        auto panel = std::make_shared<KeyablePanel>(platform::Rect{0, 0, 400, 140},
                                                    platform::appkit::WindowStyle::resizable);
        panel->setContentView(std::make_shared<SizedContent>(row.fitting));
        browse()->positionWindow(*panel, Mode::secondMenuBar, true);
        EXPECT_EQ(panel->frame().size, row.expected);
        EXPECT_GE(panel->frame().minX(), 10);
    }
}

TEST_F(WindowControllerTest, TheStripStandsOnTheScreenThatShowsTheMainIcon) {
    launch();
    // A second display above the primary; the status items move to its menu bar.
    platform::desktop::ScreenSpec above;
    above.displayID = 2;
    above.frame = {0, 982, 1920, 1080};
    ASSERT_TRUE(desktop.desktop().addScreen(above));
    ASSERT_TRUE(desktop.desktop().setStatusItemScreen(2));
    desktop.runFor(1);
    manager->settings.modify([](TovelinSettings& s) { s.useSecondMenuBar = true; });
    desktop.runFor(0.5);
    browse()->show(std::nullopt, std::nullopt);
    auto window = browse()->window;
    auto screen = window->screen();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->displayID(), 2u);
    const platform::Rect mainIcon = manager->mainStatusItem()->button()->window()->frame();
    EXPECT_DOUBLE_EQ(window->frame().maxX(), mainIcon.maxX());
    EXPECT_DOUBLE_EQ(window->frame().maxY(), screen->visibleFrame().maxY() - 4);
    EXPECT_EQ(browse()->browseWindowGeometrySnapshot()["browseWindowAnchorValid"], true);
}

TEST_F(WindowControllerTest, ToggleClosesTheShownModeAndOpensTheOther) {
    launch();
    browse()->toggle();
    ASSERT_TRUE(browse()->isWindowVisible());
    EXPECT_EQ(browse()->currentMode, Mode::findIcon);
    browse()->toggle();
    EXPECT_FALSE(browse()->isWindowVisible());
    EXPECT_FALSE(browse()->isBrowseSessionActive);
    EXPECT_FALSE(manager->hoverService->isSuspended);

    // With the strip shown, a toggle for the Icon Panel drops the strip and opens the panel.
    browse()->show(Mode::secondMenuBar, std::nullopt);
    auto strip = browse()->window;
    browse()->toggle();
    EXPECT_EQ(browse()->currentMode, Mode::findIcon);
    EXPECT_TRUE(browse()->isWindowVisible());
    EXPECT_FALSE(strip->isVisible());
    EXPECT_EQ(ourWindows().size(), 1u);

    // During a move a shown window stays.
    browse()->isMoveInProgress = true;
    browse()->toggle();
    browse()->close(true);
    EXPECT_TRUE(browse()->isWindowVisible());
    browse()->isMoveInProgress = false;
    browse()->close(true);
    EXPECT_FALSE(browse()->isWindowVisible());
}

// Opening the window lists the hidden icons: every request asks once when the settings require
// it and the icons are hidden; a refusal shows nothing, and a request that asked already is not
// asked again.
TEST_F(WindowControllerTest, OpeningAsksOnceWhenTheHiddenIconsAreLocked) {
    stored.requireAuthToShowHiddenIcons = true;
    launch();
    ASSERT_EQ(state(), HidingState::hidden);
    auto authentication = platform::system::LocalAuthentication::current();
    struct Row {
        const char* name;
        std::function<void()> request;
        std::optional<AuthenticationOutcome> answer;  // the person's answer to the prompt
        std::size_t promptsAsked;
        bool shown;
    };
    std::vector<Row> rows{
        {"show refused", [&] { browse()->show(Mode::findIcon, "x"); },
         AuthenticationOutcome::failure, 1, false},
        {"show granted", [&] { browse()->show(Mode::findIcon, "x"); },
         AuthenticationOutcome::success, 1, true},
        {"authorized already",
         [&] {
             browse()->show(Mode::findIcon, "x",
                            SearchWindowController::ShowAuthorization::alreadyAuthorized);
         },
         std::nullopt, 0, true},
        {"toggle refused", [&] { browse()->toggle(); }, AuthenticationOutcome::cancel, 1, false},
        {"toggle granted", [&] { browse()->toggle(); }, AuthenticationOutcome::success, 1, true},
    };
    for (Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.answer)
            authentication->push({*row.answer});
        const std::size_t before = prompts();
        row.request();
        desktop.runFor(1);
        EXPECT_EQ(prompts() - before, row.promptsAsked);
        EXPECT_EQ(browse()->isWindowVisible(), row.shown);
        if (row.promptsAsked > 0) {
            EXPECT_EQ(authentication->history().back().prompt.reason, "Unlock hidden icons");
        }
        // Closing never asks.
        const std::size_t open = prompts();
        if (browse()->isWindowVisible())
            browse()->toggle();
        EXPECT_EQ(prompts(), open);
        EXPECT_FALSE(browse()->isWindowVisible());
        EXPECT_EQ(authentication->pendingAnswers(), 0u);
    }
    // With the icons shown, opening lists nothing that is hidden: no prompt.
    reveal();
    const std::size_t before = prompts();
    browse()->show(Mode::findIcon, std::nullopt);
    EXPECT_TRUE(browse()->isWindowVisible());
    EXPECT_EQ(prompts(), before);
}

TEST_F(WindowControllerTest, TheIdleCloseClosesTheLeftAloneWindowAndHidesQuickly) {
    launch();
    reveal();
    movePointer({200, 100});
    browse()->show(Mode::findIcon, std::nullopt);
    desktop.runFor(9.9);
    EXPECT_TRUE(browse()->isWindowVisible());
    // The pointer resting in the panel defers the close by another 10 s, as often as needed.
    movePointer(browse()->window->frame().center());
    desktop.runFor(15);
    EXPECT_TRUE(browse()->isWindowVisible());
    EXPECT_TRUE(logged("SearchWindowController",
                       "panel idle timeout deferred (10.000000s): pointer still in panel"));
    movePointer({200, 100});
    desktop.runFor(5.5);
    EXPECT_FALSE(browse()->isWindowVisible());
    EXPECT_TRUE(logged("SearchWindowController", "panel idle timeout forced quick rehide"));
    desktop.runFor(0.5);
    EXPECT_EQ(state(), HidingState::hidden);

    // A timeout during a move does nothing and arms nothing; without auto-rehide none is armed.
    reveal();
    browse()->show(Mode::findIcon, std::nullopt);
    browse()->isMoveInProgress = true;
    desktop.runFor(11);
    EXPECT_TRUE(browse()->isWindowVisible());
    browse()->isMoveInProgress = false;
    desktop.runFor(15);
    EXPECT_TRUE(browse()->isWindowVisible());
    manager->settings.modify([](TovelinSettings& s) { s.autoRehide = false; });
    desktop.runFor(0.5);
    browse()->show(Mode::findIcon, std::nullopt);
    EXPECT_FALSE(browse()->panelIdleCloseTask.valid());
    desktop.runFor(30);
    EXPECT_TRUE(browse()->isWindowVisible());
}

TEST(SearchWindowSessionRules, RehideAndForcedFallbackDelays) {
    struct Row {
        std::optional<Mode> mode;
        double rehideDelay;
        double grace;
        double rehide;
        double forced;
    };
    const Row rows[] = {
        {Mode::findIcon, 5, 0, 5, 8},         {Mode::findIcon, 15, 0, 15, 12},
        {Mode::findIcon, 0.5, 0, 1, 8},       {std::nullopt, 5, 0, 5, 8},
        {Mode::secondMenuBar, 2, 3, 3, 12},   {Mode::secondMenuBar, 30, 4, 30, 20},
        {Mode::secondMenuBar, 10, 0, 10, 14},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.rehideDelay);
        const double delay =
            SearchWindowController::sessionEndRehideDelay(row.rehideDelay, row.grace);
        EXPECT_DOUBLE_EQ(delay, row.rehide);
        EXPECT_DOUBLE_EQ(SearchWindowController::forcedRehideWait(row.mode, delay), row.forced);
    }
}

// The session end hides the icons after the settings' delay; when the rehide is held (the
// pointer in the menu bar), the forced fallback hides them anyway after 8 s.
TEST_F(WindowControllerTest, TheSessionEndRehidesAndFallsBackToAForcedHide) {
    launch();
    reveal();
    movePointer({200, 100});
    browse()->show(Mode::findIcon, std::nullopt);
    browse()->close(false);
    desktop.runFor(4.9);
    EXPECT_EQ(state(), HidingState::expanded);
    desktop.runFor(0.3);
    EXPECT_EQ(state(), HidingState::hidden);

    reveal();
    browse()->show(Mode::findIcon, std::nullopt);
    browse()->close(false);
    // The pointer in the band below the menu bar holds the normal rehide.
    movePointer({200, visibleFrame().maxY() - 30});
    desktop.runFor(7.9);
    EXPECT_EQ(state(), HidingState::expanded);
    desktop.runFor(0.3);
    EXPECT_EQ(state(), HidingState::hidden);
    EXPECT_TRUE(
        logged("SearchWindowController", "close forced rehide after 8.000000s fallback window"));

    // Without auto-rehide the window is not closed when idle, but ending the session still hides.
    manager->settings.modify([](TovelinSettings& s) { s.autoRehide = false; });
    reveal();
    browse()->show(Mode::findIcon, std::nullopt);
    browse()->close(false);
    movePointer({200, 100});
    desktop.runFor(5.2);
    EXPECT_EQ(state(), HidingState::hidden);

    // A show while the fallback waits cancels it.
    reveal();
    browse()->show(Mode::findIcon, std::nullopt);
    browse()->close(false);
    browse()->show(Mode::findIcon, std::nullopt);
    desktop.runFor(9);
    EXPECT_EQ(state(), HidingState::expanded);
}

// Once the icons the session left shown were hidden, the pending fallback is spent: a reveal the
// person asks for afterwards (a gesture, a hotkey) keeps its own rehide and is not taken back.
TEST_F(WindowControllerTest, AFallbackSpentOnAHideLeavesALaterRevealAlone) {
    launch();
    reveal();
    movePointer({200, 100});
    browse()->show(Mode::findIcon, std::nullopt);
    browse()->close(false);
    desktop.runFor(5.2);
    ASSERT_EQ(state(), HidingState::hidden);
    desktop.runFor(0.8);
    reveal();
    movePointer({200, 100});
    desktop.runFor(2.5);
    EXPECT_EQ(state(), HidingState::expanded);
    EXPECT_FALSE(
        logged("SearchWindowController", "close forced rehide after 8.000000s fallback window"));
}

// An activation started from the second menu bar keeps it open and the icons out; its grace ends
// 4 s after the activation finished.
TEST_F(WindowControllerTest, ASecondMenuBarActivationHoldsTheStripOpen) {
    launch();
    reveal();
    movePointer({200, 100});
    browse()->show(Mode::secondMenuBar, std::nullopt);
    browse()->noteBrowseActivationStarted();
    browse()->noteBrowseActivationStarted();
    browse()->noteBrowseActivationFinished();
    EXPECT_EQ(browse()->browseActivationInFlightCount, 1);
    const platform::Date now = platform::mainLoop().wallNow();
    EXPECT_DOUBLE_EQ(browse()->rehideGraceInterval(Mode::secondMenuBar, now), 4);
    desktop.runFor(20.5);
    EXPECT_TRUE(browse()->isWindowVisible());
    EXPECT_TRUE(
        logged("SearchWindowController",
               "panel idle timeout deferred (20.000000s): browse activation still in flight"));
    browse()->noteBrowseActivationFinished();
    browse()->close(false);
    EXPECT_TRUE(browse()->isWindowVisible());
    EXPECT_TRUE(logged("SearchWindowController",
                       "close deferred during recent second menu bar activation"));
    desktop.runFor(21);
    EXPECT_FALSE(browse()->isWindowVisible());
    // The Icon Panel does not count: with nothing in flight its finish stamps nothing.
    browse()->show(Mode::findIcon, std::nullopt);
    auto stamped = browse()->lastBrowseActivationFinishedAt;
    browse()->noteBrowseActivationFinished();
    EXPECT_EQ(browse()->lastBrowseActivationFinishedAt, stamped);
    EXPECT_EQ(browse()->browseActivationInFlightCount, 0);
}

TEST_F(WindowControllerTest, DiagnosticsFollowTheWindow) {
    EXPECT_EQ(
        SecondMenuBarDiagnostics{}.reportText(),
        "secondMenuBar:\n  showRequestedAt: never\n  currentMode: nil\n  windowVisible: false\n"
        "  windowFrame: nil\n  refreshForced: false\n  visibleCount: 0\n  hiddenCount: 0\n"
        "  alwaysHiddenCount: 0\n  relayoutPassCount: 0\n  lastRelayoutAt: never\n"
        "  lastRelayoutReason: none");
    launch();
    browse()->show(Mode::secondMenuBar, std::nullopt);
    desktop.runFor(1);
    const std::string frame = browse()->currentSecondMenuBarDiagnostics().windowFrame;
    browse()->close(true);
    auto closed = browse()->currentSecondMenuBarDiagnostics();
    EXPECT_FALSE(closed.windowVisible);
    EXPECT_EQ(closed.windowFrame, frame);
    EXPECT_EQ(closed.currentMode, "secondMenuBar");
    EXPECT_EQ(closed.lastRelayoutReason, "close");
    // Ordered out, a relayout changes nothing and a refresh record says so.
    const auto passes = closed.relayoutPassCount;
    browse()->relayoutSecondMenuBar();
    browse()->recordSecondMenuBarRefresh(2, 7, 1, true);
    auto refreshed = browse()->currentSecondMenuBarDiagnostics();
    EXPECT_EQ(refreshed.relayoutPassCount, passes);
    EXPECT_FALSE(refreshed.windowVisible);
    EXPECT_EQ(refreshed.hiddenCount, 7);
    EXPECT_EQ(refreshed.lastRelayoutReason, "classified-refresh");

    browse()->show(Mode::secondMenuBar, std::nullopt);
    browse()->resetWindow();
    auto reset = browse()->currentSecondMenuBarDiagnostics();
    EXPECT_EQ(reset.currentMode, "nil");
    EXPECT_EQ(reset.windowFrame, "nil");
    EXPECT_EQ(reset.lastRelayoutReason, "resetWindow");
    EXPECT_FALSE(browse()->isBrowseSessionActive);
}

TEST_F(WindowControllerTest, TheGeometrySnapshotSaysWhetherTheWindowStandsWhereItBelongs) {
    launch();
    auto empty = browse()->browseWindowGeometrySnapshot();
    EXPECT_EQ(empty["browseWindowMode"], "nil");
    EXPECT_EQ(empty["browseWindowAnchorValid"], false);
    EXPECT_TRUE(empty["browseWindowAnchorDeltaX"].is_null());
    browse()->show(Mode::findIcon, std::nullopt);
    const platform::Point origin = browse()->window->frame().origin;
    for (double dragged : {30.0, 10.0}) {
        browse()->window->setFrameOrigin({origin.x + dragged, origin.y});
        auto snapshot = browse()->browseWindowGeometrySnapshot();
        EXPECT_EQ(snapshot["browseWindowMode"], "findIcon");
        EXPECT_DOUBLE_EQ(snapshot["browseWindowAnchorDeltaX"].get<double>(), dragged);
        EXPECT_EQ(snapshot["browseWindowAnchorValid"], dragged <= 12);
    }
}

// The picture of the window goes only where the snapshot policy allows at the moment of writing.
TEST_F(WindowControllerTest, TheSnapshotIsWrittenOnlyWhereThePolicyAllowsWhenItIsWritten) {
    launch();
    auto fs = platform::FileSystem::current();
    const std::string tmp = desktop.context().temporaryDirectory;
    EXPECT_FALSE(browse()->writeBrowsePanelSnapshot(tmp + "/hidden.png"));  // no window
    browse()->show(Mode::findIcon, std::nullopt);
    EXPECT_FALSE(browse()->writeBrowsePanelSnapshot("   "));
    ASSERT_TRUE(browse()->writeBrowsePanelSnapshot(tmp + "/new/folder/panel.png"));
    auto png = fs->readFile(tmp + "/new/folder/panel.png");
    ASSERT_TRUE(png);
    EXPECT_EQ(png->substr(1, 3), "PNG");
    // Outside the allowed folders nothing is written, and neither where a link leads out.
    const std::string outside = desktop.context().home + "/Documents/panel.png";
    EXPECT_FALSE(browse()->writeBrowsePanelSnapshot(outside));
    EXPECT_FALSE(fs->fileExists(outside));
    ASSERT_TRUE(fs->createDirectory(desktop.context().home + "/Documents"));
    std::filesystem::create_directory_symlink(desktop.context().home + "/Documents", tmp + "/out");
    EXPECT_FALSE(browse()->writeBrowsePanelSnapshot(tmp + "/out/panel.png"));
    EXPECT_FALSE(fs->fileExists(outside));
    browse()->window->orderOut();
    EXPECT_FALSE(browse()->writeBrowsePanelSnapshot(tmp + "/after.png"));
}

}  // namespace
}  // namespace tovelin::test
