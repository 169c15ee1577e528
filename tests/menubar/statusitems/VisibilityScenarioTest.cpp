// The program as a person uses it, through the desktop's input: clicks with modifiers on the main
// icon's real frame, the status menu answered as a modal session, the pointer below the menu bar,
// the device-owner prompt answered by the authentication agent, a front application whose menus
// reach the revealed icons; and the faults the system inflicts on the own items.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/MenuBarManager.h"
#include "app/MenuBarProfileWorkflow.h"
#include "app/SettingsWindowPresenter.h"
#include "app/UpdateService.h"
#include "browse/SearchWindowController.h"
#include "menubar/move/MenuBarMoveTaskCoordinator.h"
#include "menubar/statusitems/HidingService.h"
#include "menubar/statusitems/MenuBarActionWorkflow.h"
#include "menubar/statusitems/MenuBarStatusItemRecoveryWorkflow.h"
#include "menubar/statusitems/MenuBarVisibilityWorkflow.h"
#include "menubar/statusitems/StatusBarController.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/ApplicationModal.h"
#include "platform/appkit/Event.h"
#include "platform/desktop/AccessibilityWorld.h"
#include "platform/desktop/InputWorld.h"
#include "platform/desktop/Scenario.h"
#include "platform/events/Event.h"
#include "platform/foundation/LogStore.h"
#include "platform/runtime/NotificationCenter.h"
#include "platform/runtime/Registry.h"
#include "platform/system/LocalAuthentication.h"
#include "platform/system/ShortcutRegistry.h"
#include "platform/system/Workspace.h"
#include "settings/PersistenceService.h"
#include "support/TestDesktop.h"
#include "triggers/KeyboardShortcutsService.h"

namespace tovelin::test {
namespace {

using platform::appkit::ModalAnswer;
using platform::appkit::ModalSession;
using platform::system::AuthenticationOutcome;
namespace events = platform::events;

class VisibilityScenarioTest : public ::testing::Test {
  protected:
    explicit VisibilityScenarioTest(
        platform::desktop::Scenario scenario = platform::desktop::Scenario::defaultDesktop())
        : desktop(std::move(scenario)),
          logs(std::make_shared<platform::LogStore>()),
          previousLogs(platform::LogStore::install(logs)) {
        logs->setEchoesToStandardError(getenv("ECHO_LOGS") != nullptr);
        desktop.context().environment.emplace("TOVELIN_UI_TESTING", "1");
        stored.hasCompletedOnboarding = true;
        stored.hasCompletedHealthWizard = true;
        stored.rehideDelay = 5;
    }
    ~VisibilityScenarioTest() override {
        platform::appkit::Application::shared()->modals().setHandler({});
        manager.reset();
        platform::Registry::install<MenuBarManager>(nullptr);
        platform::Registry::install<SearchWindowController>(nullptr);
        platform::Registry::install<SettingsWindowPresenter>(nullptr);
        platform::LogStore::install(previousLogs);
    }

    /// Starts the application with `stored` and waits for its first hide (or its skip).
    void launch() {
        ASSERT_TRUE(PersistenceService::shared()->saveSettings(stored));
        manager = MenuBarManager::shared();
        desktop.runFor(3);
        ASSERT_NE(manager->mainStatusItem(), nullptr);
    }
    HidingState state() { return manager->hidingService->state.get(); }
    platform::desktop::StatusItemInfo own(
        const std::shared_ptr<platform::appkit::StatusItem>& item) {
        return desktop.info(item->desktopItem());
    }
    /// A person's click on the main icon's frame: a down and an up at its centre.
    void clickMain(events::EventFlags flags = 0, bool right = false) {
        platform::Rect frame = desktop.desktop().toEventRect(own(manager->mainStatusItem()).frame);
        auto input = platform::desktop::InputWorld::of(desktop.desktopPointer());
        auto post = [&](events::EventType type) {
            auto e = events::createMouseEvent(
                std::nullopt, type, frame.center(),
                right ? events::MouseButton::right : events::MouseButton::left);
            ASSERT_TRUE(e);
            e->flags = flags;
            input->userInput(*e);
        };
        post(right ? events::EventType::rightMouseDown : events::EventType::leftMouseDown);
        post(right ? events::EventType::rightMouseUp : events::EventType::leftMouseUp);
    }
    /// The pointer moved by the person to `belowTop` points under the top of the primary screen.
    /// A reveal from the settings button, which pins the icons shown until the person hides them.
    void pinnedReveal() {
        platform::spawn(
            [](std::shared_ptr<MenuBarManager> m) -> platform::Async<void> {
                bool revealed = co_await m->visibilityWorkflow().showHiddenItemsNow(
                    MenuBarRevealTrigger::settingsButton);
                (void)revealed;
            },
            manager);
    }
    void movePointer(double x, double belowTop) {
        auto e = events::createMouseEvent(std::nullopt, events::EventType::mouseMoved,
                                          {x, belowTop}, events::MouseButton::left);
        ASSERT_TRUE(e);
        platform::desktop::InputWorld::of(desktop.desktopPointer())->userInput(*e);
    }
    /// A scroll by the person's wheel where the pointer stands.
    void scroll(double deltaY) {
        events::Event e;
        e.type = events::EventType::scrollWheel;
        e.location = desktop.desktop().toEventPoint(platform::appkit::Event::mouseLocation());
        e.scrollDeltaY = deltaY;
        platform::desktop::InputWorld::of(desktop.desktopPointer())->userInput(e);
    }
    /// Whether an icon of the Hidden section stands on the screen, as the person sees it.
    bool hiddenIconInSight() {
        const platform::Rect separator = own(manager->separatorItem()).frame;
        for (const auto& item : desktop.desktop().statusItems())
            if (item.owner != desktop.desktop().selfPid() && !item.fixed && item.inMenuBar &&
                item.frame.maxX() <= separator.minX() && item.onScreen)
                return true;
        return false;
    }
    std::size_t count(const std::string& category, const std::string& line) {
        auto lines = logs->messages(category);
        return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
    }
    bool logged(const std::string& category, const std::string& line) {
        return count(category, line) > 0;
    }
    platform::appkit::ModalAnswers& modals() {
        return platform::appkit::Application::shared()->modals();
    }
    std::shared_ptr<SearchWindowController> browse() { return SearchWindowController::shared(); }

    TestDesktop desktop;
    std::shared_ptr<platform::LogStore> logs;
    std::shared_ptr<platform::LogStore> previousLogs;
    TovelinSettings stored;
    std::shared_ptr<MenuBarManager> manager;
};

// ---- Clicks
// --------------------------------------------------------------------------------------

TEST_F(VisibilityScenarioTest, ALeftClickTogglesAndAnOptionClickOpensTheBrowseWindow) {
    launch();
    ASSERT_EQ(state(), HidingState::hidden);
    clickMain();
    desktop.runFor(0.5);
    EXPECT_EQ(state(), HidingState::expanded);
    EXPECT_EQ(manager->lastMenuBarRevealTrigger, MenuBarRevealTrigger::click);
    EXPECT_TRUE(manager->hidingService->rehideTask().has_value());  // auto-rehide armed
    clickMain();
    desktop.runFor(0.5);
    EXPECT_EQ(state(), HidingState::hidden);

    clickMain(events::flag::alternate);
    desktop.runFor(0.5);
    EXPECT_EQ(state(), HidingState::hidden);
    EXPECT_EQ(browse()->currentMode, SearchWindowController::Mode::findIcon);
    EXPECT_TRUE(browse()->isWindowVisible());
    EXPECT_TRUE(logged("MenuBarActionWorkflow", "Option-click: opening Browse Icons"));
    clickMain(events::flag::alternate);  // toggles it away again
    desktop.runFor(0.5);
    EXPECT_FALSE(browse()->isWindowVisible());

    manager->settings.modify([](TovelinSettings& s) { s.leftClickOpensBrowseIcons = true; });
    desktop.runFor(0.5);
    clickMain();
    desktop.runFor(0.5);
    EXPECT_EQ(state(), HidingState::hidden);
    EXPECT_TRUE(browse()->isWindowVisible());
}

TEST_F(VisibilityScenarioTest, TheSecondMenuBarFallbackStaysOutOfTheWay) {
    stored.useSecondMenuBar = true;
    stored.requireAuthToShowHiddenIcons = true;
    launch();
    // Authentication required and the prompt cancelled: the icons stay hidden, nothing opens.
    platform::system::LocalAuthentication::current()->push({AuthenticationOutcome::cancel});
    clickMain();
    desktop.runFor(1);
    EXPECT_EQ(state(), HidingState::hidden);
    EXPECT_FALSE(browse()->isWindowVisible());

    // Without authentication the reveal happens: 0.35 s later nothing falls back.
    manager->settings.modify([](TovelinSettings& s) { s.requireAuthToShowHiddenIcons = false; });
    desktop.runFor(0.5);
    clickMain();
    desktop.runFor(1);
    EXPECT_EQ(state(), HidingState::expanded);
    EXPECT_FALSE(browse()->isWindowVisible());
    // A click that hides arms no fallback either.
    clickMain();
    desktop.runFor(1);
    EXPECT_EQ(state(), HidingState::hidden);
    EXPECT_FALSE(browse()->isWindowVisible());
}

// ---- The status menu
// -----------------------------------------------------------------------------

TEST_F(VisibilityScenarioTest, ARightClickPopsUpTheStatusMenuWithItsRows) {
    KeyboardShortcutsService::shared()->installDefaultShortcuts();
    launch();
    std::vector<platform::appkit::MenuEntry> shown;
    bool openWhileShown = false;
    modals().setHandler([&](ModalSession& session) {
        shown = session.menu()->items;
        openWhileShown = manager->isMenuOpen.get();
        session.dismiss();
    });
    clickMain(0, true);
    desktop.runFor(0.5);
    ASSERT_FALSE(shown.empty());
    std::vector<std::string> titles;
    for (const auto& entry : shown)
        titles.push_back(entry.separator ? "-" : entry.title);
    EXPECT_EQ(titles, (std::vector<std::string>{
                          "Browse Icons...", "Show / Hide Icons", "Profiles", "-", "Arrange Now",
                          "Help / Repair...", "-", "Settings...", "Check for Updates...",
                          "About / Report a Bug...", "-", "Donate...", "-", "Quit Tovelin"}));
    auto entry = [&](const std::string& title) {
        return *std::find_if(shown.begin(), shown.end(),
                             [&](const auto& e) { return e.title == title; });
    };
    EXPECT_EQ(entry("Settings...").keyEquivalent, "⌘,");
    EXPECT_EQ(entry("Quit Tovelin").keyEquivalent, "⌘q");
    // Two rows show their named shortcuts' combinations, and follow them.
    EXPECT_EQ(entry("Show / Hide Icons").keyEquivalent, "⌘\\");
    EXPECT_EQ(entry("Browse Icons...").keyEquivalent, "⇧⌘ ");
    platform::system::ShortcutRegistry::current()->setShortcut(std::nullopt, "toggleHiddenItems");
    EXPECT_EQ(manager->statusMenu->itemWithTitle("Show / Hide Icons")->keyEquivalentDescription(),
              "");
    std::vector<std::string> profiles;
    for (const auto& e : entry("Profiles").submenu)
        profiles.push_back(e.separator ? "-" : e.title);
    EXPECT_EQ(profiles,
              (std::vector<std::string>{"No Saved Profiles", "-", "Save Current as Profile"}));
    EXPECT_FALSE(entry("Profiles").submenu.front().enabled);
    // The update row follows the update channel; without one it is greyed out and says where
    // updates come from.
    auto update = manager->statusMenu->itemWithTitle("Check for Updates...");
    ASSERT_NE(update, nullptr);
    ASSERT_TRUE(manager->updateService->updateChannelEnabled);
    EXPECT_TRUE(update->isEnabled());
    EXPECT_EQ(update->toolTip(), "");
    manager->updateService->updateChannelEnabled = false;
    manager->actionWorkflow().refreshCheckForUpdatesItem();
    EXPECT_FALSE(update->isEnabled());
    EXPECT_EQ(update->toolTip(), MenuBarActionWorkflow::kUpdatesUnavailableToolTip);
    EXPECT_TRUE(openWhileShown);
    EXPECT_FALSE(manager->isMenuOpen.get());

    // A Control-click shows it too, and a second opening keeps one "Profiles" after the toggle.
    shown.clear();
    clickMain(events::flag::control);
    desktop.runFor(0.5);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(std::count_if(shown.begin(), shown.end(),
                            [](const auto& e) { return e.title == "Profiles"; }),
              1);
    EXPECT_EQ(shown[2].title, "Profiles");
    EXPECT_EQ(state(), HidingState::hidden);  // no click toggled on the way
}

TEST_F(VisibilityScenarioTest, TheStatusMenuRowsDoWhatTheySay) {
    launch();
    auto choose = [&](const std::string& title) {
        modals().push(ModalAnswer::item(title));
        clickMain(0, true);
        desktop.runFor(0.5);
    };
    choose("Show / Hide Icons");
    EXPECT_EQ(state(), HidingState::expanded);
    EXPECT_EQ(manager->lastMenuBarRevealTrigger, MenuBarRevealTrigger::automation);
    choose("Show / Hide Icons");
    EXPECT_EQ(state(), HidingState::hidden);

    choose("Browse Icons...");
    EXPECT_TRUE(browse()->isWindowVisible());
    browse()->toggle(SearchWindowController::Mode::findIcon);

    choose("Help / Repair...");
    EXPECT_EQ(SettingsWindowPresenter::shared().shownTab, SettingsView::SettingsTab::health);
    choose("About / Report a Bug...");
    EXPECT_EQ(SettingsWindowPresenter::shared().shownTab, SettingsView::SettingsTab::about);
    choose("Settings...");
    EXPECT_EQ(SettingsWindowPresenter::shared().shownTab, SettingsView::SettingsTab::about);

    choose("Profiles > Save Current as Profile");
    ASSERT_EQ(manager->profileWorkflow().listProfiles().size(), 1u);
    EXPECT_EQ(manager->profileWorkflow().listProfiles().front().name, "Profile 1");

    choose("Donate...");
    EXPECT_TRUE(logged("MenuBarActionWorkflow", "Menu: Opening donation page"));

    // Quit: the explicit-termination notice comes before the termination request.
    std::vector<std::string> order;
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        MenuBarActionWorkflow::kExplicitTerminationNotification, nullptr,
        platform::NotificationQueue::posting, [&](const platform::Notification&) {
            order.push_back(platform::appkit::Application::shared()->isTerminated() ? "after"
                                                                                    : "before");
        });
    choose("Quit Tovelin");
    EXPECT_EQ(order, std::vector<std::string>{"before"});
    EXPECT_TRUE(platform::appkit::Application::shared()->isTerminated());
}

TEST_F(VisibilityScenarioTest, AMenuOpenedWithoutARightClickIsCancelledAndToggles) {
    launch();
    ASSERT_EQ(state(), HidingState::hidden);
    int sessions = 0;
    modals().setHandler([&](ModalSession& session) {
        ++sessions;
        session.dismiss();
    });
    // The system opens the menu for a plain left click.
    platform::appkit::Menu::popUpContextMenu(
        manager->statusMenu,
        platform::appkit::Event::mouse(platform::appkit::EventType::leftMouseDown),
        *manager->mainStatusItem()->button());
    desktop.runFor(0.5);
    EXPECT_FALSE(manager->isMenuOpen.get());
    EXPECT_EQ(state(), HidingState::expanded);
    EXPECT_EQ(manager->lastMenuBarRevealTrigger, MenuBarRevealTrigger::automation);
    EXPECT_TRUE(logged("MenuBarActionWorkflow",
                       "Menu opened from non-right click; cancelling and toggling instead"));
}

// ---- Auto-rehide and what holds it
// ---------------------------------------------------------------

TEST_F(VisibilityScenarioTest, AutoRehideWaitsForEachBlockingReason) {
    launch();
    movePointer(300, 500);
    clickMain();
    desktop.runFor(0.5);
    ASSERT_EQ(state(), HidingState::expanded);
    // The pointer 30 points below the top of its screen holds the hide; 250 below lets it go.
    movePointer(300, 30);
    desktop.runFor(6);
    EXPECT_EQ(state(), HidingState::expanded);
    EXPECT_EQ(manager->visibilityWorkflow().hideBlockingReason(),
              "mouse-in-menu-bar-interaction-region");
    movePointer(300, 10);
    EXPECT_EQ(manager->visibilityWorkflow().hideBlockingReason(), "none");
    // Leaving the menu bar (more than 200 points below its top) arms the rehide afresh.
    movePointer(300, 250);
    desktop.runFor(0.3);
    EXPECT_EQ(state(), HidingState::expanded);
    desktop.runFor(manager->settings.peek().rehideDelay);
    EXPECT_EQ(state(), HidingState::hidden);

    // The browse window, a browse session and a move each hold it, in that order of precedence.
    struct Case {
        const char* reason;
        std::function<void(bool)> set;
    };
    std::vector<Case> cases{
        {"move-in-progress", [&](bool on) { browse()->isMoveInProgress = on; }},
        {"browse-session-active", [&](bool on) { browse()->isBrowseSessionActive = on; }},
        {"browse-visible",
         [&](bool on) {
             // A browse window on screen outside any session.
             if (!browse()->window)
                 browse()->window = platform::appkit::Window::make({0, 0, 420, 520}, 0);
             if (on)
                 browse()->window->orderFront();
             else
                 browse()->window->orderOut();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        clickMain();
        desktop.runFor(0.5);
        ASSERT_EQ(state(), HidingState::expanded);
        c.set(true);
        desktop.runFor(6);
        EXPECT_EQ(state(), HidingState::expanded);
        EXPECT_EQ(manager->visibilityWorkflow().hideBlockingReason(), c.reason);
        c.set(false);
        desktop.runFor(0.3);
        EXPECT_EQ(state(), HidingState::hidden);
    }
}

TEST_F(VisibilityScenarioTest, TheOpenStatusMenuHoldsTheRehideAndClosingItRearmsIt) {
    launch();
    movePointer(300, 500);
    clickMain();
    desktop.runFor(0.5);
    ASSERT_EQ(state(), HidingState::expanded);
    std::string reasonWhileOpen;
    modals().setHandler([&](ModalSession& session) {
        platform::mainLoop().runFor(platform::seconds(8));  // the person reads the menu
        reasonWhileOpen = manager->visibilityWorkflow().hideBlockingReason();
        EXPECT_EQ(state(), HidingState::expanded);
        session.dismiss();
    });
    clickMain(0, true);
    desktop.runFor(0.1);
    EXPECT_EQ(reasonWhileOpen, "status-menu-open");
    desktop.runFor(4.5);
    EXPECT_EQ(state(), HidingState::expanded);  // re-armed at the close, with the full delay
    desktop.runFor(1);
    EXPECT_EQ(state(), HidingState::hidden);
}

// Closing the status menu re-arms the rehide only where a reveal may end by itself: not under a
// pinned reveal, not while the external-monitor policy keeps the icons shown.
class HeldRevealTest : public VisibilityScenarioTest, public ::testing::WithParamInterface<bool> {};

TEST_P(HeldRevealTest, ClosingTheStatusMenuLeavesItShown) {
    const bool pinned = GetParam();
    if (!pinned) {
        // The status items on an external display, where the icons are kept shown.
        stored.disableOnExternalMonitor = true;
        platform::desktop::ScreenSpec external;
        external.displayID = 7;
        external.frame = {0, 0, 1920, 1080};
        external.backingScale = 1;
        auto laptop = desktop.desktop().screens()[0].spec;
        laptop.frame = {1920, 0, 1512, 982};
        desktop.desktop().arrangeScreens({external, laptop});
    }
    launch();
    movePointer(300, 500);
    if (pinned) {
        pinnedReveal();
    } else {
        ASSERT_TRUE(manager->shouldSkipHideForExternalMonitor());
    }
    desktop.runFor(1);
    ASSERT_EQ(state(), HidingState::expanded);
    modals().setHandler([](ModalSession& session) { session.dismiss(); });
    clickMain(0, true);
    desktop.runFor(stored.rehideDelay + 2);
    EXPECT_EQ(state(), HidingState::expanded);
}

INSTANTIATE_TEST_SUITE_P(PinnedRevealOrExternalMonitorPolicy, HeldRevealTest, ::testing::Bool(),
                         [](const auto& info) {
                             return std::string(info.param ? "PinnedReveal"
                                                           : "ExternalMonitorPolicy");
                         });

// Auto-rehide switched off while a rehide is pending: the pending one is dropped, the icons stay
// shown on the bar.
TEST_F(VisibilityScenarioTest, AutoRehideSwitchedOffWhileARehideIsPendingKeepsTheIconsShown) {
    launch();
    movePointer(300, 500);
    clickMain();
    desktop.runFor(1);
    ASSERT_EQ(state(), HidingState::expanded);
    manager->settings.modify([](TovelinSettings& s) { s.autoRehide = false; });
    desktop.runFor(stored.rehideDelay + 5);
    EXPECT_EQ(state(), HidingState::expanded);
    EXPECT_TRUE(hiddenIconInSight());
}

// A toggle that hides ends a pinned reveal: the next reveal ends by itself again.
TEST_F(VisibilityScenarioTest, AToggleThatHidesClearsTheRevealPin) {
    launch();
    movePointer(300, 500);
    pinnedReveal();
    desktop.runFor(stored.rehideDelay + 1);
    ASSERT_EQ(state(), HidingState::expanded);
    ASSERT_TRUE(manager->isRevealPinned.get());
    clickMain();  // hides
    desktop.runFor(0.5);
    EXPECT_EQ(state(), HidingState::hidden);
    EXPECT_FALSE(manager->isRevealPinned.get());
    clickMain();  // shows, and this reveal ends by itself
    desktop.runFor(0.5);
    ASSERT_EQ(state(), HidingState::expanded);
    desktop.runFor(stored.rehideDelay + 0.5);
    EXPECT_EQ(state(), HidingState::hidden);
}

// The pointer that leaves the bar while the icons are hidden arms a rehide all the same. A scroll
// reveal that falls due just before it must not be taken back by it: here a display attached a
// moment before makes the reveal wait a little for the separator's live frame, and the old rehide
// falls due inside that wait.
TEST_F(VisibilityScenarioTest, ARehideArmedWhileHiddenDoesNotTakeBackTheNextReveal) {
    stored.rehideDelay = 1.22;
    launch();
    ASSERT_EQ(state(), HidingState::hidden);
    // Switched on once the program runs: its first launch switches the passive reveals off.
    manager->settings.modify([](TovelinSettings& s) {
        s.showOnScroll = true;
        s.hoverDelay = 1.0;
    });
    platform::desktop::ScreenSpec external;
    external.displayID = 7;
    external.frame = {1512, 0, 2560, 1440};
    external.backingScale = 1;
    external.builtIn = false;
    ASSERT_TRUE(desktop.desktop().addScreen(external));
    desktop.runFor(0.5);
    movePointer(300, 10);
    desktop.runFor(0.1);
    movePointer(300, 500);  // out of the bar: the rehide is armed
    desktop.runFor(0.1);
    movePointer(300, 6);
    desktop.runFor(0.1);
    scroll(-8);
    desktop.runFor(1.3);
    EXPECT_EQ(state(), HidingState::expanded);
    EXPECT_TRUE(hiddenIconInSight());
    // The reveal's own rehide, its full delay after the reveal.
    desktop.runFor(stored.rehideDelay);
    EXPECT_EQ(state(), HidingState::hidden);
    EXPECT_FALSE(hiddenIconInSight());
}

// A hide asked for while a series of moves runs waits for its end, polling; a reveal asked for
// after it, whose own wait ends first, shows the icons. The waiting hide must not take back that
// later reveal when its next poll finds the series over.
TEST_F(VisibilityScenarioTest, AHideThatWaitedForTheMovesYieldsToARevealAskedAfterIt) {
    launch();
    movePointer(300, 500);
    ASSERT_EQ(state(), HidingState::hidden);
    std::optional<MenuBarMoveTaskCoordinator::MoveSeries> series =
        manager->moveTaskCoordinator().beginMoveSeries();
    manager->visibilityWorkflow().hideHiddenItems();
    desktop.runFor(0.23);
    series.reset();  // the series ends between two of the hide's polls
    manager->visibilityWorkflow().showHiddenItems();
    desktop.runFor(0.5);
    EXPECT_EQ(state(), HidingState::expanded);
    EXPECT_TRUE(hiddenIconInSight());
    // Without the later reveal the hide still hides once the moves are over.
    series.emplace(manager->moveTaskCoordinator().beginMoveSeries());
    manager->visibilityWorkflow().hideHiddenItems();
    desktop.runFor(0.23);
    EXPECT_EQ(state(), HidingState::expanded);
    series.reset();
    desktop.runFor(0.5);
    EXPECT_EQ(state(), HidingState::hidden);
}

// Two requests asked for while a series of moves runs each wait for its end; the series ends
// between the first one's poll and the second's, so the second's wait ends first and the first
// finds it done. The later request holds: a reveal's wait yields to a toggle's hide asked after
// it, a toggle's hide to a per-icon hotkey's reveal asked after it.
enum class Request { reveal, hide, toggle };

struct TwoRequests {
    const char* name;
    HidingState before;
    Request first;
    Request second;
    HidingState after;
};

class TwoRequestsDuringMovesTest : public VisibilityScenarioTest,
                                   public ::testing::WithParamInterface<TwoRequests> {
  protected:
    void ask(Request request) {
        switch (request) {
            case Request::reveal:
                manager->visibilityWorkflow().showHiddenItems();
                break;
            case Request::hide:
                manager->visibilityWorkflow().hideHiddenItems();
                break;
            case Request::toggle:
                platform::spawn(
                    [](std::weak_ptr<MenuBarManager> weak) -> platform::Async<void> {
                        if (auto owner = weak.lock())
                            co_await owner->visibilityWorkflow().toggleHiddenItems(
                                MenuBarRevealTrigger::click);
                    },
                    std::weak_ptr<MenuBarManager>(manager));
                break;
        }
    }
};

TEST_P(TwoRequestsDuringMovesTest, TheLaterRequestHolds) {
    const TwoRequests& row = GetParam();
    launch();
    movePointer(300, 500);
    if (row.before == HidingState::expanded) {
        manager->visibilityWorkflow().showHiddenItems();
        desktop.runFor(1);
    }
    ASSERT_EQ(state(), row.before);
    std::optional<MenuBarMoveTaskCoordinator::MoveSeries> series =
        manager->moveTaskCoordinator().beginMoveSeries();
    ask(row.first);
    desktop.runFor(0.05);
    ask(row.second);
    desktop.runFor(0.18);
    series.reset();  // between the first request's poll and the second's next
    desktop.runFor(0.5);
    EXPECT_EQ(state(), row.after);
    EXPECT_EQ(hiddenIconInSight(), row.after == HidingState::expanded);
}

INSTANTIATE_TEST_SUITE_P(
    VisibilityScenarioTest, TwoRequestsDuringMovesTest,
    ::testing::Values(TwoRequests{"ARevealYieldsToAHideAskedAfterIt", HidingState::hidden,
                                  Request::reveal, Request::hide, HidingState::hidden},
                      TwoRequests{"AToggleYieldsToARevealAskedAfterIt", HidingState::expanded,
                                  Request::toggle, Request::reveal, HidingState::expanded}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The authentication gate
// ---------------------------------------------------------------------

TEST_F(VisibilityScenarioTest, FiveFailedPromptsLockTheRevealOutForThirtySeconds) {
    stored.requireAuthToShowHiddenIcons = true;
    launch();
    auto agent = platform::system::LocalAuthentication::current();
    for (int k = 0; k < 4; ++k)
        agent->push({AuthenticationOutcome::failure, platform::seconds(0.1)});
    agent->push({AuthenticationOutcome::cancel, platform::seconds(0.1)});  // counts as failed
    for (int k = 0; k < 5; ++k) {
        clickMain();
        desktop.runFor(0.5);
    }
    EXPECT_EQ(state(), HidingState::hidden);
    EXPECT_EQ(manager->failedAuthAttempts, 5);
    ASSERT_EQ(agent->history().size(), 5u);
    EXPECT_EQ(agent->history().back().prompt.reason, "Show hidden menu bar icons");
    EXPECT_EQ(agent->history().back().prompt.cancelTitle, std::optional<std::string>("Cancel"));

    // 10 s after the last failure: refused without a prompt.
    desktop.runFor(10 - 0.4 - 0.5);
    clickMain();
    desktop.runFor(0.5);
    EXPECT_EQ(agent->history().size(), 5u);
    EXPECT_TRUE(
        logged("MenuBarVisibilityWorkflow", "Auth rate limited: 5 failed attempts, 20s remaining"));
    // 31 s after it: prompted again, and a failure counts as the first attempt.
    desktop.runFor(31 - 10.5);
    agent->push({AuthenticationOutcome::failure, platform::seconds(0.1)});
    clickMain();
    desktop.runFor(0.5);
    EXPECT_EQ(agent->history().size(), 6u);
    EXPECT_EQ(manager->failedAuthAttempts, 1);
    agent->push({AuthenticationOutcome::success, platform::seconds(0.1)});
    clickMain();
    desktop.runFor(0.5);
    EXPECT_EQ(state(), HidingState::expanded);
    EXPECT_EQ(manager->failedAuthAttempts, 0);
}

// ---- The set-up and the first hide ----------------------------------------------------------

class InitialHideTest : public VisibilityScenarioTest {
  protected:
    /// Starts the application, runs `beforeFirstHide` once its items exist and stops just after
    /// the first hide (before a replay re-arms auto-rehide).
    void launchWith(const std::function<void()>& beforeFirstHide) {
        ASSERT_TRUE(PersistenceService::shared()->saveSettings(stored));
        manager = MenuBarManager::shared();
        desktop.runFor(0.3);
        ASSERT_NE(manager->mainStatusItem(), nullptr);
        beforeFirstHide();
        desktop.runFor(0.4);
    }
    platform::desktop::ScreenSpec externalScreen() {
        platform::desktop::ScreenSpec external;
        external.displayID = 7;
        external.frame = {1512, 0, 1920, 1080};
        external.builtIn = false;
        return external;
    }
    static constexpr const char* kSetup = "MenuBarStatusItemSetupWorkflow";
};

TEST_F(InitialHideTest, WithAutoRehideOffTheIconsStayShownAndAreStillValidated) {
    stored.autoRehide = false;
    stored.hideMainIcon = true;  // no longer honoured
    launchWith([] {});
    EXPECT_EQ(state(), HidingState::expanded);
    EXPECT_TRUE(logged(kSetup, "Skipping initial hide: auto-rehide disabled"));
    std::int64_t generation = manager->positionValidationGeneration;
    EXPECT_GT(generation, 0);  // the start-up validation is scheduled all the same
    desktop.runFor(3);
    EXPECT_EQ(state(), HidingState::expanded);
    EXPECT_EQ(count(kSetup, "hideMainIcon is deprecated - forcing visible main icon"), 1u);
    EXPECT_FALSE(PersistenceService::shared()->loadSettings()->hideMainIcon);
    EXPECT_TRUE(manager->mainStatusItem()->isVisible());
    // The separator does not react to clicks; no item carries a menu.
    EXPECT_FALSE(manager->separatorItem()->button()->action().has_value());
    EXPECT_EQ(manager->mainStatusItem()->menu(), nullptr);
    EXPECT_EQ(manager->mainStatusItem()->button()->action(),
              std::optional<std::string>("statusItemClicked:"));
}

TEST_F(InitialHideTest, AnExternalMonitorKeepsTheIconsShownWithItsOwnLine) {
    stored.disableOnExternalMonitor = true;
    ASSERT_TRUE(desktop.desktop().addScreen(externalScreen()));
    launchWith([] {});
    EXPECT_EQ(state(), HidingState::expanded);
    EXPECT_TRUE(logged(kSetup,
                       "Skipping initial hide: external monitor connected with always-show "
                       "enabled"));
}

TEST_F(InitialHideTest, StatusItemsOnTheExternalMonitorSkipWithTheManagersLine) {
    stored.disableOnExternalMonitor = true;
    ASSERT_TRUE(desktop.desktop().addScreen(externalScreen()));
    ASSERT_TRUE(desktop.desktop().setStatusItemScreen(7));
    launchWith([] {});
    EXPECT_EQ(state(), HidingState::expanded);
    EXPECT_TRUE(logged(kSetup, "Skipping initial hide: user is on external monitor"));
}

// A trigger, a hotkey, a search or the pointer that asks for the icons in the half second before
// the first hide keeps them shown: the first hide leaves them to the reveal's own auto-rehide.
class RevealBeforeTheFirstHideTest : public InitialHideTest,
                                     public ::testing::WithParamInterface<MenuBarRevealTrigger> {};

TEST_P(RevealBeforeTheFirstHideTest, IsNotTakenBack) {
    launchWith([this] {
        platform::spawn(
            [](std::shared_ptr<MenuBarManager> m,
               MenuBarRevealTrigger trigger) -> platform::Async<void> {
                bool revealed = co_await m->visibilityWorkflow().showHiddenItemsNow(trigger);
                (void)revealed;
            },
            manager, GetParam());
    });
    ASSERT_FALSE(manager->isSettlingStartup);
    EXPECT_EQ(state(), HidingState::expanded);
    EXPECT_TRUE(logged(kSetup, "Skipping initial hide: a reveal was asked for during start-up"));
    EXPECT_FALSE(logged(kSetup, "Initial hide complete"));
    // The reveal's auto-rehide hides them once its delay has passed.
    desktop.runFor(stored.rehideDelay + 1);
    EXPECT_EQ(state(), HidingState::hidden);
}

INSTANTIATE_TEST_SUITE_P(Triggers, RevealBeforeTheFirstHideTest,
                         ::testing::Values(MenuBarRevealTrigger::automation,
                                           MenuBarRevealTrigger::hotkey,
                                           MenuBarRevealTrigger::search,
                                           MenuBarRevealTrigger::hover),
                         [](const auto& info) { return std::string(rawValue(info.param)); });

TEST_F(InitialHideTest, AFirstLaunchWithItemsOffTheMenuBarRecoversAndStartsRevealed) {
    stored.hasCompletedOnboarding = false;
    launchWith([this] {
        desktop.desktop().setSuppressed(manager->mainStatusItem()->desktopItem(), true);
    });
    EXPECT_TRUE(logged("MenuBarStatusItemRecoveryWorkflow",
                       "Startup recovery: status-item windows are invalid"));
    EXPECT_TRUE(logged("MenuBarManager",
                       "Recreated status items from persisted layout "
                       "(startup-invalid-status-items)"));
    EXPECT_EQ(state(), HidingState::expanded);
    EXPECT_FALSE(logged(kSetup, "Initial hide complete"));
}

// ---- Application-menu suppression
// ----------------------------------------------------------------

/// A 1512-point screen without a housing, an editor in front whose menus run far to the right, and
/// an application with a row of icons, so the revealed Hidden zone reaches into the menus.
platform::desktop::Scenario crowdedMenuBar(int menuCount) {
    ScenarioBuilder b;
    b.screen(platform::Rect{0, 0, 1512, 982}).systemItems();
    b.app("com.example.icons", "Icons");
    for (int k = 0; k < 28; ++k)
        b.item("com.example.icons.item" + std::to_string(k), 28);
    std::vector<std::string> menus{"Editor", "File",     "Edit",     "Selection", "View",
                                   "Go",     "Run",      "Terminal", "Window",    "Help",
                                   "Layout", "Snippets", "Tools",    "Extensions"};
    menus.resize(static_cast<std::size_t>(menuCount));
    b.app("com.example.editor", "Editor").menus(menus).front();
    return b.build();
}

class AppMenuSuppressionTest : public VisibilityScenarioTest {
  protected:
    AppMenuSuppressionTest() : VisibilityScenarioTest(crowdedMenuBar(14)) {
        platform::desktop::AccessibilityWorld::current()->setTrusted(true);
    }
    std::optional<int> frontPid() {
        auto front = platform::system::Workspace::shared().frontmostApplication();
        return front ? std::optional(front->processIdentifier()) : std::nullopt;
    }
};

TEST_F(AppMenuSuppressionTest, AnInlineRevealOverTheMenusMakesUsFrontUntilTheIconsHide) {
    launch();
    ASSERT_EQ(state(), HidingState::hidden);
    int editor = desktop.pid("com.example.editor");
    ASSERT_EQ(frontPid(), editor);
    auto menus = manager->visibilityWorkflow().frontmostApplicationMenuFrame();
    ASSERT_TRUE(menus.has_value());

    clickMain();
    desktop.runFor(0.1);  // the overlap check waits 140 ms
    EXPECT_EQ(state(), HidingState::expanded);
    EXPECT_FALSE(manager->isAppMenuSuppressed);
    desktop.runFor(0.5);
    ASSERT_TRUE(manager->isAppMenuSuppressed);
    EXPECT_NE(frontPid(), editor);
    EXPECT_TRUE(
        logged("MenuBarVisibilityWorkflow", "Temporarily hid application menus due to overlap"));
    auto app = platform::appkit::Application::shared();
    // Something gives us a Dock badge and the regular policy: the hold takes them back.
    app->dockTile().badgeLabel = "1";
    app->setActivationPolicy(platform::appkit::ApplicationActivationPolicy::regular);
    desktop.runFor(3);
    EXPECT_FALSE(app->dockTile().badgeLabel.has_value());
    EXPECT_EQ(app->activationPolicy(), platform::appkit::ApplicationActivationPolicy::accessory);

    clickMain();
    desktop.runFor(0.5);
    EXPECT_EQ(state(), HidingState::hidden);
    EXPECT_FALSE(manager->isAppMenuSuppressed);
    EXPECT_EQ(frontPid(), editor);
    EXPECT_TRUE(logged("MenuBarVisibilityWorkflow", "Restored application menus (sectionHidden)"));
}

TEST_F(AppMenuSuppressionTest, PassiveRevealsAndTheDockIconLeaveTheMenusAlone) {
    launch();
    int editor = desktop.pid("com.example.editor");
    // A reveal by automation is passive.
    modals().push(ModalAnswer::item("Show / Hide Icons"));
    clickMain(0, true);
    desktop.runFor(1);
    ASSERT_EQ(state(), HidingState::expanded);
    EXPECT_FALSE(manager->isAppMenuSuppressed);
    EXPECT_EQ(frontPid(), editor);
    clickMain();
    desktop.runFor(0.5);
    ASSERT_EQ(state(), HidingState::hidden);

    manager->settings.modify([](TovelinSettings& s) { s.showDockIcon = true; });
    desktop.runFor(0.5);
    clickMain();
    desktop.runFor(1);
    EXPECT_EQ(state(), HidingState::expanded);
    EXPECT_FALSE(manager->isAppMenuSuppressed);
}

TEST_F(AppMenuSuppressionTest, AThirdApplicationBroughtForwardIsLeftInFront) {
    launch();
    clickMain();
    desktop.runFor(0.5);
    ASSERT_TRUE(manager->isAppMenuSuppressed);
    int icons = desktop.pid("com.example.icons");
    ASSERT_TRUE(desktop.desktop().activate(icons));
    desktop.runFor(0.2);
    clickMain();
    desktop.runFor(0.5);
    EXPECT_FALSE(manager->isAppMenuSuppressed);
    EXPECT_EQ(frontPid(), icons);
    EXPECT_EQ(platform::appkit::Application::shared()->activationPolicy(),
              platform::appkit::ApplicationActivationPolicy::accessory);
    EXPECT_TRUE(logged("MenuBarVisibilityWorkflow", "Restored application menus (sectionHidden)"));
}

class ShortMenusTest : public VisibilityScenarioTest {
  protected:
    ShortMenusTest() : VisibilityScenarioTest(crowdedMenuBar(2)) {
        platform::desktop::AccessibilityWorld::current()->setTrusted(true);
    }
};

TEST_F(ShortMenusTest, RevealedIconsThatStopShortOfTheMenusSuppressNothing) {
    launch();
    clickMain();
    desktop.runFor(1);
    ASSERT_EQ(state(), HidingState::expanded);
    EXPECT_FALSE(manager->isAppMenuSuppressed);
}

// ---- Faults the system inflicts on the own items
// --------------------------------------------------

class StatusItemFaultTest : public VisibilityScenarioTest {
  protected:
    platform::desktop::ItemId mainId() { return manager->mainStatusItem()->desktopItem(); }
    platform::desktop::ItemId separatorId() { return manager->separatorItem()->desktopItem(); }
    MenuBarStatusItemRecoveryWorkflow& recovery() { return manager->statusItemRecoveryWorkflow(); }
    /// Runs `fault` on every set of items the controller recreates, after the rewire.
    void persist(std::function<void()> fault) {
        StatusBarController& controller = manager->statusBarController();
        auto rewire = controller.onItemsRecreated;
        controller.onItemsRecreated = [rewire, fault](const auto& main, const auto& separator) {
            rewire(main, separator);
            fault();
        };
    }
    static constexpr const char* kRecovery = "MenuBarStatusItemRecoveryWorkflow";
};

TEST_F(StatusItemFaultTest, AnItemTurnedInvisibleIsRecreatedOnceASecond) {
    launch();
    const char* observed =
        "Observed unexpected invisible status item for separator - triggering structural recovery";
    auto separator = manager->separatorItem();
    desktop.desktop().setVisible(separatorId(), false);
    desktop.runFor(0.3);
    EXPECT_TRUE(logged("MenuBarManager",
                       "Recreated status items from persisted layout "
                       "(unexpected-visibility-loss-separator)"));
    auto recreated = manager->separatorItem();
    ASSERT_NE(recreated, separator);
    EXPECT_TRUE(recreated->isVisible());

    // The recreated separator is lost again within the second: that loss starts nothing.
    desktop.desktop().setVisible(recreated->desktopItem(), false);
    desktop.runFor(0.3);
    EXPECT_EQ(count("MenuBarStatusItemSetupWorkflow", observed), 1u);
    EXPECT_EQ(manager->separatorItem(), recreated);

    // Once the second has passed, a loss is mended again.
    desktop.desktop().setVisible(recreated->desktopItem(), true);
    desktop.runFor(1);
    desktop.desktop().setVisible(recreated->desktopItem(), false);
    desktop.runFor(0.3);
    EXPECT_EQ(count("MenuBarStatusItemSetupWorkflow", observed), 2u);
    ASSERT_NE(manager->separatorItem(), recreated);
    EXPECT_TRUE(manager->separatorItem()->isVisible());
    desktop.runFor(4);
    EXPECT_EQ(state(), HidingState::hidden);  // the hidden state came back after the warm-up
}

TEST_F(StatusItemFaultTest, AVisibilityReportOfAnItemOurRecoveryRemovedStartsNothing) {
    launch();
    // The report is handled a loop turn later; by then our own recreation replaced the item.
    desktop.desktop().setVisible(mainId(), false);
    manager->recreateStatusItemsFromPersistedLayout("test-recreate", nullptr, true);
    desktop.runFor(2);
    EXPECT_FALSE(logged("MenuBarStatusItemSetupWorkflow",
                        "Observed unexpected invisible status item for main-icon - triggering "
                        "structural recovery"));
    EXPECT_TRUE(manager->mainStatusItem()->isVisible());
}

TEST_F(StatusItemFaultTest, AnItemParkedAtTheOriginIsReanchoredThenTheHealthTabOpens) {
    launch();
    desktop.desktop().setSuppressed(mainId(), true);
    persist([this] { desktop.desktop().setSuppressed(mainId(), true); });
    recovery().schedulePositionValidation(
        MenuBarOperationCoordinator::PositionValidationContext::startupFollowUp, 0);
    desktop.runFor(1.5 + 2.5 + 0.1);
    EXPECT_TRUE(logged("MenuBarManager",
                       "Recreated status items from persisted layout "
                       "(position-validation-startup-follow-up)"));
    EXPECT_FALSE(SettingsWindowPresenter::shared().shownTab.has_value());
    desktop.runFor(2.0 + 2.5 + 0.1);  // the follow-up at attempt 1 gives up
    EXPECT_TRUE(logged(kRecovery,
                       "Status item recovery stopped after 1 attempt(s) for "
                       "position-validation-startup-follow-up; last reason=invalid-status-items"));
    EXPECT_EQ(SettingsWindowPresenter::shared().shownTab, SettingsView::SettingsTab::health);
    EXPECT_EQ(platform::appkit::Application::shared()->activationPolicy(),
              platform::appkit::ApplicationActivationPolicy::regular);
}

// A wake clears the separator geometry; the hiding separator's window still ends where the
// separator stands, so the wake's validation finds the items healthy at its first check instead
// of waiting for a live anchor and recreating them.
TEST_F(StatusItemFaultTest, AWakeWhileHiddenIsHealthyAtOnceAndRecreatesNothing) {
    launch();
    ASSERT_EQ(state(), HidingState::hidden);
    auto separator = manager->separatorItem();
    desktop.desktop().sleep();
    desktop.runFor(10);
    desktop.desktop().wake();
    desktop.runFor(2.0 + 0.1);
    EXPECT_TRUE(logged("MenuBarManager",
                       "Reapplied hidden state after healthy validation "
                       "(healthy-validation-wake-resume)"));
    desktop.runFor(10);
    EXPECT_FALSE(logged(kRecovery,
                        "Status item validation is still waiting for a live anchor after 6 checks "
                        "for wake-resume — retrying before recovery escalation"));
    EXPECT_EQ(manager->separatorItem(), separator);
    EXPECT_EQ(state(), HidingState::hidden);
    EXPECT_EQ(manager->separatorItem()->length(), HidingService::kHiddenLength);
}

TEST_F(StatusItemFaultTest, DriftThatSurvivesRecreationClimbsToRecycledNamesAndGivesUp) {
    stored.autoRehide = false;  // shown, so that the misplaced main icon stays on the bar
    launch();
    // The system puts the main icon far left, beyond the camera housing and the separator, out
    // of a person's reach — and does so again with every recreated one.
    auto drift = [this] {
        const std::string name = StatusBarController::mainAutosaveName();
        StatusBarController::setPreferredPosition(900, name);
        desktop.desktop().setAutosaveName(mainId(), name);
    };
    drift();
    persist(drift);
    desktop.runFor(0.5);
    std::int64_t version = StatusBarController::autosaveVersion();
    recovery().schedulePositionValidation(
        MenuBarOperationCoordinator::PositionValidationContext::manualLayoutRestore, 0);
    desktop.runFor(0.35 + 0.75 + 0.1);
    EXPECT_TRUE(logged("MenuBarManager",
                       "Recreated status items from persisted layout "
                       "(position-validation-manual-layout-restore)"));
    desktop.runFor(0.75 + 0.75 + 0.1);
    EXPECT_EQ(StatusBarController::autosaveVersion(), version + 1);  // names recycled
    desktop.runFor(3 * (0.75 + 0.75 + 0.1));
    EXPECT_GE(StatusBarController::autosaveVersion(), version + 3);
    auto lines = logs->messages(kRecovery);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.starts_with(
            "Status item recovery stopped after 4 attempt(s) for "
            "position-validation-manual-layout-restore; last reason=");
    }));
    EXPECT_EQ(SettingsWindowPresenter::shared().shownTab, SettingsView::SettingsTab::health);
}

TEST_F(StatusItemFaultTest, FlappingHealthStandsRecoveryDownUntilAManualRestore) {
    launch();
    using Context = MenuBarOperationCoordinator::PositionValidationContext;
    // The system parks the main icon for each validation's first check and gives it back before
    // the second: unhealthy, healthy, unhealthy, healthy, unhealthy within 10 s.
    for (int round = 0; round < 3; ++round) {
        desktop.desktop().setSuppressed(mainId(), true);
        recovery().schedulePositionValidation(Context::activeSpaceChanged, 0);
        desktop.runFor(2.1);
        desktop.desktop().setSuppressed(mainId(), false);
        desktop.runFor(0.5);
    }
    EXPECT_TRUE(recovery().recoveryDormantUntil.has_value());
    EXPECT_TRUE(logged(kRecovery,
                       "macOS appears to be flapping status-item visibility — standing down "
                       "recovery for 300s. If Tovelin's icons are missing, check System Settings > "
                       "Menu Bar > Allow in Menu Bar for Tovelin."));
    desktop.desktop().setSuppressed(mainId(), false);
    recovery().schedulePositionValidation(Context::screenParametersChanged, 0);
    desktop.runFor(2.5);
    EXPECT_TRUE(logged(kRecovery,
                       "Status item validation dormant (visibility flap) — skipping "
                       "screen-parameters-changed"));
    recovery().schedulePositionValidation(Context::manualLayoutRestore, 0);
    desktop.runFor(1);
    EXPECT_FALSE(recovery().recoveryDormantUntil.has_value());
    EXPECT_TRUE(logged("MenuBarManager",
                       "Reapplied hidden state after healthy validation "
                       "(healthy-validation-manual-layout-restore)"));
    // Each healthy check of the hidden form handed its edges to the backup as stored positions
    // (points from the right end), never as x coordinates.
    for (const std::string& line : logs->messages("StatusBarPositionBackupCaptureStore")) {
        auto at = line.find("(main=");
        if (line.starts_with("Display validation: ignoring invalid override") &&
            at != std::string::npos) {
            EXPECT_LT(std::stod(line.substr(at + 6)), 400) << line;
        }
    }
}

TEST_F(StatusItemFaultTest, AScreenChangeMidValidationLeavesOnlyTheNewestOne) {
    launch();
    recovery().schedulePositionValidation(
        MenuBarOperationCoordinator::PositionValidationContext::wakeResume, 0);
    desktop.runFor(1);
    platform::desktop::ScreenSpec external;
    external.displayID = 7;
    external.frame = {1512, 0, 1920, 1080};
    ASSERT_TRUE(desktop.desktop().addScreen(external));
    desktop.runFor(6);
    EXPECT_TRUE(logged(kRecovery, "Skipping stale status item validation task for wake-resume"));
    EXPECT_EQ(state(), HidingState::hidden);
}

}  // namespace
}  // namespace tovelin::test
