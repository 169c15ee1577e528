#pragma once
// One icon as one scan measured it on the menu bar: its `RunningApp` (owner and identity) with the
// measured left edge and width in global points. The currency of scans, caches, zone
// classification and move verification; `AccessibilityService::MenuBarItemPosition` names it.
// A plain value, equatable only.
#include "menubar/scan/RunningApp.h"

namespace tovelin {

struct MenuBarItemPosition {
    RunningApp app;
    double x = 0;
    double width = 0;

    bool operator==(const MenuBarItemPosition&) const = default;
};

}  // namespace tovelin
