#pragma once
// The settings row "Show app in Dock": a compact toggle bound to the caller's `showDockIcon`;
// each change is stored through the binding first, then applied to the activation policy at once
// (VellActivationPolicy.h; nothing in an automated run). Main thread.
#include "platform/ui/Binding.h"
#include "platform/ui/Node.h"
#include "platform/ui/State.h"

namespace tovelin {

struct VellDockIconToggle {
    platform::ui::Binding<bool> showDockIcon;
    platform::ui::Node body(platform::ui::Scope&) const;
};

}  // namespace tovelin
