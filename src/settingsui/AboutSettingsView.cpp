/*
 * Fills the shared VellAboutView with this application's name, repository, diagnostics service,
 * licence notices and one extra attachment line. The two licence texts are put together once, when
 * the program starts. At each build, body asks openSourceNotices for the list, which in turn asks
 * isAppStoreBuild whether the Sparkle notice belongs in it. Nothing is kept between builds, so
 * body makes a new page value and hands it over whole.
 */
#include "settingsui/AboutSettingsView.h"

#include <nlohmann/json.hpp>
#include <string>

#include "automation/TovelinDiagnostics.h"
#include "platform/appkit/Bundle.h"
#include "uikit/VellColors.h"
#include "uikit/system/VellDistribution.h"

namespace tovelin {

namespace {

// The MIT licence's permission and warranty text, as both packages publish it.
constexpr const char* mitPermission =
    "Permission is hereby granted, free of charge, to any person obtaining a copy of this "
    "software and associated documentation files (the \"Software\"), to deal in the Software "
    "without restriction, including without limitation the rights to use, copy, modify, merge, "
    "publish, distribute, sublicense, and/or sell copies of the Software, and to permit persons "
    "to whom the Software is furnished to do so, subject to the following conditions:\n\n"
    "The above copyright notice and this permission notice shall be included in all copies or "
    "substantial portions of the Software.\n\n"
    "THE SOFTWARE IS PROVIDED \"AS IS\", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR IMPLIED, "
    "INCLUDING BUT NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY, FITNESS FOR A PARTICULAR "
    "PURPOSE AND NONINFRINGEMENT. IN NO EVENT SHALL THE AUTHORS OR COPYRIGHT HOLDERS BE LIABLE "
    "FOR ANY CLAIM, DAMAGES OR OTHER LIABILITY, WHETHER IN AN ACTION OF CONTRACT, TORT OR "
    "OTHERWISE, ARISING FROM, OUT OF OR IN CONNECTION WITH THE SOFTWARE OR THE USE OR OTHER "
    "DEALINGS IN THE SOFTWARE.";

// Joined at start-up from this package's own heading and the shared permission text. That text is
// a constexpr pointer to a literal, so it is ready before this string is built. The heading has to
// be wrapped in a std::string, because two C strings cannot be joined with +.
const std::string keyboardShortcutsLicense =
    std::string(
        "MIT License (dependency: KeyboardShortcuts)\n\n"
        "MIT License\n\n"
        "Copyright (c) Sindre Sorhus <sindresorhus@gmail.com> (https://sindresorhus.com)"
        "\n\n") +
    mitPermission;

const std::string sparkleLicense = std::string(
                                       "Copyright (c) 2006-2013 Andy Matuschak.\n"
                                       "Copyright (c) 2009-2013 Elgato Systems GmbH.\n"
                                       "Copyright (c) 2011-2014 Kornel Lesiński.\n"
                                       "Copyright (c) 2015-2017 Mayur Pawashe.\n"
                                       "Copyright (c) 2014 C.W. Betts.\n"
                                       "Copyright (c) 2014 Petroules Corporation.\n"
                                       "Copyright (c) 2014 Big Nerd Ranch.\n"
                                       "All rights reserved.\n\n") +
                                   mitPermission;

}  // namespace

bool AboutSettingsView::isAppStoreBuild() {
    // The value itself is dropped: that the lookup yields one is the whole test. It is made again
    // at each call, not cached.
    return infoDictionaryString("AppStoreProductID", platform::appkit::Bundle::main()).has_value();
}

std::vector<VellAboutView::LicenseEntry> AboutSettingsView::openSourceNotices() {
    std::vector<VellAboutView::LicenseEntry> notices;
    notices.emplace_back("KeyboardShortcuts", "https://github.com/sindresorhus/KeyboardShortcuts",
                         keyboardShortcutsLicense);
    // Decides the length of the list: an App Store build returns one entry, any other build two,
    // with Sparkle second.
    if (!isAppStoreBuild())
        notices.emplace_back("Sparkle", "https://sparkle-project.org", sparkleLicense);
    return notices;
}

platform::ui::Node AboutSettingsView::body(platform::ui::Scope&) const {
    VellAboutView about;
    about.appName = "Tovelin";
    about.githubRepo = "Tovelin";
    about.diagnosticsService = diagnosticsService();
    about.licenses = openSourceNotices();
    about.feedbackExtraAttachments = {
        {"menubar.rectangle", "Menu bar state snapshot (separator positions and counts)"}};
    about.labels = VellAboutView::Labels::standard();
    about.identitySymbolColor = VellColors::brandTeal();
    // The page is moved into the node, so it must be complete by now; a field set after this line
    // would not reach it.
    return platform::ui::view(std::move(about));
}

}  // namespace tovelin
