// The library's ready-made settings titles.
#include <gtest/gtest.h>

#include <string>

#include "uikit/settings/VellSettingsStrings.h"

namespace tovelin {
namespace {

// The titles are functions that return a reference, so the table holds plain function pointers and
// one loop checks both the wording and the identity of each text.
TEST(SettingsStringsTest, EveryTitleReadsItsEnglishDefaultOnceForTheProcess) {
    using S = VellSettingsStrings;
    // The name serves only the failure trace; a new title needs one line in the table below.
    struct Row {
        const char* name;
        const std::string& (*title)();
        const char* english;
    };
    const Row rows[] = {
        {"tabGeneral", &S::tabGeneral, "General"},
        {"tabAbout", &S::tabAbout, "About"},
        {"tabRules", &S::tabRules, "Rules"},
        {"tabAppearance", &S::tabAppearance, "Appearance"},
        {"tabShortcuts", &S::tabShortcuts, "Shortcuts"},
        {"tabSnippets", &S::tabSnippets, "Snippets"},
        {"tabSync", &S::tabSync, "Sync"},
        {"tabStorage", &S::tabStorage, "Storage"},
        {"tabProviders", &S::tabProviders, "Providers"},
        {"tabData", &S::tabData, "Data"},
        {"sectionStartup", &S::sectionStartup, "Startup"},
        {"sectionSoftwareUpdates", &S::sectionSoftwareUpdates, "Software Updates"},
        {"rowStatus", &S::rowStatus, "Status"},
        {"rowActions", &S::rowActions, "Actions"},
    };
    // Two calls must give the same address. Equal text alone would also pass if each call built a
    // new string, and callers that hold on to the reference depend on it staying the same object.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string& first = row.title();
        EXPECT_EQ(first, row.english);
        // The kept text itself, not a second lookup's copy.
        EXPECT_EQ(&row.title(), &first);
    }
}

}  // namespace
}  // namespace tovelin
