// The manager's own operations on settings, geometry and policy: reset to defaults, the hover
// settings, the geometry cache's keep-while-hidden rule, the external-monitor policy (which never
// reveals what needs an authentication).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ManagerTestSupport.h"
#include "menubar/scan/MenuBarGeometryCache.h"
#include "menubar/statusitems/HidingService.h"
#include "platform/foundation/Preferences.h"
#include "platform/runtime/NotificationCenter.h"
#include "settingsui/MenuBarSpacingService.h"

namespace tovelin::test {
namespace {

using ::testing::ElementsAre;

// Hands a desktop scenario to the shared manager fixture. The default is a plain laptop; a test
// group that needs other displays derives from this class and passes its own scenario, since the
// scenario is fixed when the fixture is constructed.
class ManagerOperationsTest : public ManagerTest {
  protected:
    explicit ManagerOperationsTest(
        platform::desktop::Scenario scenario = ScenarioBuilder().laptop().build())
        : ManagerTest(std::move(scenario)) {}
};

TEST_F(ManagerOperationsTest, ResetToDefaultsKeepsCompletionAndRestorePoint) {
    MenuBarManager& m = makeManager();
    using platform::Preferences;
    auto preferences = Preferences::current();
    // Asserted rather than expected: if the value were never stored, finding it absent after the
    // reset would prove nothing. The read further down has to use the same key, application and
    // host.
    ASSERT_TRUE(preferences->setValue(MenuBarSpacingService::kSpacingKey, platform::PropertyList(4),
                                      Preferences::kAnyApplication, Preferences::Host::current));
    // Three fields the reset has to carry over and one, spacerCount, that it has to return to its
    // default of 0.
    m.settings.modify([](TovelinSettings& s) {
        s.hasCompletedOnboarding = true;
        s.hasCompletedHealthWizard = true;
        s.layoutRescueRestorePoint = TovelinLayoutSnapshot{};
        s.spacerCount = 6;
    });
    m.saveSettings();
    m.geometryCache->setSeparatorX(100);
    // Drains the calls recorded during setup and saving. The trace and the posted notifications
    // are both compared as complete lists below, so leftovers from setup would break the match.
    fakes.trace->take();
    auto& distributed = platform::DistributedNotificationCenter::defaultCenter();
    distributed.clearPosted();

    m.resetToDefaults();
    EXPECT_EQ(m.settings.get().spacerCount, 0);
    EXPECT_TRUE(m.settings.get().hasCompletedOnboarding);
    EXPECT_TRUE(m.settings.get().hasCompletedHealthWizard);
    EXPECT_TRUE(m.settings.get().layoutRescueRestorePoint.has_value());
    EXPECT_FALSE(m.geometryCache->separatorX().has_value());
    // The spacing value has to be gone, not overwritten with some default number.
    EXPECT_FALSE(preferences->copyValue(MenuBarSpacingService::kSpacingKey,
                                        Preferences::kAnyApplication, Preferences::Host::current));
    std::vector<std::string> posted;
    for (const auto& note : distributed.posted())
        posted.push_back(note.name);
    // ElementsAre fixes count and order, so an additional, missing or reordered notification fails
    // here, as does an unexpected call in the trace check below.
    EXPECT_THAT(posted,
                ElementsAre("com.apple.controlcenter.settingschanged",
                            "com.apple.systemuiserver.spacingchanged",
                            "com.apple.menubar.settingschanged", "NSStatusItemSpacingChanged"));
    EXPECT_THAT(fakes.trace->lines,
                ElementsAre("recovery.schedulePositionValidation(manual-layout-restore,0)",
                            "appearance.update", "hotkeys.register"));
    EXPECT_TRUE(logged("MenuBarManager", "All settings reset to defaults"));
}

// Drag is the gesture that keeps the monitor running here. trackMouseLeave follows autoRehide, and
// hoverDelay is passed through unchanged.
TEST_F(ManagerOperationsTest, HoverSettingsRunTheMonitorWhileAnyGestureNeedsIt) {
    MenuBarManager& m = makeManager();
    m.settings.modify([](TovelinSettings& s) {
        s.showOnUserDrag = true;
        s.autoRehide = false;
        s.hoverDelay = 3;
    });
    m.updateHoverService();
    EXPECT_TRUE(m.hoverService->isMonitoring());
    EXPECT_TRUE(m.hoverService->userDragEnabled());
    EXPECT_FALSE(m.hoverService->trackMouseLeave());
    EXPECT_EQ(m.hoverService->hoverDelay, 3);

    // The other settings stay as they were, so nothing asks for the monitor any longer and the
    // same update call has to stop it.
    m.settings.modify([](TovelinSettings& s) { s.showOnUserDrag = false; });
    m.updateHoverService();
    EXPECT_FALSE(m.hoverService->isMonitoring());
}

// The cache survives when the icons are hidden, the reason is not a system event, and the
// positions are in order from left to right. The first row fits with 100 < 120 < 300. Each later
// row changes one input: the reason, a right edge of 100 that leaves the separator no width, a
// main icon at 110 left of the edge at 120, or the state.
TEST_F(ManagerOperationsTest, SeparatorCacheIsKeptWhileHiddenOnlyWhenItFits) {
    struct Row {
        const char* name;
        std::string reason;
        HidingState state;
        double separator, rightEdge, main;
        bool kept;
    };
    const Row rows[] = {
        {"fitting cache while hidden", "status-item-recreate", HidingState::hidden, 100, 120, 300,
         true},
        {"a system event always clears", "wakeResume", HidingState::hidden, 100, 120, 300, false},
        {"right edge at the separator", "status-item-recreate", HidingState::hidden, 100, 100, 300,
         false},
        {"main icon left of the edge", "status-item-recreate", HidingState::hidden, 100, 120, 110,
         false},
        {"icons shown", "status-item-recreate", HidingState::expanded, 100, 120, 300, false},
    };
    MenuBarManager& m = makeManager();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // One manager serves all rows, and a row that clears the cache leaves nothing for the
        // next, so state and positions are set again each time.
        m.hidingService->state.set(row.state);
        m.geometryCache->setSeparatorX(row.separator);
        m.geometryCache->setSeparatorRightEdgeX(row.rightEdge);
        m.geometryCache->setMainStatusItemX(row.main);
        m.invalidateSeparatorGeometryCache(row.reason);
        EXPECT_EQ(m.geometryCache->separatorX().has_value(), row.kept);
    }
    for (const char* reason :
         {"screenParametersChanged", "willSleep", "screensDidSleep", "wakeResume",
          "activeSpaceChanged", "applicationActivated", "fullscreenSuppressionEnded"})
        EXPECT_TRUE(MenuBarManager::isSystemEventGeometryReason(reason)) << reason;
    // Reasons are matched by exact spelling, including case, and a session change does not count
    // as a system event.
    EXPECT_FALSE(MenuBarManager::isSystemEventGeometryReason("WakeResume"));
    EXPECT_FALSE(MenuBarManager::isSystemEventGeometryReason("sessionDidBecomeActive"));
}

/// The status items stand on an external display.
class ExternalMonitorPolicyTest : public ManagerOperationsTest {
  protected:
    // A single 1920 by 1080 screen and no laptop panel, which makes the external-monitor policy
    // apply.
    ExternalMonitorPolicyTest()
        : ManagerOperationsTest(
              ScenarioBuilder().screen({0, 0, 1920, 1080}).systemItems().build()) {}
};

TEST_F(ExternalMonitorPolicyTest, RevealsOnAnExternalDisplayButNeverPastAnAuthentication) {
    MenuBarManager& m = makeManagerWithStatusItems();
    ASSERT_EQ(m.hidingService->state.get(), HidingState::hidden);  // the first hide
    m.enforceExternalMonitorVisibilityPolicy("settingsChanged");   // policy off
    // Lets queued work finish first; otherwise a reveal that was merely still pending would pass
    // as "stayed hidden".
    desktop.runUntilIdle();
    EXPECT_EQ(m.hidingService->state.get(), HidingState::hidden);

    m.settings.modify([](TovelinSettings& s) {
        s.disableOnExternalMonitor = true;
        s.requireAuthToShowHiddenIcons = true;
    });
    // The policy itself applies even with authentication required. What the requirement blocks is
    // the reveal, not the decision to skip hiding.
    EXPECT_TRUE(m.shouldSkipHideForExternalMonitor());
    m.enforceExternalMonitorVisibilityPolicy("screenParametersChanged");
    desktop.runUntilIdle();
    EXPECT_EQ(m.hidingService->state.get(), HidingState::hidden);
    EXPECT_TRUE(logged("MenuBarManager",
                       "Enforcing external monitor visibility policy (screenParametersChanged)"));
    EXPECT_TRUE(logged("MenuBarManager",
                       "External monitor policy left hidden icons hidden: authentication is "
                       "required to show them (screenParametersChanged)"));

    // Only the authentication flag changes. The same call with the same reason now reveals the
    // icons, which shows that the flag alone held them back.
    m.settings.modify([](TovelinSettings& s) { s.requireAuthToShowHiddenIcons = false; });
    m.enforceExternalMonitorVisibilityPolicy("screenParametersChanged");
    desktop.runUntilIdle();
    EXPECT_EQ(m.hidingService->state.get(), HidingState::expanded);
    // Checks the status item as well as the state, because the reveal also has to bring the
    // separator to its shown length.
    EXPECT_EQ(m.separatorItem()->length(), HidingService::kSeparatorShownLength);
}

}  // namespace
}  // namespace tovelin::test
