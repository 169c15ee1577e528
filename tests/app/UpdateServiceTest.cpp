// The update service over the update framework: release build only, the check interval held to a
// day or a week, the gentle reminder (badge and notification) for scheduled updates found out of
// focus, what clears it, and the usage events.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ManagerTestSupport.h"
#include "app/UpdateService.h"
#include "menubar/statusitems/MenuBarActionWorkflow.h"
#include "platform/appkit/Application.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/SoftwareUpdate.h"
#include "platform/system/UserNotifications.h"
#include "settings/PersistenceService.h"

namespace tovelin::test {
namespace {

using platform::system::UpdateFeeds;
using platform::system::Updater;
using platform::system::UserNotificationCenter;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The tests offer updates and count requests under this address, so it must be the one the updater
// reads from the bundle.
constexpr const char* kFeed = "https://updates.example/tovelin/appcast";

// Replaces the process-wide feeds and notification center with fresh ones for each test and puts
// the previous ones back afterwards. The constructor makes no manager: a test first adjusts the
// bundle, the defaults or the services, then calls makeManager(), because the update service
// settles its channel when it is built.
class UpdateServiceTest : public ManagerTest {
  protected:
    UpdateServiceTest()
        : ManagerTest(ScenarioBuilder().laptop().app("com.example.editor").front().build()),
          feeds(std::make_shared<UpdateFeeds>()),
          notifications(std::make_shared<UserNotificationCenter>()),
          previousFeeds(UpdateFeeds::install(feeds)),
          previousNotifications(UserNotificationCenter::install(notifications)) {
        desktop.context().mainBundle.infoDictionary[Updater::kFeedURLKey] = kFeed;
    }
    ~UpdateServiceTest() override {
        // The manager goes first, so the update service is torn down while the feeds and
        // notification center it worked with are still installed.
        manager.reset();
        UpdateFeeds::install(previousFeeds);
        UserNotificationCenter::install(previousNotifications);
    }

    // Valid only after a manager has been made, as both pointers are followed unchecked.
    UpdateService& service() { return *manager->updateService; }
    /// The framework's scheduled check finds `version` while another application is in front.
    void scheduledCheckFinds(const std::string& version, bool inFocus = false) {
        feeds->offer(kFeed, {version, "build-" + version});
        if (inFocus)
            platform::appkit::Application::shared()->activate(true);
        else
            desktop.desktop().activate(desktop.pid("com.example.editor"));
        // The check is started by hand, so no test has to wait out a day or a week. Focus is
        // settled before it, since that decides between the reminder and the framework's own
        // display. Running until idle then lets the result arrive.
        service().updaterController->runScheduledCheck();
        desktop.runUntilIdle();
    }
    // nullopt means that the dock tile carries no badge.
    std::optional<std::string> badge() {
        return platform::appkit::Application::shared()->dockTile().badgeLabel;
    }
    std::vector<std::string> events() { return fakes.trace->starting("event("); }

    // These two must stay declared above the previous ones. Members are initialised in declaration
    // order, and the install calls further down hand over pointers that have to be built by then.
    std::shared_ptr<UpdateFeeds> feeds;
    std::shared_ptr<UserNotificationCenter> notifications;
    std::shared_ptr<UpdateFeeds> previousFeeds;
    std::shared_ptr<UserNotificationCenter> previousNotifications;
};

TEST(UpdateServiceRules, CheckIntervalIsOneDayOrOneWeek) {
    struct Row {
        double stored;
        double normalized;
        UpdateCheckFrequency frequency;
    };
    // The line runs at four days, halfway between one and seven: 345600 seconds becomes a week and
    // one second less becomes a day. Zero, as when nothing is stored, becomes a day.
    const Row rows[] = {
        {5 * 86400, 604800, UpdateCheckFrequency::weekly},
        {2 * 86400, 86400, UpdateCheckFrequency::daily},
        {345600, 604800, UpdateCheckFrequency::weekly},
        {345599, 86400, UpdateCheckFrequency::daily},
        {0, 86400, UpdateCheckFrequency::daily},
        {30 * 86400, 604800, UpdateCheckFrequency::weekly},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.stored);
        EXPECT_EQ(UpdateService::normalizedCheckInterval(row.stored), row.normalized);
        EXPECT_EQ(UpdateService::frequency(row.stored), row.frequency);
    }
    EXPECT_EQ(UpdateService::interval(UpdateCheckFrequency::weekly), 604800);
    EXPECT_EQ(UpdateService::interval(UpdateCheckFrequency::daily), 86400);
    EXPECT_EQ(rawValue(UpdateCheckFrequency::weekly), "weekly");
}

TEST_F(UpdateServiceTest, StoredIntervalBecomesADayOrAWeek) {
    struct Row {
        double stored;
        double interval;
    };
    for (Row row : {Row{5 * 86400, 604800}, Row{2 * 86400, 86400}}) {
        SCOPED_TRACE(row.stored);
        // The old manager is dropped before the default changes, so the next one meets the stored
        // value at start-up. Five days then reads back as 604800 seconds and two days as 86400.
        manager.reset();
        ASSERT_TRUE(platform::UserDefaults::standard().set(Updater::kCheckIntervalKey,
                                                           platform::PropertyList(row.stored)));
        makeManager();
        EXPECT_EQ(service().updaterController->updater().updateCheckInterval(), row.interval);
    }
    // The last round left the interval at a day, so weekly is a real change here.
    service().setCheckFrequency(UpdateCheckFrequency::weekly);
    EXPECT_EQ(service().checkFrequency(), UpdateCheckFrequency::weekly);
}

TEST_F(UpdateServiceTest, OnlyTheReleaseBuildUpdates) {
    // The identifier has to change before makeManager(), because it decides whether an updater
    // controller is created at all.
    desktop.context().mainBundle.bundleIdentifier = "com.tovelin.app.dev";
    makeManager();
    EXPECT_FALSE(service().updateChannelEnabled);
    EXPECT_EQ(service().updaterController, nullptr);
    // The count is taken first because only the increase matters. Refusing a manual check costs
    // one beep and a log line, with no event and no request to the feed.
    int beeps = platform::appkit::Application::shared()->beepCount();
    service().checkForUpdates();
    desktop.runUntilIdle();
    EXPECT_EQ(platform::appkit::Application::shared()->beepCount(), beeps + 1);
    EXPECT_THAT(events(), IsEmpty());
    EXPECT_EQ(feeds->requestCount(kFeed), 0);
    EXPECT_TRUE(logged("UpdateService", "Ignoring Check for Updates on non-release build"));
    EXPECT_TRUE(logged("UpdateService",
                       "Software updater disabled for non-release bundle "
                       "identifier com.tovelin.app.dev"));
}

TEST_F(UpdateServiceTest, WithoutAFeedNothingIsAsked) {
    desktop.context().mainBundle.infoDictionary->erase(Updater::kFeedURLKey);
    makeManager();
    // Eight days exceed both possible intervals, so a scheduled check would have come due
    // whichever one applied.
    desktop.runFor(8 * 86400);
    service().checkForUpdates();
    desktop.runUntilIdle();
    EXPECT_EQ(feeds->requestCount(kFeed), 0);
}

TEST_F(UpdateServiceTest, AScheduledUpdateOutOfFocusGetsOneGentleReminder) {
    makeManager();
    // The badge needs a dock icon to sit on. With this setting the app runs under the regular
    // activation policy, not as an accessory.
    manager->settings.modify([](TovelinSettings& s) { s.showDockIcon = true; });
    scheduledCheckFinds("2.4.0");
    EXPECT_TRUE(service().scheduledUpdateReminderActive);
    EXPECT_EQ(badge(), "1");
    EXPECT_EQ(platform::appkit::Application::shared()->activationPolicy(),
              platform::appkit::ApplicationActivationPolicy::regular);
    // The framework holds back its own display as long as the reminder speaks for the update.
    EXPECT_FALSE(service().updaterController->updater().shownUpdate().has_value());
    auto delivered = notifications->deliveredNotifications();
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].identifier, UpdateService::kReminderIdentifier);
    EXPECT_EQ(delivered[0].title, "Tovelin update ready");
    EXPECT_EQ(delivered[0].body, "Version 2.4.0 is ready to install.");
    EXPECT_TRUE(delivered[0].defaultSound);

    scheduledCheckFinds("2.4.0");  // reported again while the reminder shows: nothing more
    EXPECT_EQ(notifications->authorizationRequests(), 1);
    EXPECT_EQ(notifications->deliveredNotifications().size(), 1u);

    // A manual check clears the reminder before the framework checks.
    service().checkForUpdates();
    // These checks come before the loop runs again, so the reminder must be cleared within the
    // call itself. The framework's display is looked for only after the loop has run.
    EXPECT_FALSE(service().scheduledUpdateReminderActive);
    EXPECT_EQ(badge(), std::nullopt);
    EXPECT_THAT(notifications->deliveredNotifications(), IsEmpty());
    EXPECT_TRUE(logged("UpdateService", "Cleared scheduled update reminder: manual_check"));
    desktop.runUntilIdle();
    EXPECT_TRUE(service().updaterController->updater().shownUpdate().has_value());
}

TEST_F(UpdateServiceTest, InFocusTheFrameworkShowsTheUpdateItself) {
    makeManager();
    // The same offer as in the reminder test, with focus as the difference: the framework shows it
    // at once, so a reminder would only repeat it.
    scheduledCheckFinds("2.4.0", true);
    EXPECT_FALSE(service().scheduledUpdateReminderActive);
    EXPECT_TRUE(service().updaterController->updater().shownUpdate().has_value());
    EXPECT_THAT(notifications->deliveredNotifications(), IsEmpty());
}

TEST_F(UpdateServiceTest, WithoutADockIconThereIsNoBadgeAndTheAppStaysAnAccessory) {
    makeManager();
    // The refusal must be in place before the check, since permission is asked for once there is a
    // reminder to post. The reminder still counts as active without a notification, so clearing it
    // works the same way.
    notifications->setAuthorizationAnswer(false);
    scheduledCheckFinds("2.4.0");
    EXPECT_TRUE(service().scheduledUpdateReminderActive);
    EXPECT_EQ(badge(), std::nullopt);
    EXPECT_EQ(platform::appkit::Application::shared()->activationPolicy(),
              platform::appkit::ApplicationActivationPolicy::accessory);
    EXPECT_THAT(notifications->deliveredNotifications(), IsEmpty());  // permission refused
}

TEST_F(UpdateServiceTest, AttentionAndTheSessionEndClearTheReminderAndEventsGoOut) {
    makeManager();
    // The version is padded to show the trimming in the events. It becomes 2.5.0, while the build
    // loses only its trailing newline: the two spaces after build- are inside the string and stay.
    scheduledCheckFinds("  2.5.0\n");
    service().updaterController->userAttendsToUpdate();
    EXPECT_FALSE(service().scheduledUpdateReminderActive);
    EXPECT_TRUE(logged("UpdateService", "Cleared scheduled update reminder: user_attention"));
    service().updaterController->userInstallsUpdate();
    desktop.runUntilIdle();
    EXPECT_THAT(events(), ElementsAre("event(update_available,2.5.0,build-  2.5.0)",
                                      "event(update_install_started,2.5.0,build-  2.5.0)"));

    // Empties the trace so that the next expectation sees only the events of the manual check.
    fakes.trace->take();
    service().checkForUpdates();
    desktop.runUntilIdle();
    // The manual event goes out before anything is found, so it has no version or build to name
    // and says none for both.
    EXPECT_THAT(events(), ElementsAre("event(update_check_manual,none,none)",
                                      "event(update_available,2.5.0,build-  2.5.0)"));
}

TEST_F(UpdateServiceTest, TheAutomaticCheckSettingReachesTheUpdater) {
    // Built by hand instead of through makeManager(), because the workflow carries the setting to
    // the updater and the fakes would otherwise supply their own workflow.
    MenuBarManagerServices services = fakes.services();
    services.actionWorkflow = nullptr;  // the real one
    manager = MenuBarManager::make(PersistenceService::shared(), nullptr, services);
    manager->settings.modify([](TovelinSettings& s) { s.checkForUpdatesAutomatically = false; });
    manager->actionWorkflow().applyAutomaticUpdateCheckSetting();
    EXPECT_FALSE(service().updaterController->updater().automaticallyChecksForUpdates());

    // A manual request goes through although automatic checks are off, and it records the time of
    // the check in the settings.
    manager->actionWorkflow().userDidClickCheckForUpdates(nullptr);
    EXPECT_TRUE(manager->settings.get().lastUpdateCheck.has_value());
    EXPECT_TRUE(logged("MenuBarActionWorkflow", "User requested update check"));
    EXPECT_TRUE(logged("UpdateService", "User triggered check for updates"));
}

}  // namespace
}  // namespace tovelin::test
