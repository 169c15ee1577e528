// The always-hidden section on the default notched laptop, judged by every icon's section on the
// desktop before and after: switched on by any door, its new separator takes no icon along (the
// one asked, when a move turned it on, goes by its own drag); and where the separator stands
// beside the camera housing (its slot after moves out of it), icons still move into it, after a
// relaunch too.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "app/MenuBarProfileWorkflow.h"
#include "app/TovelinControlService.h"
#include "browse/SearchWindowController.h"
#include "menubar/move/MenuBarFailedMoveRestore.h"
#include "menubar/move/MenuBarMoveQueueWorkflow.h"
#include "menubar/move/MenuBarMoveRecord.h"
#include "menubar/move/MoveScenarioSupport.h"
#include "menubar/statusitems/HidingService.h"
#include "menubar/statusitems/MenuBarVisibilityWorkflow.h"
#include "menubar/statusitems/StatusBarController.h"
#include "settings/PersistenceService.h"
#include "support/DesktopTruth.h"
#include "support/Person.h"

namespace tovelin::test {
namespace {

using Sections = std::map<std::string, Section>;

// On the default laptop without the top-bar host's room, as the icons' places around the camera
// housing below are written.
class AlwaysHiddenSectionTest : public MoveScenarioTest {
  protected:
    AlwaysHiddenSectionTest() : MoveScenarioTest(defaultDesktopWithoutTopBarHost()) {}

    Sections sections() { return readMenuBar(desktop.desktop()).sections(); }
    /// A script command as `tovelinctl run` sends it: its answer, "true" or the error.
    std::string script(const std::string& command, const std::string& identifier) {
        nlohmann::json reply =
            TovelinControlService::runScriptCommand({command, app(identifier).uniqueId()});
        desktop.runFor(1);
        return reply.value("ok", false) ? reply.value("output", "")
                                        : reply.value("error", "no reply");
    }
    /// The section on, its separator where an earlier arrangement left it, 482 points from the
    /// right edge (beside the housing), and the program started.
    void startWithTheSeparatorAt482() {
        StatusBarController::setPreferredPosition(
            482, StatusBarController::alwaysHiddenSeparatorAutosaveName());
        TovelinSettings settings = storedSettings();
        settings.alwaysHiddenSectionEnabled = true;
        ASSERT_TRUE(PersistenceService::shared()->saveSettings(settings));
        start();
    }
    std::optional<bool> enqueue(const std::string& identifier, MenuBarZoneMoveRequest request) {
        auto task = platform::spawn(enqueued, manager, app(identifier), request,
                                    MenuBarPhysicalMoveOrigin::explicitUserAction);
        EXPECT_TRUE(desktop.runUntil([&] { return task.isDone(); }, 60));
        desktop.runFor(1);
        return task.result().value_or(std::nullopt);
    }
};

struct Door {
    const char* name;
    std::function<void(MenuBarManager&)> open;
};

class SectionSwitchedOnTest : public AlwaysHiddenSectionTest,
                              public ::testing::WithParamInterface<Door> {};

TEST_P(SectionSwitchedOnTest, TakesNoIconAlong) {
    start();
    ASSERT_FALSE(manager->settings.peek().alwaysHiddenSectionEnabled);
    const Sections before = sections();
    GetParam().open(*manager);
    desktop.runFor(2);
    ASSERT_TRUE(manager->settings.peek().alwaysHiddenSectionEnabled);
    ASSERT_TRUE(readMenuBar(desktop.desktop()).alwaysHidden);
    EXPECT_EQ(sections(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Doors, SectionSwitchedOnTest,
    ::testing::Values(Door{"TheSetting",
                           [](MenuBarManager& m) {
                               m.settings.modify(
                                   [](TovelinSettings& s) { s.alwaysHiddenSectionEnabled = true; });
                           }},
                      Door{"TheIconPanelsFirstOpen",
                           [](MenuBarManager&) {
                               SearchWindowController::shared()->show(SearchWindowMode::findIcon,
                                                                      std::nullopt);
                           }},
                      Door{"TheMoveQueueWaitingForItsSeparator",
                           [](MenuBarManager& m) {
                               (void)m.moveQueueWorkflow().waitForAlwaysHiddenSeparator(
                                   "moveIconAlwaysHidden", true, 12);
                           }}),
    [](const auto& info) { return std::string(info.param.name); });

// A failed move's reading of every icon's section, taken while the new separator still slides from
// the bar's right end to its slot left of every icon, judges each icon against where the separator
// will stand: its restore takes back only what its own drags carried.
TEST_F(AlwaysHiddenSectionTest, ASectionsReadingWaitsForTheNewSeparatorToSettle) {
    start();
    manager->visibilityWorkflow().showHiddenItems();
    desktop.runFor(1);
    ASSERT_EQ(manager->hidingService->state.get(), HidingState::expanded);
    manager->settings.modify([](TovelinSettings& s) { s.alwaysHiddenSectionEnabled = true; });
    ASSERT_TRUE(desktop.runUntil([&] { return manager->alwaysHiddenSeparatorItem() != nullptr; }));
    // Most of the way there, and left of our separator already.
    desktop.runFor(0.03);
    ASSERT_TRUE(readMenuBar(desktop.desktop()).alwaysHidden.value().settling);
    auto reading = platform::spawn(
        [](std::shared_ptr<MenuBarManager> m)
            -> platform::Async<MenuBarFailedMoveRestore::Sections> {
            co_return co_await MenuBarFailedMoveRestore::sectionsNow(*m);
        },
        manager);
    ASSERT_TRUE(desktop.runUntil([&] { return reading.isDone(); }, 5));
    desktop.runFor(1);
    const Sections truth = sections();
    const MenuBarFailedMoveRestore::Sections read = reading.result().value();
    ASSERT_TRUE(read.read);
    int judged = 0;
    for (const auto& [key, entry] : read.icons) {
        const std::optional<std::string>& name = entry.item.app.menuExtraIdentifier;
        auto standing = name ? truth.find(*name) : truth.end();
        if (standing == truth.end())
            continue;
        SCOPED_TRACE(key);
        ++judged;
        EXPECT_EQ(sectionName(standing->second),
                  std::string_view(MenuBarFailedMoveRestore::zoneText(entry.zone)));
    }
    EXPECT_GT(judged, 3);
}

// The section switched off while a move runs: the icons that stood in it now stand in Hidden,
// which no drag of the move did, so the move takes none of them back and still moves its icon.
TEST_F(AlwaysHiddenSectionTest, TheSectionSwitchedOffDuringAMoveTakesNoIconBack) {
    startWithTheSeparatorAt482();
    Sections expected = sections();
    ASSERT_EQ(expected.at(kStatMon), Section::alwaysHidden);
    ASSERT_EQ(expected.at(kDropSync), Section::hidden);
    auto task =
        platform::spawn(enqueued, manager, app(kDropSync), MenuBarZoneMoveRequest::hiddenToVisible,
                        MenuBarPhysicalMoveOrigin::explicitUserAction);
    // Its sections read, before its first drag.
    ASSERT_TRUE(desktop.runUntil([&] { return MenuBarMoveRecord::read(*manager).has_value(); }));
    manager->settings.modify([](TovelinSettings& s) { s.alwaysHiddenSectionEnabled = false; });
    ASSERT_TRUE(desktop.runUntil([&] { return task.isDone(); }, 60));
    desktop.runFor(2);
    EXPECT_EQ(task.result().value_or(std::nullopt), true);
    for (auto& [name, section] : expected)
        if (section == Section::alwaysHidden)
            section = Section::hidden;
    expected[kDropSync] = Section::visible;
    EXPECT_EQ(sections(), expected);
    EXPECT_TRUE(loggedStarting("MenuBarFailedMoveRestore", "Failed move of ").empty());
}

// Switched on again after it was off, the section is a new one: a position kept from before (a
// profile saved and applied while it was off carries the per-host copy back; an earlier run left
// one) would put the boundary where it once stood, amid icons that have moved since.
TEST_F(AlwaysHiddenSectionTest, SwitchedOnAgainTakesNoIconAlongWhateverWasKept) {
    const std::string name = StatusBarController::alwaysHiddenSeparatorAutosaveName();
    struct Case {
        const char* name;
        std::function<void()> whileOff;
    };
    const Case cases[] = {
        {"a profile saved and applied",
         [this] {
             MenuBarProfileWorkflow& profiles = manager->profileWorkflow();
             ASSERT_TRUE(profiles.saveCurrentAsProfile("While off"));
             for (const auto& saved : profiles.listProfiles())
                 if (saved.name == "While off")
                     profiles.applyProfile(saved, false, true, "settings");
             desktop.runFor(1);
         }},
        {"a relaunch with a position stored",
         [this, &name] {
             StatusBarController::setPreferredPosition(482, name);
             relaunch();
         }},
    };
    start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        manager->settings.modify([](TovelinSettings& s) { s.alwaysHiddenSectionEnabled = true; });
        desktop.runFor(2);
        // The battery into the section, then every Hidden icon right of it with the section off:
        // the separator's slot, kept, stands right of all of them.
        ASSERT_EQ(
            enqueue("com.apple.menuextra.battery", MenuBarZoneMoveRequest::hiddenToAlwaysHidden),
            true);
        manager->settings.modify([](TovelinSettings& s) { s.alwaysHiddenSectionEnabled = false; });
        desktop.runFor(2);
        c.whileOff();
        const Sections before = sections();
        manager->settings.modify([](TovelinSettings& s) { s.alwaysHiddenSectionEnabled = true; });
        desktop.runFor(2);
        ASSERT_TRUE(readMenuBar(desktop.desktop()).alwaysHidden);
        EXPECT_EQ(sections(), before);
        manager->settings.modify([](TovelinSettings& s) { s.alwaysHiddenSectionEnabled = false; });
        desktop.runFor(2);
    }
}

// With the hidden icons shown, a move to Visible leaves Always Hidden off the screen. An icon its
// owner takes off the bar while the move's drop gives every other item a new key comes back by the
// key it had, and where an icon right of it has left since, that key now lies beyond the
// always-hidden separator's: the drop carried it into Always Hidden, out of sight, and the move
// takes it back to Hidden (Always Hidden shown for that drag alone) and still moves its icon.
TEST_F(AlwaysHiddenSectionTest, AnIconADropCarriedIntoTheUnshownAlwaysHiddenSectionGoesBack) {
    const std::string clipKeep = "com.example.clipkeep|ClipKeep";
    startWithTheSeparatorAt482();
    manager->visibilityWorkflow().showHiddenItems();
    desktop.runFor(1);
    desktop.desktop().quit(desktop.pid("com.example.weatherly"));
    desktop.runFor(2);
    Sections expected = sections();
    // The left-most icon of Hidden, right next to the always-hidden separator.
    ASSERT_EQ(expected.at(clipKeep), Section::hidden);
    ASSERT_EQ(expected.at(kDropSync), Section::hidden);
    const platform::desktop::ItemId clipKeepItem =
        readMenuBar(desktop.desktop()).icon(clipKeep)->id;
    auto task =
        platform::spawn(enqueued, manager, app(kDropSync), MenuBarZoneMoveRequest::hiddenToVisible,
                        MenuBarPhysicalMoveOrigin::explicitUserAction);
    ASSERT_TRUE(desktop.runUntil(
        [&] { return desktop.desktop().draggedStatusItem() == item(kDropSync); }, 30));
    desktop.desktop().setVisible(clipKeepItem, false);
    ASSERT_TRUE(desktop.runUntil([&] { return !desktop.desktop().draggedStatusItem(); }, 30));
    desktop.desktop().setVisible(clipKeepItem, true);
    ASSERT_TRUE(desktop.runUntil([&] { return task.isDone(); }, 60));
    desktop.runFor(2);
    EXPECT_EQ(task.result().value_or(std::nullopt), true);
    expected[kDropSync] = Section::visible;
    EXPECT_EQ(sections(), expected);
    EXPECT_EQ(manager->hidingService->state.get(), HidingState::expanded);
    EXPECT_THAT(readMenuBar(desktop.desktop()).inSight(Section::alwaysHidden),
                ::testing::IsEmpty());
}

// A move of DropSync out of Always Hidden into Visible lets go of it a slot short, in Hidden, at
// its first drag and at its retry, right of our separator. Before the move gives up and takes the
// icon back, the person Command-drags QuickNote from Hidden into Visible: the arrangement on the
// bar is now the person's, the one they see and work on, and taking DropSync back into Always
// Hidden would change it behind their back. Every icon stays
// where the person's drag left it; the move says it failed.
TEST_F(AlwaysHiddenSectionTest, AFailedMoveLeavesItsIconWhereThePersonsLaterDragLeftIt) {
    startWithTheSeparatorAt482();
    ASSERT_EQ(enqueue(kDropSync, MenuBarZoneMoveRequest::hiddenToAlwaysHidden), true);
    manager->visibilityWorkflow().showHiddenItems();
    desktop.runFor(1);
    const std::size_t dropsBefore = drops().size();
    desktop.desktop().setDropSlotOffset(1);
    auto task = platform::spawn(enqueued, manager, app(kDropSync),
                                MenuBarZoneMoveRequest::alwaysHiddenToVisible,
                                MenuBarPhysicalMoveOrigin::explicitUserAction);
    // The first drag and the retry.
    ASSERT_TRUE(desktop.runUntil([&] { return drops().size() >= dropsBefore + 2; }, 30));
    ASSERT_FALSE(task.isDone());
    desktop.desktop().setDropSlotOffset(0);
    ASSERT_TRUE(desktop.runUntil([&] { return readMenuBar(desktop.desktop()).settled(); }, 5));
    ASSERT_FALSE(task.isDone());
    ASSERT_EQ(zoneName(desktopZone(kDropSync)), "hidden");
    const MenuBarTruth bar = readMenuBar(desktop.desktop());
    ASSERT_TRUE(bar.main && bar.icon(kQuickNote));
    ASSERT_EQ(bar.icon(kQuickNote)->section, Section::hidden);
    person::commandDrag(bar.icon(kQuickNote)->frame.center(),
                        {bar.main->frame.maxX() + 4, bar.main->frame.midY()});
    desktop.runFor(0.3);
    const Sections arranged = sections();
    ASSERT_EQ(arranged.at(kDropSync), Section::hidden);
    ASSERT_EQ(arranged.at(kQuickNote), Section::visible);
    ASSERT_TRUE(desktop.runUntil([&] { return task.isDone(); }, 60));
    desktop.runFor(2);
    EXPECT_EQ(task.result().value_or(std::nullopt), false);
    EXPECT_EQ(sections(), arranged);
}

// A script's move into Always Hidden on a fresh install switches the section on and moves the
// icon asked, and only it; an icon under the housing too, slid out from under it first.
TEST_F(AlwaysHiddenSectionTest, AScriptsFirstMoveIntoAlwaysHiddenMovesOnlyTheIconAsked) {
    start();
    Sections expected = sections();
    EXPECT_EQ(script("move icon to always hidden", kDropSync), "true");
    expected[kDropSync] = Section::alwaysHidden;
    EXPECT_EQ(sections(), expected);

    EXPECT_EQ(script("move icon to always hidden", kDayPeek), "true");
    expected[kDayPeek] = Section::alwaysHidden;
    EXPECT_EQ(sections(), expected);

    EXPECT_EQ(script("move icon to always hidden", kSnapIt), "true");
    expected[kSnapIt] = Section::alwaysHidden;
    EXPECT_EQ(sections(), expected);
}

// The separator where an earlier arrangement left it, 482 points from the right edge: after a
// move out of Always Hidden it stands beside the housing (its slot moved by the icon's width),
// where Always Hidden and Hidden still meet. Moves into it go on, after a relaunch too.
TEST_F(AlwaysHiddenSectionTest, IconsStillMoveInAfterAMoveOutLeftTheSeparatorBesideTheHousing) {
    startWithTheSeparatorAt482();
    Sections expected = sections();
    ASSERT_EQ(expected.at(kStatMon), Section::alwaysHidden);

    EXPECT_EQ(enqueue(kStatMon, MenuBarZoneMoveRequest::alwaysHiddenToHidden), true);
    expected[kStatMon] = Section::hidden;
    EXPECT_EQ(sections(), expected);

    EXPECT_EQ(enqueue("com.apple.menuextra.battery", MenuBarZoneMoveRequest::hiddenToAlwaysHidden),
              true);
    expected["com.apple.menuextra.battery"] = Section::alwaysHidden;
    EXPECT_EQ(sections(), expected);

    relaunch();
    EXPECT_EQ(sections(), expected);
    EXPECT_EQ(enqueue("com.apple.menuextra.wifi", MenuBarZoneMoveRequest::hiddenToAlwaysHidden),
              true);
    expected["com.apple.menuextra.wifi"] = Section::alwaysHidden;
    EXPECT_EQ(sections(), expected);
    expectOwnItemsHealthy("after the moves");
}

// An icon of Always Hidden under the housing moves to Hidden: the separator, lengthened for a
// moment, slides it out from under the housing, and the road's drop re-keys every item left of
// the separator while it is long. The always-hidden separator's stored position must be the key
// the drop gave it, not its distance once the separator is short again, or the next start puts
// it right of the icons beside it.
TEST_F(AlwaysHiddenSectionTest, AMoveOutFromUnderTheHousingKeepsTheSeparatorsSlotForTheNextStart) {
    startWithTheSeparatorAt482();
    Sections expected = sections();
    ASSERT_EQ(expected.at(kSnapIt), Section::alwaysHidden);

    // The drags posted at the HID tap are lost: the road retries at the session tap, while the
    // separator is still long.
    input->ignoreCommandDragsOf(item(kSnapIt), {platform::events::EventTapLocation::hid});
    EXPECT_EQ(enqueue(kSnapIt, MenuBarZoneMoveRequest::alwaysHiddenToHidden), true);
    input->ignoreCommandDragsOf(item(kSnapIt), {});
    expected[kSnapIt] = Section::hidden;
    ASSERT_EQ(sections(), expected);

    relaunch();
    EXPECT_EQ(sections(), expected);
}

}  // namespace
}  // namespace tovelin::test
