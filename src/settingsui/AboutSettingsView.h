#pragma once
// The settings window's About tab: the shared library's About page filled in for Tovelin (its
// repository, the application's diagnostics service for the issue sheet, the notices of the
// packages it carries, and the menu-bar snapshot line among what a report includes). It adds
// nothing of its own and holds no state; the notices are made afresh, with new ids, at each
// build of its content. Main thread.
#include <vector>

#include "platform/ui/Node.h"
#include "platform/ui/State.h"
#include "uikit/support/VellAboutView.h"

namespace tovelin {

struct AboutSettingsView {
    /// The keyboard-shortcut package's notice, then, outside App Store builds, the update
    /// framework's.
    static std::vector<VellAboutView::LicenseEntry> openSourceNotices();
    /// A non-blank "AppStoreProductID" in the main bundle's information dictionary.
    static bool isAppStoreBuild();

    bool operator==(const AboutSettingsView&) const = default;
    platform::ui::Node body(platform::ui::Scope&) const;
};

}  // namespace tovelin
