/*
 * Makes imports survive a process that ends midway, by keeping a copy of the import on disk while
 * it is being applied. Each import first writes its journal, then does the work, then removes the
 * journal; a journal found at a later launch therefore marks an import that never reached its end.
 * A settings import is finished synchronously from its archive, whereas a Bartender import is
 * resumed in a coroutine once the menu bar has settled. The two use separate file names in the
 * application support folder.
 */
#include "app/TovelinImportJournal.h"

#include "app/MenuBarManager.h"
#include "menubar/statusitems/MenuBarStatusItemRecoveryWorkflow.h"
#include "menubar/statusitems/StatusBarController.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Logger.h"
#include "settings/JsonFields.h"

namespace tovelin {

namespace {

using Summary = BartenderImportService::ImportSummary;
using Failure = BartenderImportService::Failure;

// Seconds as they are: a journal gives back exactly the record it was given.
constexpr DateStyle kJournalDates = DateStyle::secondsSinceReferenceDate;

const platform::Logger& log() {
    static const platform::Logger logger{"com.tovelin.app", "Settings"};
    return logger;
}

std::string journalPath(PersistenceService& store, std::string_view name) {
    return store.appSupportDirectory() + "/" + std::string(name);
}

/// Every part but the record, each applied the way a repeated apply leaves it the same.
platform::Result<void> applyParts(const TovelinSettingsArchive& import, PersistenceService& store) {
    // An empty list leaves the stored profiles as they are. A failure here or at the icon returns
    // at once, and the parts already written stay written.
    if (!import.savedProfiles.empty())
        if (auto saved = store.saveProfiles(import.savedProfiles); !saved)
            return saved;
    // Three cases: no snapshot leaves the current icon alone, a snapshot with image data replaces
    // it, and a snapshot without data means there was no custom icon, so the stored one is
    // deleted.
    if (const auto& icon = import.customIconSnapshot) {
        if (const auto& png = icon->pngData) {
            auto written = platform::FileSystem::current()->writeFile(
                store.customIconPath(),
                std::string_view(reinterpret_cast<const char*>(png->data()), png->size()));
            if (!written)
                return written;
        } else {
            store.deleteCustomIcon();
        }
    }
    if (import.layoutSnapshot)
        StatusBarController::applyLayoutSnapshot(*import.layoutSnapshot);
    return {};
}

/// Until the launch's status items stand and the first hide had its moment: the moves of an
/// import are refused before.
platform::Async<void> untilLaunchSettled(std::weak_ptr<MenuBarManager> weak) {
    // Waits 1.5 seconds, then checks up to 40 times at 0.25 second intervals, so about 11.5
    // seconds at most. After that it returns even if the state never settled, and the import goes
    // ahead.
    bool slept = co_await platform::sleep(platform::seconds(1.5));
    for (int tries = 0; tries < 40; ++tries) {
        auto manager = weak.lock();
        if (!manager)
            co_return;
        const auto snapshot = manager->statusItemRecoveryWorkflow().statusItemHealthSnapshot(false);
        if (snapshot.structure == StatusItemStructure::ready &&
            snapshot.hidingPhase != StatusItemHidingPhase::transitioning)
            co_return;
        // Released before sleeping, so that waiting does not keep the manager alive; the next
        // round locks it again and gives up if it is gone.
        manager.reset();
        slept = co_await platform::sleep(platform::seconds(0.25));
    }
    (void)slept;
}

platform::Async<void> resumeBartenderImport(std::weak_ptr<MenuBarManager> weak,
                                            std::string journal) {
    co_await untilLaunchSettled(weak);
    // If the manager is gone, the journal stays on disk for a later launch. Otherwise this strong
    // pointer holds the manager until the end, because the import works on a reference to it
    // across suspensions.
    auto manager = weak.lock();
    if (!manager)
        co_return;
    log().notice("🍸 Finishing the Bartender import that was interrupted");
    // The journal itself serves as the source file, so it may be removed only after the import
    // returns. It goes after a failure too, which keeps a bad import from being retried at each
    // launch.
    auto outcome = co_await BartenderImportService::importSettings(journal, *manager);
    (void)platform::FileSystem::current()->removeItem(journal);
    if (outcome)
        log().notice("🍸 Interrupted Bartender import finished:\n%{public}s",
                     outcome->summaryText());
    else
        log().error("🍸 Interrupted Bartender import could not be finished: %{public}s",
                    BartenderImportService::description(outcome.error()));
}

}  // namespace

platform::Result<void> TovelinImportJournal::applySettingsImport(
    const TovelinSettingsArchive& import, PersistenceService& store,
    const std::function<platform::Result<void>()>& saveSettings) {
    auto files = platform::FileSystem::current();
    const std::string journal = journalPath(store, kSettingsImportFileName);
    // Must come before any part is applied. If the journal cannot be written, the import stops
    // here with nothing changed.
    if (auto written = files->writeFile(journal, writePrettyJson(import.toJson(kJournalDates)));
        !written)
        return written;
    platform::Result<void> applied = applyParts(import, store);
    // The settings are saved last, and only when the other parts succeeded.
    if (applied)
        applied = saveSettings();
    (void)files->removeItem(journal);
    // By now the journal is gone whatever the outcome: an error goes back to the caller and is not
    // retried at the next launch.
    return applied;
}

bool TovelinImportJournal::finishInterruptedSettingsImport(PersistenceService& store) {
    auto files = platform::FileSystem::current();
    const std::string journal = journalPath(store, kSettingsImportFileName);
    if (!files->fileExists(journal))
        return false;
    // The lambda gathers read, parse and decode errors into one result, so that an unreadable
    // journal takes the same path as a failed apply and is removed as well.
    platform::Result<TovelinSettingsArchive> import =
        [&]() -> platform::Result<TovelinSettingsArchive> {
        auto bytes = files->readFile(journal);
        if (!bytes)
            return platform::fail(bytes.error());
        auto json = parseJson(*bytes);
        if (!json)
            return platform::fail(json.error());
        return TovelinSettingsArchive::fromJson(*json, kJournalDates);
    }();
    platform::Result<void> finished = import
                                          ? applyParts(*import, store)
                                          : platform::Result<void>(platform::fail(import.error()));
    // Reading import->settings is valid here because finished can only be true when the import was
    // decoded.
    if (finished)
        finished = store.saveSettings(import->settings);
    (void)files->removeItem(journal);
    if (!finished) {
        log().error("📥 The import that was interrupted could not be finished: %{public}s",
                    finished.error().description());
        // False also stands for "no journal found"; only the log tells the two apart.
        return false;
    }
    log().notice("📥 Finished the import that was interrupted");
    return true;
}

platform::Async<platform::Result<Summary, Failure>> TovelinImportJournal::runBartenderImport(
    std::string path, MenuBarManager& manager) {
    using Outcome = platform::Result<Summary, Failure>;
    auto files = platform::FileSystem::current();
    auto bytes = files->readFile(path);
    if (!bytes)
        co_return Outcome(platform::fail(Failure(bytes.error())));
    // The journal holds the source file's raw bytes, so a resumed import does not depend on the
    // original still being at its path.
    const std::string journal = journalPath(*manager.fileStore(), kBartenderImportFileName);
    if (auto kept = files->writeFile(journal, *bytes); !kept)
        co_return Outcome(platform::fail(Failure(kept.error())));
    // The manager is a plain reference held across this suspension, so the caller must keep it
    // alive until the coroutine ends.
    Outcome outcome = co_await BartenderImportService::importSettings(std::move(path), manager);
    (void)files->removeItem(journal);
    co_return outcome;
}

void TovelinImportJournal::resumeInterruptedBartenderImport(std::weak_ptr<MenuBarManager> weak) {
    auto manager = weak.lock();
    if (!manager)
        return;
    // The strong pointer serves only to find the folder. The coroutine receives the weak one, so a
    // pending resume does not prolong the manager's life.
    std::string journal = journalPath(*manager->fileStore(), kBartenderImportFileName);
    if (platform::FileSystem::current()->fileExists(journal))
        platform::spawn(resumeBartenderImport, std::move(weak), std::move(journal));
}

}  // namespace tovelin
