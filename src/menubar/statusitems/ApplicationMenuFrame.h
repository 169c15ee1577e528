#pragma once
// Where the front application's menus stand in the menu bar, read through the Accessibility
// interface: the union of the frames of its enabled menu-bar items ("AXMenuBar" children with
// "AXPosition" and "AXSize", at most 64 of them), in event coordinates (x as in AppKit). Used by
// the application-menu suppression to tell whether revealed icons reach the menus. Main thread;
// it sends a few Accessibility messages to the front application and waits for their answers.
#include <optional>

#include "platform/geometry/Geometry.h"

namespace tovelin {

/// The most menu-bar items read of the front application; a bar with more is not judged.
inline constexpr int kMaximumFrontmostMenuBarItems = 64;

/// None when there is no front application, it is this process, its menu bar cannot be read, has
/// no items or more than 64, or no enabled item has a usable frame. An item whose "AXEnabled"
/// cannot be read counts as enabled.
std::optional<platform::Rect> frontmostApplicationMenuFrame();

}  // namespace tovelin
