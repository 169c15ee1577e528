#pragma once
// The Control tab's "Data" section: the whole configuration exported to one JSON archive (the
// settings, the own status items' layout, the custom main icon and the saved profiles), and an
// archive or a plain settings record imported back. An import is read and decoded first and
// shown in the page's preview sheet; nothing changes before its Import. Applying takes a layout
// restore point, saves the profiles, writes or removes the custom icon, writes the layout and
// assigns and saves the settings, keeping the onboarding and health-check flags and the restore
// point; an import that would turn the authentication requirement off asks the device owner
// first. A file that cannot be read or decoded gets the "Import Failed" alert and changes
// nothing. The "Migration" row brings over another manager's configuration: a Bartender file is
// previewed in the same sheet and its Import runs the layout import (icons moved, one alert with
// its summary or failure); an Ice file's settings are applied at once, without a preview. Main
// thread; the panels and alerts are modal.
#include <functional>
#include <string>

#include "platform/ui/Node.h"
#include "platform/ui/State.h"
#include "settingsui/GeneralSettingsView.h"

namespace tovelin {

struct GeneralSettingsDataSection {
    static constexpr const char* kExportTitle = "Export Settings";
    static constexpr const char* kImportTitle = "Import Settings";

    GeneralSettingsView::Page page;
    platform::ui::Node body(platform::ui::Scope& scope) const;

    /// The preview sheet's content for `pending`: its plan with Cancel and Import.
    static platform::ui::Node previewSheet(const GeneralSettingsView::Page& page,
                                           const GeneralSettingsView::PendingImport& pending);
    /// What an own import applies: the record alone, or everything the archive carries.
    static GeneralSettingsView::ImportParts importParts(
        const TovelinSettingsImportPayload& payload);
};

}  // namespace tovelin
