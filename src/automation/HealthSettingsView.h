#pragma once
// The Health tab of the settings window: a few badges that tell whether the program can do its
// work right now (the Accessibility permission, how far the positions of its own separators can be
// trusted, the state of its own status items), how many icons it sees in each zone, and the repair
// tools: a guarded repair run, a layout restore point to save and restore, the choice of layout
// mode, links into System Settings and a support report copied to the pasteboard.
//
// The tab decides nothing about the menu bar itself. Every redraw reads a fresh health snapshot
// from the status-item recovery workflow; repairs, the restore point and the layout mode go
// through the manager's profile workflow, the counts through the search service's rescan of the
// known owners, and the report through the support-report source (the application's diagnostics
// service's Markdown report; see `setSupportReportSource`).
//
// The tab's state (`TabState`) belongs to the view: it starts afresh whenever the view comes on
// screen and nothing of it is kept. The operations take a handle to it, so the tasks they start
// may outlive the view; their late writes land in a state nobody reads. Only repair runs guard
// against overlap (`repairInProgress`); restores, mode changes and report copies may overlap each
// other and a repair, and each writes its outcome when its awaits return. Main thread.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "menubar/statusitems/StatusItemHealthSnapshot.h"
#include "platform/runtime/Task.h"
#include "platform/runtime/Time.h"
#include "platform/ui/Node.h"
#include "platform/ui/State.h"
#include "settings/TovelinSettings.h"

namespace tovelin {

class MenuBarManager;
class AccessibilityService;

/// One badge of the Status section: its text, colour, symbol and help, and whether its row offers
/// its button (Open beside the permission, Fix beside the geometry and the items).
struct HealthVerdict {
    std::string text;
    platform::ui::Color color;
    std::string symbol;
    std::string help;
    bool offersAction = false;
};

struct HealthSettingsView {
    using LayoutMode = TovelinSettings::LayoutMode;

    struct TabState {
        int visibleCount = 0;
        int hiddenCount = 0;
        int alwaysHiddenCount = 0;
        int totalCount = 0;
        /// End of the last counts refresh.
        std::optional<platform::Date> lastScanDate;
        /// The last repair run, restore or switch to live started from this tab.
        std::optional<platform::Date> lastRepairDate;
        /// True for 1.2 s after a report reached the pasteboard.
        bool copiedDiagnostics = false;
        /// The one outcome line of every operation; hidden while empty.
        std::string layoutRescueMessage;
        bool repairInProgress = false;
    };
    using State = platform::ui::State<TabState>;

    /// The support report: the Markdown report headed by the given description. Empty when none
    /// could be made.
    using SupportReportSource =
        std::function<platform::Async<std::string>(std::string userDescription)>;
    /// Where "Copy Report" takes its report from: the application's diagnostics service unless
    /// another source is set (tests); an empty one sets the service back.
    static void setSupportReportSource(SupportReportSource source);

    static constexpr double kCopiedFlagSeconds = 1.2;
    static constexpr const char* kReportDescription = "Menu bar health report";

    /// Always `MenuBarManager::shared()` and `AccessibilityService::shared()`.
    std::shared_ptr<MenuBarManager> menuBarManager;
    std::shared_ptr<AccessibilityService> accessibilityService;

    HealthSettingsView();
    platform::ui::Node body(platform::ui::Scope& scope) const;

    // ---- Derived values --------------------------------------------------------------------
    static HealthVerdict accessibilityVerdict(bool granted);
    static HealthVerdict geometryVerdict(StatusItemGeometryConfidence geometry);
    /// The system hiding the items decides the text and help; colour and Fix follow `structure`.
    static HealthVerdict itemsVerdict(bool isHiddenBySystem, StatusItemStructure structure);
    /// The caption names the control there is to press: Fix while a verdict offers it, else
    /// Arrange Now's Run.
    static std::string layoutModeCaption(LayoutMode mode, bool fixOffered);
    /// "Not created", else the date (abbreviated) and time (short) in the user's locale.
    static std::string restorePointCreatedText(const std::optional<platform::Date>& createdAt);
    /// "Not run", else the time of day (short) in the user's locale.
    static std::string momentText(const std::optional<platform::Date>& moment);

    // ---- Operations ------------------------------------------------------------------------
    /// Rescans the known owners and sets the four counts and the last scan time.
    static platform::Async<void> refreshCounts(State state);
    /// Ignored while a repair runs; otherwise starts one in a task and returns at once.
    void runRepair(State state, const std::string& reason, const std::string& completionText) const;
    void saveRestorePoint(State state) const;
    void restoreLastGoodLayout(State state) const;
    void selectLayoutMode(State state, LayoutMode mode) const;
    void copyReport(State state) const;

    /// The outcome line of a finished repair.
    static std::string repairOutcomeText(const StatusItemHealthSnapshot& finalSnapshot,
                                         bool wakeNoteBefore, bool wakeNoteAfter,
                                         const std::string& completionText);

    /// Opens the Menu Bar pane of System Settings (the settings root when its address cannot be
    /// formed). The outcome is ignored.
    static void openMenuBarSettings();
    /// Opens Privacy & Security > Accessibility in System Settings; never prompts for the
    /// permission itself. The outcome is ignored.
    static void openAccessibilityPrivacySettings();
};

}  // namespace tovelin
