#pragma once
// The importer of the other menu-bar manager's behaviour settings (its preference file holds no
// icon positions): ten keys that have an equivalent here are copied into the manager's settings,
// three known keys without one are reported as skipped, everything else is ignored. No preview;
// one assignment of the settings and one save per import, also when nothing applied.
//
// One setting is never applied unasked: turning the Always Hidden section off while it holds
// icons would let them show with the hidden icons, so the import names those icons and asks
// (`ConfirmSectionOff`); refused, the section stays on and the summary says it was kept.
//
// Stateless; main thread (the file is read synchronously, the section's icons are looked up with
// one scan). Nothing throws: a missing file, a file that is not a property list, one whose top
// level is not a dictionary, or another manager's profile is an error value and leaves the
// settings untouched and unsaved.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Result.h"
#include "platform/runtime/Task.h"
#include "settings/TovelinSettings.h"

namespace tovelin {

class MenuBarManager;

struct IceImportService {
    /// The file the callers look for in ~/Library/Preferences: the other manager's bundle
    /// identifier followed by ".plist".
    static constexpr const char* preferencesFileName = "com.jordanbaird.Ice.plist";

    enum class ImportError { invalidFormat, fileNotFound, bartenderProfile };
    static std::string errorDescription(ImportError error);

    /// The importer's own errors, or the platform's read and property-list errors unchanged.
    using Failure = std::variant<ImportError, platform::Error>;
    static std::string description(const Failure& failure);

    /// The ten known values, each absent when missing or of another type.
    struct KnownKeys {
        std::optional<bool> showOnHover;
        std::optional<bool> showOnScroll;
        std::optional<bool> hideApplicationMenus;
        std::optional<bool> autoRehide;
        std::optional<double> rehideInterval;
        std::optional<double> showOnHoverDelay;
        std::optional<std::int64_t> itemSpacingOffset;
        std::optional<bool> showAllSectionsOnUserDrag;
        std::optional<bool> enableAlwaysHiddenSection;
        std::optional<bool> showSectionDividers;
    };

    struct Lines {
        std::vector<std::string> applied;
        std::vector<std::string> skipped;
        /// Values of the file the person chose not to apply.
        std::vector<std::string> kept;
        bool operator==(const Lines&) const = default;
    };

    /// Asked before the import turns the Always Hidden section off while it holds icons, with the
    /// names of those icons (they would show with the hidden icons); true lets it turn it off.
    using ConfirmSectionOff = std::function<bool(const std::vector<std::string>& icons)>;
    /// The settings window's and the welcome page's question: an alert that names the icons,
    /// "Keep It On" first (the default) and "Turn It Off".
    static bool askToTurnSectionOff(const std::vector<std::string>& icons);

    /// Reads the file at `path`, writes the accepted values into the manager's settings and saves.
    /// Without `confirm` the section is kept on whenever it holds icons.
    static platform::Async<platform::Result<Lines, Failure>> importSettings(
        std::string path, MenuBarManager& manager, ConfirmSectionOff confirm = {});
    static KnownKeys readKnownKeys(const platform::PropertyList::Dictionary& topLevel);
    /// Any of the keys this importer knows (applied or reported as skipped) is there.
    static bool holdsIceSettings(const platform::PropertyList::Dictionary& topLevel);
    static Lines applyKnownKeys(TovelinSettings& settings, const KnownKeys& keys,
                                const platform::PropertyList::Dictionary& topLevel);
    /// The applied block, the skipped block, then (when the person kept a value) "Kept:" and
    /// its lines, the line for nothing applied, and the note on icon positions.
    static std::string summaryText(const std::vector<std::string>& applied,
                                   const std::vector<std::string>& skipped,
                                   const std::vector<std::string>& kept = {});
};

}  // namespace tovelin
