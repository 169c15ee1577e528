#pragma once
// The Control tab's "Saved Profiles" section: the saved profiles in the store's order (by name),
// each with its last change, "Load" and a delete button, and "Save as Profile…", which proposes
// the next free default name in the page's "Save Profile" alert. A profile bundles the settings,
// the own status items' positions and the custom main icon. The store keeps at most 50; its
// refusals and failures are printed as one "[Tovelin] " line each, never shown. Main thread.
#include <vector>

#include "platform/ui/Node.h"
#include "platform/ui/State.h"
#include "settingsui/GeneralSettingsView.h"

namespace tovelin {

struct GeneralSettingsProfilesSection {
    static constexpr const char* kSaveProfileAlertMessage =
        "Save your current settings, layout, and icon to restore later.";

    GeneralSettingsView::Page page;
    platform::ui::Node body(platform::ui::Scope& scope) const;

    /// The alert's name field, "Save" and "Cancel".
    static std::vector<platform::ui::Node> saveProfileAlertActions(
        const GeneralSettingsView::Page& page);
    /// The last change as the list shows it: abbreviated date, short time.
    static std::string modifiedText(platform::Date date);
};

}  // namespace tovelin
