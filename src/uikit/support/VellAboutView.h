#pragma once
// The library's About page: the application's identity (its icon or a symbol badge, its name and
// version line), two trust lines, a "Links" section whose rows open the project's pages, the
// Donate row (only for builds not sold through a store), a sheet with the open-source notices and
// the issue sheet (`VellFeedbackView`, when a diagnostics service is given; without one "Report"
// opens the issues page in the browser).
//
// The view's one state is the sheet it shows (`activeSheet`), none when it is created. Its texts
// come from `Labels` (the library's keyed "vellui.about." texts by default) except the fixed ones
// ("Links", "Open", "View", "Report", "Donate"). An address that forms no URL opens nothing.
// `VellAboutLicenseCatalog` offers ready-made notices for packages an application may carry.
// Main thread.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/appkit/Bundle.h"
#include "platform/ui/Node.h"
#include "platform/ui/State.h"
#include "uikit/support/VellDiagnostics.h"
#include "uikit/support/VellFeedbackView.h"

namespace tovelin {

struct VellAboutView {
    struct LicenseEntry {
        std::string id;  // a fresh UUID per entry
        std::string name;
        std::string url;   // the package's project page
        std::string text;  // a licence name or its full text
        LicenseEntry(std::string name, std::string url, std::string text);
        bool operator==(const LicenseEntry&) const = default;
    };

    struct ActionLink {
        std::string title;
        std::string url;
        bool operator==(const ActionLink&) const = default;
    };

    struct Labels {
        std::string githubButtonTitle;
        std::string licensesButtonTitle;
        std::string reportBugButtonTitle;
        std::string viewIssuesButtonTitle;
        std::string trustPrefix;
        std::string trustSuffix;
        std::string secondaryTrustLine;
        std::string licenseSourceLabel;
        std::string openSourceButtonTitle;
        std::string licensesSheetTitle;
        std::string doneButtonTitle;
        std::string moreAppsButtonTitle;
        bool operator==(const Labels&) const = default;

        /// The library's texts, looked up once and kept.
        static const Labels& standard();
    };

    enum class SheetDestination { licenses, feedback };

    std::string appName;
    std::string githubRepo;
    std::shared_ptr<const VellDiagnosticsService> diagnosticsService;
    std::vector<LicenseEntry> licenses;
    std::vector<VellFeedbackAttachment> feedbackExtraAttachments;
    std::optional<ActionLink> primaryAction;
    std::optional<ActionLink> supportAction;
    Labels labels = Labels::standard();
    std::optional<std::string> versionLineText;
    std::optional<std::string> identitySymbolName;
    platform::ui::Color identitySymbolColor = platform::ui::Color::white();

    /// The maker's account on the source-hosting service, ending in a slash.
    static const std::string& repositoryBaseURL();
    /// The maker's page of applications.
    static const std::string& moreAppsURL();
    /// A non-blank `override` as given; else "Version <short version>" when the bundle has a
    /// non-blank one (untrimmed); else "Shared Source of Truth" (both keyed texts).
    static std::string versionLine(const platform::appkit::Bundle& bundle,
                                   const std::optional<std::string>& override);
    /// "licenses" or "feedback".
    static const char* sheetDestinationRawValue(SheetDestination destination);

    platform::ui::Node body(platform::ui::Scope& scope) const;
};

/// Notices for packages that applications built on the library may carry; each access makes a
/// new entry with a fresh id.
struct VellAboutLicenseCatalog {
    static VellAboutView::LicenseEntry vellUI();
    static VellAboutView::LicenseEntry updateFramework();
    static VellAboutView::LicenseEntry keyboardShortcutPackage();
    static VellAboutView::LicenseEntry hotKeyRegistrationPackage();
    static VellAboutView::LicenseEntry speechRecognitionPackage();
};

}  // namespace tovelin
