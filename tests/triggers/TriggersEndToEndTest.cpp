// The reveal triggers in the running program, every service real, on the default desktop: the
// deferred set-up starts the automatic ones the settings switch on, a settings change starts and
// stops them, nothing reads the machine for a trigger that is off; a hover dwell at the top of the
// screen and the toggle shortcut pressed while another application is in front; each reveal
// judged by where the icons stand on the desktop.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/MenuBarLifecycleWorkflow.h"
#include "app/MenuBarManager.h"
#include "menubar/statusitems/HidingService.h"
#include "platform/desktop/FocusWorld.h"
#include "platform/desktop/InputWorld.h"
#include "platform/desktop/PowerWorld.h"
#include "platform/desktop/WiFiWorld.h"
#include "platform/foundation/LogStore.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/runtime/Registry.h"
#include "settings/PersistenceService.h"
#include "support/TestDesktop.h"
#include "triggers/FocusModeService.h"
#include "triggers/HoverService.h"
#include "triggers/KeyboardShortcutsService.h"
#include "triggers/NetworkTriggerService.h"
#include "triggers/ScheduleTriggerService.h"
#include "triggers/ScriptTriggerService.h"
#include "triggers/TriggerService.h"

namespace tovelin::test {
namespace {

class TriggersEndToEndTest : public ::testing::Test {
  protected:
    TriggersEndToEndTest()
        : desktop(platform::desktop::Scenario::defaultDesktop()),
          logs(std::make_shared<platform::LogStore>()),
          previousLogs(platform::LogStore::install(logs)) {
        logs->setEchoesToStandardError(false);
        desktop.context().environment.emplace("TOVELIN_UI_TESTING", "1");
        platform::desktop::FocusWorld::current()->setModes({{"com.apple.focus.work", "Work"}});
    }
    ~TriggersEndToEndTest() override {
        manager.reset();
        platform::Registry::install<MenuBarManager>(nullptr);
        platform::LogStore::install(previousLogs);
    }

    void launchWith(TovelinSettings stored) {
        stored.hasCompletedOnboarding = true;
        stored.hasCompletedHealthWizard = true;
        stored.rehideDelay = 5;
        ASSERT_TRUE(PersistenceService::shared()->saveSettings(stored));
        // Not the first launch since the passive reveals went off by default: hover stays on.
        (void)platform::UserDefaults::standard().set(
            MenuBarLifecycleWorkflow::kPassiveRevealMigrationKey, platform::PropertyList(true));
        manager = MenuBarManager::shared();
        desktop.runFor(3);  // the deferred set-up and the first hide
        ASSERT_EQ(manager->hidingService->state.get(), HidingState::hidden);
        hiddenIcon = leftmostOtherIcon();
        ASSERT_FALSE(desktop.info(hiddenIcon).onScreen);
    }
    /// The left-most icon of another application: one of the Hidden zone's.
    platform::desktop::ItemId leftmostOtherIcon() {
        std::optional<platform::desktop::StatusItemInfo> leftmost;
        for (const auto& item : desktop.desktop().statusItems()) {
            if (item.owner == desktop.desktop().selfPid() || item.fixed || !item.inMenuBar)
                continue;
            if (!leftmost || item.targetFrame.minX() < leftmost->targetFrame.minX())
                leftmost = item;
        }
        return leftmost ? leftmost->id : 0;
    }
    /// The hidden icon stands on the screen, in sight.
    bool iconsShown() { return desktop.info(hiddenIcon).onScreen; }
    bool logged(const std::string& category, const std::string& line) {
        auto lines = logs->messages(category);
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    TestDesktop desktop;
    std::shared_ptr<platform::LogStore> logs;
    std::shared_ptr<platform::LogStore> previousLogs;
    std::shared_ptr<MenuBarManager> manager;
    platform::desktop::ItemId hiddenIcon = 0;
};

TEST_F(TriggersEndToEndTest, EachTriggerRevealsTheHiddenIconsOnTheDesktop) {
    TovelinSettings stored;
    stored.showOnLowBattery = true;
    stored.showOnFocusModeChange = true;
    stored.triggerFocusModes = {"Work"};
    stored.showOnNetworkChange = true;
    stored.triggerNetworks = {"Cafe"};
    platform::desktop::PowerWorld::current()->setLevel(15);
    launchWith(stored);
    EXPECT_TRUE(manager->triggerService->isBatteryMonitorRunning());
    EXPECT_TRUE(manager->focusModeService->isMonitoring);
    EXPECT_TRUE(manager->networkTriggerService->isMonitoring);
    EXPECT_FALSE(manager->scheduleTriggerService->isMonitoring());
    EXPECT_FALSE(manager->scriptTriggerService->isRunning());

    // The battery check a minute after the start finds it low.
    desktop.runFor(58);
    // (The battery drains meanwhile: 15% a minute ago.)
    EXPECT_TRUE(logged("TriggerService", "Battery trigger: 14% <= 20% threshold"));
    EXPECT_TRUE(desktop.runUntil([&] { return iconsShown(); }, 1));
    // Auto-rehide hides them again after its delay.
    EXPECT_TRUE(desktop.runUntil([&] { return !iconsShown(); }, 10));

    platform::desktop::FocusWorld::current()->activate("com.apple.focus.work");
    EXPECT_TRUE(desktop.runUntil([&] { return iconsShown(); }, 1));
    EXPECT_TRUE(desktop.runUntil([&] { return !iconsShown(); }, 10));

    platform::desktop::WiFiWorld::current()->join("Cafe");
    EXPECT_TRUE(desktop.runUntil([&] { return iconsShown(); }, 1));
}

TEST_F(TriggersEndToEndTest, SettingsChangesStartAndStopThemAndNothingReadsForAnOffTrigger) {
    launchWith(TovelinSettings{});
    auto power = platform::desktop::PowerWorld::current();
    auto wifi = platform::desktop::WiFiWorld::current();
    // Every trigger off: no battery reads, no Wi-Fi registration, no timers of theirs.
    desktop.runFor(600);
    EXPECT_EQ(power->snapshotCount(), 0u);
    EXPECT_TRUE(wifi->monitoredEvents().empty());
    for (const auto& [place, firings] : desktop.loop().timerFirings())
        EXPECT_EQ(place.find("triggers/"), std::string::npos) << place << " fired " << firings;

    manager->settings.modify([](TovelinSettings& s) {
        s.showOnLowBattery = true;
        s.showOnNetworkChange = true;
        s.showOnFocusModeChange = true;
        s.showOnSchedule = true;
    });
    desktop.runUntilIdle();
    EXPECT_TRUE(manager->triggerService->isBatteryMonitorRunning());
    EXPECT_FALSE(wifi->monitoredEvents().empty());
    EXPECT_TRUE(manager->focusModeService->isMonitoring);
    EXPECT_TRUE(manager->scheduleTriggerService->isMonitoring());
    EXPECT_TRUE(PersistenceService::shared()->loadSettings()->showOnLowBattery);

    manager->settings.modify([](TovelinSettings& s) {
        s.showOnLowBattery = false;
        s.showOnNetworkChange = false;
        s.showOnFocusModeChange = false;
        s.showOnSchedule = false;
    });
    desktop.runUntilIdle();
    EXPECT_FALSE(manager->triggerService->isBatteryMonitorRunning());
    EXPECT_TRUE(wifi->monitoredEvents().empty());
    EXPECT_FALSE(manager->focusModeService->isMonitoring);
    EXPECT_FALSE(manager->scheduleTriggerService->isMonitoring());
    std::size_t reads = power->snapshotCount();
    desktop.runFor(600);
    EXPECT_EQ(power->snapshotCount(), reads);
}

TEST_F(TriggersEndToEndTest, AHoverDwellRevealsAndLeavingTheMenuBarRehides) {
    TovelinSettings stored;
    stored.showOnHover = true;
    stored.hoverDelay = 1;
    launchWith(stored);
    EXPECT_TRUE(manager->hoverService->isMonitoring());
    auto input = platform::desktop::InputWorld::current();
    auto move = [&](double below) {
        platform::events::Event e;
        e.type = platform::events::EventType::mouseMoved;
        e.location = {300, below};
        input->userInput(e);
        desktop.runFor(0.06);
    };
    move(8);  // the top of the screen, left of the camera housing
    desktop.runFor(0.8);
    EXPECT_FALSE(iconsShown());
    EXPECT_TRUE(desktop.runUntil([&] { return iconsShown(); }, 1));
    // More than 200 points below the top: the pointer left, and the rehide follows its delay.
    move(450);
    EXPECT_TRUE(desktop.runUntil([&] { return !iconsShown(); }, 6));
}

TEST_F(TriggersEndToEndTest, TheToggleShortcutWorksWhileAnotherApplicationIsInFront) {
    launchWith(TovelinSettings{});
    auto shortcuts = KeyboardShortcutsService::shared();
    shortcuts->menuBarManager = manager;
    shortcuts->registerHandlers();
    shortcuts->installDefaultShortcuts();
    ASSERT_NE(desktop.desktop().frontmostPid(), desktop.desktop().selfPid());
    auto press = [&] {
        for (auto type :
             {platform::events::EventType::keyDown, platform::events::EventType::keyUp}) {
            platform::events::Event e;
            e.type = type;
            e.keyCode = 42;  // Backslash
            e.flags = platform::events::flag::command;
            platform::desktop::InputWorld::current()->userInput(e);
        }
    };
    press();
    EXPECT_TRUE(desktop.runUntil([&] { return iconsShown(); }, 2));
    press();
    EXPECT_TRUE(desktop.runUntil([&] { return !iconsShown(); }, 2));
}

}  // namespace
}  // namespace tovelin::test
