/*
 * Carries out export, import and migration for the settings page and draws the rows that start
 * them. The app's own import and one of the migrations first read the chosen file and put a plan
 * into the page's pendingImport; previewSheet shows that plan, and confirmPendingImport starts the
 * actual change. The other migration goes straight from the file panel to its import. A confirmed
 * import that would switch the authentication requirement off has to pass a prompt first, with
 * isAuthenticating marking a prompt as open so that another import waits. Steps that suspend live
 * in free coroutines taking the page by value.
 */
#include "settingsui/GeneralSettingsDataSection.h"

#include <nlohmann/json.hpp>

#include "app/MenuBarManager.h"
#include "app/MenuBarProfileWorkflow.h"
#include "app/TovelinImportJournal.h"
#include "import/BartenderImportService.h"
#include "import/IceImportService.h"
#include "import/ImportPreviewSheet.h"
#include "menubar/statusitems/StatusBarController.h"
#include "platform/appkit/Alert.h"
#include "platform/appkit/OpenPanel.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/ProcessContext.h"
#include "platform/runtime/MainLoop.h"
#include "platform/runtime/Task.h"
#include "settings/PersistenceService.h"
#include "uikit/VellButtons.h"
#include "uikit/VellColors.h"
#include "uikit/settings/CompactRows.h"

namespace tovelin {

using namespace platform::ui;
using Page = GeneralSettingsView::Page;
using PendingImport = GeneralSettingsView::PendingImport;
using ImportParts = GeneralSettingsView::ImportParts;
namespace appkit = platform::appkit;

namespace {

const platform::Logger& log() {
    return GeneralSettingsView::log();
}

// "/a/b.plist" gives "b.plist"; a path without a slash comes back whole, and one ending in a slash
// gives an empty name.
std::string lastPathComponent(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Runs modally, so the caller goes on only after the alert is dismissed. The response is dropped
// because these alerts ask nothing.
void showAlert(const std::string& title, const std::string& description, appkit::AlertStyle style) {
    appkit::Alert alert;
    alert.messageText = title;
    alert.informativeText = description;
    alert.alertStyle = style;
    (void)alert.runModal();
}

void showFailure(const std::string& title, const std::string& description) {
    showAlert(title, description, appkit::AlertStyle::warning);
}

/// An export or import that worked says so, as the Bartender and Ice imports beside them do:
/// without it the person has only the log to tell a finished export from one that never began.
void showSuccess(const std::string& title, const std::string& description) {
    showAlert(title, description, appkit::AlertStyle::informational);
}

/// A panel for one property-list file, no folders.
appkit::OpenPanel propertyListPanel(std::string title, std::string message) {
    appkit::OpenPanel panel;
    panel.allowedContentTypes = {appkit::ContentType::propertyList};
    panel.allowsMultipleSelection = false;
    panel.canChooseDirectories = false;
    panel.canChooseFiles = true;
    panel.title = std::move(title);
    panel.message = std::move(message);
    panel.prompt = "Import";
    return panel;
}

// Reads and parses the file, then leaves a plan in pendingImport; it changes no settings itself.
// Page and url are by-value parameters so that the coroutine frame owns them across the co_await,
// whatever happens to the view that started it.
platform::Async<void> prepareBartenderPreviewBody(Page page, std::string url) {
    auto bytes = platform::FileSystem::current()->readFile(url);
    // A read error is put into the same result type as a parse error, so the one check below
    // reports both.
    platform::Result<BartenderImportService::Profile> profile =
        bytes ? BartenderImportService::parseProfile(*bytes)
              : platform::Result<BartenderImportService::Profile>(tl::unexpected(bytes.error()));
    if (!profile) {
        showFailure("Bartender Import Failed", profile.error().description());
        co_return;
    }
    // Fetched only once the profile has parsed, so an unreadable file fails without waiting for
    // the lookup.
    BartenderImportService::MenuBarItemLookup lookup =
        co_await BartenderImportService::makeItemLookup();
    // The plan has to be built before the next statement, which moves url away.
    TovelinImportPreviewPlan plan =
        BartenderImportService::previewPlan(*profile, lastPathComponent(url), lookup);
    page.pendingImport.set(
        PendingImport{PendingImport::Bartender{std::move(url), std::move(plan)}});
}

// Hands over the path, not the profile parsed for the preview, which is not kept: the pending
// import holds only the url and the plan. All three outcomes end in an alert: complete, incomplete
// as a warning, or failed.
platform::Async<void> runBartenderImportBody(Page page, std::string url) {
    platform::Result<BartenderImportService::ImportSummary, BartenderImportService::Failure>
        summary = co_await TovelinImportJournal::runBartenderImport(std::move(url), *page.manager);
    // "Complete" only when every icon stands where the profile puts it; else the icons left
    // out are named first.
    if (summary)
        showAlert(summary->alertTitle(), summary->summaryText(),
                  summary->isComplete() ? appkit::AlertStyle::informational
                                        : appkit::AlertStyle::warning);
    else
        showFailure("Bartender Import Failed",
                    BartenderImportService::description(summary.error()));
}

// This migration has no preview. The question about switching a section off is passed in as a
// function, so the import service decides whether and when to ask it.
platform::Async<void> runIceImportBody(Page page, std::string url) {
    platform::Result<IceImportService::Lines, IceImportService::Failure> lines =
        co_await IceImportService::importSettings(std::move(url), *page.manager,
                                                  IceImportService::askToTurnSectionOff);
    if (lines)
        showAlert("Ice Import Complete",
                  IceImportService::summaryText(lines->applied, lines->skipped, lines->kept),
                  appkit::AlertStyle::informational);
    else
        showFailure("Ice Import Failed", IceImportService::description(lines.error()));
}

/// The custom icon as an archive or profile carries it: the file's bytes when it exists and can
/// be read, else a snapshot without an image.
TovelinCustomIconSnapshot currentCustomIcon(const PersistenceService& store) {
    TovelinCustomIconSnapshot snapshot;
    auto files = platform::FileSystem::current();
    if (files->fileExists(store.customIconPath())) {
        if (auto bytes = files->readFile(store.customIconPath()))
            snapshot.pngData = Data(bytes->begin(), bytes->end());
    }
    return snapshot;
}

// True only for the change from required to not required. An import that leaves the requirement
// on, switches it on, or finds it already off needs no prompt.
bool turnsAuthenticationOff(const Page& page, const ImportParts& parts) {
    return page.manager->settings.peek().requireAuthToShowHiddenIcons &&
           !parts.settings.requireAuthToShowHiddenIcons;
}

// Expects the caller to have set isAuthenticating before starting it, and clears the flag whether
// the prompt was passed or refused. The import is applied before the flag is cleared, so an import
// waiting on the flag sees this one's settings when it goes on.
platform::Async<void> applyAfterAuthentication(Page page, ImportParts parts) {
    bool authenticated = co_await GeneralSettingsView::authenticateToDisable();
    if (authenticated)
        page.applyPendingImport(parts);
    else
        log().notice("📥 Import blocked by auth (no changes applied)");
    page.isAuthenticating.set(false);
}

/// A confirmed import that met another prompt of this page: it waits for that prompt to end, then
/// goes the same way as if it had come then (the prompt may have changed what it needs).
platform::Async<void> applyAfterOpenPrompt(Page page, ImportParts parts) {
    log().notice("📥 Import waits for the open authentication prompt");
    while (*page.isAuthenticating) {
        // The result of the sleep does not matter: the loop condition alone decides whether to go
        // on waiting, checked about every 0.1 seconds.
        bool slept = co_await platform::sleep(platform::seconds(0.1));
        (void)slept;
    }
    // Asked again with the settings as they are now. If the requirement was switched off in the
    // meantime, there is nothing left to authenticate for and no second prompt appears.
    if (!turnsAuthenticationOff(page, parts)) {
        page.applyPendingImport(parts);
        co_return;
    }
    // Nothing suspends between the last check of the loop and this line, so another waiting import
    // on the same thread finds the flag set and keeps waiting.
    page.isAuthenticating.set(true);
    co_await applyAfterAuthentication(page, std::move(parts));
}

Node textButton(std::string title, std::function<void()> action) {
    return Button(std::move(title), std::move(action));
}

}  // namespace

// ---- Export ------------------------------------------------------------------------------------

void Page::exportSettings() const {
    appkit::SavePanel panel;
    panel.allowedContentTypes = {appkit::ContentType::json};
    panel.nameFieldStringValue = std::string(TovelinSettingsArchive::kDefaultFileName);
    panel.title = GeneralSettingsDataSection::kExportTitle;
    // A confirmed panel without a path is treated like a cancel: a log line, no alert and nothing
    // written.
    if (panel.runModal() != appkit::ModalResponse::OK || !panel.url()) {
        log().notice("📤 Export cancelled");
        return;
    }
    const std::string path = *panel.url();
    // The archive is put together only after a path was chosen, so it shows the state at that
    // moment. The profiles come from the page's own list, the icon from the file store; an icon
    // that cannot be read does not stop the export.
    TovelinSettingsArchive archive;
    archive.version = TovelinSettingsArchive::kCurrentVersion;
    archive.exportedAt = platform::mainLoop().wallNow();
    archive.settings = manager->settings.peek();
    archive.layoutSnapshot = StatusBarController::captureLayoutSnapshot();
    archive.customIconSnapshot = currentCustomIcon(*manager->fileStore());
    archive.savedProfiles = *savedProfiles;
    // Written atomically: a failed export never leaves a truncated file in place of an old one.
    // Its temporary file is made in our own folder, which every start sweeps: a kill half-way
    // leaves nothing in the folder the person chose.
    if (auto written = archive.writeFile(path, manager->fileStore()->appSupportDirectory());
        !written) {
        log().error("📤 Export failed: %{public}s", written.error().description());
        showFailure("Export Failed", written.error().description());
        return;
    }
    log().notice("📤 Exported settings to %{public}s", lastPathComponent(path));
    showSuccess("Settings Exported",
                "Your settings were saved to “" + lastPathComponent(path) + "”.");
}

// ---- Import ------------------------------------------------------------------------------------

void Page::importSettings() const {
    appkit::OpenPanel panel;
    panel.allowedContentTypes = {appkit::ContentType::json};
    panel.allowsMultipleSelection = false;
    panel.canChooseDirectories = false;
    panel.canChooseFiles = true;
    panel.title = GeneralSettingsDataSection::kImportTitle;
    if (panel.runModal() != appkit::ModalResponse::OK || !panel.url()) {
        log().notice("📥 Import cancelled");
        return;
    }
    const std::string path = *panel.url();
    const std::string fileName = lastPathComponent(path);
    // Shared by the read and the decode failure. Both return before pendingImport is touched, so a
    // failed attempt opens no preview.
    auto fail = [](const std::string& description) {
        log().error("📥 Import failed: %{public}s", description);
        showFailure("Import Failed", description);
    };
    auto bytes = platform::FileSystem::current()->readFile(path);
    if (!bytes) {
        fail(bytes.error().description());
        return;
    }
    // Accepts either form, a full archive or bare settings; which one it was is asked through
    // isArchive() here and archive() in importParts.
    auto payload = TovelinSettingsImportPayload::decode(*bytes, platform::DateStyle::iso8601);
    if (!payload) {
        fail(payload.error().description());
        return;
    }
    log().notice(payload->isArchive() ? "📥 Importing wrapped settings from %{public}s"
                                      : "📥 Importing raw settings from %{public}s",
                 fileName);
    // Has to come before the next line, which moves the payload into the pending import together
    // with this plan.
    TovelinImportPreviewPlan plan(*payload, fileName);
    pendingImport.set(PendingImport{PendingImport::Tovelin{std::move(*payload), std::move(plan)}});
}

// Splits a payload into what applyPendingImport needs. Bare settings fill in only the settings and
// the log message; layout, icon and profiles keep their default state. The file name is not known
// here, so confirmPendingImport adds it.
ImportParts GeneralSettingsDataSection::importParts(const TovelinSettingsImportPayload& payload) {
    ImportParts parts;
    parts.settings = payload.settings();
    if (const TovelinSettingsArchive* archive = payload.archive()) {
        parts.layoutSnapshot = archive->layoutSnapshot;
        parts.customIconSnapshot = archive->customIconSnapshot;
        // Profiles arrive with their script triggers off (see profilesToSave).
        parts.profiles = payload.profilesToSave();
        parts.message = "📥 Imported archive applied";
    } else {
        parts.message = "📥 Imported legacy settings applied";
    }
    return parts;
}

// Chooses the way a confirmed import takes. A migration is started as a task. The app's own import
// is applied at once when it does not switch the authentication requirement off; otherwise it
// waits for an open prompt or starts one itself.
void Page::confirmPendingImport(const PendingImport& pending) const {
    // Cleared before anything else, so the preview is no longer pending when an alert or prompt
    // comes up. The argument is still read below, so it must not refer to the value being cleared
    // here.
    pendingImport.set(std::nullopt);
    const auto* own = std::get_if<PendingImport::Tovelin>(&pending.value);
    if (!own) {
        // Any other alternative in the variant would make this std::get throw, so a new kind of
        // pending import needs its own branch above.
        const auto& bartender = std::get<PendingImport::Bartender>(pending.value);
        platform::spawn(runBartenderImportBody, *this, bartender.url);
        return;
    }
    ImportParts parts = GeneralSettingsDataSection::importParts(own->payload);
    parts.fileName = own->plan.fileName;
    if (!turnsAuthenticationOff(*this, parts)) {
        applyPendingImport(parts);
        return;
    }
    // The person confirmed it: an open prompt of this page delays the import, never drops it.
    if (*isAuthenticating) {
        platform::spawn(applyAfterOpenPrompt, *this, std::move(parts));
        return;
    }
    // Set before the task is started, not inside it, so a second confirmation arriving before the
    // task runs already takes the waiting branch.
    isAuthenticating.set(true);
    platform::spawn(applyAfterAuthentication, *this, std::move(parts));
}

// The common end of the direct and the authenticated way, and it asks for no authentication
// itself, so callers must have settled that. The order matters: restore point, merge, journalled
// write, then the steps that follow success.
void Page::applyPendingImport(const ImportParts& parts) const {
    auto store = manager->fileStore();
    (void)manager->profileWorkflow().createLayoutRescueRestorePoint("pre-import");
    // Taken after the restore point was requested, so that a restore point recorded in the
    // settings by that call is among the fields carried over below. Read earlier, the import could
    // put an older one back.
    const TovelinSettings current = manager->settings.peek();
    TovelinSettingsArchive import;
    // An import never switches a script on by itself (see scriptTriggerAfterImport).
    import.settings =
        TovelinSettingsImportPayload::scriptTriggerAfterImport(parts.settings, current);
    import.settings.hasCompletedOnboarding = current.hasCompletedOnboarding;
    import.settings.hasCompletedHealthWizard = current.hasCompletedHealthWizard;
    import.settings.layoutRescueRestorePoint = current.layoutRescueRestorePoint;
    import.settings.layoutRescueRestorePointCreatedAt = current.layoutRescueRestorePointCreatedAt;
    import.layoutSnapshot = parts.layoutSnapshot;
    import.customIconSnapshot = parts.customIconSnapshot;
    import.savedProfiles = parts.profiles.value_or(std::vector<TovelinProfile>{});
    // Applied whole or not at all, a kill included.
    auto applied = TovelinImportJournal::applySettingsImport(import, *store, [&] {
        // The new settings are published first and then saved, since the save call takes no
        // settings argument. Its result is returned so that the journal learns of a failed save.
        manager->settings.set(import.settings);
        return manager->saveSettingsThrowing();
    });
    // Leaves before the recovery, the profile reload and the success alert, so none of them
    // follows an import that did not apply.
    if (!applied) {
        log().error("📥 Configuration apply failed: %{public}s", applied.error().description());
        showFailure("Import Failed", applied.error().description());
        return;
    }
    if (manager->statusBarControllerStorage)
        manager->profileWorkflow().recoverStatusItemsForManualRestore();
    // Comes after the journal has succeeded, so the page does not go on with the list it held
    // before the import; exportSettings writes that list into its archive.
    loadProfiles();
    log().notice("%{public}s", parts.message);
    showSuccess("Settings Imported",
                "Tovelin now uses the settings from “" + parts.fileName + "”.");
}

// ---- Migration from another menu-bar manager ---------------------------------------------------

void Page::importBartenderSettings() const {
    appkit::OpenPanel panel = propertyListPanel(
        "Import Bartender Settings",
        "Select your Bartender plist (usually com.surteesstudios.Bartender.plist in "
        "~/Library/Preferences)");
    panel.directoryURL = platform::ProcessContext::current()->preferencesDirectory();
    if (panel.runModal() != appkit::ModalResponse::OK || !panel.url()) {
        log().notice("🍸 Bartender import cancelled");
        return;
    }
    // The task receives copies of the page and the path, so it does not depend on this object
    // staying alive while it waits.
    platform::spawn(prepareBartenderPreviewBody, *this, *panel.url());
}

// Not a coroutine itself: it copies the page into the free coroutine's arguments. As a member
// coroutine it would keep only a pointer to this object across its suspensions.
platform::Async<void> Page::prepareBartenderPreview(std::string url) const {
    return prepareBartenderPreviewBody(*this, std::move(url));
}

platform::Async<void> Page::runBartenderImport(std::string url) const {
    return runBartenderImportBody(*this, std::move(url));
}

void Page::importIceSettings() const {
    const std::string fileName = IceImportService::preferencesFileName;
    const std::string folder = platform::ProcessContext::current()->preferencesDirectory();
    const std::string candidate = folder + "/" + fileName;
    appkit::OpenPanel panel =
        propertyListPanel("Import Ice Settings", "Select your Ice plist (usually " + fileName +
                                                     " in ~/Library/Preferences)");
    panel.directoryURL = folder;
    // The name is filled in only when the file is really there; otherwise the panel opens in the
    // same folder without a suggestion.
    if (platform::FileSystem::current()->fileExists(candidate))
        panel.nameFieldStringValue = fileName;
    if (panel.runModal() != appkit::ModalResponse::OK || !panel.url()) {
        log().notice("🧊 Ice import cancelled");
        return;
    }
    // A task: turning the Always Hidden section off looks at the menu bar first.
    platform::spawn(runIceImportBody, *this, *panel.url());
}

// ---- The section and the preview ---------------------------------------------------------------

Node GeneralSettingsDataSection::previewSheet(const Page& page, const PendingImport& pending) {
    Page p = page;
    // The confirm action keeps its own copy because confirmPendingImport clears the page's pending
    // import first and reads its argument afterwards. Cancelling only clears the pending import,
    // and nothing has been changed by then.
    PendingImport confirmed = pending;
    return view(ImportPreviewSheet{pending.plan(), [p] { p.pendingImport.set(std::nullopt); },
                                   [p, confirmed] { p.confirmPendingImport(confirmed); }});
}

Node GeneralSettingsDataSection::body(Scope&) const {
    // The button actions run after this function has returned, so each captures a copy of the page
    // instead of a reference to this section.
    Page p = page;
    std::vector<Node> rows;
    rows.push_back(
        view(CompactRow{"Settings", std::nullopt, Color::white(),
                        HStack(textButton("Export Settings...", [p] { p.exportSettings(); }),
                               textButton("Import Settings...", [p] { p.importSettings(); }))
                            .alignment(Alignment::center())
                            .spacing(8)
                            .buttonStyle(VellActionButtonStyle())}));
    rows.push_back(view(CompactDivider{}));
    rows.push_back(view(
        CompactRow{"Migration", std::nullopt, Color::white(),
                   HStack(textButton("Import Bartender...", [p] { p.importBartenderSettings(); }),
                          textButton("Import Ice...", [p] { p.importIceSettings(); }))
                       .alignment(Alignment::center())
                       .spacing(8)
                       .buttonStyle(VellActionButtonStyle())}));
    return view(CompactSection{"Data", std::nullopt, Color::white(), std::move(rows)});
}

}  // namespace tovelin
