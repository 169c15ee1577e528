// A move's own Command-drag while a person works in one of our windows: the person's plain press
// and release away from the menu bar reach us between the drag's events (our windows' events come
// by the application's own queue, the drag's by the system-wide monitor), and the drop must
// still be followed, so that the separator's stored position is where the drop left it and the
// next start puts every icon back in its section.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

#include "menubar/move/MoveScenarioSupport.h"
#include "menubar/statusitems/MenuBarStatusItemSetupWorkflow.h"
#include "menubar/statusitems/StatusBarController.h"
#include "platform/appkit/Event.h"
#include "platform/appkit/Screen.h"

namespace tovelin::test {
namespace {

namespace appkit = platform::appkit;

class MoveDropFollowedTest : public MoveScenarioTest {};

TEST_F(MoveDropFollowedTest,
       APersonsClickInOurWindowDuringTheDragLeavesEverySectionForTheNextStart) {
    start();
    // Moving a Visible icon to Hidden shifts the separator right by the icon's width, which only
    // a followed drop stores.
    const std::string icon = "com.example.dropsync.status";
    ASSERT_EQ(moveStandard(icon, false), true);
    desktop.runFor(3);
    ASSERT_EQ(zoneName(desktopZone(icon)), "visible");

    StatusItemPositionFollower& follower = manager->statusItemSetupWorkflow().positionFollower;
    bool clicked = false;
    auto monitor = input->addGlobalMonitor(
        platform::desktop::EventTypeMask{1}
            << static_cast<int>(appkit::EventType::leftMouseDragged),
        [&](const platform::desktop::DeliveredEvent&) {
            if (std::exchange(clicked, true))
                return;
            // The person's click on a tile of the Icon Panel, far below the menu bar.
            follower.handle(appkit::Event::mouse(appkit::EventType::leftMouseDown, {300, 400}));
            follower.handle(appkit::Event::mouse(appkit::EventType::leftMouseUp, {300, 400}));
        });
    ASSERT_TRUE(monitor);
    EXPECT_EQ(moveStandard(icon, true), true);
    input->removeGlobalMonitor(*monitor);
    ASSERT_TRUE(clicked);
    ASSERT_EQ(zoneName(desktopZone(icon)), "hidden");

    desktop.runFor(3);
    // The separator's stored position is its distance from the right end where the drop left it.
    const platform::Rect separator = manager->separatorItem()->button()->window()->frame();
    const double right = platform::appkit::Screen::screens().front().frame().maxX();
    const auto stored =
        StatusBarController::storedPosition(StatusBarController::separatorAutosaveName());
    ASSERT_TRUE(stored);
    EXPECT_NEAR(*stored, right - separator.maxX(), 0.5);
    std::map<std::string, std::string> zones;
    for (const auto& other : desktop.desktop().statusItems())
        if (other.identifier && other.identifier->starts_with("com.example.") && other.inMenuBar)
            zones[*other.identifier] = zoneName(desktopZone(*other.identifier));
    relaunch();
    for (const auto& [other, zone] : zones)
        EXPECT_EQ(zoneName(desktopZone(other)), zone) << other;
}

}  // namespace
}  // namespace tovelin::test
