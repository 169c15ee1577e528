#pragma once
// The welcome pager's first page: a greeting, a mock menu bar drawn inside the page on which the
// user tries hiding and revealing (it changes nothing in the real menu bar), the Command-drag tip,
// and, when another manager's preference file lies in "~/Library/Preferences", a card that
// imports that manager's layout (Bartender) or settings (Ice) in one click and then shows what
// came of it: a success, a layout placed only in part (naming the icons left out), or a failure
// with its reason and the place in the settings to try again.
//
// The page's state lives as long as the page is shown: leaving it discards it, coming back builds
// it afresh and looks for the files again. An import runs as a main-thread task; when the page is
// left before it ends, its result lands in the discarded state and is not shown. A press while
// an import runs starts no second one. Main thread.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "import/BartenderImportService.h"
#include "import/IceImportService.h"
#include "platform/foundation/Result.h"
#include "platform/runtime/Task.h"
#include "platform/ui/Node.h"
#include "platform/ui/State.h"

namespace tovelin {

namespace ui = platform::ui;

/// A Bartender import of the file at a path: what the run did, or why it failed.
using BartenderLayoutImportResult =
    platform::Result<BartenderImportService::ImportSummary, std::string>;
using BartenderLayoutImport =
    std::function<platform::Async<BartenderLayoutImportResult>(std::string)>;

/// The Bartender import the page runs unless told otherwise: the layout import of the file with the
/// shared manager; a failure answers with the import's error text.
platform::Async<BartenderLayoutImportResult> importBartenderLayoutFile(std::string path);

/// What the card shows once an import was tried.
struct WelcomeImportResult {
    enum class Kind { done, partial, failed };
    Kind kind = Kind::done;
    std::string text;
    bool operator==(const WelcomeImportResult&) const = default;

    static WelcomeImportResult ofBartender(const BartenderLayoutImportResult& outcome);
    static WelcomeImportResult ofIce(
        const platform::Result<IceImportService::Lines, IceImportService::Failure>& outcome);
};

/// What the page detected in the preferences folder.
struct DetectedCompetitor {
    std::string name;  // "Bartender" or "Ice"
    std::string path;
    bool operator==(const DetectedCompetitor&) const = default;
};

struct WelcomeActionPage {
    /// Bartender's three preference files, in the order they are looked for.
    static constexpr const char* bartenderPreferenceFiles[] = {
        "com.surteesstudios.Bartender-setapp.plist",
        "com.surteesstudios.Bartender-4.plist",
        "com.surteesstudios.Bartender.plist",
    };
    /// The Ice preferences file: its bundle identifier followed by ".plist".
    static constexpr const char* icePreferencesFile = IceImportService::preferencesFileName;
    /// Under a failure's reason: where the person can try again.
    static constexpr const char* importFailureText =
        "Import available in Settings → Control → Data";

    /// The first Bartender file, else the Ice file, found in the current user's
    /// "Library/Preferences"; none when neither exists.
    static std::optional<DetectedCompetitor> detectCompetitor();

    /// Runs the Bartender import of the detected file (see `importBartenderLayoutFile`).
    BartenderLayoutImport importBartenderLayout = importBartenderLayoutFile;

    ui::Node body(ui::Scope&) const;
};

}  // namespace tovelin
