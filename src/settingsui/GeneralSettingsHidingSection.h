#pragma once
// The Control tab's "Hiding Behavior" section: when revealed icons hide again, which pointer
// gestures reveal them, external monitors, application menus during an inline reveal, and the
// rule that hides every icon not explicitly kept visible. Each control writes one field of the
// manager's published settings. Turning the hide-new/unlisted rule on goes through the manager's
// hide-all-other workflow, which first reads the icons visible now; the switch shows the stored
// rule, so it reads Off until the workflow has turned the rule on. Main thread.
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Node.h"
#include "platform/ui/State.h"
#include "settings/TovelinSettings.h"

namespace tovelin {

class MenuBarManager;

struct GeneralSettingsHidingSection {
    static constexpr const char* kCheckingMessage = "Checking current menu bar...";
    static constexpr const char* kFailureMessage =
        "Tovelin couldn't turn this on safely. Open Health and repair menu bar detection, then "
        "try again.";
    static constexpr const char* kToggleIdentifier = "tovelin-hide-new-unlisted-toggle";
    static constexpr const char* kStatusIdentifier = "tovelin-hide-new-unlisted-status";

    std::shared_ptr<MenuBarManager> menuBarManager;

    GeneralSettingsHidingSection();
    explicit GeneralSettingsHidingSection(std::shared_ptr<MenuBarManager> manager)
        : menuBarManager(std::move(manager)) {}
    platform::ui::Node body(platform::ui::Scope& scope) const;

    /// "Quick (5s)", "Normal (…)", "Leisurely (…)" or "Extended (…)" after the whole seconds.
    static std::string rehideDelayLabel(double seconds);
    /// "Instant", "Quick", "Normal" or "Patient" after the whole milliseconds.
    static std::string revealDelayLabel(double seconds);
    static TovelinSettings::GestureMode gestureMode(const TovelinSettings& settings);

    /// The switch's click; `status` is the section's status line.
    static void setHideAllOther(const std::shared_ptr<MenuBarManager>& manager, bool enabled,
                                const platform::ui::State<std::optional<std::string>>& status);
};

}  // namespace tovelin
