#pragma once
// The workspace (NSWorkspace.shared): the running applications in system order (then the other
// Tovelin processes of this user, RunningApplication.h), the front
// application, where an application bundle lives, opening URLs and applications (recorded by the
// desktop, which answers with the outcome a test chose), revealing files in the file viewer, the
// display option the appearance reads, and the workspace's own notification centre.
//
// Notifications arrive on the main loop. The application a notification concerns travels as its
// pid under `applicationKey`; `applicationFrom` turns it back into a handle (none when the key is
// missing or not a pid). Any thread.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/appkit/RunningApplication.h"
#include "platform/foundation/Result.h"
#include "platform/runtime/NotificationCenter.h"
#include "platform/system/WorkspaceNotifications.h"

namespace tovelin::platform::system {

class Workspace {
  public:
    // Notification names.
    static constexpr const char* didLaunchApplicationNotification =
        WorkspaceNotification::didLaunchApplication;
    static constexpr const char* didTerminateApplicationNotification =
        WorkspaceNotification::didTerminateApplication;
    static constexpr const char* didActivateApplicationNotification =
        WorkspaceNotification::didActivateApplication;
    static constexpr const char* didDeactivateApplicationNotification =
        WorkspaceNotification::didDeactivateApplication;
    static constexpr const char* willSleepNotification = WorkspaceNotification::willSleep;
    static constexpr const char* didWakeNotification = WorkspaceNotification::didWake;
    static constexpr const char* screensDidSleepNotification =
        WorkspaceNotification::screensDidSleep;
    static constexpr const char* screensDidWakeNotification = WorkspaceNotification::screensDidWake;
    static constexpr const char* activeSpaceDidChangeNotification =
        WorkspaceNotification::activeSpaceDidChange;
    static constexpr const char* sessionDidBecomeActiveNotification =
        WorkspaceNotification::sessionDidBecomeActive;
    static constexpr const char* sessionDidResignActiveNotification =
        WorkspaceNotification::sessionDidResignActive;
    static constexpr const char* accessibilityDisplayOptionsDidChangeNotification =
        WorkspaceNotification::accessibilityDisplayOptionsDidChange;
    static constexpr const char* applicationKey = WorkspaceNotification::applicationKey;

    static Workspace shared() { return {}; }

    std::vector<appkit::RunningApplication> runningApplications() const;
    std::optional<appkit::RunningApplication> frontmostApplication() const;
    /// The "file://" URL of the application bundle with this identifier, when one is known.
    std::optional<std::string> urlForApplication(const std::string& bundleIdentifier) const;
    /// Opens a URL with its default handler; false when that fails.
    bool open(const std::string& url) const;

    struct OpenConfiguration {
        bool activates = true;
        std::vector<std::string> arguments;
    };
    using OpenCompletion =
        std::function<void(std::optional<appkit::RunningApplication>, std::optional<Error>)>;
    /// Opens an application bundle; the completion runs on another thread with the application
    /// or the error.
    void openApplication(const std::string& pathOrURL, const OpenConfiguration& configuration,
                         OpenCompletion completion) const;
    /// Shows the file viewer with these items selected.
    void activateFileViewerSelecting(const std::vector<std::string>& paths) const;
    bool accessibilityDisplayShouldReduceTransparency() const;

    /// The workspace's notification centre; a process-wide empty one without a desktop.
    NotificationCenter& notificationCenter() const;
    /// The application a workspace notification concerns.
    static std::optional<appkit::RunningApplication> applicationFrom(const Notification& note);
};

}  // namespace tovelin::platform::system
