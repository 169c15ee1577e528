#pragma once
// The Rules tab of the settings window: the six automatic reveal triggers in one section,
// "Automatic Triggers" — low battery, application launch, schedule, Wi-Fi, Focus modes and the
// user's script. Each has a switch; while it is on its detail rows follow, and every block but
// the script's ends with the Action and Profile picker (show the icons, or apply a saved profile).
//
// The tab only edits the manager's published settings: every control writes its field at once
// (each slider step and keystroke), and the manager's settings-change handling starts or stops
// the trigger services and saves. It never starts, stops or runs a trigger itself (the script
// block's test run aside) and has no Apply or Cancel. Its own state is the list of saved profiles
// the Profile menus offer, read each time the tab comes on screen; the current network and Focus
// are read afresh at every rebuild. Main thread.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Uuid.h"
#include "platform/ui/Binding.h"
#include "platform/ui/Node.h"
#include "platform/ui/State.h"
#include "settings/TovelinProfile.h"
#include "settings/TovelinSettings.h"

namespace tovelin {

class MenuBarManager;

struct RulesSettingsView {
    struct WeekdayOption {
        std::int64_t day;  // 1 = Sunday … 7 = Saturday
        const char* label;
    };
    static constexpr WeekdayOption scheduleWeekdayOptions[] = {
        {1, "Su"}, {2, "Mo"}, {3, "Tu"}, {4, "We"}, {5, "Th"}, {6, "Fr"}, {7, "Sa"}};
    /// The entry of the Focus list that stands for Focus turned off.
    static constexpr const char* kFocusOffEntry = "(Focus Off)";

    /// Always `MenuBarManager::shared()`.
    std::shared_ptr<MenuBarManager> menuBarManager;

    RulesSettingsView();
    platform::ui::Node body(platform::ui::Scope& scope) const;

    /// The Action and Profile picker of one trigger, over its two settings fields.
    static platform::ui::Node triggerActionPicker(
        platform::ui::Binding<TovelinSettings::TriggerAction> action,
        platform::ui::Binding<std::optional<platform::Uuid>> profileId,
        const std::vector<TovelinProfile>& savedProfiles);

    /// Removes every copy of the day, or adds it and sorts the list.
    void toggleWeekday(std::int64_t day) const;
    void addNetwork(const std::string& name) const;
    void removeNetwork(const std::string& name) const;
    void addFocusMode(const std::string& name) const;
    void addFocusOffEntry() const;
    void removeFocusMode(const std::string& name) const;

    /// "09:00" for 9 and 0, each part limited to its range (the stored values are not).
    static std::string timeText(std::int64_t hour, std::int64_t minute);
};

}  // namespace tovelin
