/*
 * Defines the title accessors through one macro, which gives each its own cached string. The first
 * read of a title looks it up and later reads return a reference to the same text, so callers may
 * keep that reference.
 */
#include "uikit/settings/VellSettingsStrings.h"

#include "uikit/VellStrings.h"

namespace tovelin {

// A local static is initialised once, on first use, and a second thread arriving meanwhile waits
// for that one lookup: the resolution the titles promise.
#define VELL_SETTINGS_STRING(name, key, english)                               \
    const std::string& VellSettingsStrings::name() {                           \
        static const std::string text = vellLocalizedString((key), (english)); \
        return text;                                                           \
    }

// Each entry pairs an accessor declared in the header with its key and English default: the first
// call of tabGeneral looks up "vellui.settings.tab.general" with "General" as the default. A new
// title needs both the declaration and an entry here, or its use fails to link.
VELL_SETTINGS_STRING(tabGeneral, "vellui.settings.tab.general", "General")
VELL_SETTINGS_STRING(tabAbout, "vellui.settings.tab.about", "About")
VELL_SETTINGS_STRING(tabRules, "vellui.settings.tab.rules", "Rules")
VELL_SETTINGS_STRING(tabAppearance, "vellui.settings.tab.appearance", "Appearance")
VELL_SETTINGS_STRING(tabShortcuts, "vellui.settings.tab.shortcuts", "Shortcuts")
VELL_SETTINGS_STRING(tabSnippets, "vellui.settings.tab.snippets", "Snippets")
VELL_SETTINGS_STRING(tabSync, "vellui.settings.tab.sync", "Sync")
VELL_SETTINGS_STRING(tabStorage, "vellui.settings.tab.storage", "Storage")
VELL_SETTINGS_STRING(tabProviders, "vellui.settings.tab.providers", "Providers")
VELL_SETTINGS_STRING(tabData, "vellui.settings.tab.data", "Data")
VELL_SETTINGS_STRING(sectionStartup, "vellui.settings.section.startup", "Startup")
VELL_SETTINGS_STRING(sectionSoftwareUpdates, "vellui.settings.section.software_updates",
                     "Software Updates")
VELL_SETTINGS_STRING(rowStatus, "vellui.settings.row.status", "Status")
VELL_SETTINGS_STRING(rowActions, "vellui.settings.row.actions", "Actions")

#undef VELL_SETTINGS_STRING

}  // namespace tovelin
