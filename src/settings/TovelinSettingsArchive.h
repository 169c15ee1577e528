#pragma once
// Settings leave and enter the system as one JSON file. `TovelinSettingsArchive` is the export:
// the settings record, the layout of the own status items, the custom icon and the saved profiles,
// pretty-printed with sorted keys, every date as ISO-8601 text and `version` 2. An imported file is
// read as a `TovelinSettingsImportPayload`: an archive when its top-level object holds any key of
// an archive, otherwise a plain settings record from an older export; a file is never tried both
// ways.
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/runtime/Time.h"
#include "settings/JsonTypes.h"
#include "settings/TovelinLayoutSnapshot.h"
#include "settings/TovelinProfile.h"
#include "settings/TovelinSettings.h"

namespace tovelin {

struct TovelinSettingsArchive {
    static constexpr std::int64_t kCurrentVersion = 2;
    /// The name the export offers.
    static constexpr std::string_view kDefaultFileName = "Tovelin-settings.json";

    /// 1 when a file has none.
    std::int64_t version = kCurrentVersion;
    /// The reading time when a file has none.
    platform::Date exportedAt;
    TovelinSettings settings;
    std::optional<TovelinLayoutSnapshot> layoutSnapshot;
    std::optional<TovelinCustomIconSnapshot> customIconSnapshot;
    std::vector<TovelinProfile> savedProfiles;

    /// `settings` required; one profile or snapshot that fails fails the archive.
    static Result<TovelinSettingsArchive> fromJson(const Json& json, DateStyle dates);
    Json toJson(DateStyle dates) const;

    /// The file's bytes: pretty-printed, keys sorted at every level, ISO-8601 dates.
    std::string encodedFile() const;
    /// Writes the file atomically through the file-system facade, so a failed export never
    /// leaves a truncated file in place of an earlier one; its temporary file in
    /// `temporaryFolder` when given (see WriteOptions).
    Result<void> writeFile(const std::string& path,
                           std::optional<std::string> temporaryFolder = std::nullopt) const;
};

/// The two decoding failures of an import; each carries the decoder's error.
struct TovelinSettingsImportError {
    enum class Kind { invalidArchive, invalidLegacySettings };
    Kind kind = Kind::invalidArchive;
    Error underlying;

    /// "The Tovelin settings archive is damaged or incomplete." /
    /// "The selected file is not a valid Tovelin settings export."
    std::string description() const;
    /// The type-erased form, for callers that only show or log the text.
    Error error() const;
};

struct TovelinSettingsImportPayload {
    std::variant<TovelinSettingsArchive, TovelinSettings> value;

    bool isArchive() const { return std::holds_alternative<TovelinSettingsArchive>(value); }
    const TovelinSettingsArchive* archive() const {
        return std::get_if<TovelinSettingsArchive>(&value);
    }
    /// The settings record the import brings: the archive's or the plain one.
    const TovelinSettings& settings() const;

    /// The record to apply over `current`: the imported one, except that an import never switches
    /// the script trigger on by itself (the settings alone would decide which program runs every
    /// few seconds). See `scriptTriggerAfterImport`.
    TovelinSettings settingsToApply(const TovelinSettings& current) const;
    /// The archive's profiles as they are to be saved: each with its script trigger off (its path
    /// and interval kept), so applying one later never runs a script the import brought.
    std::vector<TovelinProfile> profilesToSave() const;
    /// The one rule every import applies: an imported script trigger that is off stays off; one
    /// that is on stays on only when `current` runs that same script now (the paths alike once
    /// trimmed). Otherwise `current` keeps its own script trigger when it has one on, and else the
    /// imported path and interval come along switched off.
    static TovelinSettings scriptTriggerAfterImport(TovelinSettings imported,
                                                    const TovelinSettings& current);

    /// The bytes parse as a JSON object holding at least one of "settings", "layoutSnapshot",
    /// "customIconSnapshot", "savedProfiles", "exportedAt" or "version" (null values count).
    static bool looksLikeArchive(std::string_view bytes);
    /// Decodes an imported file with the given date convention (the import passes ISO-8601).
    static Result<TovelinSettingsImportPayload, TovelinSettingsImportError> decode(
        std::string_view bytes, DateStyle dates);
};

}  // namespace tovelin
