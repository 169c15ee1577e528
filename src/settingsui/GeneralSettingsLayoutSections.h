#pragma once
// Two sections of the Control tab. "Layout Repair" chooses when the own status items are examined
// and repaired (stability: at start-up and on request; live: also after wake and display
// changes) and runs a repair at once; "Maintenance" resets every setting to its default after the
// page's confirmation. The repair, the mode change and the reset are the manager's; these
// sections only start them, in main-actor tasks whose results they do not use. The mode shown
// follows the stored `layoutMode`, so it changes only once the profile workflow stored it.
// Main thread.
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Binding.h"
#include "platform/ui/Node.h"
#include "platform/ui/State.h"
#include "settings/TovelinSettings.h"

namespace tovelin {

class MenuBarManager;

struct GeneralSettingsLayoutRepairSection {
    static constexpr const char* kReason = "control";

    std::shared_ptr<MenuBarManager> menuBarManager;
    platform::ui::Node body(platform::ui::Scope& scope) const;

    static std::string modeText(TovelinSettings::LayoutMode mode);
};

struct GeneralSettingsMaintenanceSection {
    /// The page's `showingResetAlert`.
    platform::ui::Binding<bool> showingResetAlert;
    platform::ui::Node body(platform::ui::Scope& scope) const;

    /// The buttons of the page's "Reset Settings?" alert: Cancel, then Reset.
    static std::vector<platform::ui::Node> resetAlertActions(
        const std::shared_ptr<MenuBarManager>& manager);
    static constexpr const char* kResetAlertTitle = "Reset Settings?";
    static constexpr const char* kResetAlertMessage =
        "This will reset all settings to their defaults. This cannot be undone.";
};

}  // namespace tovelin
