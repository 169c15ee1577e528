// The standard move between Visible and Hidden on the simulated desktop: every drag goes through
// the desktop's event layer, the desktop's drop rule decides where the icon lands, and each move
// is judged by where the desktop packs the icon and by a fresh scan, both.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "menubar/move/MoveScenarioSupport.h"
#include "menubar/statusitems/HidingService.h"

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

}  // namespace
}  // namespace tovelin::test
