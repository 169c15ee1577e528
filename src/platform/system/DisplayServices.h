#pragma once
// The display services of the window server (Quartz display services): the connected displays,
// which one is built in, and the reconfiguration callbacks. A callback runs on a thread of the
// desktop, never the main thread: first (display, begin flag) for each display a change concerns,
// then (display, the change flags). Registration may be made to fail with a chosen error. Any
// thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tovelin::platform::system {

using DisplayReconfigurationCallback =
    std::function<void(std::uint32_t display, std::uint32_t flags)>;

/// A registered callback; it is removed when the last copy of this is destroyed, or at
/// removeDisplayReconfigurationCallback.
struct DisplayReconfigurationRegistration {
    int error = 0;  // 0 on success, the window server's error otherwise
    std::shared_ptr<void> registration;
};

DisplayReconfigurationRegistration registerDisplayReconfigurationCallback(
    DisplayReconfigurationCallback callback);
/// Removes a callback; answers the window server's error (0).
int removeDisplayReconfigurationCallback(DisplayReconfigurationRegistration& registration);

/// The connected displays, primary first.
std::vector<std::uint32_t> activeDisplays();
/// The primary display, none without displays.
std::optional<std::uint32_t> mainDisplayID();
/// Whether a connected display is the built-in one (false for unknown displays).
bool isBuiltinDisplay(std::uint32_t display);

}  // namespace tovelin::platform::system
