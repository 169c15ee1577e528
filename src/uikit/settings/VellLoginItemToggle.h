#pragma once
// The settings row "Start automatically at login": shows whether the application starts at
// login, read afresh each time the row comes on screen, and registers or unregisters the login
// item when the user flips the switch. An ineligible install (not opened from an Applications
// folder, or from a build-products folder) or a refusal of the service snaps the switch back to
// the real status and explains why below the row (VellLoginItemPolicy.h). Main thread.
#include "platform/ui/Node.h"
#include "platform/ui/State.h"

namespace tovelin {

struct VellLoginItemToggle {
    static constexpr const char* label = "Start automatically at login";
    static constexpr const char* tooltip = "Launch this app when you log in to your Mac";
    static constexpr const char* ineligibleMessage =
        "Start at login is available after the app is opened from your Applications folder.";
    static constexpr const char* serviceFailureMessage =
        "macOS could not update Start at Login. Open System Settings → General → Login Items and "
        "try again.";

    platform::ui::Node body(platform::ui::Scope&) const;
};

}  // namespace tovelin
