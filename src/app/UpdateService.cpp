/*
 * Runs the software updater for the release build and reminds the user of updates found by
 * scheduled checks. The constructor creates the updater only when the bundle identifier matches,
 * so methods that use it first test for it. The updater calls the Delegate, which forwards to the
 * service: finds and installs become tracked events, while the user driver's callbacks raise or
 * clear the reminder. The flag scheduledUpdateReminderActive pairs each raised reminder with one
 * clearing of badge and notification.
 */
#include "app/UpdateService.h"

#include <nlohmann/json.hpp>

#include "app/MenuBarManager.h"
#include "automation/EventTracker.h"
#include "platform/appkit/Application.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/ProcessContext.h"
#include "platform/foundation/Text.h"
#include "platform/system/UserNotifications.h"
#include "uikit/system/VellActivationPolicy.h"

namespace tovelin {

namespace {

const platform::Logger kUpdateServiceLog{"com.tovelin.app", "UpdateService"};

using platform::system::UpdateItem;

/// A version text trimmed, none when nothing is left.
std::optional<std::string> eventVersion(const std::string& text) {
    std::string value = platform::trimmed(text);
    return value.empty() ? std::nullopt : std::optional<std::string>(value);
}

// The texts are taken by value because the spawned task may run on after the caller's own strings
// are gone.
platform::Async<void> sendEvent(std::string event, std::optional<std::string> version,
                                std::optional<std::string> build) {
    co_await EventTracker::shared()->trackEvent(std::move(event), std::move(version),
                                                std::move(build));
}

platform::Async<void> postReminder(std::string displayVersion) {
    using namespace platform::system;
    auto center = UserNotificationCenter::current();
    auto granted = co_await center->requestAuthorization(AuthorizationOptions::alert |
                                                         AuthorizationOptions::sound);
    if (!granted || !*granted)
        co_return;  // refused, or asking failed: only the badge remains
    // The fixed identifier lets clearScheduledUpdateReminder find this notification again, and
    // makes a new request replace an earlier one instead of adding to it.
    NotificationRequest request{UpdateService::kReminderIdentifier, "Tovelin update ready",
                                "Version " + displayVersion + " is ready to install.", true};
    auto posted = co_await center->add(std::move(request));
    (void)posted;
}

}  // namespace

/// The updater's and the user driver's delegate, forwarding to the service.
class UpdateService::Delegate : public platform::system::UpdaterDelegate,
                                public platform::system::UserDriverDelegate {
  public:
    explicit Delegate(UpdateService& service) : service_(service) {}

    void didFindValidUpdate(const UpdateItem& update) override {
        service_.trackUpdateEvent("update_available", update);
    }
    void willInstallUpdate(const UpdateItem& update) override {
        service_.trackUpdateEvent("update_install_started", update);
    }
    bool supportsGentleScheduledUpdateReminders() override { return true; }
    bool standardUserDriverShouldHandleShowingScheduledUpdate(const UpdateItem&,
                                                              bool immediateFocus) override {
        // True lets the framework show the update itself; false leaves it to the service. The
        // outcome comes back as handleShowingUpdate in the next callback, where false leads to the
        // reminder.
        return immediateFocus;
    }
    void standardUserDriverWillHandleShowingUpdate(bool handleShowingUpdate,
                                                   const UpdateItem& update,
                                                   bool userInitiated) override {
        // Tested first, since a user who asked for the check is already looking. Only a scheduled
        // find that the framework does not show reaches the reminder.
        if (userInitiated)
            service_.clearScheduledUpdateReminder("user_initiated");
        else if (handleShowingUpdate)
            service_.clearScheduledUpdateReminder("framework_shows_update");
        else
            service_.showScheduledUpdateReminder(update);
    }
    void standardUserDriverDidReceiveUserAttention(const UpdateItem&) override {
        service_.clearScheduledUpdateReminder("user_attention");
    }
    void standardUserDriverWillFinishUpdateSession() override {
        service_.clearScheduledUpdateReminder("session_finished");
    }

  private:
    // Does not own the service: the service holds this delegate, so an owning pointer back would
    // keep both alive for good.
    UpdateService& service_;
};

UpdateService::UpdateService(MenuBarManager& manager)
    : manager(manager), delegate_(std::make_shared<Delegate>(*this)) {
    const platform::MainBundle& bundle = platform::ProcessContext::current()->mainBundle;
    updateChannelEnabled = bundle.bundleIdentifier == kReleaseBundleIdentifier;
    if (!updateChannelEnabled) {
        kUpdateServiceLog.info(
            "Software updater disabled for non-release bundle identifier %{public}s",
            bundle.bundleIdentifier.empty() ? std::string("unknown") : bundle.bundleIdentifier);
        return;
    }
    // One object fills both delegate roles. It is made in the initializer list, so it exists
    // before the updater can call it.
    updaterController =
        platform::system::StandardUpdaterController::make(true, delegate_, delegate_);
    platform::system::Updater& updater = updaterController->updater();
    // Snaps whatever interval was stored to the daily or the weekly one, so the updater's real
    // rhythm is one that the settings can show.
    updater.setUpdateCheckInterval(normalizedCheckInterval(updater.updateCheckInterval()));
    kUpdateServiceLog.info("Software updater initialized (check interval %{public}.0f s)",
                           updater.updateCheckInterval());
    const auto* profiling = bundle.infoValue(kSystemProfilingKey);
    // The type is tested before get<bool>(), which throws on a value that is not a boolean; a text
    // such as "true" is passed over. A true value is only logged, and the updater keeps running.
    if (profiling && profiling->is_boolean() && profiling->get<bool>()) {
        kUpdateServiceLog.fault(
            "Software updater system profiling is enabled: this violates the privacy "
            "policy");
    }
}

UpdateService::~UpdateService() = default;

double UpdateService::normalizedCheckInterval(double interval) {
    // An interval exactly at the threshold counts as weekly. frequency() makes the same
    // comparison, so a change to one belongs in both, or the interval in use and the choice shown
    // could differ.
    return interval >= kWeeklyThreshold ? kWeeklyInterval : kDailyInterval;
}

UpdateCheckFrequency UpdateService::frequency(double interval) {
    return interval >= kWeeklyThreshold ? UpdateCheckFrequency::weekly
                                        : UpdateCheckFrequency::daily;
}

double UpdateService::interval(UpdateCheckFrequency frequency) {
    return frequency == UpdateCheckFrequency::weekly ? kWeeklyInterval : kDailyInterval;
}

UpdateCheckFrequency UpdateService::checkFrequency() const {
    // Without an updater the answer is daily, and setCheckFrequency changes nothing, so a choice
    // made in such a build does not stick.
    return updaterController ? frequency(updaterController->updater().updateCheckInterval())
                             : UpdateCheckFrequency::daily;
}

void UpdateService::setCheckFrequency(UpdateCheckFrequency frequency) {
    if (updateChannelEnabled && updaterController)
        updaterController->updater().setUpdateCheckInterval(interval(frequency));
}

void UpdateService::checkForUpdates() {
    if (!updateChannelEnabled || !updaterController) {
        kUpdateServiceLog.info("Ignoring Check for Updates on non-release build");
        // The beep tells the user that the command was received although no check follows.
        platform::appkit::Application::shared()->beep();
        return;
    }
    // Cleared before the check starts, so an old badge or notification does not stand beside the
    // framework's own window.
    clearScheduledUpdateReminder("manual_check");
    kUpdateServiceLog.info("User triggered check for updates");
    // Spawned and not awaited, so tracking cannot hold up the check.
    platform::spawn(sendEvent, std::string("update_check_manual"), std::optional<std::string>(),
                    std::optional<std::string>());
    updaterController->checkForUpdates();
}

void UpdateService::showScheduledUpdateReminder(const UpdateItem& update) {
    // A reminder already up stays as it is, so repeated scheduled finds post one notification and
    // not one each.
    if (scheduledUpdateReminderActive)
        return;
    scheduledUpdateReminderActive = true;
    auto application = platform::appkit::Application::shared();
    if (manager.settings.peek().showDockIcon) {
        // Only an application with the regular policy has a Dock icon, so the policy is set before
        // the badge that needs it.
        application->setActivationPolicy(platform::appkit::ApplicationActivationPolicy::regular);
        application->dockTile().badgeLabel.emplace(1, '1');  // the badge "1"
    } else {
        application->dockTile().badgeLabel.reset();  // no Dock icon to mark
    }
    platform::spawn(postReminder, update.displayVersionString);
}

void UpdateService::clearScheduledUpdateReminder(const std::string& reason) {
    // Several callbacks can end the same reminder, such as user attention followed by the end of
    // the session; the first one clears it and the rest return here.
    if (!scheduledUpdateReminderActive)
        return;
    scheduledUpdateReminderActive = false;
    platform::appkit::Application::shared()->dockTile().badgeLabel.reset();
    auto center = platform::system::UserNotificationCenter::current();
    // The notification may have been shown already or may still be waiting, so it is removed from
    // both lists.
    center->removeDeliveredNotifications({kReminderIdentifier});
    center->removePendingNotificationRequests({kReminderIdentifier});
    // Showing the reminder may have changed the activation policy; this brings it back in line
    // with the setting as it stands now.
    VellActivationPolicy::scheduleApply(manager.settings.peek().showDockIcon);
    kUpdateServiceLog.info("Cleared scheduled update reminder: %s", reason);
}

void UpdateService::trackUpdateEvent(const char* event, const UpdateItem& update) {
    // The display version goes out as the version and the other one as the build: "2.1" and "210"
    // arrive as that pair, and a blank text is sent as none.
    platform::spawn(sendEvent, std::string(event), eventVersion(update.displayVersionString),
                    eventVersion(update.versionString));
}

}  // namespace tovelin
