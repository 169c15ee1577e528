#pragma once
// Imports applied whole or not at all, whenever the process is killed.
//
// Tovelin's own file brings several parts: the saved profiles, the custom icon, our items'
// positions in the preferences and the settings record. Each is written atomically, none with
// the others, so the import is first written whole (exactly what is to be stored, as an archive)
// into "import-pending.json" beside the settings, atomically; then its parts are applied; then
// that file goes. A launch that finds it finishes the import before the manager reads the
// settings: after a kill at any moment, the next start holds the settings and layout from before
// the import (the kill came before the file was whole) or the imported ones, never a mix.
//
// The other manager's import moves icons one at a time, through the move engine. Its file is kept
// beside the settings ("import-pending.plist") for as long as its run lasts, and a launch that
// finds it runs that import again once its own status items have settled, so a run a kill cut
// short is finished: the icons it had moved stay in their sections, the others follow. Either
// file is removed once read, whatever became of it, so a bad one is never replayed twice.
//
// Main thread.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "import/BartenderImportService.h"
#include "platform/foundation/Result.h"
#include "platform/runtime/Task.h"
#include "settings/PersistenceService.h"
#include "settings/TovelinSettingsArchive.h"

namespace tovelin {

class MenuBarManager;

class TovelinImportJournal {
  public:
    static constexpr std::string_view kSettingsImportFileName = "import-pending.json";
    static constexpr std::string_view kBartenderImportFileName = "import-pending.plist";

    /// Applies an import of Tovelin's own file, `import` holding exactly what is to be stored
    /// (the record as `saveSettings` stores it; profiles, icon and layout as they come): the
    /// journal, the profiles (when it has any), the custom icon (written, or removed when the
    /// snapshot has none; left as it is without a snapshot), the layout, then `saveSettings`;
    /// the first failure ends it, and the journal goes either way. Nothing of the import is
    /// applied when the journal cannot be written.
    static platform::Result<void> applySettingsImport(
        const TovelinSettingsArchive& import, PersistenceService& store,
        const std::function<platform::Result<void>()>& saveSettings);
    /// At launch, before the manager reads the settings: finishes a Tovelin import a kill
    /// interrupted, storing its record through `store`. True when there was one.
    static bool finishInterruptedSettingsImport(PersistenceService& store);

    /// Runs the other manager's import of the file at `path` with a copy of it kept as the
    /// journal; without the copy it does not start.
    static platform::Async<
        platform::Result<BartenderImportService::ImportSummary, BartenderImportService::Failure>>
    runBartenderImport(std::string path, MenuBarManager& manager);
    /// At launch, once the manager runs: an interrupted Bartender import is run again after the
    /// launch's status items settled (a task; returns at once).
    static void resumeInterruptedBartenderImport(std::weak_ptr<MenuBarManager> manager);
};

}  // namespace tovelin
