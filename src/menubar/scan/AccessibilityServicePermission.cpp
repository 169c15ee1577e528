// The Accessibility permission: tracking it, asking for it, opening the settings pane, and a
// stream of its changes.
#include "menubar/scan/AccessibilityService.h"

#include "platform/ax/Accessibility.h"
#include "platform/foundation/Logger.h"
#include "platform/runtime/MainLoop.h"
#include "platform/runtime/NotificationCenter.h"
#include "platform/system/Workspace.h"

namespace tovelin {

namespace ax = platform::ax;
using platform::Async;

namespace {

const platform::Logger kAccessibilityServicePermissionLog{"com.tovelin.app",
                                                          "AccessibilityService"};

const char* trustText(bool trusted) {
    return trusted ? "GRANTED" : "REVOKED";
}

}  // namespace

/// Re-checks the trust 0.25 s after each of the system's trust notifications.
Async<void> AccessibilityService::monitorPermission(
    std::weak_ptr<AccessibilityService> weak,
    platform::Stream<platform::Notification> notifications) {
    for (;;) {
        // An empty result means that the notification stream has ended, and the monitor ends with
        // it.
        std::optional<platform::Notification> note = co_await notifications.next();
        if (!note)
            co_return;
        // The service is locked only after both waits, so a monitor that is waiting does not keep
        // it alive; if it went away meanwhile, the task ends.
        co_await platform::sleep(platform::seconds(0.25));
        auto service = weak.lock();
        if (!service)
            co_return;
        const bool trusted = ax::isProcessTrusted();
        // The notification can concern another process, so the trust is read afresh and published
        // only when it differs from the last known value. Grants and revocations both pass through
        // here.
        if (trusted != service->isGranted.get()) {
            kAccessibilityServicePermissionLog.info("Accessibility permission changed: %s",
                                                    trustText(trusted));
            service->publishTrust(trusted);
        }
    }
}

/// Watches for the grant after an untrusted start: every 0.5 s for 10 s, then every 2 s, for at
/// most 300 s.
Async<void> AccessibilityService::pollPermission(std::weak_ptr<AccessibilityService> weak) {
    // Adds up the requested intervals, not measured time. Twenty checks at 0.5 s bring it to 10,
    // then the steps are 2 s; 300 does not yet exceed the limit, so the poll gives up when the sum
    // reaches 302.
    double elapsed = 0;
    if (platform::isCancelled())
        co_return;
    for (;;) {
        const double interval = elapsed < 10 ? 0.5 : 2.0;
        bool slept = co_await platform::sleep(platform::seconds(interval));
        // A sleep that reports false ends the poll without another check.
        if (!slept || platform::isCancelled())
            co_return;
        {
            // The strong reference lives only in this block, so it is released before the next
            // sleep and the poll cannot prolong the service's life.
            auto service = weak.lock();
            if (!service)
                co_return;
            const bool trusted = ax::isProcessTrusted();
            if (trusted != service->isGranted.get()) {
                kAccessibilityServicePermissionLog.info(
                    "Accessibility permission detected via polling: %s", trustText(trusted));
                service->publishTrust(trusted);
            }
            // Ends the poll even when another path had already published the grant. A later
            // revocation is left to monitorPermission, which keeps running.
            if (trusted) {
                kAccessibilityServicePermissionLog.debug(
                    "Accessibility granted — stopping permission poll");
                co_return;
            }
        }
        elapsed += interval;
        if (elapsed > 300) {
            kAccessibilityServicePermissionLog.debug("Permission poll timed out after 5 minutes");
            co_return;
        }
        if (platform::isCancelled())
            co_return;
    }
}

/// Forgets a stream whose consumer went away (a main-loop turn later, as the service expects).
Async<void> AccessibilityService::forgetStream(std::weak_ptr<AccessibilityService> weak,
                                               platform::Uuid id) {
    if (auto service = weak.lock())
        service->streamContinuations.erase(id);
    co_return;
}

std::shared_ptr<AccessibilityService> AccessibilityService::make() {
    auto service = std::make_shared<AccessibilityService>();
    // Tracking starts here and not in the constructor because weak_from_this() yields an empty
    // pointer until make_shared has finished.
    service->startPermissionTracking();
    service->startForgettingQuitOwners();
    return service;
}

void AccessibilityService::startPermissionTracking() {
    // The service owns both task handles, so the tasks get a weak pointer; a strong one would form
    // a cycle that keeps the service alive while they run.
    std::weak_ptr<AccessibilityService> weak = weak_from_this();
    // Observing starts now, so a change right after creation is not missed.
    auto notifications = platform::DistributedNotificationCenter::defaultCenter().notifications(
        accessibilityTrustNotification);
    permissionMonitorTask = platform::spawn(monitorPermission, weak, std::move(notifications));
    if (!isGranted.get())
        permissionPollingTask = platform::spawn(pollPermission, weak);
}

void AccessibilityService::publishTrust(bool trusted) {
    // The value is set before the streams are told, so a consumer that reads `isGranted` on waking
    // does not find the old one.
    isGranted.set(trusted);
    for (auto& [id, stream] : streamContinuations)
        stream.yield(trusted);
}

platform::Stream<bool> AccessibilityService::permissionChanges(bool includeCurrent) {
    platform::Stream<bool> stream;
    const platform::Uuid id = platform::Uuid::random();
    std::weak_ptr<AccessibilityService> weak = weak_from_this();
    // The callback captures the id and a weak pointer, so an open stream does not hold the
    // service. The entry is erased by a spawned task, not in the callback itself, which could run
    // while publishTrust iterates over the map.
    stream.onTermination([weak, id](platform::StreamTermination) {
        // Nothing to forget once the service is gone (its teardown finishes the streams).
        if (weak.expired() || !platform::MainLoop::current())
            return;
        platform::spawn(forgetStream, weak, id);
    });
    // Registering and yielding the current value happen without a suspension between them, so on
    // the main thread no change can slip in and the current value precedes later ones.
    streamContinuations.emplace(id, stream);
    if (includeCurrent)
        stream.yield(isGranted.get());
    return stream;
}

bool AccessibilityService::requestAccessibility(bool prompt) {
    const bool trusted = prompt ? ax::isProcessTrustedWithOptions(true) : ax::isProcessTrusted();
    // A negative answer leaves `isGranted` as it is; publishing a revocation is the monitor's
    // work.
    if (!trusted) {
        kAccessibilityServicePermissionLog.info("Accessibility not trusted");
        return false;
    }
    // Publishes on the first positive answer only, so repeated calls send no duplicates to the
    // streams.
    if (!isGranted.get())
        publishTrust(true);
    return true;
}

bool AccessibilityService::openAccessibilitySettings() {
    const std::string url = accessibilitySettingsURL;
    if (url.empty())
        return false;
    return platform::system::Workspace::shared().open(url);
}

}  // namespace tovelin
