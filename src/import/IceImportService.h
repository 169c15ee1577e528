#pragma once
// The importer of the other menu-bar manager's behaviour settings (its preference file holds no
// icon positions): ten keys that have an equivalent here are copied into the manager's settings,
// three known keys without one are reported as skipped, everything else is ignored. No preview;
// one assignment of the settings and one save per import, also when nothing applied.
//
// Stateless; main thread (the file is read synchronously). Nothing throws: a missing file, a file
// that is not a property list, or one whose top level is not a dictionary is an error value and
// leaves the settings untouched and unsaved.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Result.h"
#include "settings/TovelinSettings.h"

namespace tovelin {

class MenuBarManager;

struct IceImportService {
    /// The file the callers look for in ~/Library/Preferences: the other manager's bundle
    /// identifier followed by ".plist".
    static constexpr const char* preferencesFileName = "com.jordanbaird.Ice.plist";

    enum class ImportError { invalidFormat, fileNotFound };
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
        bool operator==(const Lines&) const = default;
    };

    /// Reads the file at `path`, writes the accepted values into the manager's settings and saves.
    static platform::Result<Lines, Failure> importSettings(const std::string& path,
                                                           MenuBarManager& manager);
    static KnownKeys readKnownKeys(const platform::PropertyList::Dictionary& topLevel);
    static Lines applyKnownKeys(TovelinSettings& settings, const KnownKeys& keys,
                                const platform::PropertyList::Dictionary& topLevel);
    static std::string summaryText(const std::vector<std::string>& applied,
                                   const std::vector<std::string>& skipped);
};

}  // namespace tovelin
