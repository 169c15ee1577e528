#pragma once
// The welcome pager's last page: why the application needs the Accessibility permission, three
// things it never does, and one button that opens the Accessibility pane of System Settings (it
// never shows the system's prompt). It follows the observed service's `isGranted` both ways:
// while granted it shows a confirmation instead of the button and the instruction, also when the
// permission changes while the page is on screen. It keeps no state of its own. Main thread.
#include <memory>

#include "platform/ui/Node.h"
#include "platform/ui/State.h"

namespace tovelin {

namespace ui = platform::ui;
class AccessibilityService;

struct PermissionPage {
    std::shared_ptr<AccessibilityService> accessibilityService;
    ui::Node body(ui::Scope&) const;
    bool operator==(const PermissionPage&) const = default;
};

}  // namespace tovelin
