#pragma once
// The window server's window list (CGWindowListCopyWindowInfo): one dictionary per window, front
// to back, with the platform's keys — number, owner pid and name, layer, alpha, bounds in
// top-left global coordinates ({"X", "Y", "Width", "Height"}), the on-screen flag and the name.
// Status-item windows (layer 25), ordinary windows, top-bar hosts' full-width bars and the Dock's
// windows all appear. The desktop can make the call fail, answer something that is not a list, or
// give one window missing or mistyped keys. Any thread.
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/foundation/PropertyList.h"

namespace tovelin::platform::system {

/// The list options, with the platform's bit values.
namespace WindowListOption {
inline constexpr std::uint32_t all = 0;
inline constexpr std::uint32_t onScreenOnly = 1u << 0;
inline constexpr std::uint32_t onScreenAboveWindow = 1u << 1;
inline constexpr std::uint32_t onScreenBelowWindow = 1u << 2;
inline constexpr std::uint32_t includingWindow = 1u << 3;
inline constexpr std::uint32_t excludeDesktopElements = 1u << 4;
}  // namespace WindowListOption

inline constexpr std::uint32_t kNullWindowID = 0;

/// The dictionary keys.
namespace WindowKey {
inline constexpr const char* number = "kCGWindowNumber";
inline constexpr const char* ownerPID = "kCGWindowOwnerPID";
inline constexpr const char* ownerName = "kCGWindowOwnerName";
inline constexpr const char* layer = "kCGWindowLayer";
inline constexpr const char* alpha = "kCGWindowAlpha";
inline constexpr const char* bounds = "kCGWindowBounds";
inline constexpr const char* isOnscreen = "kCGWindowIsOnscreen";
inline constexpr const char* name = "kCGWindowName";
inline constexpr const char* sharingState = "kCGWindowSharingState";
inline constexpr const char* storeType = "kCGWindowStoreType";
}  // namespace WindowKey

/// The window list: an array of dictionaries, or none when the call fails. With
/// `onScreenAboveWindow`, `onScreenBelowWindow` or `includingWindow` the list is taken relative to
/// `relativeToWindow` as the platform does.
std::optional<PropertyList> copyWindowInfo(std::uint32_t options,
                                           std::uint32_t relativeToWindow = kNullWindowID);

/// One window of the list as a reader of its owner, layer, alpha and bounds takes it, without a
/// dictionary: each value missing where the entry lacks the key or holds another type (the owner
/// and the layer only as integers, the alpha and the bounds' numbers as any number).
struct WindowListEntry {
    std::optional<std::int64_t> ownerPID;
    std::optional<std::int64_t> layer;
    std::optional<double> alpha;
    std::optional<double> x, y, width, height;
};
/// A window dictionary read as an entry.
WindowListEntry windowListEntry(const PropertyList& window);
/// The window list of copyWindowInfo read as entries, at the cost of the values read: none when
/// the call fails or its answer is not a list of dictionaries.
std::optional<std::vector<WindowListEntry>> copyWindowListEntries(
    std::uint32_t options, std::uint32_t relativeToWindow = kNullWindowID);

}  // namespace tovelin::platform::system
