#pragma once
// Ready-made titles for the settings windows built with the library: common tab titles, two
// section titles and two row titles, translated once in the library's string table under
// "vellui.settings." keys (English defaults). This program labels its own tabs and reads none of
// them; other applications on the library may.
//
// Each title is looked up on its first read and kept for the life of the process, so the
// language in effect then stays, also after the user changes the system language. Two threads
// reading a title first at the same moment get the same text from one lookup. Any thread.
#include <string>

namespace tovelin {

struct VellSettingsStrings {
    static const std::string& tabGeneral();
    static const std::string& tabAbout();
    static const std::string& tabRules();
    static const std::string& tabAppearance();
    static const std::string& tabShortcuts();
    static const std::string& tabSnippets();
    static const std::string& tabSync();
    static const std::string& tabStorage();
    static const std::string& tabProviders();
    static const std::string& tabData();

    static const std::string& sectionStartup();
    static const std::string& sectionSoftwareUpdates();

    static const std::string& rowStatus();
    static const std::string& rowActions();
};

}  // namespace tovelin
