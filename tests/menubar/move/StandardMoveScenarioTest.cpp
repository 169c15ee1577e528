// The standard move between Visible and Hidden on the simulated desktop: every drag goes through
// the desktop's event layer, the desktop's drop rule decides where the icon lands, and each move
// is judged by where the desktop packs the icon and by a fresh scan, both.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "menubar/move/MoveScenarioSupport.h"
#include "menubar/statusitems/HidingService.h"
#include "platform/runtime/MainLoop.h"
#include "support/Person.h"

namespace tovelin::test {
namespace {

using platform::desktop::Scenario;

struct RoundTrip {
    const char* name;
    std::function<Scenario()> scenario;
    const char* icon;  // a third-party icon of the Hidden zone at the start
};

class StandardMoveRoundTrip : public MoveScenarioTest,
                              public ::testing::WithParamInterface<RoundTrip> {
  protected:
    StandardMoveRoundTrip() : MoveScenarioTest(GetParam().scenario()) {}
};

// To Visible and back to Hidden, with the icons hidden before each move: the icon stands in the
// zone asked for, by the desktop's packing and by a fresh scan; its owner's stored position is
// what AppKit wrote at the drop; the icons hidden before are hidden again; our items stay
// healthy; the cursor is shown as often as it was hidden and the pointer is back.
TEST_P(StandardMoveRoundTrip, ToVisibleAndBackToHidden) {
    const std::string icon = GetParam().icon;
    start();
    ASSERT_EQ(manager->hidingService->state.get(), HidingState::hidden);
    ASSERT_EQ(zoneName(desktopZone(icon)), "hidden");
    const platform::Point pointer = desktop.desktop().pointerLocation();

    for (bool toHidden : {false, true}) {
        SCOPED_TRACE(toHidden ? "to Hidden" : "to Visible");
        const std::string target = toHidden ? "hidden" : "visible";
        EXPECT_EQ(moveStandard(icon, toHidden), true);
        EXPECT_EQ(zoneName(desktopZone(icon)), target);
        EXPECT_EQ(zoneName(scannedZone(icon)), target);
        ASSERT_FALSE(drops().empty());
        EXPECT_EQ(drops().back().item, item(icon));
        ASSERT_TRUE(storedPosition(icon));
        EXPECT_EQ(storedPosition(icon), positionWrittenAtLastDrop(icon));
        if (!toHidden) {
            EXPECT_DOUBLE_EQ(*storedPosition(icon), appKitPosition(icon));
        }
        EXPECT_EQ(manager->hidingService->state.get(), HidingState::hidden);
        expectHiddenZoneOffScreen("after the move");
        expectOwnItemsHealthy("after the move");
        EXPECT_EQ(input->cursorHideBalance(), 0);
        EXPECT_EQ(desktop.desktop().pointerLocation(), pointer);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, StandardMoveRoundTrip,
    ::testing::Values(RoundTrip{"DefaultDesktop", [] { return Scenario::defaultDesktop(); },
                                "com.example.dropsync.status"},
                      RoundTrip{"DisplayAboveThePrimary",
                                [] { return arrangedDefaultDesktop("display-above.json"); },
                                "com.example.dropsync.status"},
                      RoundTrip{
                          "LaptopLeftOfThePrimary",
                          [] { return arrangedDefaultDesktop("laptop-left-of-primary.json"); },
                          "com.example.dropsync.status"},
                      RoundTrip{"DefaultDesktopSettledAtOnce",
                                [] {
                                    Scenario s = Scenario::defaultDesktop();
                                    s.settleTime = 0;
                                    return s;
                                },
                                "com.example.dropsync.status"},
                      RoundTrip{"CrowdedDesktop", [] { return Scenario::crowdedDesktop(); },
                                "com.bench.app1.item-0"}),
    [](const auto& info) { return std::string(info.param.name); });

class StandardMoveNeighbourLeaves : public MoveScenarioTest {
  protected:
    StandardMoveNeighbourLeaves() : MoveScenarioTest(settledAtOnce()) {}
    static Scenario settledAtOnce() {
        Scenario s = Scenario::defaultDesktop();
        s.settleTime = 0;
        return s;
    }

    /// The nearest icon right of `icon`, wide enough that its leaving brings the icon left of
    /// `icon` under the middle of `icon`.
    std::optional<platform::desktop::StatusItemInfo> wideNeighbourRightOf(const std::string& icon) {
        const platform::desktop::StatusItemInfo moved = info(icon);
        std::optional<platform::desktop::StatusItemInfo> nearest;
        for (const auto& other : desktop.desktop().statusItems()) {
            if (!other.identifier || other.identifier->starts_with("Tovelin.") || !other.onScreen ||
                other.frame.minX() < moved.frame.maxX() || other.width <= moved.width / 2)
                continue;
            if (!nearest || other.frame.minX() < nearest->frame.minX())
                nearest = other;
        }
        return nearest;
    }

    /// Once the drag first moves the pointer onto `icon`: `act` with the nearest wide icon right
    /// of it, whose identifier `left` keeps.
    std::optional<std::uint64_t> whenTheDragHoversOver(
        const std::string& icon,
        std::function<void(const platform::desktop::StatusItemInfo&)> act) {
        return input->addGlobalMonitor(
            platform::desktop::EventTypeMask{1}
                << static_cast<int>(platform::events::EventType::mouseMoved),
            [this, icon, act](const platform::desktop::DeliveredEvent&) {
                if (left || !info(icon).onScreen)
                    return;
                std::optional<platform::desktop::StatusItemInfo> next = wideNeighbourRightOf(icon);
                if (!next)
                    return;
                left = *next->identifier;
                act(*next);
            });
    }
    std::optional<std::string> left;

    /// The sections of the default desktop's third-party icons on the bar.
    std::map<std::string, std::string> exampleZones() {
        std::map<std::string, std::string> zones;
        for (const auto& info : desktop.desktop().statusItems())
            if (info.identifier && info.identifier->starts_with("com.example.") && info.inMenuBar)
                zones[*info.identifier] = zoneName(desktopZone(*info.identifier));
        return zones;
    }
};

// An icon right of the one moved leaves the bar after the drag read the frame and before it
// presses: the icons left of it shift right, and the icon that slid under the start point must
// not be pressed and carried to Visible. Every other icon keeps its section.
TEST_F(StandardMoveNeighbourLeaves, ThePressNeverCarriesTheIconThatSlidUnderIt) {
    const std::string icon = "com.example.dropsync.status";
    start();
    ASSERT_EQ(zoneName(desktopZone(icon)), "hidden");
    const std::map<std::string, std::string> zonesBefore = exampleZones();

    auto monitor = whenTheDragHoversOver(icon, [&](const platform::desktop::StatusItemInfo& next) {
        desktop.desktop().setVisible(next.id, false);
    });
    ASSERT_TRUE(monitor);

    EXPECT_EQ(moveStandard(icon, false), true);
    input->removeGlobalMonitor(*monitor);
    ASSERT_TRUE(left) << "no icon right of the one moved left the bar";
    for (const auto& [other, zone] : zonesBefore) {
        if (other == *left || other == icon)
            continue;
        EXPECT_EQ(zoneName(desktopZone(other)), zone) << other;
    }
    EXPECT_EQ(zoneName(desktopZone(icon)), "visible");
    ASSERT_FALSE(drops().empty());
    EXPECT_EQ(drops().back().item, item(icon));
    EXPECT_EQ(input->cursorHideBalance(), 0);
}

// The same neighbour leaves in the instant between the drag's last look at the frame and its
// press (the press stalls in the event system meanwhile): the press lifts the icon that slid under
// the start point, and every later drag of the icon meant is ignored, so the move fails. The icon
// meant does not follow the pointer, so the press is let go where it began and the one it lifted
// drops back in its slot: no icon changes sections.
TEST_F(StandardMoveNeighbourLeaves, AFailedMoveTakesBackTheIconItsPressCarriedOff) {
    const std::string icon = "com.example.dropsync.status";
    start();
    ASSERT_EQ(zoneName(desktopZone(icon)), "hidden");
    const std::map<std::string, std::string> zonesBefore = exampleZones();

    auto monitor = whenTheDragHoversOver(icon, [&](const platform::desktop::StatusItemInfo& next) {
        input->stallPost(1, platform::seconds(0.3));  // the press
        input->ignoreCommandDragsOf(item(icon), {platform::events::EventTapLocation::hid,
                                                 platform::events::EventTapLocation::session});
        platform::MainLoop::current()->postAfter(platform::seconds(0.15), [this, id = next.id] {
            desktop.desktop().setVisible(id, false);
        });
    });
    ASSERT_TRUE(monitor);

    EXPECT_EQ(moveStandard(icon, false), false);
    input->removeGlobalMonitor(*monitor);
    ASSERT_TRUE(left) << "no icon right of the one moved left the bar";
    ASSERT_FALSE(drops().empty());
    const platform::desktop::ItemId carried = drops().front().item;
    ASSERT_NE(carried, item(icon)) << "the press took the icon meant";
    std::map<std::string, std::string> zonesAfter = exampleZones();
    std::map<std::string, std::string> zonesExpected = zonesBefore;
    zonesAfter.erase(*left);
    zonesExpected.erase(*left);
    EXPECT_EQ(zonesAfter, zonesExpected);
    EXPECT_EQ(drops().back().item, carried) << "the lifted icon was not let go";
    EXPECT_FALSE(loggedStarting("AccessibilityMenuBarDragService",
                                "🔧 performCmdDrag(hid): the press lifted another item")
                     .empty());
    EXPECT_EQ(input->cursorHideBalance(), 0);
}

class StandardMoveAboveTheLaptop : public MoveScenarioTest {
  protected:
    StandardMoveAboveTheLaptop() : MoveScenarioTest(arrangedDefaultDesktop("display-above.json")) {}

    /// The icon right next to our separator on its left, in sight: the one a person drops right
    /// of it.
    std::optional<std::string> hiddenIconNextToTheSeparator(const std::string& besides) {
        const platform::Rect separator = info("Tovelin.separator").frame;
        std::optional<platform::desktop::StatusItemInfo> nearest;
        for (const auto& other : desktop.desktop().statusItems())
            if (other.identifier && *other.identifier != besides && other.onScreen &&
                !other.isSettling && other.frame.maxX() <= separator.minX() &&
                (!nearest || other.frame.maxX() > nearest->frame.maxX()))
                nearest = other;
        if (!nearest)
            return std::nullopt;
        return nearest->identifier;
    }
};

// The external display made primary, written where it stood before: the system starts its global
// coordinates at the new primary's origin, and the program's drags and reads still agree on where
// each icon is, both ways.
TEST_F(StandardMoveAboveTheLaptop, AMoveLandsOnceTheDisplayIsMadePrimary) {
    start();
    auto screens = desktop.desktop().screens();
    ASSERT_EQ(screens.size(), 2u);
    desktop.desktop().arrangeScreens({screens[1].spec, screens[0].spec});
    desktop.runFor(6);
    ASSERT_EQ(zoneName(desktopZone(kDropSync)), "hidden");
    for (bool toHidden : {false, true}) {
        SCOPED_TRACE(toHidden ? "to Hidden" : "to Visible");
        EXPECT_EQ(moveStandard(kDropSync, toHidden), true);
        EXPECT_EQ(zoneName(desktopZone(kDropSync)), toHidden ? "hidden" : "visible");
        expectHiddenZoneOffScreen("after the move");
    }
}

// The display the bar stands on grows taller while the move's first drag is on its way to its
// press: the press lands in the display's body, off every menu bar, and lifts nothing, so the move
// tries again. Between the two drags the person Command-drags a Hidden icon into Visible. That
// press is the person's, though the menu bar missed one of the move's own: the move must leave the
// person's icon where the person dropped it, and count its own icon moved.
TEST_F(StandardMoveAboveTheLaptop,
       APersonsDropBetweenTheMovesDragsStaysWhenAPressOfItsMissedTheBar) {
    const std::string icon = kDropSync;
    start();
    ASSERT_EQ(zoneName(desktopZone(icon)), "hidden");
    using platform::desktop::DeliveredEvent;
    using platform::desktop::EventTypeMask;
    using platform::events::EventType;
    bool pressMissed = false;
    std::optional<std::string> persons;
    auto beforeThePress = input->addGlobalMonitor(
        EventTypeMask{1} << static_cast<int>(EventType::mouseMoved), [&](const DeliveredEvent& e) {
            if (pressMissed || e.event.sourcePid == 0)
                return;
            pressMissed = true;
            input->stallPost(1, platform::seconds(0.3));  // the press
            platform::MainLoop::current()->postAfter(platform::seconds(0.15), [this] {
                desktop.desktop().setScreenFrame(2, {-204, 982, 1920, 1280});
            });
        });
    auto afterTheFirstDrag = input->addGlobalMonitor(
        EventTypeMask{1} << static_cast<int>(EventType::leftMouseUp), [&](const DeliveredEvent& e) {
            if (!pressMissed || persons || e.event.sourcePid == 0)
                return;
            persons = hiddenIconNextToTheSeparator(icon);
            if (!persons)
                return;
            const platform::Rect separator = info("Tovelin.separator").frame;
            person::commandDrag(info(*persons).frame.center(),
                                {separator.maxX() + 3, separator.midY()});
        });
    ASSERT_TRUE(beforeThePress && afterTheFirstDrag);

    EXPECT_EQ(moveStandard(icon, false), true);
    input->removeGlobalMonitor(*beforeThePress);
    input->removeGlobalMonitor(*afterTheFirstDrag);
    ASSERT_TRUE(persons) << "the person found no icon to drag between the move's drags";
    EXPECT_EQ(zoneName(desktopZone(*persons)), "visible") << "the person's drop was taken back";
    EXPECT_EQ(zoneName(desktopZone(icon)), "visible");
    EXPECT_TRUE(loggedStarting("MenuBarFailedMoveRestore", "Failed move of ").empty());
    EXPECT_EQ(input->cursorHideBalance(), 0);
}

}  // namespace
}  // namespace tovelin::test
