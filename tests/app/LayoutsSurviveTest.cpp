// The program on the default desktop, as people live with it: arranging icons, quitting and
// relaunching, sleeping and waking, plugging displays in and out, switching applications and
// Spaces. Every judgement is the desktop's own: which section each icon stands in, whether a
// hidden icon is in sight, what lies under the camera housing, what is stored for our items.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/MenuBarManager.h"
#include "app/MenuBarProfileWorkflow.h"
#include "app/TovelinIntentRunner.h"
#include "menubar/move/MenuBarAlwaysHiddenIconMoveWorkflow.h"
#include "menubar/move/MenuBarIconReorderWorkflow.h"
#include "menubar/move/MenuBarMoveRecord.h"
#include "menubar/move/MenuBarMoveTaskCoordinator.h"
#include "menubar/move/MenuBarStandardIconMoveWorkflow.h"
#include "menubar/scan/AccessibilityService.h"
#include "menubar/statusitems/HidingService.h"
#include "menubar/statusitems/MenuBarStatusItemRecoveryWorkflow.h"
#include "menubar/statusitems/MenuBarVisibilityWorkflow.h"
#include "menubar/statusitems/StatusBarController.h"
#include "menubar/statusitems/StatusItemHealthSnapshot.h"
#include "platform/desktop/AccessibilityWorld.h"
#include "platform/desktop/InputWorld.h"
#include "platform/desktop/Scenario.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/LogStore.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/runtime/Clock.h"
#include "platform/system/LocalAuthentication.h"
#include "settings/PersistenceService.h"
#include "support/DesktopTruth.h"
#include "support/Person.h"
#include "support/TestDesktop.h"
#include "support/TovelinProcess.h"

namespace tovelin::test {
namespace {

using platform::Point;
using platform::Rect;
using platform::desktop::Scenario;
using platform::desktop::ScreenSpec;

/// The icons a person sees in Visible only where the housing covers them (none is the aim).
std::vector<std::string> visibleUnderHousing(const MenuBarTruth& t) {
    std::vector<std::string> covered;
    for (const auto& icon : t.icons)
        if (icon.section == Section::visible && icon.underHousing)
            covered.push_back(icon.name);
    return covered;
}

ScreenSpec externalDisplay(Rect frame, std::uint32_t id = 7) {
    ScreenSpec s;
    s.displayID = id;
    s.frame = frame;
    s.backingScale = 1;
    s.name = "Studio Display";
    return s;
}

class LayoutsSurviveTest : public ::testing::Test {
  public:
    explicit LayoutsSurviveTest(Scenario scenario = test::defaultDesktopWithoutTopBarHost())
        : desktop(std::move(scenario)),
          logs(std::make_shared<platform::LogStore>()),
          previousLogs(platform::LogStore::install(logs)),
          program(desktop) {
        logs->setEchoesToStandardError(getenv("ECHO_LOGS") != nullptr);
        settings.hasCompletedOnboarding = true;
        settings.hasCompletedHealthWizard = true;
    }
    ~LayoutsSurviveTest() override {
        program.kill();
        platform::LogStore::install(previousLogs);
    }

    /// The n-th of a run of applications that start with one 30-point icon each (stored at
    /// `position` when given, else right of every stored icon).
    void launchArrival(int n, std::optional<double> position = std::nullopt) {
        platform::desktop::ApplicationSpec app;
        app.id = "com.example.arrival" + std::to_string(n);
        app.bundleIdentifier = app.id;
        platform::desktop::StatusItemSpec icon;
        icon.identifier = app.id + ".icon";
        icon.width = 30;
        icon.position = position;
        desktop.desktop().launch(app, {icon});
    }

    /// An arrangement from an earlier run: our main icon and separator stored where a person's
    /// drag left them, so that some icons are visible and others hidden.
    void arranged(double main = 180, double separator = 400) {
        StatusBarController::setPreferredPosition(main, StatusBarController::mainAutosaveName());
        StatusBarController::setPreferredPosition(separator,
                                                  StatusBarController::separatorAutosaveName());
    }
    /// Stores `settings`, launches and lets the start-up (first hide, validation) settle.
    void launch(double settle = 6) {
        ASSERT_TRUE(PersistenceService::shared()->saveSettings(settings));
        program.launch();
        desktop.runFor(settle);
    }
    /// Auto-rehide off, the always-hidden section on, and a bar so crowded (eighteen arrivals
    /// stored at 300, one more in Visible) that while every section is shown the front
    /// application's menus cover the always-hidden separator and the icons beside it.
    void crowdPastTheMenus() {
        settings.autoRehide = false;
        settings.alwaysHiddenSectionEnabled = true;
        StatusBarController::setPreferredPosition(
            482, StatusBarController::alwaysHiddenSeparatorAutosaveName());
        launch();
        for (int n = 0; n < 18; ++n)
            launchArrival(n, 300);
        launchArrival(18);
        desktop.runFor(3);
    }
    /// Starts a move with `start` and runs it to its end, its first drop landing `slots` slots off
    /// (negative: rightwards) and every later one where it is aimed.
    void runWithFirstDropOff(int slots, const std::function<bool()>& start) {
        std::shared_ptr<platform::desktop::InputWorld> input =
            platform::desktop::InputWorld::of(desktop.desktopPointer());
        const std::size_t dropsBefore = input->drops().size();
        desktop.desktop().setDropSlotOffset(slots);
        ASSERT_TRUE(start());
        ASSERT_TRUE(desktop.runUntil([&] { return input->drops().size() > dropsBefore; }, 30));
        desktop.desktop().setDropSlotOffset(0);
        ASSERT_TRUE(
            desktop.runUntil([&] { return !manager().moveTaskCoordinator().isMoveRunning(); }, 60));
        desktop.runFor(2);
    }
    MenuBarManager& manager() { return program.manager(); }
    HidingState state() { return manager().hidingService->state.get(); }
    MenuBarTruth truth() { return readMenuBar(desktop.desktop()); }
    /// The icons of the Hidden and Always Hidden sections that are in sight.
    std::vector<std::string> hiddenInSight() {
        MenuBarTruth t = truth();
        auto out = t.inSight(Section::hidden);
        auto always = t.inSight(Section::alwaysHidden);
        out.insert(out.end(), always.begin(), always.end());
        return out;
    }
    /// Runs `seconds` in 50 ms steps; the frames at which the program said hidden while a hidden
    /// icon was in sight: none, or how many and the first ("12 frames from t=9.55 s: <icon>").
    std::string watchHidden(double seconds) {
        int frames = 0;
        std::string first;
        for (int step = 1; step * 0.05 <= seconds + 1e-9; ++step) {
            desktop.runFor(0.05);
            if (state() != HidingState::hidden)
                continue;
            auto shown = hiddenInSight();
            if (shown.empty())
                continue;
            if (frames++ == 0)
                first = " from t=" + std::to_string(step * 0.05) + " s: " + shown.front();
        }
        return frames == 0 ? "none" : std::to_string(frames) + " frames" + first;
    }
    std::optional<double> stored(const std::string& name) {
        return StatusBarController::storedPosition(name);
    }
    bool logged(const std::string& category, const std::string& prefix) {
        for (const auto& line : logs->messages(category))
            if (line.starts_with(prefix))
                return true;
        return false;
    }
    /// The icon of this menu-extra identifier as a fresh scan of the bar finds it.
    std::optional<RunningApp> scannedIcon(const std::string& identifier) {
        auto service = AccessibilityService::shared();
        service->invalidateMenuBarItemCaches(std::nullopt);
        auto scan = platform::spawn(
            [](std::shared_ptr<AccessibilityService> s) {
                return s->listMenuBarItemsWithPositions();
            },
            service);
        if (!desktop.runUntil([&] { return scan.isDone(); }, 30))
            return std::nullopt;
        for (const auto& position : scan.result().value_or(std::vector<MenuBarItemPosition>{}))
            if (position.app.menuExtraIdentifier == identifier)
                return position.app;
        return std::nullopt;
    }
    /// Starts the program's own move of the icon (a fresh scan's) into Hidden; false when the scan
    /// did not find it or the move did not start.
    bool startMoveToHidden(const std::string& identifier) {
        std::optional<RunningApp> icon = scannedIcon(identifier);
        if (!icon)
            return false;
        MenuBarStandardIconMoveWorkflow::Request request;
        request.bundleID = icon->bundleId;
        request.menuExtraId = icon->menuExtraIdentifier;
        request.statusItemIndex = icon->statusItemIndex;
        request.preferredCenterX = icon->centerX();
        request.toHidden = true;
        return manager().standardIconMoveWorkflow().moveIcon(request);
    }
    Point centre(const std::string& icon) {
        const MenuBarTruth t = truth();
        const IconTruth* i = t.icon(icon);
        EXPECT_NE(i, nullptr) << icon;
        return i ? i->frame.center() : Point{};
    }

    TestDesktop desktop;
    std::shared_ptr<platform::LogStore> logs;
    std::shared_ptr<platform::LogStore> previousLogs;
    TovelinProcess program;
    TovelinSettings settings;
};

// ---- A relaunch puts every icon back in its section ----------------------------------------

/// How the program ends between two runs: it quits, it is killed, or the whole machine starts
/// again (as each start of the real `tovelin` starts its desktop with it).
enum class Ending { quit, kill, restart };

struct Arrangement {
    const char* name;
    /// What the person does while every icon is shown.
    std::function<void(LayoutsSurviveTest&)> arrange;
};

class RelaunchAfterArrangingTest
    : public LayoutsSurviveTest,
      public ::testing::WithParamInterface<std::tuple<Arrangement, Ending>> {};

// The person arranges with every icon shown (auto-rehide off), then the program ends and starts
// again: every icon stands in the section the arrangement left it in: our items' stored positions
// follow their slots whichever application's icon was dropped.
TEST_P(RelaunchAfterArrangingTest, EveryIconIsBackInItsSection) {
    const auto& [arrangement, ending] = GetParam();
    settings.autoRehide = false;
    arranged();
    launch();
    ASSERT_EQ(state(), HidingState::expanded);
    arrangement.arrange(*this);
    desktop.runFor(2);
    ASSERT_TRUE(truth().settled());
    const auto sections = truth().sections();
    ASSERT_FALSE(sections.empty());

    if (ending == Ending::kill)
        program.kill();
    else
        program.quit();
    ASSERT_TRUE(program.isGone());
    if (ending == Ending::restart)
        desktop.restart();
    desktop.runFor(1);
    launch();
    // A restart of the machine brings back the applications that were quit and not those the
    // person launched by hand: the icons there before and after are judged.
    auto after = truth().sections();
    std::erase_if(after, [&](const auto& icon) { return !sections.contains(icon.first); });
    auto before = sections;
    std::erase_if(before, [&](const auto& icon) { return !after.contains(icon.first); });
    EXPECT_EQ(after, before);
}

Point justRightOf(const OwnItemTruth& item) {
    return {item.frame.maxX() + 3, item.frame.midY()};
}
Point justLeftOf(const OwnItemTruth& item) {
    return {item.frame.minX() - 3, item.frame.midY()};
}
/// An application launched with one icon `width` wide and no stored position for it.
void launchNewcomer(platform::desktop::Desktop& d, double width) {
    platform::desktop::ApplicationSpec app;
    app.id = "com.example.newcomer";
    app.bundleIdentifier = app.id;
    platform::desktop::StatusItemSpec icon;
    icon.identifier = "com.example.newcomer.icon";
    icon.width = width;
    d.launch(app, {icon});
}

INSTANTIATE_TEST_SUITE_P(
    Arrangements, RelaunchAfterArrangingTest,
    ::testing::Combine(
        ::testing::Values(
            Arrangement{"HiddenIconDroppedAtTheLeftEndOfVisible",
                        [](LayoutsSurviveTest& t) {
                            person::commandDrag(t.centre("com.example.weatherly.temp"),
                                                justRightOf(*t.truth().separator));
                        }},
            Arrangement{"VisibleIconDroppedAtTheRightEndOfHidden",
                        [](LayoutsSurviveTest& t) {
                            person::commandDrag(t.centre("com.apple.menuextra.wifi"),
                                                justLeftOf(*t.truth().separator));
                        }},
            Arrangement{"IconDroppedRightOfTheMainIcon",
                        [](LayoutsSurviveTest& t) {
                            person::commandDrag(t.centre("com.example.dropsync.status"),
                                                justRightOf(*t.truth().main));
                        }},
            Arrangement{
                "TheSeparatorDraggedLeft",
                [](LayoutsSurviveTest& t) {
                    Point left = justLeftOf(*t.truth().separator);
                    person::commandDrag(t.truth().separator->frame.center(), {left.x - 70, left.y});
                }},
            Arrangement{"TheMainIconDraggedLeftWithinVisible",
                        [](LayoutsSurviveTest& t) {
                            // Past two of the Visible icons, still right of the separator.
                            const MenuBarTruth before = t.truth();
                            std::vector<const IconTruth*> leftOfMain;
                            for (const auto& icon : before.icons)
                                if (icon.section == Section::visible &&
                                    icon.frame.maxX() <= before.main->frame.minX())
                                    leftOfMain.push_back(&icon);
                            ASSERT_GE(leftOfMain.size(), 3u);
                            person::commandDrag(
                                before.main->frame.center(),
                                {leftOfMain[1]->frame.minX() - 2, before.main->frame.midY()});
                        }},
            Arrangement{"IconsQuitAndLaunchedAfterADrop",
                        [](LayoutsSurviveTest& t) {
                            person::commandDrag(t.centre("com.example.weatherly.temp"),
                                                justRightOf(*t.truth().separator));
                            t.desktop.runFor(1);
                            auto& d = t.desktop.desktop();
                            d.quit(*d.pidOf("com.example.quicknote"));
                            launchNewcomer(d, 30);
                        }},
            // A launched icon without a stored position moves every item left of it, and then
            // the person Command-drags an icon under the camera housing: nothing comes up.
            Arrangement{"ACommandDragUnderTheHousingAfterALaunch",
                        [](LayoutsSurviveTest& t) {
                            launchNewcomer(t.desktop.desktop(), 60);
                            t.desktop.runFor(1);
                            const MenuBarTruth before = t.truth();
                            const IconTruth* covered = nullptr;
                            for (const auto& i : before.icons)
                                if (i.underHousing && !covered)
                                    covered = &i;
                            ASSERT_NE(covered, nullptr);
                            person::commandDrag(covered->frame.center(),
                                                justRightOf(*before.separator));
                        }},
            // A launched icon without a stored position moves every item left of it, and then
            // the person picks an icon up and lets it go in the slot it left: the bar takes
            // every item's distance as its position all the same.
            Arrangement{"AnIconLetGoInItsOwnSlotAfterALaunch",
                        [](LayoutsSurviveTest& t) {
                            launchNewcomer(t.desktop.desktop(), 60);
                            t.desktop.runFor(1);
                            const Point at = t.centre("com.example.dropsync.status");
                            person::commandDrag(at, {at.x + 2, at.y}, 0.02);
                        }}),
        ::testing::Values(Ending::quit, Ending::kill, Ending::restart)),
    [](const auto& info) {
        const Ending ending = std::get<1>(info.param);
        return std::string(std::get<0>(info.param).name) + (ending == Ending::quit ? "ThenQuit"
                                                            : ending == Ending::kill
                                                                ? "ThenKill"
                                                                : "ThenTheMachineRestarts");
    });

// The Always Hidden section comes on while a drop settles (the Icon Panel, opened right after a
// drop, switches it on): its separator came into the bar after the drop, which gave it no key,
// and keeps the position it was created at. Stored as the distance of the slot it took, it would
// tie with the icon that held that slot before and come back on the other side of it.
TEST_F(LayoutsSurviveTest, TheAlwaysHiddenSectionSwitchedOnAsADropSettlesSurvivesARestart) {
    settings.autoRehide = false;
    arranged(180, 300);
    launch();
    person::commandDrag(centre("com.example.weatherly.temp"), justRightOf(*truth().separator));
    desktop.runFor(0.02);
    settings.alwaysHiddenSectionEnabled = true;
    manager().settings.modify([](TovelinSettings& s) { s.alwaysHiddenSectionEnabled = true; });
    desktop.runFor(2);
    const auto seeded = stored(StatusBarController::alwaysHiddenSeparatorAutosaveName());
    ASSERT_TRUE(seeded);
    const auto sections = truth().sections();
    ASSERT_EQ(sections.at("com.example.weatherly.temp"), Section::visible);
    // A new section, left of every icon: a separator that came back elsewhere would take the
    // icons right of it along.
    ASSERT_TRUE(truth().alwaysHidden);
    ASSERT_TRUE(std::none_of(sections.begin(), sections.end(), [](const auto& icon) {
        return icon.second == Section::alwaysHidden;
    }));

    program.quit();
    desktop.restart();
    desktop.runFor(1);
    launch();
    EXPECT_EQ(truth().sections(), sections);
    EXPECT_EQ(stored(StatusBarController::alwaysHiddenSeparatorAutosaveName()), seeded);
}

// A person drops an icon while the icons are hidden: the bar keys every icon by its distance from
// its right end, the Hidden and Always Hidden ones the hiding separator pushed past the screen's
// left end too. The always-hidden separator stands among them, off the screen; its stored
// position must follow as well, or it no longer sorts between the same icons' keys and the next
// start puts the Hidden icons into Always Hidden.
TEST_F(LayoutsSurviveTest, ADropWhileHiddenKeepsTheAlwaysHiddenSeparatorBetweenTheSameIcons) {
    settings.autoRehide = false;
    settings.alwaysHiddenSectionEnabled = true;
    arranged(180, 400);
    StatusBarController::setPreferredPosition(
        560, StatusBarController::alwaysHiddenSeparatorAutosaveName());
    launch();
    ASSERT_EQ(state(), HidingState::expanded);
    const auto sections = truth().sections();
    const auto count = [&](Section section) {
        return std::count_if(sections.begin(), sections.end(),
                             [&](const auto& icon) { return icon.second == section; });
    };
    ASSERT_GT(count(Section::hidden), 0);
    ASSERT_GT(count(Section::alwaysHidden), 0);

    // A person picks a Visible icon up and lets it go in its own slot (the bar takes every
    // item's distance as its position), and the icons hide while the drag is under way.
    const MenuBarTruth t = truth();
    const IconTruth* visible = nullptr;
    for (const auto& icon : t.icons)
        if (!visible && icon.section == Section::visible && icon.onScreen && !icon.underHousing)
            visible = &icon;
    ASSERT_NE(visible, nullptr);
    const Point at = visible->frame.center();
    int events = 0;
    person::commandDrag(at, {at.x + 2, at.y}, [&] {
        if (++events == 3)
            platform::spawn(
                [](std::shared_ptr<HidingService> hiding) -> platform::Async<void> {
                    co_await hiding->hide();
                },
                manager().hidingService);
        desktop.runFor(0.05);
    });
    ASSERT_EQ(state(), HidingState::hidden);
    desktop.runFor(2);
    ASSERT_EQ(truth().sections(), sections);

    program.quit();
    launch();
    EXPECT_EQ(truth().sections(), sections);
    program.quit();
    desktop.restart();
    desktop.runFor(1);
    launch();
    EXPECT_EQ(truth().sections(), sections);
}

// A display stands left of the laptop, and the person hides the icons right after a drop: the
// hiding separator's window then reaches into that display and mostly lies on it. Our items'
// stored positions are measured in the menu bar their right ends stand in all the same, so the
// next start keeps every section.
TEST_F(LayoutsSurviveTest, ADropFollowedAtOnceByAHideSurvivesARelaunchWithADisplayOnTheLeft) {
    ASSERT_TRUE(desktop.desktop().addScreen(externalDisplay({-1920, 0, 1920, 1080})));
    settings.autoRehide = false;
    arranged();
    launch();
    ASSERT_EQ(state(), HidingState::expanded);
    person::commandDrag(centre("com.example.weatherly.temp"), justRightOf(*truth().separator));
    // A hand takes a moment from the drop to the click; the drag's own reveal has run by then.
    desktop.runFor(0.2);
    person::click(truth().main->frame.center());
    desktop.runFor(2);
    ASSERT_EQ(state(), HidingState::hidden);
    const auto sections = truth().sections();
    ASSERT_EQ(sections.at("com.example.weatherly.temp"), Section::visible);

    program.quit();
    launch();
    EXPECT_EQ(truth().sections(), sections);
}

// An application starts, or one quits, the moment after a drop (a person's, or one of a move of
// the program's own, which writes our positions as it answers): an icon without a stored position
// takes the place next to the system items, or one right of our items leaves, and every item left
// of it slides on by that icon's room while the drop's frames still settle. An icon the system
// held off the bar that shows again, or one that hides, does the same, its window parked off the
// bar meanwhile. The bar keyed every item by its distance at the drop; our items' stored positions
// must be those distances too, not the ones after the change, or the next start (a kill -9: no
// quit hook) sorts the separator past the icon beside it.
enum class BarChange { arrives, leaves, showsAgain, hides };

struct BarChangeAfterADrop {
    const char* name;
    bool programMoves;
    BarChange change;
};

// On the desktop with its top-bar host, whose own items take the room beside the system items:
// the gap right of an arrival is that room, not the bar's spacing.
class ABarChangeRightAfterADropTest : public LayoutsSurviveTest,
                                      public ::testing::WithParamInterface<BarChangeAfterADrop> {
  public:
    ABarChangeRightAfterADropTest() : LayoutsSurviveTest(Scenario::defaultDesktop()) {}
};

TEST_P(ABarChangeRightAfterADropTest, LeavesOurItemsTheDropsPositions) {
    const BarChangeAfterADrop& row = GetParam();
    settings.autoRehide = false;
    arranged();
    // The icon that leaves, shows again or hides stands right of every one of ours, next to the
    // system items.
    const std::string beside = "com.example.arrival0.icon";
    if (row.change != BarChange::arrives)
        launchArrival(0);
    if (row.change == BarChange::showsAgain)
        desktop.desktop().setVisible(desktop.item(beside), false);
    launch();
    ASSERT_EQ(state(), HidingState::expanded);
    auto input = platform::desktop::InputWorld::of(desktop.desktopPointer());
    const std::size_t dropsBefore = input->drops().size();
    platform::Task<bool> move;
    // The program moves a Visible icon into Hidden; the person drags a Hidden icon in sight
    // into Visible.
    std::string moved = "com.example.dropsync.status";
    if (!row.programMoves) {
        moved.clear();
        for (const auto& icon : truth().icons)
            if (moved.empty() && icon.section == Section::hidden && icon.onScreen &&
                !icon.underHousing)
                moved = icon.name;
        ASSERT_FALSE(moved.empty());
    }
    if (row.programMoves) {
        ASSERT_TRUE(startMoveToHidden(moved));
        move = manager().activeMoveTask;
        ASSERT_TRUE(desktop.runUntil([&] { return input->drops().size() > dropsBefore; }, 30));
    } else {
        person::commandDrag(centre(moved), justRightOf(*truth().separator));
    }
    desktop.runFor(0.06);
    switch (row.change) {
        case BarChange::arrives:
            launchArrival(1);
            break;
        case BarChange::leaves:
            ASSERT_TRUE(desktop.desktop().quit(*desktop.desktop().pidOf("com.example.arrival0")));
            break;
        case BarChange::showsAgain:
        case BarChange::hides:
            desktop.desktop().setVisible(desktop.item(beside), row.change == BarChange::showsAgain);
            break;
    }
    if (move.valid()) {
        ASSERT_TRUE(desktop.runUntil([&] { return move.isDone(); }, 30));
    }
    desktop.runFor(2);
    ASSERT_TRUE(truth().settled());
    const auto sections = truth().sections();
    ASSERT_EQ(sections.at(moved), row.programMoves ? Section::hidden : Section::visible);

    program.kill();
    desktop.runFor(1);
    launch();
    EXPECT_EQ(truth().sections(), sections);
}

INSTANTIATE_TEST_SUITE_P(
    LaunchOrQuit, ABarChangeRightAfterADropTest,
    ::testing::Values(
        BarChangeAfterADrop{"APersonsDropThenAnIconArrives", false, BarChange::arrives},
        BarChangeAfterADrop{"APersonsDropThenAnIconLeaves", false, BarChange::leaves},
        BarChangeAfterADrop{"AMovesDropThenAnIconArrives", true, BarChange::arrives},
        BarChangeAfterADrop{"AMovesDropThenAnIconLeaves", true, BarChange::leaves},
        BarChangeAfterADrop{"APersonsDropThenAHiddenIconShowsAgain", false, BarChange::showsAgain},
        BarChangeAfterADrop{"APersonsDropThenAnIconHides", false, BarChange::hides},
        BarChangeAfterADrop{"AMovesDropThenAHiddenIconShowsAgain", true, BarChange::showsAgain},
        BarChangeAfterADrop{"AMovesDropThenAnIconHides", true, BarChange::hides}),
    [](const auto& info) { return std::string(info.param.name); });

// The program is killed the moment an icon is dropped across the separator, before the bar has
// even settled: the drop carried the separator by the icon's room, and gave it and every icon it
// shifted a new key. Whoever dropped the icon (a person, or a move of the program's own, as the
// hide-all-other rule's repair makes), the next start must find every icon in the section the drop
// left it in; a separator stored where it stood before the drop would put the icon beside it, or
// the dropped one, on its other side.
enum class Dropper { person, move };

struct KillRightAfterADrop {
    const char* name;
    Dropper dropper;
};

class AKillRightAfterADropTest : public LayoutsSurviveTest,
                                 public ::testing::WithParamInterface<KillRightAfterADrop> {};

TEST_P(AKillRightAfterADropTest, EveryIconStaysInTheSectionTheDropLeftItIn) {
    const KillRightAfterADrop& row = GetParam();
    const std::string moved = "com.example.dropsync.status";
    settings.autoRehide = false;
    arranged();
    launch();
    ASSERT_EQ(state(), HidingState::expanded);
    // The person's arrangement first, which the separator's stored position follows.
    person::commandDrag(centre("com.example.weatherly.temp"), justRightOf(*truth().separator));
    desktop.runFor(2);
    ASSERT_TRUE(truth().settled());
    auto sections = truth().sections();
    ASSERT_EQ(sections.at(moved), Section::visible);
    sections[moved] = Section::hidden;
    auto input = platform::desktop::InputWorld::of(desktop.desktopPointer());
    const std::size_t dropsBefore = input->drops().size();
    switch (row.dropper) {
        case Dropper::person:
            person::commandDrag(centre(moved), justLeftOf(*truth().separator));
            break;
        case Dropper::move:
            ASSERT_TRUE(startMoveToHidden(moved));
            break;
    }
    ASSERT_TRUE(desktop.runUntil([&] { return input->drops().size() > dropsBefore; }, 30));
    ASSERT_TRUE(input->drops().back().outcome.moved);

    program.kill();
    desktop.runFor(1);
    launch();
    EXPECT_EQ(truth().sections(), sections);
}

INSTANTIATE_TEST_SUITE_P(Droppers, AKillRightAfterADropTest,
                         ::testing::Values(KillRightAfterADrop{"APersonsDrop", Dropper::person},
                                           KillRightAfterADrop{"AMovesDrop", Dropper::move}),
                         [](const auto& info) { return std::string(info.param.name); });

// The person puts an icon right next to the separator, in Visible, and its application quits:
// the separator slides into its room, and the next drop keys the separator by that room, the very
// key the icon keeps. Relaunched, the icon comes back where the person put it, right of the
// separator, and the program's next start leaves it there. The drop keys every item even when
// the icon dropped lands back in its own slot.
struct DropAfterAQuit {
    const char* name;
    /// Where the Command-drag starts and ends, in the bar `t`.
    std::function<std::pair<Point, Point>(const MenuBarTruth& t)> drag;
};

class AnIconThatQuitNextToTheSeparatorTest : public LayoutsSurviveTest,
                                             public ::testing::WithParamInterface<DropAfterAQuit> {
};

TEST_P(AnIconThatQuitNextToTheSeparatorTest, ComesBackInItsSection) {
    settings.autoRehide = false;
    arranged();
    launchArrival(0);
    launch();
    ASSERT_EQ(state(), HidingState::expanded);
    const std::string back = "com.example.arrival0.icon";
    person::commandDrag(centre(back), justRightOf(*truth().separator));
    desktop.runFor(2);
    const auto sections = truth().sections();
    ASSERT_EQ(sections.at(back), Section::visible);
    ASSERT_TRUE(desktop.desktop().quit(*desktop.desktop().pidOf("com.example.arrival0")));
    desktop.runFor(1);
    auto input = platform::desktop::InputWorld::of(desktop.desktopPointer());
    const std::size_t dropsBefore = input->drops().size();
    const auto [from, to] = GetParam().drag(truth());
    person::commandDrag(from, to);
    desktop.runFor(2);
    ASSERT_GT(input->drops().size(), dropsBefore);
    ASSERT_TRUE(truth().settled());

    launchArrival(0);
    desktop.runFor(2);
    EXPECT_EQ(truth().sections(), sections);
    program.kill();
    desktop.runFor(1);
    launch();
    EXPECT_EQ(truth().sections(), sections);
}

INSTANTIATE_TEST_SUITE_P(
    Drops, AnIconThatQuitNextToTheSeparatorTest,
    ::testing::Values(DropAfterAQuit{"AVisibleIconDroppedNextToTheSeparator",
                                     [](const MenuBarTruth& t) {
                                         return std::pair{
                                             t.icon("com.example.dropsync.status")->frame.center(),
                                             justRightOf(*t.separator)};
                                     }},
                      DropAfterAQuit{"AHiddenIconDroppedInItsOwnSlot",
                                     [](const MenuBarTruth& t) {
                                         const IconTruth* nearest = nullptr;
                                         for (const auto& icon : t.icons)
                                             if (icon.section == Section::hidden && icon.onScreen &&
                                                 (!nearest ||
                                                  icon.frame.maxX() > nearest->frame.maxX()))
                                                 nearest = &icon;
                                         const Point centre = nearest->frame.center();
                                         return std::pair{centre, Point{centre.x + 2, centre.y}};
                                     }}),
    [](const auto& info) { return std::string(info.param.name); });

// The person drags the main icon to the left end of Visible, and an icon launched since takes
// its place next to the system items: the main icon now stands under the camera housing, far
// from the distance stored for it. The bar only orders by stored positions, so that is no drift:
// the next start (after a kill -9, no quit hook) must not reset our items to the launch-safe
// positions, which put every Visible icon left of the separator's new place into Hidden. The
// Visible section no longer fits right of the housing, though: the housing repair makes room
// for the main icon by taking the left-most Visible icon into Hidden, and only that one.
TEST_F(LayoutsSurviveTest, IconsLaunchedRightOfAMainIconDraggedFarLeftAreNoDriftAtTheNextStart) {
    settings.autoRehide = false;
    arranged();
    launch();
    person::commandDrag(truth().main->frame.center(), justRightOf(*truth().separator));
    desktop.runFor(1);
    const MenuBarTruth dropped = truth();
    ASSERT_TRUE(dropped.housing);
    ASSERT_FALSE(dropped.main->underHousing);
    launchNewcomer(desktop.desktop(), dropped.main->frame.minX() - dropped.housing->maxX() + 12);
    // The kill comes before the program judges the housing again, a second after the arrival:
    // the next start finds the main icon under it.
    desktop.runFor(0.5);
    const MenuBarTruth before = truth();
    ASSERT_TRUE(before.main->underHousing);
    const IconTruth* leftMostVisible = nullptr;
    for (const auto& icon : before.icons)
        if (icon.section == Section::visible &&
            (!leftMostVisible || icon.frame.minX() < leftMostVisible->frame.minX()))
            leftMostVisible = &icon;
    ASSERT_NE(leftMostVisible, nullptr);
    const std::string madeRoomFor = leftMostVisible->name;
    const auto sections = before.sections();

    program.kill();
    desktop.runFor(1);
    launch();
    EXPECT_FALSE(logged("MenuBarStatusItemRecoveryWorkflow", "Startup recovery: geometry drift"));
    const MenuBarTruth after = truth();
    EXPECT_FALSE(after.main->underHousing);
    std::vector<std::string> moved;
    for (const auto& [icon, section] : after.sections())
        if (sections.at(icon) != section)
            moved.push_back(icon);
    EXPECT_EQ(moved, std::vector<std::string>{madeRoomFor});
}

// A fresh install's first run stores ordinal seeds and its items stand on them (everything but
// the system items hidden). Neither the launch-safe anchors nor a width backup may replace them
// behind the items' backs: the next start would put the separator elsewhere.
TEST_F(LayoutsSurviveTest, TheFirstRelaunchOfAFreshInstallKeepsEverySection) {
    settings = TovelinSettings{};
    program.launch();
    desktop.runFor(6);
    ASSERT_EQ(state(), HidingState::hidden);
    const auto sections = truth().sections();
    ASSERT_FALSE(sections.empty());
    program.quit();
    program.launch();
    desktop.runFor(6);
    EXPECT_EQ(truth().sections(), sections);
    EXPECT_EQ(stored(StatusBarController::mainAutosaveName()), 0);
    EXPECT_EQ(stored(StatusBarController::separatorAutosaveName()), 1);
}

// The first validation runs while the icons are hidden; what it backs up is measured from the
// items' right edges (as AppKit stores them), and nothing it does moves the items' stored
// positions: a relaunch after a hide keeps every section.
TEST_F(LayoutsSurviveTest, ARelaunchAfterAHideKeepsEverySection) {
    launch();
    ASSERT_EQ(state(), HidingState::hidden);
    const auto sections = truth().sections();
    program.quit();
    launch();
    EXPECT_EQ(truth().sections(), sections);
    EXPECT_EQ(stored(StatusBarController::mainAutosaveName()), 0);
    EXPECT_FALSE(logged("StatusBarPositionBackupCaptureStore",
                        "Display validation: replaced app-domain ordinal preferred positions"));
}

// The main icon stored left of the separator (a person's drop that landed there while the
// program's own moves rearranged the bar): it stands left of the separator, out of sight while
// hidden, and the order of our two items is broken. Only that order is mended: the main icon comes
// back just right of the separator, which keeps its place, so every icon keeps its section and
// nothing is reset to the launch-safe pair.
TEST_F(LayoutsSurviveTest, AMainIconStoredLeftOfTheSeparatorComesBackRightOfItAndNoIconMoves) {
    arranged(180, 400);
    launch();
    const auto sections = truth().sections();
    program.quit();
    arranged(450, 400);
    launch(15);
    MenuBarTruth t = truth();
    ASSERT_TRUE(t.main && t.separator);
    EXPECT_TRUE(t.main->onScreen);
    EXPECT_GT(t.main->frame.minX(), t.separator->frame.maxX());
    EXPECT_EQ(t.sections(), sections);
    EXPECT_EQ(stored(StatusBarController::separatorAutosaveName()), 400);
    EXPECT_FALSE(logged("StatusBarPositionRecoveryStore", "Reset persistent status item state"));
    EXPECT_EQ(watchHidden(3), "none");
}

// The pointer rests on the other display at launch; the start-up width check and the backups go
// by the screen that carries the status items, so the external display's backup does not
// rewrite the laptop's layout.
TEST_F(LayoutsSurviveTest, ThePointersDisplayDoesNotRewriteTheItemsDisplaysLayout) {
    ASSERT_TRUE(desktop.desktop().addScreen(externalDisplay({1512, 0, 1920, 1080})));
    arranged();
    launch();
    ASSERT_EQ(state(), HidingState::hidden);
    const auto sections = truth().sections();
    const auto main = stored(StatusBarController::mainAutosaveName());
    const auto separator = stored(StatusBarController::separatorAutosaveName());
    program.quit();
    // What an earlier day on the external display left: its own backup.
    platform::UserDefaults::standard().set(StatusBarController::positionBackupKey(1920, "main"),
                                           platform::PropertyList(144.0));
    platform::UserDefaults::standard().set(
        StatusBarController::positionBackupKey(1920, "separator"), platform::PropertyList(364.0));
    desktop.desktop().setPointerLocation({2400, 500});

    launch();
    EXPECT_EQ(truth().sections(), sections);
    EXPECT_EQ(stored(StatusBarController::mainAutosaveName()), main);
    EXPECT_EQ(stored(StatusBarController::separatorAutosaveName()), separator);
    EXPECT_EQ(StatusBarController::calibratedScreenWidth(), 1512);
}

// A health repair started while hidden reveals the icons first; it judges the items only once
// their frames have stopped sliding, so a healthy layout is left exactly as it is: not
// recreated, not moved to a fresh autosave namespace, its stored positions kept.
TEST_F(LayoutsSurviveTest, AHealthRepairWhileHiddenLeavesAHealthyLayoutAlone) {
    arranged(180, 450);
    launch();
    ASSERT_EQ(state(), HidingState::hidden);
    const MenuBarTruth before = truth();
    const auto sections = before.sections();
    const auto version = StatusBarController::autosaveVersion();
    std::optional<StatusItemHealthSnapshot> outcome;
    platform::spawn(
        [](std::shared_ptr<MenuBarManager> m,
           std::optional<StatusItemHealthSnapshot>* out) -> platform::Async<void> {
            *out = co_await m->profileWorkflow().performHealthRepair("url-repair");
        },
        program.managerPointer(), &outcome);
    desktop.runFor(5);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_TRUE(MenuBarProfileWorkflow::canSaveLayout(*outcome));
    EXPECT_TRUE(logged("MenuBarProfileWorkflow",
                       "Health repair reached healthy snapshot after 1 check(s)"));
    EXPECT_FALSE(logged("MenuBarManager", "Recreated status items"));
    EXPECT_EQ(StatusBarController::autosaveVersion(), version);
    EXPECT_EQ(stored(StatusBarController::separatorAutosaveName()), 450);
    EXPECT_EQ(stored(StatusBarController::mainAutosaveName()), 180);
    EXPECT_EQ(truth().separator->id, before.separator->id);
    EXPECT_EQ(truth().sections(), sections);
}

// A second launch while Tovelin runs: during its grace period and after it yields, it writes
// nothing the running instance keeps — not the preferences, not the settings file, not the
// status items' positions — and puts no item into the menu bar.
TEST(DuplicateLaunchTest, ALaunchThatYieldsWritesNothing) {
    Scenario scenario = Scenario::defaultDesktop();
    platform::desktop::ApplicationSpec running;
    running.id = "tovelin-900";
    running.bundleIdentifier = "com.tovelin.app";
    running.name = "Tovelin";
    running.pid = 900;
    running.bundlePath = "/Applications/Tovelin.app";
    scenario.applications.push_back(running);
    platform::desktop::BundleSpec bundle;
    bundle.path = *running.bundlePath;
    bundle.bundleIdentifier = "com.tovelin.app";
    bundle.infoDictionary = {{"CFBundleVersion", "41"}};
    scenario.bundles.push_back(bundle);
    TestDesktop desktop(scenario);
    TovelinProcess program(desktop);
    desktop.context().mainBundle.infoDictionary["CFBundleVersion"] = "41";

    // What the running instance keeps.
    TovelinSettings kept;
    kept.hasCompletedOnboarding = true;
    kept.rehideDelay = 7;
    ASSERT_TRUE(PersistenceService::shared()->saveSettings(kept));
    StatusBarController::setPreferredPosition(180, StatusBarController::mainAutosaveName());
    StatusBarController::setPreferredPosition(400, StatusBarController::separatorAutosaveName());
    StatusBarController::setCalibratedScreenWidth(1200);
    auto defaults = platform::UserDefaults::standard();
    const auto before = defaults.dictionaryRepresentation();
    const auto settingsFile =
        platform::FileSystem::current()->readFile(PersistenceService::shared()->settingsFilePath());

    program.launch();
    desktop.runFor(3);
    EXPECT_FALSE(program.isRunning()) << "the launch did not yield";
    EXPECT_EQ(desktop.desktop().frontmostPid(), 900);
    EXPECT_EQ(defaults.dictionaryRepresentation(), before);
    EXPECT_EQ(
        platform::FileSystem::current()->readFile(PersistenceService::shared()->settingsFilePath()),
        settingsFile);
    EXPECT_TRUE(desktop.desktop().statusItems(desktop.desktop().selfPid()).empty());
}

// A profile saved and applied at once holds the positions in use: applying it leaves every icon
// where it is (no recreation, no hidden icon in sight meanwhile), for a fresh install's ordinal
// seeds as for an arranged layout.
TEST_F(LayoutsSurviveTest, AProfileSavedAndAppliedAtOnceLeavesEveryIconWhereItIs) {
    for (bool fresh : {true, false}) {
        SCOPED_TRACE(fresh ? "ordinal seeds" : "arranged");
        program.kill();
        for (const auto& name : StatusBarController::autosaveNames(7))
            StatusBarController::removePreferredPosition(name);
        if (!fresh)
            arranged();
        launch();
        ASSERT_EQ(state(), HidingState::hidden);
        const MenuBarTruth before = truth();
        MenuBarProfileWorkflow& profiles = manager().profileWorkflow();
        ASSERT_TRUE(profiles.saveCurrentAsProfile(fresh ? "Fresh" : "Arranged"));
        auto saved = profiles.listProfiles();
        auto profile = std::find_if(saved.begin(), saved.end(), [&](const TovelinProfile& p) {
            return p.name == (fresh ? "Fresh" : "Arranged");
        });
        ASSERT_NE(profile, saved.end());
        profiles.applyProfile(*profile, false, true, "settings");
        EXPECT_EQ(watchHidden(3), "none");
        EXPECT_EQ(truth().separator->id, before.separator->id);
        EXPECT_EQ(truth().main->id, before.main->id);
        EXPECT_EQ(truth().sections(), before.sections());
        EXPECT_FALSE(logged("MenuBarManager", "Recreated status items"));
    }
}

// ---- Nothing that should be in sight rests under the camera housing ------------------------

/// The whole machine starts again: every application's icons placed from the positions their
/// owners stored, and Tovelin starts with them.
void restartTheWholeDesktop(LayoutsSurviveTest& t) {
    t.program.quit();
    t.desktop.restart();
    t.desktop.runFor(1);
    t.launch();
}

TEST_F(LayoutsSurviveTest, UnpluggingABigDisplayWhileHiddenLeavesNothingVisibleUnderTheHousing) {
    ScreenSpec big = externalDisplay({0, 0, 2560, 1440});
    auto laptop = desktop.desktop().screens()[0].spec;
    laptop.frame = {2560, 0, 1512, 982};
    desktop.desktop().arrangeScreens({big, laptop});
    arranged(180, 1100);
    launch();
    ASSERT_EQ(state(), HidingState::hidden);
    const auto sections = truth().sections();
    ASSERT_TRUE(desktop.desktop().removeScreen(7));
    EXPECT_EQ(watchHidden(12), "none");
    const MenuBarTruth after = truth();
    for (const auto& icon : after.icons) {
        SCOPED_TRACE(icon.name);
        EXPECT_FALSE(icon.section == Section::visible && icon.underHousing);
        // Only icons the housing covered changed section; the others stay where they were.
        if (icon.frame.minX() >= after.housing->maxX()) {
            EXPECT_EQ(icon.section, sections.at(icon.name));
        }
    }
    EXPECT_FALSE(after.main->underHousing);
    EXPECT_GE(after.separator->frame.maxX() - 14, after.housing->maxX());
}

TEST_F(LayoutsSurviveTest, AfterAWholeDesktopRestartNothingVisibleRestsUnderTheHousing) {
    settings.autoRehide = false;
    arranged();
    launch();
    // The person drags the separator just right of the camera housing.
    const MenuBarTruth arranged = truth();
    person::commandDrag(arranged.separator->frame.center(),
                        {arranged.housing->maxX() + 4, arranged.separator->frame.midY()});
    desktop.runFor(2);
    ASSERT_GE(truth().separator->frame.minX(), arranged.housing->maxX());
    const auto sections = truth().sections();

    restartTheWholeDesktop(*this);
    desktop.runFor(6);
    const MenuBarTruth after = truth();
    std::vector<std::string> covered;
    for (const auto& icon : after.icons) {
        if (icon.section == Section::visible && icon.underHousing)
            covered.push_back(icon.name);
        // What the housing did not cover keeps its section: the separator moved no further.
        if (icon.frame.minX() >= after.housing->maxX() + 30 && sections.contains(icon.name)) {
            EXPECT_EQ(icon.section, sections.at(icon.name)) << icon.name;
        }
    }
    EXPECT_EQ(covered, std::vector<std::string>{});
    EXPECT_FALSE(after.main->underHousing);
    EXPECT_GE(after.separator->frame.minX(), after.housing->maxX());
}

// Applications launched while the icons are hidden put their icons next to the system items and
// push the Visible icons left, under the camera housing. The program judges the housing again
// once the bar settles after each arrival: no Visible icon rests under it, it says so in its log,
// no hidden icon comes into sight meanwhile, and it takes out of Visible only what the housing
// covers (shown again, no icon that left Visible stands clear of the housing).
TEST_F(LayoutsSurviveTest, IconsArrivingWhileHiddenLeaveNothingVisibleUnderTheHousing) {
    arranged();
    launch();
    ASSERT_EQ(state(), HidingState::hidden);
    const auto sections = truth().sections();
    for (int n = 0; n < 10; ++n) {
        launchArrival(n);
        EXPECT_EQ(watchHidden(1.5), "none") << "arrival " << n;
    }
    EXPECT_EQ(watchHidden(6), "none");
    MenuBarTruth after = truth();
    EXPECT_EQ(visibleUnderHousing(after), std::vector<std::string>{});
    EXPECT_TRUE(logged("MenuBarStatusItemRecoveryWorkflow", "The camera housing covers"));

    person::click(after.main->frame.center());
    desktop.runFor(2);
    ASSERT_NE(state(), HidingState::hidden);
    after = truth();
    for (const auto& icon : after.icons) {
        auto before = sections.find(icon.name);
        if (before == sections.end() || before->second != Section::visible ||
            icon.section == Section::visible)
            continue;
        EXPECT_LT(icon.frame.minX(), after.housing->maxX())
            << icon.name << " left Visible though it stands clear of the housing";
    }
}

// An icon that arrives while another one right of it shows and hides again and again: read while
// the other is away, the bar looks clear of the housing, which covers the Visible icon the arrival
// pushed under it as soon as the other is back. The program judges the housing once the bar has
// been still: nothing Visible rests under it.
TEST_F(LayoutsSurviveTest, AnIconArrivingWhileAnotherFlickersLeavesNothingVisibleUnderTheHousing) {
    arranged();
    launch();
    ASSERT_EQ(state(), HidingState::hidden);
    auto& d = desktop.desktop();
    auto launchIcon = [&](const std::string& name, double width) {
        platform::desktop::ApplicationSpec app;
        app.id = "com.example." + name;
        app.bundleIdentifier = app.id;
        platform::desktop::StatusItemSpec icon;
        icon.identifier = app.id + ".icon";
        icon.width = width;
        d.launch(app, {icon});
    };
    auto leftmostVisible = [&] {
        std::optional<double> left;
        for (const auto& icon : truth().icons)
            if (icon.section == Section::visible && icon.onScreen)
                left = std::min(left.value_or(icon.frame.minX()), icon.frame.minX());
        return left;
    };
    // The flickering icon first, then fillers until the left-most Visible icon stands less than
    // one more arrival (30 wide, the gap 8) right of the housing.
    launchIcon("flicker", 40);
    desktop.runFor(3);
    const double housingRight = truth().housing->maxX();
    for (int n = 0; leftmostVisible() && *leftmostVisible() >= housingRight + 38 && n < 20; ++n) {
        launchIcon("filler" + std::to_string(n), 30);
        desktop.runFor(3);
    }
    ASSERT_TRUE(leftmostVisible());
    ASSERT_GE(*leftmostVisible(), housingRight);
    ASSERT_LT(*leftmostVisible(), housingRight + 38);

    // Away from 0.9 s to 1.3 s after the arrival, while the program first looks at the housing.
    launchIcon("arrival", 30);
    desktop.runFor(0.5);
    d.flapVisibility(desktop.item("com.example.flicker.icon"), 2, platform::seconds(0.4));
    EXPECT_EQ(watchHidden(8), "none");
    EXPECT_EQ(visibleUnderHousing(truth()), std::vector<std::string>{});
    EXPECT_TRUE(logged("MenuBarStatusItemRecoveryWorkflow",
                       "The camera housing covers status items or icons that should be in sight "
                       "- moving the separator right of it (icon-arrived:com.example.arrival)"));
}

// Applications launched while the program was not running pushed a Visible icon under the housing,
// and as the program starts again its owner shows and hides it: read by the start-up's validation
// while it is away, the bar looks clear of the housing, which covers the icon once it is back.
// The program judges the housing again once the bar has been still: nothing Visible rests under
// it, and the other icons keep their sections.
TEST_F(LayoutsSurviveTest, AnIconFlickeringAsTheStartUpJudgesTheHousingIsJudgedOnceTheBarIsStill) {
    arranged();
    launch();
    auto leftmostVisible = [&] {
        std::optional<IconTruth> left;
        for (const auto& icon : truth().icons)
            if (icon.section == Section::visible && icon.onScreen &&
                (!left || icon.frame.minX() < left->frame.minX()))
                left = icon;
        return left;
    };
    const double housingRight = truth().housing->maxX();
    int n = 0;
    for (; leftmostVisible() && leftmostVisible()->frame.minX() >= housingRight + 38 && n < 20;
         ++n) {
        launchArrival(n);
        desktop.runFor(3);
    }
    ASSERT_TRUE(leftmostVisible());
    const std::string covered = leftmostVisible()->name;
    const platform::desktop::ItemId coveredItem = leftmostVisible()->id;
    const auto before = truth().sections();
    program.kill();
    launchArrival(n);
    desktop.runFor(1);
    program.launch();
    // Away and back every 0.2 s from 1 s to 3 s after the start: across the start-up's validation.
    desktop.runFor(1);
    desktop.desktop().flapVisibility(coveredItem, 10, platform::seconds(0.2));
    desktop.runFor(15);
    MenuBarTruth t = truth();
    EXPECT_EQ(visibleUnderHousing(t), std::vector<std::string>{});
    for (const auto& [icon, section] : t.sections()) {
        if (icon != covered && before.contains(icon)) {
            EXPECT_EQ(section, before.at(icon)) << icon;
        }
    }
    EXPECT_EQ(watchHidden(3), "none");
}

// Icons launched next to the system items push the main icon left until it stands just right of
// the housing: the separator, right next to it, then reaches into the housing wherever it is
// put. Nothing our items can do clears it, so a validation leaves the items as they are instead
// of recreating them at places that cannot work (three recreations at every wake or switch).
TEST_F(LayoutsSurviveTest, AMainIconCrowdedUpToTheHousingIsNotRecreatedAtEveryValidation) {
    settings.autoRehide = false;
    arranged();
    launch();
    auto& d = desktop.desktop();
    auto launchIcon = [&](int n, double width) {
        platform::desktop::ApplicationSpec app;
        app.id = "com.example.crowd" + std::to_string(n);
        app.bundleIdentifier = app.id;
        platform::desktop::StatusItemSpec icon;
        icon.identifier = app.id + ".icon";
        icon.width = width;
        d.launch(app, {icon});
        desktop.runFor(0.5);
    };
    const double housingRight = truth().housing->maxX();
    // Bring the main icon's left end to 10 points right of the housing.
    int n = 0;
    while (truth().main->frame.minX() - 48 > housingRight + 10)
        launchIcon(n++, 40);
    launchIcon(n++, truth().main->frame.minX() - 8 - (housingRight + 10));
    desktop.runFor(2);
    ASSERT_NEAR(truth().main->frame.minX(), housingRight + 10, 1);
    const auto separator = truth().separator->id;

    d.switchSpace();
    desktop.runFor(8);
    EXPECT_TRUE(logged("MenuBarStatusItemRecoveryWorkflow",
                       "Could not clear the camera housing (position-validation-active-space-"
                       "changed): no room for the separator between it and the main icon"));
    EXPECT_EQ(truth().separator->id, separator);
    EXPECT_FALSE(logged("MenuBarManager", "Recreated status items from persisted layout"));
}

// Applications launched while hidden push a Visible icon under the housing, and the repair begins
// to try places of the separator right of it; while it tries, more applications start and push our
// main icon under the housing, which no place of the separator clears. The repair gives up and puts
// the separator back where it stood: every icon stands in the section the person left it in, and no
// hidden icon shows meanwhile.
TEST_F(LayoutsSurviveTest, AHousingRepairThatGivesUpPutsBackWhatItsTriesHid) {
    arranged();
    launch();
    ASSERT_EQ(state(), HidingState::hidden);
    const auto arrangement = truth().sections();
    const std::string began =
        "The camera housing covers status items or icons that should be in "
        "sight - moving the separator right of it";
    int n = 0;
    for (; n < 10 && !logged("MenuBarStatusItemRecoveryWorkflow", began); ++n) {
        launchArrival(n);
        for (int read = 0; read < 60 && !logged("MenuBarStatusItemRecoveryWorkflow", began); ++read)
            desktop.runFor(0.05);
    }
    ASSERT_TRUE(logged("MenuBarStatusItemRecoveryWorkflow", began));
    ASSERT_FALSE(logged("MenuBarStatusItemRecoveryWorkflow", "Moved the separator right"));
    for (int more = 0; more < 8; ++more)
        launchArrival(10 + more);
    // Each try slides what it takes out of Visible out of sight and back; an icon that stays in
    // sight while hidden is shown.
    std::string shown;
    for (int read = 0; read < 400; ++read) {
        desktop.runFor(0.05);
        if (auto staying = truth().inSightToStay(Section::hidden);
            shown.empty() && state() == HidingState::hidden && !staying.empty())
            shown = staying.front();
    }
    EXPECT_EQ(shown, "");
    ASSERT_TRUE(logged("MenuBarStatusItemRecoveryWorkflow",
                       "Could not clear the camera housing (icon-arrived:com.example.arrival" +
                           std::to_string(n - 1) + ") without carrying a Visible icon"));
    const MenuBarTruth after = truth();
    ASSERT_TRUE(after.main && after.main->underHousing);
    for (const auto& [icon, section] : after.sections()) {
        if (arrangement.contains(icon)) {
            EXPECT_EQ(section, arrangement.at(icon)) << icon;
        }
    }
    EXPECT_EQ(stored(StatusBarController::separatorAutosaveName()), 400);
}

// ---- The same flows with a top-bar host's room beside the fixed items -----------------------

/// The default laptop as it comes: the top-bar host keeps room for its squares left of the clock,
/// so every icon stands further left and the flows above crowd the housing sooner.
class CrowdedByATopBarHostTest : public LayoutsSurviveTest,
                                 public ::testing::WithParamInterface<Arrangement> {
  public:
    CrowdedByATopBarHostTest() : LayoutsSurviveTest(Scenario::defaultDesktop()) {}

    /// Runs `seconds` in 50 ms steps and keeps the first hidden icon that stays in sight while
    /// the program says hidden (an icon sliding out of sight is on its way, not shown).
    void watch(double seconds) {
        for (double t = 0; t < seconds; t += 0.05) {
            desktop.runFor(0.05);
            if (state() != HidingState::hidden || !shownWhileHidden.empty())
                continue;
            auto shown = truth().inSightToStay(Section::hidden);
            if (!shown.empty())
                shownWhileHidden = shown.front();
        }
    }
    void arrive(int count) {
        for (int n = 0; n < count; ++n) {
            launchArrival(n);
            watch(1.5);
        }
        watch(6);
    }

    std::map<std::string, Section> before;
    std::string shownWhileHidden;
};

/// What the housing covers that should be in sight: Visible icons, our main icon, and our
/// separator further than the 8 points the repair lets it reach into either edge. Nothing, when
/// icons launched right of our main icon crowd the bar so far that the separator has no room
/// between the main icon and the housing: only moving those icons would help, and nobody asked.
std::vector<std::string> coveredThatShouldBeInSight(const MenuBarTruth& t) {
    const double reach = t.separator->length > 1000 ? 14 : t.separator->frame.width();
    if (t.main->frame.minX() - 8 - reach < t.housing->maxX())
        return {};
    std::vector<std::string> covered = visibleUnderHousing(t);
    if (t.main->underHousing)
        covered.push_back("our main icon");
    const double right = t.separator->frame.maxX();
    if (right > t.housing->minX() + 8 && right - reach < t.housing->maxX() - 8)
        covered.push_back("our separator");
    return covered;
}

// Whatever the flow crowds under the housing, no hidden icon stays in sight meanwhile, nothing
// that should be in sight rests under it once the bar settles (as far as any place of our items
// can clear it), and the icons that stand clear of it keep their sections.
TEST_P(CrowdedByATopBarHostTest, NothingThatShouldBeInSightRestsUnderTheHousing) {
    GetParam().arrange(*this);
    EXPECT_EQ(shownWhileHidden, "");
    const MenuBarTruth after = truth();
    ASSERT_TRUE(after.housing && after.main && after.separator);
    EXPECT_EQ(coveredThatShouldBeInSight(after), std::vector<std::string>{});
    for (const auto& icon : after.icons)
        if (icon.frame.minX() >= after.housing->maxX() + 30 && before.contains(icon.name)) {
            EXPECT_EQ(icon.section, before.at(icon.name)) << icon.name;
        }
}

void arrivalsWhileHidden(CrowdedByATopBarHostTest& t, int count) {
    t.arranged();
    t.launch();
    ASSERT_EQ(t.state(), HidingState::hidden);
    t.before = t.truth().sections();
    t.arrive(count);
}

INSTANTIATE_TEST_SUITE_P(
    Flows, CrowdedByATopBarHostTest,
    ::testing::Values(
        // The big display unplugged while hidden: the separator ends within the housing's edge
        // margin, right next to an icon that stands clear of it.
        Arrangement{
            "UnpluggingABigDisplayWhileHidden",
            [](LayoutsSurviveTest& base) {
                auto& t = static_cast<CrowdedByATopBarHostTest&>(base);
                auto laptop = t.desktop.desktop().screens()[0].spec;
                laptop.frame = {2560, 0, 1512, 982};
                t.desktop.desktop().arrangeScreens({externalDisplay({0, 0, 2560, 1440}), laptop});
                t.arranged(180, 1100);
                t.launch();
                ASSERT_EQ(t.state(), HidingState::hidden);
                t.before = t.truth().sections();
                ASSERT_TRUE(t.desktop.desktop().removeScreen(7));
                t.watch(12);
            }},
        // Seven arrivals push Visible icons left of the main icon under the housing: the repair
        // takes them into Hidden. Ten push the icons right of the main icon under it too.
        Arrangement{"SevenIconsArrivingWhileHidden",
                    [](LayoutsSurviveTest& t) {
                        arrivalsWhileHidden(static_cast<CrowdedByATopBarHostTest&>(t), 7);
                    }},
        Arrangement{"TenIconsArrivingWhileHidden",
                    [](LayoutsSurviveTest& t) {
                        arrivalsWhileHidden(static_cast<CrowdedByATopBarHostTest&>(t), 10);
                    }},
        // The person drops the separator just right of the housing; packed beside the icon there
        // it reaches a few points into it. The whole desktop starts again.
        Arrangement{"AWholeDesktopRestartAfterTheSeparatorWasDroppedByTheHousing",
                    [](LayoutsSurviveTest& base) {
                        auto& t = static_cast<CrowdedByATopBarHostTest&>(base);
                        t.settings.autoRehide = false;
                        t.arranged();
                        t.launch();
                        const MenuBarTruth arranged = t.truth();
                        person::commandDrag(
                            arranged.separator->frame.center(),
                            {arranged.housing->maxX() + 4, arranged.separator->frame.midY()});
                        t.desktop.runFor(2);
                        t.before = t.truth().sections();
                        restartTheWholeDesktop(t);
                        t.watch(6);
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

/// Icons stored by their owners between our main icon and separator: fillers right of the housing,
/// then two icons at the stored positions given (the same: no place of the separator stands
/// between them). The left one, Tied, rests under the housing; the right one, Beside, clear of it.
Scenario positionsAtTheHousing(double beside, double tied) {
    ScenarioBuilder b;
    b.laptop();
    b.app("com.example.beside").item("com.example.beside.icon", 30).position(beside);
    b.app("com.example.tied").item("com.example.tied.icon", 60).position(tied);
    for (int n = 0; n < 9; ++n)
        b.app("com.example.filler" + std::to_string(n))
            .item("com.example.filler" + std::to_string(n) + ".icon", 38)
            .position(200 + 10 * n);
    return b.build();
}

struct PositionsAtTheHousing {
    const char* name;
    double beside, tied;
    /// Whether Beside, clear of the housing, must go into Hidden with Tied.
    bool forced;
};

class PositionsAtTheHousingTest : public LayoutsSurviveTest,
                                  public ::testing::WithParamInterface<PositionsAtTheHousing> {
  public:
    PositionsAtTheHousingTest()
        : LayoutsSurviveTest(positionsAtTheHousing(GetParam().beside, GetParam().tied)) {}
};

// Tied, under the housing, must leave Visible. Where a place of the separator stands between the
// two icons, however narrow and far from where the positions spread evenly would put it, the
// repair finds it, and only Tied goes into Hidden. Where none does,
// Beside, which a person sees clear of the housing, can leave Visible only together with Tied:
// nothing Visible may rest under the housing, so the housing forces both into Hidden and the
// repair names the icon in sight it had to take. Every other icon keeps its section, and no hidden
// icon shows meanwhile.
TEST_P(PositionsAtTheHousingTest, TheRepairTakesTheCoveredIconsAndOnlyWhatTheHousingForces) {
    arranged(180, 400);
    launch(0.5);
    const auto before = truth().sections();
    std::string hiddenShown;  // icons hidden before the repair that came into sight
    for (int frame = 0; frame < 190; ++frame) {
        desktop.runFor(0.05);
        for (const std::string& icon : hiddenInSight())
            if (state() == HidingState::hidden && before.at(icon) != Section::visible)
                hiddenShown += " " + icon;
    }
    EXPECT_EQ(hiddenShown, "");
    MenuBarTruth t = truth();
    const IconTruth* tied = t.icon("com.example.tied.icon");
    const IconTruth* beside = t.icon("com.example.beside.icon");
    ASSERT_TRUE(tied && beside);
    EXPECT_EQ(state(), HidingState::hidden);
    EXPECT_EQ(tied->section, Section::hidden);
    EXPECT_EQ(beside->section, GetParam().forced ? Section::hidden : Section::visible);
    EXPECT_EQ(beside->onScreen, !GetParam().forced);
    for (const auto& [icon, section] : t.sections()) {
        if (icon != tied->name && icon != beside->name) {
            EXPECT_EQ(section, before.at(icon)) << icon;
        }
    }
    for (const IconTruth& icon : t.icons)
        EXPECT_FALSE(icon.section == Section::visible && icon.underHousing) << icon.name;
    std::string repair;
    for (const auto& line : logs->messages("MenuBarStatusItemRecoveryWorkflow"))
        if (line.starts_with("Moved the separator right of the camera housing"))
            repair = line;
    EXPECT_EQ(repair.find("covers and beside,") != std::string::npos, GetParam().forced) << repair;
    EXPECT_FALSE(logged("MenuBarStatusItemRecoveryWorkflow", "Could not clear the camera housing"));
    EXPECT_EQ(watchHidden(5), "none");
}

INSTANTIATE_TEST_SUITE_P(Housing, PositionsAtTheHousingTest,
                         ::testing::Values(PositionsAtTheHousing{"ANarrowPlaceBetweenThem", 343.4,
                                                                 344.6, false},
                                           PositionsAtTheHousing{"Tied", 350, 350, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The items stood on a display that is unplugged while the program runs; the layout is judged
// sound on the laptop, which now carries the items. A later start there is no width that changed
// behind the program's back: the stored positions are kept and every icon keeps its section.
// The bar's display unplugged while the program runs, or while it is quit (the start-up then
// finds another width with no backup for it). The stored positions still fit the laptop's bar,
// and every other application's icon keeps its own, so a relaunch keeps every section.
class UnpluggedTheItemsDisplayTest : public LayoutsSurviveTest,
                                     public ::testing::WithParamInterface<bool> {};

TEST_P(UnpluggedTheItemsDisplayTest, ARelaunchKeepsEverySection) {
    const bool whileQuit = GetParam();
    settings.autoRehide = false;
    auto laptop = desktop.desktop().screens()[0].spec;
    laptop.frame = {1920, 0, 1512, 982};
    desktop.desktop().arrangeScreens({externalDisplay({0, 0, 1920, 1080}), laptop});
    // Further from the right end than a launch-safe pair may be (icons launched right of the
    // main icon put it there), so no backup holds this layout: only the stored positions do.
    arranged(260, 520);
    launch();
    ASSERT_EQ(truth().screen->width(), 1920);
    if (!whileQuit) {
        ASSERT_TRUE(desktop.desktop().removeScreen(7));
        desktop.runFor(12);
        ASSERT_EQ(truth().screen->width(), 1512);
    }
    const auto sections = truth().sections();
    ASSERT_FALSE(sections.empty());

    program.quit();
    if (whileQuit) {
        ASSERT_TRUE(desktop.desktop().removeScreen(7));
    }
    launch();
    ASSERT_EQ(truth().screen->width(), 1512);
    EXPECT_EQ(truth().sections(), sections);
    EXPECT_FALSE(logged("StatusBarPositionStore", "Applied launch-safe recovery positions"));
}

INSTANTIATE_TEST_SUITE_P(WhileRunningOrQuit, UnpluggedTheItemsDisplayTest, ::testing::Bool(),
                         [](const auto& info) {
                             return info.param ? "WhileQuit" : "WhileRunning";
                         });

// The laptop's width keeps a backup from a morning when our items stood near Control Center.
// Since then the bar moved to a wider display and the person's arrangement there put our items
// further left than a backup may hold. Back on the laptop the start finds a changed width and an
// older backup for it: that backup would put the separator elsewhere among the other icons, which
// kept their own positions, so the stored pair is kept and every icon keeps its section.
TEST_F(LayoutsSurviveTest, ABackupOlderThanTheArrangementIsNotRestoredOnAChangedWidth) {
    settings.autoRehide = false;
    arranged(260, 520);
    launch();
    const auto sections = truth().sections();
    ASSERT_FALSE(sections.empty());
    program.quit();

    arranged(150, 300);  // a launch-safe pair: the laptop's width backs it up
    launch();
    program.quit();
    auto laptop = desktop.desktop().screens()[0].spec;
    laptop.frame = {1920, 0, 1512, 982};
    desktop.desktop().arrangeScreens({externalDisplay({0, 0, 1920, 1080}), laptop});
    launch();
    ASSERT_EQ(truth().screen->width(), 1920);
    program.quit();

    arranged(260, 520);  // where the person's drags on the wide bar left our items
    ASSERT_TRUE(desktop.desktop().removeScreen(7));
    launch();
    ASSERT_EQ(truth().screen->width(), 1512);
    EXPECT_EQ(truth().sections(), sections);
    EXPECT_FALSE(logged("StatusBarPositionStore", "Display validation: restored backup positions"));
}

// A save that failed (the disk was full) left the settings file older than what was set, and
// nothing saved again before the quit: the quit writes it, so the next start keeps it.
TEST_F(LayoutsSurviveTest, ASettingWhoseSaveFailedIsWrittenByTheQuit) {
    launch();
    auto files = platform::FileSystem::current();
    files->injectFault(PersistenceService::shared()->appSupportDirectory(),
                       platform::FileOperation::write, ENOSPC);
    manager().settings.modify([](TovelinSettings& s) { s.rehideDelay = 42; });
    manager().saveSettings();
    files->clearFaults();
    ASSERT_NE(PersistenceService::shared()->loadSettings()->rehideDelay, 42);

    program.quit();
    EXPECT_EQ(PersistenceService::shared()->loadSettings()->rehideDelay, 42);
}

// ---- Ask once --------------------------------------------------------------------------------

struct AuthenticatedRequest {
    const char* name;
    std::function<platform::Async<void>()> perform;
};

class OneRequestAsksOnceTest : public LayoutsSurviveTest,
                               public ::testing::WithParamInterface<AuthenticatedRequest> {};

// With authentication required, a request that reveals the hidden icons asks once: a search
// unlocks the icons with its own prompt, and its reveal does not prompt again.
TEST_P(OneRequestAsksOnceTest, ASearchPromptsOnceAndShowsTheIcons) {
    settings.requireAuthToShowHiddenIcons = true;
    arranged();
    launch();
    ASSERT_EQ(state(), HidingState::hidden);
    auto agent = platform::system::LocalAuthentication::current();
    const std::size_t before = agent->history().size();
    agent->push({platform::system::AuthenticationOutcome::success, platform::seconds(0.2)});
    agent->push({platform::system::AuthenticationOutcome::success, platform::seconds(0.2)});
    bool done = false;
    platform::spawn(
        [](AuthenticatedRequest request, bool* finished) -> platform::Async<void> {
            co_await request.perform();
            *finished = true;
        },
        GetParam(), &done);
    desktop.runFor(2);
    ASSERT_TRUE(done);
    EXPECT_EQ(agent->history().size() - before, 1u);
    EXPECT_EQ(state(), HidingState::expanded);
    EXPECT_FALSE(truth().inSight(Section::hidden).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Requests, OneRequestAsksOnceTest,
    ::testing::Values(AuthenticatedRequest{"QuickSearchIntent",
                                           []() -> platform::Async<void> {
                                               auto result = co_await performTovelinIntent(
                                                   "QuickSearchTovelinIntent", "sync");
                                               (void)result;
                                           }},
                      AuthenticatedRequest{"SearchURL",
                                           []() -> platform::Async<void> {
                                               co_await TovelinAppDelegate::handleURLCommand(
                                                   "search", std::string("sync"));
                                           }}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- State and screen agree, also through a recovery that gives up ------------------------

// The system parks the main icon at the origin and keeps doing so with every recreated one: the
// validation recreates the items, then gives up. Throughout, whenever the program says hidden,
// no hidden or always-hidden icon is in sight, and afterwards a toggle changes what the bar shows
// each time (the state was never "hidden" over a short separator).
TEST_F(LayoutsSurviveTest, ARecoveryThatGivesUpLeavesTheStateAndTheScreenAgreeing) {
    settings.alwaysHiddenSectionEnabled = true;
    arranged(180, 300);
    launch();
    ASSERT_EQ(state(), HidingState::hidden);
    ASSERT_FALSE(truth().inSight(Section::visible).empty());
    auto park = [this] {
        desktop.desktop().setSuppressed(manager().mainStatusItem()->desktopItem(), true);
    };
    StatusBarController& controller = manager().statusBarController();
    auto rewire = controller.onItemsRecreated;
    controller.onItemsRecreated = [rewire, park](const auto& main, const auto& separator) {
        rewire(main, separator);
        park();
    };
    park();
    manager().statusItemRecoveryWorkflow().schedulePositionValidation(
        MenuBarOperationCoordinator::PositionValidationContext::startupFollowUp, 0);
    EXPECT_EQ(watchHidden(12), "none");
    EXPECT_TRUE(logged("MenuBarStatusItemRecoveryWorkflow", "Status item recovery stopped after"));

    for (int toggle = 0; toggle < 2; ++toggle) {
        SCOPED_TRACE(toggle);
        const bool wasHidden = state() == HidingState::hidden;
        bool done = false;
        platform::spawn(
            [](std::shared_ptr<MenuBarManager> m, bool* finished) -> platform::Async<void> {
                co_await m->visibilityWorkflow().toggleHiddenItems(
                    MenuBarRevealTrigger::automation);
                *finished = true;
            },
            program.managerPointer(), &done);
        desktop.runFor(1);
        ASSERT_TRUE(done);
        EXPECT_NE(state() == HidingState::hidden, wasHidden);
        EXPECT_EQ(truth().inSight(Section::hidden).empty(), state() == HidingState::hidden);
    }
}

struct HeldOffTheBar {
    const char* name;
    /// The displays before the launch.
    std::function<void(platform::desktop::Desktop&)> displays;
    /// What happens to them once the program runs, just before the system holds the icon.
    std::function<void(TestDesktop&)> change;
};

class HeldOffTheBarTest : public LayoutsSurviveTest,
                          public ::testing::WithParamInterface<HeldOffTheBar> {};

// The system holds our main icon off the menu bar (as it does when the bar is full) while the
// icons are hidden, and the person switches Spaces: the separator still stands where it stood,
// so nothing of the arrangement is lost. No stored position is purged or re-seeded, no hidden
// icon comes into sight while the program says hidden, and once the system lets the main icon
// back every icon stands in its section, also after a relaunch. With a wider display left of the
// laptop, the hiding separator's window mostly lies on that display: the layout is judged on the
// laptop, whose menu bar holds the separator's right end. When the display that carried the items
// was unplugged a moment before, the positions (counted from the right end) order the items on
// the laptop as they did there: a width the program had not judged yet is no broken layout.
TEST_P(HeldOffTheBarTest, AMainIconTheSystemHoldsOffTheBarLosesNoArrangement) {
    auto& d = desktop.desktop();
    if (GetParam().displays)
        GetParam().displays(d);
    arranged();
    launch();
    ASSERT_EQ(state(), HidingState::hidden);
    const auto sections = truth().sections();
    if (GetParam().change) {
        GetParam().change(desktop);
        ASSERT_EQ(truth().sections(), sections);
    }
    const auto main = stored(StatusBarController::mainAutosaveName());
    const auto separator = stored(StatusBarController::separatorAutosaveName());
    d.setSuppressed(manager().mainStatusItem()->desktopItem(), true);
    d.switchSpace();
    EXPECT_EQ(watchHidden(90), "none");
    EXPECT_EQ(truth().sections(), sections);
    EXPECT_FALSE(logged("StatusBarPositionRecoveryStore", "Reset persistent status item state"));
    EXPECT_EQ(stored(StatusBarController::mainAutosaveName()), main);
    EXPECT_EQ(stored(StatusBarController::separatorAutosaveName()), separator);

    // The system lets it back (the recovery may have recreated it meanwhile).
    for (const auto& item : d.statusItems())
        if (item.suppressed)
            d.setSuppressed(item.id, false);
    d.switchSpace();
    EXPECT_EQ(watchHidden(15), "none");
    EXPECT_TRUE(truth().main && truth().main->inMenuBar);
    EXPECT_EQ(truth().sections(), sections);
    program.quit();
    launch();
    EXPECT_EQ(truth().sections(), sections);
}

INSTANTIATE_TEST_SUITE_P(
    Displays, HeldOffTheBarTest,
    ::testing::Values(
        HeldOffTheBar{"OneDisplay", nullptr, nullptr},
        HeldOffTheBar{"ADisplayOnTheLeft",
                      [](platform::desktop::Desktop& d) {
                          ASSERT_TRUE(d.addScreen(externalDisplay({-1920, 0, 1920, 1080})));
                      },
                      nullptr},
        HeldOffTheBar{"TheItemsDisplayJustUnplugged",
                      [](platform::desktop::Desktop& d) {
                          auto laptop = d.screens()[0].spec;
                          laptop.frame = {1920, 0, 1512, 982};
                          d.arrangeScreens({externalDisplay({0, 0, 1920, 1080}), laptop});
                      },
                      [](TestDesktop& desktop) {
                          ASSERT_TRUE(desktop.desktop().removeScreen(7));
                          desktop.runFor(1);
                          ASSERT_EQ(readMenuBar(desktop.desktop()).screen->width(), 1512);
                      }}),
    [](const auto& info) { return std::string(info.param.name); });

// The system holds our main icon off the bar, and a drop re-keys the bar meanwhile: every icon
// left of the main icon's slot slid right into it, the separator (just left of the main icon)
// to the very distance the main icon's position holds. Stored as it stands, the separator would
// pass the main icon, and the pair would read as broken: the recovery that follows would reset
// it to the launch-safe pair and carry icons between sections. The main icon comes back right
// of the separator, where it stood, and every icon keeps its section.
TEST_F(LayoutsSurviveTest, ADropWhileTheMainIconIsHeldOffTheBarKeepsItRightOfTheSeparator) {
    settings.autoRehide = false;
    arranged(180, 181);
    launch();
    auto& d = desktop.desktop();
    const auto letGo = [&] {
        // A Visible icon right of the main icon, picked up and let go in its own slot: the bar
        // takes every item's distance as its position.
        const MenuBarTruth t = truth();
        const IconTruth* right = nullptr;
        for (const auto& icon : t.icons)
            if (!right && icon.section == Section::visible && icon.onScreen &&
                icon.frame.minX() >= t.main->frame.maxX())
                right = &icon;
        ASSERT_NE(right, nullptr);
        const Point at = right->frame.center();
        person::commandDrag(at, {at.x + 2, at.y}, 0.02);
        desktop.runFor(2);
    };
    letGo();
    const auto sections = truth().sections();
    ASSERT_LT(*stored(StatusBarController::mainAutosaveName()),
              *stored(StatusBarController::separatorAutosaveName()));

    d.setSuppressed(manager().mainStatusItem()->desktopItem(), true);
    desktop.runFor(1);
    letGo();
    EXPECT_LT(*stored(StatusBarController::mainAutosaveName()),
              *stored(StatusBarController::separatorAutosaveName()));
    d.switchSpace();
    desktop.runFor(30);
    for (const auto& item : d.statusItems())
        if (item.suppressed)
            d.setSuppressed(item.id, false);
    d.switchSpace();
    desktop.runFor(15);
    const MenuBarTruth after = truth();
    ASSERT_TRUE(after.main && after.main->inMenuBar && after.separator);
    EXPECT_GE(after.main->frame.minX(), after.separator->frame.maxX());
    EXPECT_EQ(after.sections(), sections);
    EXPECT_FALSE(logged("StatusBarPositionRecoveryStore", "Reset persistent status item state"));
    program.quit();
    launch();
    EXPECT_EQ(truth().sections(), sections);
}

// ---- While hidden, the system's events change nothing a person sees ------------------------

struct SystemEvent {
    const char* name;
    std::function<void(platform::desktop::Desktop&)> happen;
    /// A second display at the start.
    bool twoScreens = false;
};

class HiddenThroughSystemEventsTest : public LayoutsSurviveTest,
                                      public ::testing::WithParamInterface<SystemEvent> {};

// The event clears the separator geometry; the hiding separator's window still ends where the
// separator stands, so the validation finds the items healthy: nothing is recreated, no hidden
// icon comes into sight for one sampled frame, and the stored positions stay.
TEST_P(HiddenThroughSystemEventsTest, NoHiddenIconShowsAndNothingIsRecreated) {
    if (GetParam().twoScreens) {
        ASSERT_TRUE(desktop.desktop().addScreen(externalDisplay({1512, 0, 1920, 1080})));
    }
    arranged();
    launch();
    ASSERT_EQ(state(), HidingState::hidden);
    const MenuBarTruth before = truth();
    ASSERT_TRUE(before.separator);
    ASSERT_FALSE(before.inSight(Section::visible).empty());
    const auto sections = before.sections();
    const auto main = stored(StatusBarController::mainAutosaveName());
    const auto separator = stored(StatusBarController::separatorAutosaveName());
    ASSERT_TRUE(hiddenInSight().empty());

    GetParam().happen(desktop.desktop());
    EXPECT_EQ(watchHidden(15), "none");

    const MenuBarTruth after = truth();
    EXPECT_EQ(state(), HidingState::hidden);
    ASSERT_TRUE(after.separator);
    EXPECT_EQ(after.separator->id, before.separator->id) << "the separator was recreated";
    EXPECT_EQ(after.main->id, before.main->id) << "the main icon was recreated";
    EXPECT_EQ(after.sections(), sections);
    EXPECT_EQ(stored(StatusBarController::mainAutosaveName()), main);
    EXPECT_EQ(stored(StatusBarController::separatorAutosaveName()), separator);
    EXPECT_FALSE(logged("MenuBarManager", "Recreated status items"));
}

INSTANTIATE_TEST_SUITE_P(
    Events, HiddenThroughSystemEventsTest,
    ::testing::Values(SystemEvent{"Wake",
                                  [](platform::desktop::Desktop& d) {
                                      d.sleep();
                                      d.wake();
                                  }},
                      SystemEvent{"DisplayAttachedOnTheRight",
                                  [](platform::desktop::Desktop& d) {
                                      d.addScreen(externalDisplay({1512, 0, 1920, 1080}));
                                  }},
                      SystemEvent{"DisplayAttachedOnTheLeft",
                                  [](platform::desktop::Desktop& d) {
                                      d.addScreen(externalDisplay({-1920, 0, 1920, 1080}));
                                  }},
                      SystemEvent{"DisplayDetached",
                                  [](platform::desktop::Desktop& d) { d.removeScreen(7); }, true},
                      SystemEvent{"DisplayMadePrimary",
                                  [](platform::desktop::Desktop& d) {
                                      auto screens = d.screens();
                                      d.arrangeScreens({screens[1].spec, screens[0].spec});
                                  },
                                  true},
                      SystemEvent{"ApplicationActivated",
                                  [](platform::desktop::Desktop& d) {
                                      d.activate(*d.pidOf("com.example.quicknote"));
                                  }},
                      SystemEvent{"SpaceSwitched",
                                  [](platform::desktop::Desktop& d) { d.switchSpace(); }}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- A quit or a kill while a move runs --------------------------------------------------

struct EndDuringAMove {
    const char* name;
    /// An icon of Always Hidden, with the always-hidden separator `alwaysHiddenAt` points from
    /// the right edge: left of the camera housing or under it at 482, clear of it at 380.
    const char* icon;
    /// How the program ends: a quit lets the move take back what its drags did; a kill -9 ends
    /// it there, and the next start takes it back.
    bool kill = false;
    double alwaysHiddenAt = 482;
    /// How many slots left of where it is aimed the move's own drop lands (0: where aimed).
    int dropOff = 0;
    /// How long the system holds our separator off the bar as the next start settles (0: not):
    /// that start finds its items in need of recovery first.
    double separatorHeldOffAtStart = 0;
    /// Whether the person takes the Accessibility permission away for a while just as that start
    /// has begun to take the icon back.
    bool permissionTakenAwayAtTheTakeBack = false;
};

class EndDuringAMoveTest : public LayoutsSurviveTest,
                           public ::testing::WithParamInterface<EndDuringAMove> {
  protected:
    /// The icons right to left.
    std::vector<std::string> order() {
        std::vector<std::string> names;
        for (const IconTruth& icon : truth().icons)
            names.push_back(icon.name);
        return names;
    }
};

// The program's own move takes an icon of Always Hidden out to Visible (the hide-all-other rule
// allows it there). Either its road past the camera housing first drags it into the Hidden lane
// and the program ends before the move's own drag, or its own drop lands a slot off, in Hidden,
// and the program ends before the way back. The next start finds every icon in the section it
// stood in, and in its order (an icon under the housing comes back beside it: the bar lets no
// drop rest under it).
TEST_P(EndDuringAMoveTest, TheNextStartFindsEveryIconInItsSection) {
    const EndDuringAMove& row = GetParam();
    settings.autoRehide = false;
    settings.alwaysHiddenSectionEnabled = true;
    StatusBarController::setPreferredPosition(
        row.alwaysHiddenAt, StatusBarController::alwaysHiddenSeparatorAutosaveName());
    launch();
    const auto sections = truth().sections();
    const std::vector<std::string> orderBefore = order();
    ASSERT_EQ(sections.at(row.icon), Section::alwaysHidden);
    std::shared_ptr<platform::desktop::InputWorld> input =
        platform::desktop::InputWorld::of(desktop.desktopPointer());
    const std::size_t dropsBefore = input->drops().size();

    std::optional<RunningApp> icon = scannedIcon(row.icon);
    ASSERT_TRUE(icon.has_value());
    MenuBarAlwaysHiddenIconMoveWorkflow::Request request{
        icon->bundleId, icon->menuExtraIdentifier, icon->statusItemIndex, icon->centerX(),
        MenuBarPhysicalMoveOrigin::systemWakeRecovery};
    AccessibilityService::shared()->automaticMoveGate.arm(6, platform::wallNow(), 30);
    desktop.desktop().setDropSlotOffset(row.dropOff);
    ASSERT_TRUE(
        manager().alwaysHiddenIconMoveWorkflow().moveIconAlwaysHidden(request, false, false));
    ASSERT_TRUE(desktop.runUntil([&] { return input->drops().size() > dropsBefore; }, 30));
    desktop.desktop().setDropSlotOffset(0);
    if (row.kill)
        desktop.runFor(0.2);
    ASSERT_EQ(input->drops().size(), dropsBefore + 1) << "only one drag has let go";
    ASSERT_EQ(truth().sections().at(row.icon), Section::hidden);

    if (row.kill)
        program.kill();
    else
        program.quit();
    if (row.separatorHeldOffAtStart > 0) {
        ASSERT_TRUE(PersistenceService::shared()->saveSettings(settings));
        program.launch();
        desktop.runFor(0.1);
        ASSERT_TRUE(truth().separator);
        const auto separator = truth().separator->id;
        desktop.desktop().setSuppressed(separator, true);
        desktop.runFor(row.separatorHeldOffAtStart);
        desktop.desktop().setSuppressed(separator, false);
        desktop.runFor(10);
        ASSERT_TRUE(logged("MenuBarStatusItemSetupWorkflow",
                           "A move was cut short by the end of the last process, but the status "
                           "items need recovery first"))
            << "the start found its items sound";
    } else if (row.permissionTakenAwayAtTheTakeBack) {
        ASSERT_TRUE(PersistenceService::shared()->saveSettings(settings));
        program.launch();
        ASSERT_TRUE(desktop.runUntil(
            [&] {
                return logged("MenuBarMoveTaskCoordinator", "takeBackCutShortMove task started");
            },
            10));
        auto ax = platform::desktop::AccessibilityWorld::of(desktop.desktopPointer());
        ax->setTrusted(false);
        desktop.runFor(6);
        ax->setTrusted(true);
        desktop.runFor(20);
    } else {
        launch();
    }
    EXPECT_EQ(truth().sections(), sections);
    if (std::string(row.icon) != "com.example.snapit.capture") {
        EXPECT_EQ(order(), orderBefore);
    }
    launch();
    EXPECT_EQ(truth().sections(), sections) << "after one more start";
}

INSTANTIATE_TEST_SUITE_P(
    Icons, EndDuringAMoveTest,
    ::testing::Values(EndDuringAMove{"QuitLeftOfTheHousing", "com.example.daypeek.today"},
                      EndDuringAMove{"QuitUnderTheHousing", "com.example.snapit.capture"},
                      EndDuringAMove{"KillLeftOfTheHousing", "com.example.daypeek.today", true},
                      EndDuringAMove{"KillUnderTheHousing", "com.example.snapit.capture", true},
                      EndDuringAMove{"KillAfterADropASlotOff", "com.example.weatherly.temp", true,
                                     380, 1},
                      EndDuringAMove{"KillThenAStartThatRecoversFirst", "com.example.daypeek.today",
                                     true, 482, 0, 3},
                      EndDuringAMove{"KillThenThePermissionTakenAwayAsTheStartTakesItBack",
                                     "com.example.daypeek.today", true, 482, 0, 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- A failed move's way back on a crowded bar -------------------------------------------

// A move into Always Hidden on a bar so crowded that, while every section is shown, the front
// application's menus cover the always-hidden separator and the icons beside it. The move's drop
// lands a slot right of where it was aimed: right of that separator, in Hidden, under the menus,
// where no drag can pick an icon up. The way back takes the front application's menus off the bar
// for its drags (as an inline reveal does), so the icon stands in Visible again, and gives the
// bar back to the application that was in front.
TEST_F(LayoutsSurviveTest, AFailedMovesWayBackReachesAnIconItLeftUnderTheMenus) {
    ASSERT_NO_FATAL_FAILURE(crowdPastTheMenus());
    const auto sections = truth().sections();
    ASSERT_EQ(sections.at("com.example.arrival18.icon"), Section::visible);
    const auto front = desktop.desktop().frontmostPid();

    std::optional<RunningApp> icon = scannedIcon("com.example.arrival18.icon");
    ASSERT_TRUE(icon.has_value());
    MenuBarAlwaysHiddenIconMoveWorkflow::Request request{
        icon->bundleId, icon->menuExtraIdentifier, icon->statusItemIndex, icon->centerX(),
        MenuBarPhysicalMoveOrigin::explicitUserAction};
    ASSERT_NO_FATAL_FAILURE(runWithFirstDropOff(-2, [&] {
        return manager().alwaysHiddenIconMoveWorkflow().moveIconAlwaysHidden(request, true, false);
    }));

    EXPECT_EQ(truth().sections(), sections);
    EXPECT_EQ(desktop.desktop().frontmostPid(), front);
}

// The same crowded bar, the icons hidden: a reorder of a Hidden icon to the left end of its
// section, left of the icon beside the always-hidden separator, shows every section and lets go
// two slots further left: beyond that separator, in Always Hidden, under the menus. Neither the
// reorder's retry nor its way back could pick the icon up there; the way back takes the menus off
// the bar as a move's does, so the icon stands in Hidden again and the application that was in
// front has the bar back.
TEST_F(LayoutsSurviveTest, AFailedReordersWayBackReachesAnIconItLeftUnderTheMenus) {
    ASSERT_NO_FATAL_FAILURE(crowdPastTheMenus());
    const auto sections = truth().sections();
    std::vector<std::string> hidden;
    for (const IconTruth& icon : truth().icons)
        if (icon.section == Section::hidden && icon.name.find('|') == std::string::npos)
            hidden.push_back(icon.name);
    ASSERT_GE(hidden.size(), 2u);
    const auto front = desktop.desktop().frontmostPid();

    std::optional<RunningApp> source = scannedIcon(hidden.front());
    std::optional<RunningApp> target = scannedIcon(hidden.back());
    ASSERT_TRUE(source && target);
    // Hidden, as after a click on our icon: the reorder shows every section for its drags.
    auto hiding = platform::spawn([](std::shared_ptr<HidingService> h) { return h->hide(); },
                                  manager().hidingService);
    ASSERT_TRUE(desktop.runUntil([&] { return hiding.isDone(); }, 10));
    desktop.runFor(1);
    ASSERT_NO_FATAL_FAILURE(runWithFirstDropOff(2, [&] {
        return manager().iconReorderWorkflow().reorderIcon(
            MenuBarIconReorderWorkflow::Request::between(
                *source, *target, false, MenuBarPhysicalMoveOrigin::explicitUserAction));
    }));

    EXPECT_EQ(truth().sections(), sections);
    EXPECT_EQ(desktop.desktop().frontmostPid(), front);
}

// ---- What a start makes of the record a move left --------------------------------------

struct LeftRecord {
    const char* name;
    std::string text;
    /// The log line the start says it with.
    const char* said;
};

class LeftRecordTest : public LayoutsSurviveTest,
                       public ::testing::WithParamInterface<LeftRecord> {};

// The record of a move under way is outside input to the next start: one it cannot read, or
// one that leaves nothing to take back, moves no icon, and goes.
TEST_P(LeftRecordTest, MovesNoIconAndGoes) {
    settings.autoRehide = false;
    launch();
    const auto sections = truth().sections();
    ASSERT_EQ(sections.at("com.example.weatherly.temp"), Section::hidden);
    program.kill();
    const std::string path = PersistenceService::shared()->appSupportDirectory() + "/" +
                             std::string(MenuBarMoveRecord::kFileName);
    auto files = platform::FileSystem::current();
    ASSERT_TRUE(files->writeFile(path, GetParam().text));
    std::shared_ptr<platform::desktop::InputWorld> input =
        platform::desktop::InputWorld::of(desktop.desktopPointer());
    const std::size_t drops = input->drops().size();
    launch();
    EXPECT_EQ(truth().sections(), sections);
    EXPECT_EQ(input->drops().size(), drops) << "nothing was dragged";
    EXPECT_FALSE(files->fileExists(path));
    EXPECT_TRUE(logged("MenuBarMoveRecord", GetParam().said));
}

// A move of the icon a start still has to take back, asked as the program starts (before the
// take-back's turn), is the person's newer word: the icon goes where it asks and stays there.
TEST_F(LayoutsSurviveTest, AMoveAskedAtStartOutranksTheTakeBackOfTheSameIcon) {
    settings.autoRehide = false;
    settings.alwaysHiddenSectionEnabled = true;
    StatusBarController::setPreferredPosition(
        380, StatusBarController::alwaysHiddenSeparatorAutosaveName());
    launch();
    auto sections = truth().sections();
    const std::string icon = "com.example.dropsync.status";
    ASSERT_EQ(sections.at(icon), Section::hidden);
    program.kill();
    const std::string path = PersistenceService::shared()->appSupportDirectory() + "/" +
                             std::string(MenuBarMoveRecord::kFileName);
    ASSERT_TRUE(platform::FileSystem::current()->writeFile(
        path, R"({"icon": {"bundleID": "com.example.dropsync",
                           "menuExtraId": "com.example.dropsync.status"},
                  "from": "hidden", "to": "visible"})"));

    ASSERT_TRUE(PersistenceService::shared()->saveSettings(settings));
    program.launch();
    desktop.runFor(0.3);
    std::optional<RunningApp> scanned = scannedIcon(icon);
    ASSERT_TRUE(scanned.has_value());
    MenuBarAlwaysHiddenIconMoveWorkflow::Request request{
        scanned->bundleId, scanned->menuExtraIdentifier, scanned->statusItemIndex,
        scanned->centerX(), MenuBarPhysicalMoveOrigin::explicitUserAction};
    ASSERT_TRUE(
        manager().alwaysHiddenIconMoveWorkflow().moveIconAlwaysHidden(request, true, false));
    desktop.runFor(12);
    sections[icon] = Section::alwaysHidden;
    EXPECT_EQ(truth().sections(), sections);
    EXPECT_TRUE(logged("MenuBarMoveRecord", "A move of "));
    EXPECT_FALSE(platform::FileSystem::current()->fileExists(path));
}

const char* const kIgnored = "Ignoring the record of a move cut short";
const char* const kCutShort = "A move of ";

INSTANTIATE_TEST_SUITE_P(
    Records, LeftRecordTest,
    ::testing::Values(
        LeftRecord{"NotJson", "{\"icon\": {", kIgnored},
        LeftRecord{"NotAnObject", "[1, 2]", kIgnored},
        LeftRecord{"NoIcon", R"({"from": "hidden", "to": "visible"})", kIgnored},
        LeftRecord{"AnEmptyBundle",
                   R"({"icon": {"bundleID": ""}, "from": "hidden", "to": "visible"})", kIgnored},
        LeftRecord{"ABadIndex",
                   R"({"icon": {"bundleID": "com.example.weatherly", "statusItemIndex": -3},
                       "from": "hidden", "to": "visible"})",
                   kIgnored},
        LeftRecord{"OneSection",
                   R"({"icon": {"bundleID": "com.example.weatherly"}, "from": "hidden",
                       "to": "hidden"})",
                   kIgnored},
        LeftRecord{"AnUnknownSection",
                   R"({"icon": {"bundleID": "com.example.weatherly"}, "from": "attic",
                       "to": "visible"})",
                   kIgnored},
        LeftRecord{"TooLarge",
                   std::string(20000, ' ') +
                       R"({"icon": {"bundleID": "com.example.weatherly"}, "from": "visible",
                           "to": "hidden"})",
                   kIgnored},
        LeftRecord{"AnIconNotOnTheBar",
                   R"({"icon": {"bundleID": "com.example.gone"}, "from": "visible",
                       "to": "hidden"})",
                   kCutShort},
        LeftRecord{"AnIconWhereItStood",
                   R"({"icon": {"bundleID": "com.example.weatherly",
                                "menuExtraId": "com.example.weatherly.temp"},
                       "from": "hidden", "to": "visible"})",
                   kCutShort},
        LeftRecord{"AnIconWhereItWasAsked",
                   R"({"icon": {"bundleID": "com.example.weatherly",
                                "menuExtraId": "com.example.weatherly.temp"},
                       "from": "visible", "to": "hidden"})",
                   kCutShort}),
    [](const auto& info) { return std::string(info.param.name); });

// A flat laptop's bar so crowded by the icons the person keeps in Visible that, with every
// section shown, our separator stands past the screen's left end, over the display left of it.
// A drop then keys it there, further from the right end than the bar is wide: that is where it
// stood. The recovery that follows a wake finds the separator off the bar and recreates
// the items from the stored layout; read as a broken pair and reset to the launch-safe one, it
// would carry every Visible icon into Hidden.
class ACrowdedFlatBarTest : public LayoutsSurviveTest {
  protected:
    ACrowdedFlatBarTest() : LayoutsSurviveTest(flat()) {}
    static Scenario flat() {
        Scenario s = test::defaultDesktopWithoutTopBarHost();
        s.screens.front().cameraHousing.reset();
        return s;
    }
};

TEST_F(ACrowdedFlatBarTest, KeepsTheLayoutThatPushedTheSeparatorOffTheBar) {
    ASSERT_TRUE(desktop.desktop().addScreen(externalDisplay({-1920, 0, 1920, 1080})));
    settings.autoRehide = false;
    arranged();
    launch();
    manager().visibilityWorkflow().showHiddenItems();
    desktop.runFor(2);
    for (int n = 0; n < 31; ++n)
        launchArrival(n);
    desktop.runFor(3);
    const Rect screen = *truth().screen;
    // Our main icon still on the laptop, the separator past its left end.
    ASSERT_GT(truth().main->frame.minX(), screen.minX());
    ASSERT_LT(truth().separator->frame.maxX(), screen.minX());
    // The newest arrivals stand rightmost.
    person::commandDrag(centre("com.example.arrival30.icon"),
                        {centre("com.example.arrival29.icon").x - 10, screen.maxY() - 12});
    desktop.runFor(3);
    ASSERT_GT(*stored(StatusBarController::separatorAutosaveName()), screen.width());
    const auto sections = truth().sections();

    desktop.desktop().sleep();
    desktop.runFor(5);
    desktop.desktop().wake();
    desktop.runFor(60);
    EXPECT_FALSE(logged("StatusBarPositionRecoveryStore", "Reset persistent status item state"));
    EXPECT_EQ(truth().sections(), sections);
    program.quit();
    launch();
    EXPECT_EQ(truth().sections(), sections);
}

}  // namespace
}  // namespace tovelin::test
