#pragma once
// The workspace's notification names and the user-info key of the application one concerns, as the
// platform spells them. A plain header: the workspace facade hands them to the system, and the
// simulated desktop posts them.
namespace tovelin::platform::system {

namespace WorkspaceNotification {
inline constexpr const char* didLaunchApplication = "NSWorkspaceDidLaunchApplicationNotification";
inline constexpr const char* didTerminateApplication =
    "NSWorkspaceDidTerminateApplicationNotification";
inline constexpr const char* didActivateApplication =
    "NSWorkspaceDidActivateApplicationNotification";
inline constexpr const char* didDeactivateApplication =
    "NSWorkspaceDidDeactivateApplicationNotification";
inline constexpr const char* willSleep = "NSWorkspaceWillSleepNotification";
inline constexpr const char* didWake = "NSWorkspaceDidWakeNotification";
inline constexpr const char* screensDidSleep = "NSWorkspaceScreensDidSleepNotification";
inline constexpr const char* screensDidWake = "NSWorkspaceScreensDidWakeNotification";
inline constexpr const char* activeSpaceDidChange = "NSWorkspaceActiveSpaceDidChangeNotification";
inline constexpr const char* sessionDidBecomeActive =
    "NSWorkspaceSessionDidBecomeActiveNotification";
inline constexpr const char* sessionDidResignActive =
    "NSWorkspaceSessionDidResignActiveNotification";
inline constexpr const char* accessibilityDisplayOptionsDidChange =
    "NSWorkspaceAccessibilityDisplayOptionsDidChangeNotification";
/// The user-info key of the application a notification concerns.
inline constexpr const char* applicationKey = "NSWorkspaceApplicationKey";
}  // namespace WorkspaceNotification

}  // namespace tovelin::platform::system
