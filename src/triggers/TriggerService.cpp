/*
 * Turns two system signals into profile actions: a launch notification runs handleAppLaunch, and a
 * repeating timer posts checkBattery to the main loop. Both handlers lock the weak link to the
 * manager and copy the current settings, so a changed setting takes effect at the next event
 * without restarting anything. The callbacks hold weak pointers to the service, which must
 * therefore be owned by a shared_ptr before either start method is called.
 */
#include "triggers/TriggerService.h"

#include <algorithm>

#include "app/MenuBarManager.h"
#include "app/MenuBarProfileWorkflow.h"
#include "platform/foundation/Logger.h"
#include "platform/system/PowerSources.h"
#include "platform/system/Workspace.h"

namespace tovelin {

namespace {

const platform::Logger kTriggerServiceLog{"com.tovelin.app", "TriggerService"};

constexpr double kBatteryCheckInterval = 60;

}  // namespace

TriggerService::~TriggerService() {
    // The callback holds just a weak pointer, so a check already posted to the main loop finds it
    // expired and does nothing.
    batteryCheckTimer.cancel();
}

void TriggerService::startObservingAppLaunches() {
    if (isObservingAppLaunches)
        return;
    // Without an owning shared_ptr this is empty: the observer would be registered but could not
    // reach the service, and the flag set below would block a second attempt.
    std::weak_ptr<TriggerService> weak = weak_from_this();
    cancellables.push_back(platform::system::Workspace::shared().notificationCenter().addObserver(
        platform::system::Workspace::didLaunchApplicationNotification, nullptr,
        platform::NotificationQueue::main, [weak](const platform::Notification& note) {
            if (auto service = weak.lock())
                service->handleAppLaunch(note);
        }));
    isObservingAppLaunches = true;
}

void TriggerService::handleAppLaunch(const platform::Notification& notification) {
    auto manager = menuBarManager.lock();
    if (!manager)
        return;
    // One copy serves the whole call, so the list that is searched and the action that runs belong
    // to the same state of the settings.
    const TovelinSettings settings = manager->settings.get();
    if (!settings.showOnAppLaunch)
        return;
    auto application = platform::system::Workspace::applicationFrom(notification);
    if (!application)
        return;
    auto bundleIdentifier = application->bundleIdentifier();
    if (!bundleIdentifier)
        return;
    if (std::find(settings.triggerApps.begin(), settings.triggerApps.end(), *bundleIdentifier) ==
        settings.triggerApps.end())
        return;
    kTriggerServiceLog.info("App trigger: %s launched", *bundleIdentifier);
    manager->profileWorkflow().performTriggerAction(settings.appLaunchTriggerAction,
                                                    settings.appLaunchTriggerProfileId,
                                                    "app-launch:" + *bundleIdentifier);
}

void TriggerService::startBatteryMonitor() {
    // Assigning over a running timer would lose the handle needed to cancel it.
    if (batteryCheckTimer.isValid())
        return;
    kTriggerServiceLog.info("Starting battery monitor");
    std::weak_ptr<TriggerService> weak = weak_from_this();
    batteryCheckTimer =
        platform::mainLoop().scheduleRepeating(platform::seconds(kBatteryCheckInterval), [weak] {
            // Each tick hands the check to the main queue, as a main-thread task.
            platform::mainLoop().post([weak] {
                // The lock is taken inside the posted task, since the service may be destroyed
                // between the tick and the task.
                if (auto service = weak.lock())
                    service->checkBattery();
            });
        });
}

void TriggerService::stopBatteryMonitor() {
    batteryCheckTimer.cancel();
    // Puts back the default handle the member had before the first start, so a later start can
    // schedule again.
    batteryCheckTimer = {};
    kTriggerServiceLog.info("Stopped battery monitor");
}

void TriggerService::checkBattery() {
    auto manager = menuBarManager.lock();
    if (!manager)
        return;
    const TovelinSettings settings = manager->settings.get();
    // Leaving here, or on an unreadable level, keeps wasBelowThreshold as it was, so a gap in the
    // readings is not taken for a rise above the threshold.
    if (!settings.showOnLowBattery)
        return;
    long level = batteryPercentage();
    if (level < 0)
        return;
    long threshold = static_cast<long>(settings.batteryThreshold);
    bool below = level <= threshold;
    // With a threshold of 20, the readings 22, 20, 19, 21, 20 fire at the first 20 and at the last
    // one; 19 is still the same stay below.
    if (below && !wasBelowThreshold) {
        kTriggerServiceLog.info("Battery trigger: %ld%% <= %ld%% threshold", level, threshold);
        manager->profileWorkflow().performTriggerAction(
            settings.batteryTriggerAction, settings.batteryTriggerProfileId, "battery");
    }
    wasBelowThreshold = below;
}

long TriggerService::batteryPercentage() {
    namespace system = platform::system;
    auto info = system::copyPowerSourcesInfo();
    if (!info)
        return -1;
    const auto* sources = info->list().ifArray();
    if (!sources || sources->empty())
        return -1;
    // Only the first source counts; later ones are never looked at.
    auto description = system::powerSourceDescription(*info, sources->front());
    if (!description || !description->ifDictionary())
        return -1;
    // A missing key gives nullopt instead of a null dereference.
    auto integer = [&](const char* key) -> std::optional<std::int64_t> {
        const platform::PropertyList* value = description->find(key);
        return value ? value->asInt() : std::nullopt;
    };
    auto current = integer(system::PowerSourceKey::currentCapacity);
    auto maximum = integer(system::PowerSourceKey::maxCapacity);
    if (!current || !maximum || *maximum <= 0)
        return -1;
    // Multiplying first keeps the integer division meaningful: 4321 of 5000 gives 432100 / 5000 =
    // 86, while dividing first would give 0 for every level short of full.
    return static_cast<long>(*current * 100 / *maximum);
}

}  // namespace tovelin
