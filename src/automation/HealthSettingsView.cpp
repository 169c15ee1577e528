/*
 * Builds the settings tab that reports on the health of the program's menu bar layout and offers
 * repairs, a restore point, a layout mode and a support report. Each build takes one snapshot and
 * turns it into verdicts, whose text, color and action flag decide what the rows show. A button
 * calls an operation on the view, which starts a task for the slow part; the task writes its
 * result into the shared tab state. Layout tasks get the manager as a weak pointer and do no
 * layout work if it is already gone. Fix and Run share one in-progress flag, so only one of their
 * repairs runs at a time.
 */
#include "automation/HealthSettingsView.h"

#include <utility>

#include "app/MenuBarManager.h"
#include "app/MenuBarProfileWorkflow.h"
#include "automation/TovelinDiagnostics.h"
#include "browse/SearchService.h"
#include "menubar/scan/AccessibilityService.h"
#include "menubar/statusitems/HidingService.h"
#include "menubar/statusitems/MenuBarStatusItemRecoveryWorkflow.h"
#include "menubar/statusitems/StatusItemHealthSnapshot.h"
#include "platform/appkit/Pasteboard.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/Logger.h"
#include "platform/runtime/Clock.h"
#include "platform/runtime/Registry.h"
#include "platform/system/Workspace.h"
#include "uikit/VellButtons.h"
#include "uikit/VellColors.h"
#include "uikit/VellHelp.h"
#include "uikit/settings/CompactRows.h"

namespace tovelin {

using namespace platform::ui;
using LayoutMode = TovelinSettings::LayoutMode;

namespace {

const platform::Logger kHealthSettingsViewLog{"com.tovelin.app", "HealthSettings"};

constexpr const char* kMenuBarSettingsURL =
    "x-apple.systempreferences:com.apple.ControlCenter-Settings.extension";
constexpr const char* kAccessibilitySettingsURL =
    "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility";

// The application's one diagnostics service: its redacted Markdown report.
platform::Async<std::string> diagnosticsMarkdown(std::string userDescription) {
    std::shared_ptr<VellDiagnosticsService> service = diagnosticsService();
    VellDiagnosticReport report = co_await service->collectDiagnostics();
    co_return report.markdown(userDescription);
}

// The process-wide support-report source: the diagnostics service unless a test sets another.
struct SupportReportSlot {
    HealthSettingsView::SupportReportSource source = diagnosticsMarkdown;
};

// Setting a source and copying a report must reach the same slot, so it lives in the registry
// instead of in a view, which is a value that gets copied.
std::shared_ptr<SupportReportSlot> supportReportSlot() {
    return platform::Registry::instance<SupportReportSlot>(
        [] { return std::make_shared<SupportReportSlot>(); });
}

// Asks the recovery workflow on each call and keeps nothing, so a message built after a failed
// save describes the layout as it is then, not as it was when the tab was drawn.
StatusItemHealthSnapshot freshSnapshot(MenuBarManager& manager) {
    return manager.statusItemRecoveryWorkflow().statusItemHealthSnapshot();
}

// Replaces the one message of the Layout Rescue section. An empty text removes the row, since the
// section adds it only for a message that is not empty.
void setMessage(const HealthSettingsView::State& state, std::string message) {
    state.update(
        [&](HealthSettingsView::TabState& s) { s.layoutRescueMessage = std::move(message); });
}

// Second half of `runRepair`, which has already set `repairInProgress`; every way out of this task
// has to clear it. The texts are taken by value because the coroutine outlives the click that
// started it.
platform::Async<void> repairTask(std::weak_ptr<MenuBarManager> weak,
                                 HealthSettingsView::State state, std::string reason,
                                 std::string completionText) {
    auto manager = weak.lock();
    if (!manager) {
        // Without this reset the Fix and Run buttons would stay disabled and `runRepair` would
        // turn away every later call.
        state.update([](HealthSettingsView::TabState& s) { s.repairInProgress = false; });
        co_return;
    }
    // Taken before the repair: a repair that ran while the wake note held marks the postponed
    // restore for replay, and the note stays until that restore has finished.
    const bool wakeNoteBefore = manager->isHideAllOtherAllowListActive();
    StatusItemHealthSnapshot snapshot =
        co_await manager->profileWorkflow().performHealthRepair(reason);
    // Read again after the repair, because the outcome text needs both moments: a note that was
    // set before and is still set means the restore is not finished.
    const bool wakeNoteAfter = manager->isHideAllOtherAllowListActive();
    state.update([&](HealthSettingsView::TabState& s) {
        s.lastRepairDate = platform::wallNow();
        s.layoutRescueMessage = HealthSettingsView::repairOutcomeText(
            snapshot, wakeNoteBefore, wakeNoteAfter, completionText);
    });
    // The counts are refreshed before the flag is cleared, so the repair buttons stay disabled
    // until the tab shows numbers from after the repair.
    co_await HealthSettingsView::refreshCounts(state);
    state.update([](HealthSettingsView::TabState& s) { s.repairInProgress = false; });
}

// Slow path of `saveRestorePoint`, started only when the immediate save was refused and the
// separator's missing live position is the sole obstacle.
platform::Async<void> restorePointTask(std::weak_ptr<MenuBarManager> weak,
                                       HealthSettingsView::State state) {
    auto manager = weak.lock();
    if (!manager)
        co_return;
    const bool saved =
        co_await manager->profileWorkflow().createLayoutRescueRestorePointFromLiveLayout("health");
    auto owner = weak.lock();
    if (!owner)
        co_return;
    // The refusal is explained from a snapshot taken after the attempt, so the message fits the
    // state the attempt left behind.
    setMessage(state,
               saved ? "Restore point saved."
                     : MenuBarProfileWorkflow::layoutSaveBlockedMessage(freshSnapshot(*owner)));
}

platform::Async<void> restoreFollowUpTask(std::weak_ptr<MenuBarManager> weak,
                                          HealthSettingsView::State state) {
    auto manager = weak.lock();
    if (!manager)
        co_return;
    // The repair's snapshot is dropped on purpose: the message and repair date were already set by
    // `restoreLastGoodLayout`, and this follow-up changes only the counts.
    StatusItemHealthSnapshot ignored =
        co_await manager->profileWorkflow().performHealthRepair("health-restore-layout");
    (void)ignored;
    co_await HealthSettingsView::refreshCounts(state);
}

platform::Async<void> layoutModeTask(std::weak_ptr<MenuBarManager> weak,
                                     HealthSettingsView::State state, LayoutMode mode) {
    auto manager = weak.lock();
    if (!manager)
        co_return;
    // Shown before the wait so the click has a visible effect at once. For Stability the empty
    // text takes away a message left by an earlier action.
    setMessage(state, mode == LayoutMode::live ? "Live checks enabled. Verifying layout..." : "");
    std::optional<StatusItemHealthSnapshot> ignored =
        co_await manager->profileWorkflow().setLayoutMode(mode, "health");
    (void)ignored;
    // Only a switch to Live counts as a repair here: it sets the Last Repair time and replaces the
    // "Verifying" message. A switch to Stability leaves the earlier time standing.
    if (mode == LayoutMode::live) {
        state.update([](HealthSettingsView::TabState& s) {
            s.lastRepairDate = platform::wallNow();
            s.layoutRescueMessage = "Live checks enabled.";
        });
    }
    co_await HealthSettingsView::refreshCounts(state);
}

platform::Async<void> copyReportTask(HealthSettingsView::State state) {
    // Copied out of the slot before the wait, so a source set while the report is being collected
    // takes effect with the next copy and does not disturb this one.
    HealthSettingsView::SupportReportSource source = supportReportSlot()->source;
    std::string report = co_await source(HealthSettingsView::kReportDescription);
    // An empty report ends here, with the clipboard untouched and the button never reading
    // "Copied".
    if (report.empty())
        co_return;
    auto pasteboard = platform::appkit::Pasteboard::general();
    // Cleared only once the report is ready, so the user's earlier clipboard contents survive the
    // collection. Clearing has to come before the text is set, or it would wipe the report.
    pasteboard->clearContents();
    pasteboard->setString(std::move(report));
    state.update([](HealthSettingsView::TabState& s) { s.copiedDiagnostics = true; });
    // An interrupted wait ends at once: the flag goes back either way, even over a newer copy's.
    bool slept =
        co_await platform::sleep(platform::seconds(HealthSettingsView::kCopiedFlagSeconds));
    (void)slept;
    state.update([](HealthSettingsView::TabState& s) { s.copiedDiagnostics = false; });
}

}  // namespace

HealthSettingsView::HealthSettingsView()
    : menuBarManager(MenuBarManager::shared()),
      accessibilityService(AccessibilityService::shared()) {}

// An empty function puts the diagnostics service back, which keeps the slot's source callable;
// `copyReportTask` calls it without checking.
void HealthSettingsView::setSupportReportSource(SupportReportSource source) {
    supportReportSlot()->source = source ? std::move(source) : diagnosticsMarkdown;
}

// ---- Derived values ----------------------------------------------------------------------------

HealthVerdict HealthSettingsView::accessibilityVerdict(bool granted) {
    // The last field of a verdict, `offersAction`, is what makes `body` add a button: false here,
    // true for the missing permission, which gets the Open button.
    if (granted)
        return {"OK", Color::green(), "checkmark.circle.fill",
                "Tovelin has Accessibility permission and can inspect, reveal, and arrange menu "
                "bar items.",
                false};
    return {"Needs Action", Color::orange(), "exclamationmark.triangle.fill",
            "Tovelin needs Accessibility permission before Browse Icons, Arrange Now, and "
            "diagnostics can inspect menu bar items.",
            true};
}

// Only `stale` and `missing` offer a Fix. Cached positions are good enough to use, and shielded
// ones are in a passing state, so both show a badge alone.
HealthVerdict HealthSettingsView::geometryVerdict(StatusItemGeometryConfidence geometry) {
    const std::string symbol = "point.3.connected.trianglepath.dotted";
    switch (geometry) {
        case StatusItemGeometryConfidence::live:
            return {"High", Color::green(), symbol,
                    "Tovelin has current menu bar anchor positions from the live system.", false};
        case StatusItemGeometryConfidence::cached:
            return {"Good", Color::green(), symbol,
                    "Tovelin has usable saved menu bar anchor positions and will refresh them "
                    "when needed.",
                    false};
        case StatusItemGeometryConfidence::shielded:
            return {"Protected", Color::cyan(), symbol,
                    "Tovelin is protecting the layout while macOS is temporarily hiding or moving "
                    "menu bar items.",
                    false};
        case StatusItemGeometryConfidence::stale:
            return {"Needs Check", Color::orange(), symbol,
                    "Tovelin can run Arrange Now to refresh older menu bar anchor positions.",
                    true};
        // Leaves the switch for the return below it, which makes "Needs Repair" the answer for any
        // value without a case of its own too.
        case StatusItemGeometryConfidence::missing:
            break;
    }
    return {"Needs Repair", Color::red(), symbol,
            "Tovelin does not have enough menu bar anchor data. Run Arrange Now to rebuild it.",
            true};
}

HealthVerdict HealthSettingsView::itemsVerdict(bool isHiddenBySystem,
                                               StatusItemStructure structure) {
    HealthVerdict verdict;
    verdict.symbol = "menubar.rectangle";
    // Color and action depend on the structure alone and are set before the system case is looked
    // at. With `isHiddenBySystem` and `unattachedWindows`, for example, the badge reads "Hidden by
    // macOS" in orange and a Fix is still offered.
    const bool ready = structure == StatusItemStructure::ready;
    verdict.color = ready ? Color::green() : Color::orange();
    verdict.offersAction = !ready;
    // Comes before the switch because its advice, a look at System Settings, replaces whatever the
    // structure would say.
    if (isHiddenBySystem) {
        verdict.text = "Hidden by macOS";
        verdict.help =
            "macOS says Tovelin's menu bar items are visible, but their windows are detached. "
            "Check System Settings > Menu Bar > Allow in Menu Bar for Tovelin.";
        return verdict;
    }
    switch (structure) {
        case StatusItemStructure::ready:
            verdict.text = "Ready";
            verdict.help =
                "Tovelin can see the expected visible, hidden, and always-hidden item groups.";
            break;
        case StatusItemStructure::missingItems:
            verdict.text = "Missing";
            verdict.help = "Some expected menu bar items are not currently visible to Tovelin.";
            break;
        case StatusItemStructure::invisibleItems:
            verdict.text = "Hidden";
            verdict.help =
                "macOS is reporting some menu bar items as hidden or unavailable right now.";
            break;
        case StatusItemStructure::unattachedWindows:
            verdict.text = "Detached";
            verdict.help =
                "Some menu bar windows are detached from their expected anchors. Arrange Now can "
                "repair this.";
            break;
    }
    return verdict;
}

// The Stability text has to name a button the user can see. "Fix" exists only while a verdict
// offers it, so otherwise the text points to Arrange Now, which is always on the tab. The Live
// text names no button and ignores `fixOffered`.
std::string HealthSettingsView::layoutModeCaption(LayoutMode mode, bool fixOffered) {
    if (mode == LayoutMode::live)
        return "Tovelin also re-checks the layout after sleep/wake and when displays are connected "
               "or disconnected. Good if icons sometimes scramble after wake.";
    if (!fixOffered)
        return "Hands-off: Tovelin only fixes its icon layout when it starts or when you run "
               "Arrange Now. Good if your setup rarely changes.";
    return "Hands-off: Tovelin only fixes its icon layout when it starts or when you click Fix. "
           "Good if your setup rarely changes.";
}

std::string HealthSettingsView::restorePointCreatedText(
    const std::optional<platform::Date>& createdAt) {
    // Shows date and time, since a restore point is kept in the settings and may be days old.
    if (!createdAt)
        return "Not created";
    return platform::formatDate(*createdAt, platform::DateFormatStyle::mediumStyle,
                                platform::DateFormatStyle::shortStyle);
}

// Gives the time of day without a date, or "Not run" while the moment is unset. Both moments shown
// this way live in the tab's state, not in the settings.
std::string HealthSettingsView::momentText(const std::optional<platform::Date>& moment) {
    if (!moment)
        return "Not run";
    return platform::formatDate(*moment, platform::DateFormatStyle::none,
                                platform::DateFormatStyle::shortStyle);
}

std::string HealthSettingsView::repairOutcomeText(const StatusItemHealthSnapshot& finalSnapshot,
                                                  bool wakeNoteBefore, bool wakeNoteAfter,
                                                  const std::string& completionText) {
    // The repair is judged by the same rule that decides whether a layout may be saved, so a
    // success message appears only for a layout that could also become a restore point. This test
    // comes first: a layout that fails it is reported even while the wake note is set.
    if (!MenuBarProfileWorkflow::canSaveLayout(finalSnapshot)) {
        if (finalSnapshot.offMenuBar)
            return "macOS may be hiding Tovelin's icons. Check System Settings > Menu Bar > Allow "
                   "in Menu Bar for Tovelin.";
        return "Layout still needs attention.";
    }
    // Both flags are needed. Set before and cleared after means the postponed restore has
    // finished, and set only afterwards means it was not there when this repair began; either way
    // the caller's completion text is shown.
    if (wakeNoteBefore && wakeNoteAfter)
        return "Repair is running. Tovelin will clear the wake repair note after the layout "
               "restore finishes.";
    return completionText;
}

// ---- Operations --------------------------------------------------------------------------------

platform::Async<void> HealthSettingsView::refreshCounts(State state) {
    auto search = SearchService::shared();
    // Counted as the zone listing lists them: at rest the fresh classification alone takes an
    // Always Hidden icon without a pin for a Hidden one.
    SearchClassifiedApps fresh = co_await search->refreshClassifiedAppsFromKnownOwners();
    const SearchClassifiedApps apps = search->alwaysHiddenToldApartWhileHidden(std::move(fresh));
    // All numbers are written in one update, and the total is derived from the three zones: 12
    // visible, 5 hidden and 3 always hidden give 20. An icon in none of the three lists is not
    // counted.
    state.update([&](TabState& s) {
        s.visibleCount = static_cast<int>(apps.visible.size());
        s.hiddenCount = static_cast<int>(apps.hidden.size());
        s.alwaysHiddenCount = static_cast<int>(apps.alwaysHidden.size());
        s.totalCount = s.visibleCount + s.hiddenCount + s.alwaysHiddenCount;
        s.lastScanDate = platform::wallNow();
    });
}

// The flag is tested and set before the task is spawned, with no wait in between, so a second
// click finds it set and returns. The task clears it again. `reason` goes to the repair workflow,
// while `completionText` is shown only if the repair ends in a good layout.
void HealthSettingsView::runRepair(State state, const std::string& reason,
                                   const std::string& completionText) const {
    if (state->repairInProgress)
        return;
    state.update([](TabState& s) {
        s.repairInProgress = true;
        s.layoutRescueMessage = "Repairing layout...";
    });
    platform::spawn(repairTask, menuBarManager->weak_from_this(), state, reason, completionText);
}

// Tries the immediate save first and starts a task only if that is refused for a reason the task
// can overcome.
void HealthSettingsView::saveRestorePoint(State state) const {
    if (menuBarManager->profileWorkflow().createLayoutRescueRestorePoint("health")) {
        setMessage(state, "Restore point saved.");
        return;
    }
    // Hidden, the only trouble is the stretched separator: the save takes live positions itself.
    const StatusItemHealthSnapshot snapshot = freshSnapshot(*menuBarManager);
    // All four conditions must hold. If the structure is anything but `ready` or the windows are
    // not valid, live positions would not help, so the reason is shown at once and no task starts.
    // A separator that is already live means the refusal had another cause.
    const bool onlyCachedWhileHidden =
        menuBarManager->hidingService->state.get() == HidingState::hidden &&
        snapshot.structure == StatusItemStructure::ready && snapshot.windowsValid &&
        snapshot.separatorAnchorSource != MenuBarAnchorSource::live;
    if (!onlyCachedWhileHidden) {
        setMessage(state, MenuBarProfileWorkflow::layoutSaveBlockedMessage(snapshot));
        return;
    }
    platform::spawn(restorePointTask, menuBarManager->weak_from_this(), state);
}

void HealthSettingsView::restoreLastGoodLayout(State state) const {
    // A failed restore changes nothing else: the repair date stays as it was and no follow-up
    // repair is started.
    if (!menuBarManager->profileWorkflow().restoreLayoutRescueRestorePoint("health")) {
        setMessage(state, "Create a restore point first.");
        return;
    }
    state.update([](TabState& s) {
        s.lastRepairDate = platform::wallNow();
        s.layoutRescueMessage = "Last good layout restored.";
    });
    // The restored layout is already applied and reported here; the task then runs a repair over
    // it and recounts the icons.
    platform::spawn(restoreFollowUpTask, menuBarManager->weak_from_this(), state);
}

void HealthSettingsView::selectLayoutMode(State state, LayoutMode mode) const {
    // A click on the mode already chosen does nothing, so it neither starts a layout check nor
    // clears the current message.
    if (mode == menuBarManager->settings.peek().layoutMode)
        return;
    platform::spawn(layoutModeTask, menuBarManager->weak_from_this(), state, mode);
}

void HealthSettingsView::copyReport(State state) const {
    platform::spawn(copyReportTask, state);
}

// ---- The tab -----------------------------------------------------------------------------------

namespace {

Node inlineHelp(std::string text) {
    return view(VellInlineHelp{std::move(text)});
}

Node badge(const HealthVerdict& verdict) {
    return vellHelp(view(StatusBadge{verdict.text, verdict.color, verdict.symbol}), verdict.help);
}

Node tabButton(std::string title, bool prominent, std::string help, std::function<void()> action) {
    return vellHelp(
        Button(std::move(title), std::move(action)).buttonStyle(VellActionButtonStyle(prominent)),
        help);
}

Node valueText(std::string text, double opacity = 1) {
    return Text(std::move(text))
        .font(VellTypography::bodyMedium())
        .foreground(Color::white().opacity(opacity));
}

/// A verdict's badge with, when offered, its button, side by side.
Node verdictStack(const HealthVerdict& verdict, std::optional<Node> button, bool naturalWidth) {
    // An absent button becomes an empty node, so the stack has the same two children with and
    // without an action.
    Node stack = HStack(badge(verdict), button ? std::move(*button) : Empty())
                     .alignment(Alignment::center())
                     .spacing(8);
    // Fixed in width only: the row then keeps the badge and button at their natural width, while
    // the height still follows the layout.
    if (naturalWidth)
        stack.fixedSize(true, false);
    return stack;
}

}  // namespace

Node HealthSettingsView::body(Scope& scope) const {
    // Both objects are observed so that the tab is rebuilt when the layout or the permission
    // changes; the snapshot and the granted flag below are read once per build and would otherwise
    // go stale.
    scope.observe(*menuBarManager);
    scope.observe(*accessibilityService);
    State state = scope.state("tab", TabState{});
    // The button actions run after this call has returned, so they capture this copy and the state
    // handle instead of `this`.
    const HealthSettingsView self = *this;
    // A reference for reading during this build only. The actions capture `state` and never `tab`,
    // so they see the values current at the click.
    const TabState& tab = *state;
    const TovelinSettings& settings = menuBarManager->settings.peek();
    // One snapshot serves the whole build, so the missing-icon section, both verdicts and the
    // layout mode texts cannot contradict each other.
    const StatusItemHealthSnapshot snapshot = freshSnapshot(*menuBarManager);
    const bool granted = accessibilityService->isGranted.get();
    const bool wakeNote = menuBarManager->isHideAllOtherAllowListActive();
    const bool hasRestorePoint = settings.layoutRescueRestorePoint.has_value();
    const LayoutMode mode = settings.layoutMode;

    // Makes the Fix button for both verdict rows. The visible label is the same, so the
    // accessibility label tells them apart, and the reason text tells the workflow which row
    // asked. The outer lambda captures by reference because it is called only during this build;
    // the inner one copies what it needs.
    auto repairButton = [&](std::string help, std::string label, std::string reason,
                            std::string completion) {
        return tabButton(
                   "Fix", true, std::move(help),
                   [self, state, reason, completion] { self.runRepair(state, reason, completion); })
            .disabled(tab.repairInProgress)
            .accessibilityLabel(std::move(label));
    };

    // 1. Only while the system keeps the items off the menu bar.
    Node missing = when(snapshot.offMenuBar, [&] {
        return view(CompactSection{
            "Icon Missing From the Menu Bar?",
            "exclamationmark.triangle.fill",
            Color::orange(),
            {compactRow("Menu Bar settings",
                        tabButton("Open Menu Bar Settings", true,
                                  "Opens macOS System Settings so you can manage which icons are "
                                  "allowed in the menu bar.",
                                  [] { HealthSettingsView::openMenuBarSettings(); })
                            .accessibilityLabel("Open macOS Menu Bar settings")),
             inlineHelp("macOS may be hiding Tovelin's icon behind the notch or because the menu "
                        "bar is full. macOS doesn't let apps force their own icon back on screen, "
                        "so this is fixed at the system level: open Menu Bar settings to manage "
                        "what's shown, remove or reorder other menu-bar icons, or move Tovelin's "
                        "icon to the immediate left of Control Center.")}});
    });

    // 2. Status.
    const HealthVerdict access = accessibilityVerdict(granted);
    const HealthVerdict geometry = geometryVerdict(snapshot.geometryConfidence);
    const HealthVerdict items = itemsVerdict(snapshot.offMenuBar, snapshot.structure);
    // The Accessibility verdict is left out because its button is called Open. This value picks
    // the wording of the Stability help and caption, so it has to be known before the Status
    // section is built.
    const bool fixOffered = geometry.offersAction || items.offersAction;
    std::optional<Node> openButton;
    if (access.offersAction)
        openButton = tabButton("Open", true,
                               "Opens Accessibility settings so you can grant Tovelin permission.",
                               [] { HealthSettingsView::openAccessibilityPrivacySettings(); })
                         .accessibilityLabel("Open Accessibility settings");
    std::optional<Node> geometryFix;
    if (geometry.offersAction)
        geometryFix = repairButton("Runs a layout repair check now.", "Fix menu bar geometry",
                                   "health-geometry-fix", "Layout check ran.");
    std::optional<Node> itemsFix;
    if (items.offersAction)
        itemsFix = repairButton("Repairs detached or missing Tovelin item groups.",
                                "Fix Tovelin items", "health-items-fix", "Repair check ran.");
    // The action is passed on even for the segment already selected; `selectLayoutMode` is what
    // ignores that click.
    auto modeChoice = [&](std::string title, LayoutMode choice, std::string help) {
        return vellHelp(view(VellSegmentedChoiceButton{
                            std::move(title), mode == choice,
                            [self, state, choice] { self.selectLayoutMode(state, choice); }}),
                        help);
    };
    Node status = view(CompactSection{
        "Status",
        "stethoscope",
        Color::green(),
        {compactRow("Accessibility", verdictStack(access, std::move(openButton), false)),
         compactDivider(),
         compactRow("Menu Bar Geometry", verdictStack(geometry, std::move(geometryFix), true)),
         compactDivider(),
         compactRow("Tovelin Items", verdictStack(items, std::move(itemsFix), true)),
         compactDivider(),
         compactRow(
             "Layout Mode",
             HStack(modeChoice("Stability", LayoutMode::stability,
                               fixOffered ? "Hands-off: Tovelin only fixes its icon layout at "
                                            "startup or when you click Fix."
                                          : "Hands-off: Tovelin only fixes its icon layout at "
                                            "startup or when you run Arrange Now."),
                    modeChoice("Live", LayoutMode::live,
                               "Tovelin also re-checks the layout after sleep/wake, display "
                               "changes, and session changes."))
                 .alignment(Alignment::center())
                 .spacing(6)
                 .fixedSize(true, false)),
         inlineHelp(layoutModeCaption(mode, fixOffered))}});

    // 3. Layout Rescue.
    std::vector<Node> rescueRows{
        compactRow(
            "Restore Point",
            vellHelp(valueText(restorePointCreatedText(settings.layoutRescueRestorePointCreatedAt),
                               0.94),
                     "The saved known-good layout Tovelin can return to if icons drift after "
                     "restart, wake, or display changes.")),
        compactDivider(),
        compactRow("Save Current Layout",
                   tabButton("Create", false,
                             "Saves the current Tovelin icon, divider, spacer, display-backup, and "
                             "always-hidden divider positions as the restore point.",
                             [self, state] { self.saveRestorePoint(state); })),
        compactDivider(),
        compactRow(
            "Restore Last Good Layout",
            tabButton("Restore", false,
                      hasRestorePoint ? "Restores the saved layout point, recreates Tovelin's "
                                        "menu bar items, then runs the same repair path as "
                                        "Arrange Now."
                                      : "Create a restore point before using layout restore.",
                      [self, state] { self.restoreLastGoodLayout(state); })
                .disabled(!hasRestorePoint))};
    // The message row is appended last, so the rows above it keep their places when a message
    // comes or goes.
    if (!tab.layoutRescueMessage.empty()) {
        rescueRows.push_back(compactDivider());
        rescueRows.push_back(inlineHelp(tab.layoutRescueMessage));
    }
    Node rescue = view(
        CompactSection{"Layout Rescue", "lifepreserver", Color::orange(), std::move(rescueRows)});

    // 4. Menu Bar Items.
    Node counts = view(CompactSection{
        "Menu Bar Items",
        "rectangle.grid.1x2",
        Color::cyan(),
        {compactRow("Detected", valueText(std::to_string(tab.totalCount))), compactDivider(),
         compactRow("Visible / Hidden", valueText(std::to_string(tab.visibleCount) + " / " +
                                                  std::to_string(tab.hiddenCount))),
         compactDivider(),
         compactRow("Always Hidden", valueText(std::to_string(tab.alwaysHiddenCount))),
         compactDivider(),
         compactRow("Last Scan", valueText(momentText(tab.lastScanDate), 0.94))}});

    // 5. Repair.
    std::vector<Node> repairRows;
    // Depends on the manager's note and not on the tab's state, so the hint is also there when the
    // tab is opened long after the wake, and goes once the note is cleared.
    if (wakeNote) {
        repairRows.push_back(
            inlineHelp("A layout restore after wake was postponed because icon positions could "
                       "not be confirmed. Click Run to repair it now."));
        repairRows.push_back(compactDivider());
    }
    // Runs the same repair as the Fix buttons and is disabled by the same flag, but it is offered
    // whatever the verdicts say.
    repairRows.push_back(compactRow(
        "Arrange Now",
        tabButton("Run", false,
                  "Runs an immediate layout check, refreshes menu bar anchor positions, and "
                  "repairs Tovelin's visible, hidden, and always-hidden groups if needed.",
                  [self, state] { self.runRepair(state, "health", "Repair check ran."); })
            .disabled(tab.repairInProgress)));
    repairRows.push_back(compactDivider());
    repairRows.push_back(
        compactRow("Last Repair", valueText(momentText(tab.lastRepairDate), 0.94)));
    repairRows.push_back(compactDivider());
    repairRows.push_back(
        compactRow("Accessibility Settings",
                   tabButton("Open", false,
                             "Opens macOS System Settings directly to Privacy & Security > "
                             "Accessibility so you can grant or repair Tovelin's permission.",
                             [] { HealthSettingsView::openAccessibilityPrivacySettings(); })));
    Node repair = view(
        CompactSection{"Repair", "wrench.and.screwdriver", Color::orange(), std::move(repairRows)});

    // 6. Support Report; it stays usable while a copy runs.
    Node support = view(CompactSection{
        "Support Report",
        "doc.text.magnifyingglass",
        Color::blue(),
        {compactRow(
            "Diagnostics",
            tabButton(tab.copiedDiagnostics ? "Copied" : "Copy Report", tab.copiedDiagnostics,
                      "Copies a support report with current permissions, layout state, item "
                      "counts, and recent diagnostics to the clipboard.",
                      [self, state] { self.copyReport(state); }))}});

    // The missing-icon section comes first so that it tops the page when it applies. The attached
    // task fills in the counts, which until then show the defaults of a new `TabState`.
    return view(VellSettingsPage{{std::move(missing), std::move(status), std::move(rescue),
                                  std::move(counts), std::move(repair), std::move(support)}})
        .task(refreshCounts, state);
}

void HealthSettingsView::openMenuBarSettings() {
    // The address is a fixed text that always forms a URL, so the settings root
    // ("x-apple.systempreferences:") is never needed in its place.
    (void)platform::system::Workspace::shared().open(kMenuBarSettingsURL);
}

void HealthSettingsView::openAccessibilityPrivacySettings() {
    (void)platform::system::Workspace::shared().open(kAccessibilitySettingsURL);
}

}  // namespace tovelin
