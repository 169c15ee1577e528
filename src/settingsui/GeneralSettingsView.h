#pragma once
// The settings window's Control tab: one scrolling page of sections — Browse Icons, Hiding
// Behavior, Saved Profiles, Layout Repair, Security, Startup, Software Updates (left out of an
// App Store build), Data and Maintenance. A control that edits a settings field writes the
// manager's published settings, which the manager applies and saves; the page itself stores only
// what its own actions own: profiles, the export file and an import.
//
// The page's state lives as long as the tab's view (`Page`: handles into it, cheap to copy into
// actions and tasks) and is never stored. Each time the page comes on screen it reads the saved
// profiles and the update framework's check interval. Security: turning the authentication
// requirement for revealing hidden icons off needs the device owner's authentication, and so
// does an import that would turn it off; one prompt of this page at a time
// (`isAuthenticating`: a confirmed import that meets an open prompt waits for it to end). An
// import shows a preview first and applies nothing before its Import;
// a file that cannot be read or decoded gets an alert and changes nothing. Main thread.
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/UpdateService.h"
#include "platform/foundation/Logger.h"
#include "platform/runtime/Task.h"
#include "platform/ui/Node.h"
#include "platform/ui/State.h"
#include "settings/TovelinImportPreviewPlan.h"
#include "settings/TovelinLayoutSnapshot.h"
#include "settings/TovelinProfile.h"
#include "settings/TovelinSettings.h"
#include "settings/TovelinSettingsArchive.h"

namespace tovelin {

class MenuBarManager;

struct GeneralSettingsView {
    /// The page's log: subsystem "com.tovelin.app", category "Settings".
    static const platform::Logger& log();
    static constexpr const char* kDisableAuthReason =
        "Disable password protection for hidden icons";
    /// How long "Check Now" stays disabled, in seconds.
    static constexpr double kCheckingInterval = 5;

    /// An import waiting in the preview sheet, identified by its plan.
    struct PendingImport {
        /// One of the system's own files, read and decoded.
        struct Tovelin {
            TovelinSettingsImportPayload payload;
            TovelinImportPreviewPlan plan;
        };
        /// Another menu-bar manager's preference file, imported by the migration row.
        struct Bartender {
            std::string url;
            TovelinImportPreviewPlan plan;
        };
        std::variant<Tovelin, Bartender> value;

        const TovelinImportPreviewPlan& plan() const;
        std::string id() const { return plan().id.uuidString(); }
    };

    /// What an own import applies, taken from its payload.
    struct ImportParts {
        TovelinSettings settings;
        std::optional<TovelinLayoutSnapshot> layoutSnapshot;
        std::optional<TovelinCustomIconSnapshot> customIconSnapshot;
        std::optional<std::vector<TovelinProfile>> profiles;
        std::string message;
        /// The imported file's name, as the confirmation names it.
        std::string fileName;
    };

    /// The page's view state and its operations.
    struct Page {
        std::shared_ptr<MenuBarManager> manager;
        platform::ui::State<UpdateCheckFrequency> updateCheckFrequency;
        platform::ui::State<bool> isCheckingForUpdates;
        platform::ui::State<bool> isAuthenticating;
        platform::ui::State<std::vector<TovelinProfile>> savedProfiles;
        platform::ui::State<bool> showingSaveProfileAlert;
        platform::ui::State<std::string> newProfileName;
        platform::ui::State<bool> showingResetAlert;
        platform::ui::State<bool> showBrowseRowCustomization;
        platform::ui::State<std::optional<PendingImport>> pendingImport;

        /// Each time the page is shown: the profiles, then the frequency the updater's interval
        /// stands for (daily without an updater).
        void appear() const;
        /// A new frequency choice: the updater's interval, while the channel is enabled.
        void applyUpdateCheckFrequency(UpdateCheckFrequency frequency) const;
        void checkForUpdatesNow() const;
        /// The Security switch's write: on at once; off only after authentication.
        void setRequireAuthToShowHiddenIcons(bool value) const;
        /// The Browse Icons view choice (true: Second Menu Bar), taking effect on an open window.
        void applyBrowseIconsViewSelection(bool useSecondMenuBar) const;

        // ---- Saved profiles ----------------------------------------------------------------
        void loadProfiles() const;
        void beginSaveProfile() const;
        void saveNewProfile() const;
        void loadProfile(const TovelinProfile& profile) const;
        void removeProfile(const TovelinProfile& profile) const;

        // ---- Export and import -------------------------------------------------------------
        void exportSettings() const;
        void importSettings() const;
        /// The preview's Import for `pending` as it was when the sheet was built.
        void confirmPendingImport(const PendingImport& pending) const;
        void applyPendingImport(const ImportParts& parts) const;

        // ---- Migration from another menu-bar manager --------------------------------------
        /// Picks a Bartender preference file and previews its import.
        void importBartenderSettings() const;
        /// Reads and parses the file and scans the menu bar; the preview sheet opens with the
        /// plan, or the failure alert shows and nothing changes.
        platform::Async<void> prepareBartenderPreview(std::string url) const;
        /// The previewed import's run, then one alert with its summary or its failure.
        platform::Async<void> runBartenderImport(std::string url) const;
        /// Picks an Ice preference file and applies its settings at once (no preview).
        void importIceSettings() const;
    };

    /// The device owner's authentication with the reason above; false on any refusal or error.
    static platform::Async<bool> authenticateToDisable();

    std::shared_ptr<MenuBarManager> menuBarManager;

    GeneralSettingsView();
    platform::ui::Node body(platform::ui::Scope& scope) const;
};

}  // namespace tovelin
