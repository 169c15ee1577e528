#pragma once
// The "Report an Issue" sheet: the user describes the problem, sees what the report will carry
// and may pick photos and videos; then either the redacted diagnostics go to the pasteboard
// (Copy), or the project's new-issue page opens in the browser pre-filled, with the full report on
// the pasteboard (Report). With media chosen, Report first prepares a local folder below the
// temporary directory ("RovaVude-Issue-Attachments-<uid>/<App>-Issue-<date>") holding
// "diagnostics.md" and copies of the files, and shows it in the Finder so the user can drag them
// into the issue. Nothing is sent from here.
//
// The temporary directory may be shared with other users ("/tmp"): both folders belong to the
// user alone (0700, and an existing one is taken only when it is a real folder of this user, not
// a link), and every file appears there whole through an exclusively created temporary file
// (0600), so nobody else can read the report or the copies, or steer them elsewhere.
//
// The sheet's state lives in its view identity and starts afresh at each presentation; its
// actions (`Actions`) are the state handles and the dismiss action, so buttons and tasks carry
// them by value. Collection runs in a task of the main loop; while one runs, Copy and Report are
// both disabled, so two never overlap. File URLs are paths. Main thread.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/runtime/Task.h"
#include "platform/runtime/Time.h"
#include "platform/ui/Node.h"
#include "platform/ui/State.h"
#include "uikit/support/VellDiagnostics.h"

namespace tovelin {

/// One more line of what a report attaches: a symbol and a label.
struct VellFeedbackAttachment {
    std::string icon;
    std::string label;
    bool operator==(const VellFeedbackAttachment&) const = default;
};

struct VellFeedbackView {
    enum class CollectingAction { report, copy };

    std::shared_ptr<const VellDiagnosticsService> diagnosticsService;
    std::vector<VellFeedbackAttachment> extraAttachments;

    static constexpr const char* attachmentsFolderName = "RovaVude-Issue-Attachments";
    /// The current user's own folder of prepared attachments in the temporary directory.
    static std::string attachmentsRoot();
    static constexpr const char* preparationFailedMessage =
        "I couldn't prepare the selected files. Try removing large or unavailable files, or use "
        "a file-sharing link.";

    /// The sheet's state and what its controls do.
    struct Actions {
        std::shared_ptr<const VellDiagnosticsService> diagnosticsService;
        platform::ui::State<std::string> issueDescription;
        platform::ui::State<std::vector<std::string>> selectedAttachmentURLs;
        platform::ui::State<std::optional<std::string>> preparedAttachmentFolder;
        platform::ui::State<std::optional<CollectingAction>> collectingAction;
        platform::ui::State<bool> didCopyDiagnostics;
        platform::ui::State<std::optional<std::string>> reportErrorMessage;
        std::function<void()> dismiss;

        /// Asks for images and movies; adds the chosen files not yet in the list, in order.
        void chooseAttachments() const;
        void removeAttachment(const std::string& url) const;
        /// Collects, then puts the Markdown report on the pasteboard; "Copied" for 2 seconds.
        void copyDiagnostics() const;
        /// Collects, then opens the issue.
        void submitReport() const;
        /// Prepares the attachment folder when files are chosen, shows it in the Finder, opens
        /// the pre-filled issue page and, without files, closes the sheet.
        void openIssue(const VellDiagnosticReport& report) const;
        /// Report is offered once there is a description and nothing is being collected.
        bool canReport() const;
    };

    /// `name` in `folder`; while that exists, "<base>-<n>[.<extension>]" from n = 2 on.
    static std::string uniqueAttachmentURL(const std::string& name, const std::string& folder);
    /// "<appName>-Issue-yyyyMMdd-HHmmss" in the current locale and time zone.
    static std::string attachmentFolderName(const std::string& appName, platform::Date date);
    /// The issue title: the description's first line, cut to 60 characters.
    static std::string issueTitle(const std::string& description);

    Actions actions(platform::ui::Scope& scope) const;
    platform::ui::Node body(platform::ui::Scope& scope) const;
};

}  // namespace tovelin
