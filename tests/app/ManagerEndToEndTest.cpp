// The manager on the default desktop, with every real service: the launch and its first hide, a
// settings change, a screen change, sleep and wake — and after each, where the icons stand on the
// desktop.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "app/MenuBarManager.h"
#include "menubar/statusitems/HidingService.h"
#include "menubar/statusitems/StatusBarController.h"
#include "platform/desktop/Scenario.h"
#include "platform/foundation/LogStore.h"
#include "platform/runtime/Registry.h"
#include "settings/PersistenceService.h"
#include "support/TestDesktop.h"

namespace tovelin::test {
namespace {

using platform::desktop::ItemId;
using platform::desktop::StatusItemInfo;

class ManagerEndToEndTest : public ::testing::Test {
  protected:
    ManagerEndToEndTest()
        : desktop(platform::desktop::Scenario::defaultDesktop()),
          logs(std::make_shared<platform::LogStore>()),
          previousLogs(platform::LogStore::install(logs)) {
        logs->setEchoesToStandardError(false);
        // A test host is headless; the user-interface testing switch keeps the interface, as
        // continuous integration must set it for an end-to-end run of the application.
        desktop.context().environment.emplace("TOVELIN_UI_TESTING", "1");
        TovelinSettings stored;
        stored.hasCompletedOnboarding = true;
        stored.hasCompletedHealthWizard = true;
        EXPECT_TRUE(PersistenceService::shared()->saveSettings(stored));
    }
    ~ManagerEndToEndTest() override {
        manager.reset();
        platform::Registry::install<MenuBarManager>(nullptr);  // gone before the desktop
        platform::LogStore::install(previousLogs);
    }

    std::vector<StatusItemInfo> othersItems() {
        std::vector<StatusItemInfo> out;
        for (const auto& item : desktop.desktop().statusItems()) {
            if (item.owner != desktop.desktop().selfPid() && !item.fixed && item.inMenuBar)
                out.push_back(item);
        }
        return out;
    }
    StatusItemInfo own(const std::shared_ptr<platform::appkit::StatusItem>& item) {
        return desktop.info(item->desktopItem());
    }
    /// Every icon of the Hidden zone is pushed past the screen's left edge, every other one stands
    /// where it stood with everything shown (in sight unless the camera housing or the front
    /// application's menus cover it), and the main icon is on the screen.
    void expectZones(const std::set<ItemId>& hidden, const char* when) {
        SCOPED_TRACE(when);
        for (const auto& item : othersItems()) {
            std::string name = item.identifier.value_or(item.title);
            if (hidden.contains(item.id)) {
                EXPECT_FALSE(item.onScreen) << name;
                EXPECT_LT(item.frame.maxX(), 0) << name;
            } else {
                EXPECT_EQ(item.frame, shownFrames.at(item.id)) << name;
            }
        }
        EXPECT_TRUE(own(manager->mainStatusItem()).onScreen);
    }
    bool logged(const std::string& category, const std::string& line) {
        auto lines = logs->messages(category);
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    TestDesktop desktop;
    std::shared_ptr<platform::LogStore> logs;
    std::shared_ptr<platform::LogStore> previousLogs;
    std::shared_ptr<MenuBarManager> manager;
    /// Where each icon stood with everything shown.
    std::map<ItemId, platform::Rect> shownFrames;
};

TEST_F(ManagerEndToEndTest, LaunchHideSettingsScreenSleepAndWake) {
    manager = MenuBarManager::shared();
    desktop.runFor(0.3);  // the deferred set-up ran; the first hide waits 0.5 s
    ASSERT_NE(manager->separatorItem(), nullptr);
    ASSERT_NE(manager->mainStatusItem(), nullptr);
    EXPECT_EQ(manager->hidingService->state.get(), HidingState::expanded);

    // The Hidden zone: the icons left of the separator while everything is shown.
    double separatorX = own(manager->separatorItem()).frame.minX();
    std::set<ItemId> hidden;
    for (const auto& item : othersItems()) {
        shownFrames[item.id] = item.frame;
        if (item.frame.maxX() <= separatorX)
            hidden.insert(item.id);
    }
    ASSERT_FALSE(hidden.empty());

    desktop.runFor(3);
    EXPECT_TRUE(logged("MenuBarStatusItemSetupWorkflow", "Initial hide complete"));
    EXPECT_EQ(manager->hidingService->state.get(), HidingState::hidden);
    EXPECT_EQ(manager->hidingState.get(), HidingState::hidden);
    EXPECT_EQ(manager->separatorItem()->length(), HidingService::kHiddenLength);
    expectZones(hidden, "after the first hide");

    // A settings change: one pass, a spacer on the menu bar, the file written.
    std::size_t ownItems = desktop.desktop().statusItems(desktop.desktop().selfPid()).size();
    manager->settings.modify([](TovelinSettings& s) { s.spacerCount = 1; });
    desktop.runFor(1);
    EXPECT_EQ(desktop.desktop().statusItems(desktop.desktop().selfPid()).size(), ownItems + 1);
    EXPECT_EQ(PersistenceService::shared()->loadSettings()->spacerCount, 1);
    EXPECT_TRUE(PersistenceService::shared()->loadSettings()->hasCompletedOnboarding);

    // A second display to the right: the geometry is refreshed and the items validated; nothing
    // else moves.
    platform::desktop::ScreenSpec external;
    external.displayID = 7;
    external.frame = {1512, 0, 1920, 1080};
    external.name = "Studio Display";
    ASSERT_TRUE(desktop.desktop().addScreen(external));
    desktop.runFor(3);
    EXPECT_TRUE(logged("MenuBarObserverWorkflow",
                       "Screen parameters changed - refreshed cached separator policy"));
    EXPECT_EQ(manager->hidingService->state.get(), HidingState::hidden);
    expectZones(hidden, "after the screen change");

    // Sleep and wake: the hidden state survives.
    std::int64_t generation = manager->positionValidationGeneration;
    desktop.desktop().sleep();
    desktop.runFor(60);
    EXPECT_GT(manager->positionValidationGeneration, generation);
    desktop.desktop().wake();
    desktop.runFor(5);
    EXPECT_TRUE(logged("MenuBarObserverWorkflow",
                       "System will sleep - cancelled pending position validation and refreshed "
                       "cached separator policy"));
    EXPECT_TRUE(logged("MenuBarObserverWorkflow",
                       "System did wake - refreshed cached separator "
                       "policy"));
    EXPECT_TRUE(logged("MenuBarObserverWorkflow",
                       "Screens did wake - refreshed cached separator "
                       "policy"));
    EXPECT_EQ(manager->hidingService->state.get(), HidingState::hidden);
    expectZones(hidden, "after sleep and wake");

    // A click on the main icon shows the Hidden zone again.
    manager->actionWorkflow();
    auto button = manager->mainStatusItem()->button();
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->performClick(
        platform::appkit::Event::mouse(platform::appkit::EventType::leftMouseUp)));
    desktop.runFor(2);
    EXPECT_EQ(manager->hidingService->state.get(), HidingState::expanded);
    // Back on the screen in their old order (the spacer moved them left by its width).
    std::vector<ItemId> shownOrder, order;
    for (const auto& [id, frame] : shownFrames)
        shownOrder.push_back(id);
    auto byX = [&](std::vector<ItemId>& ids, auto frameOf) {
        std::sort(ids.begin(), ids.end(),
                  [&](ItemId a, ItemId b) { return frameOf(a).minX() < frameOf(b).minX(); });
    };
    byX(shownOrder, [&](ItemId id) { return shownFrames.at(id); });
    for (const auto& item : othersItems()) {
        order.push_back(item.id);
        EXPECT_GE(item.frame.minX(), 0) << item.identifier.value_or(item.title);
    }
    byX(order, [&](ItemId id) { return desktop.info(id).frame; });
    EXPECT_EQ(order, shownOrder);
}

}  // namespace
}  // namespace tovelin::test
