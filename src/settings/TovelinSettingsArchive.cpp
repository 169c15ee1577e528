/*
 * Reads and writes the export file and works out what an import brings in. Decoding sorts the
 * bytes into an archive, recognised by its keys, or a bare settings record, and the payload
 * answers for both through the same methods. settingsToApply and profilesToSave return the
 * imported values with the script trigger adjusted, while settings() returns them as read.
 */
#include "settings/TovelinSettingsArchive.h"

#include <array>

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Text.h"
#include "platform/runtime/Clock.h"
#include "settings/JsonFields.h"

namespace tovelin {

Result<TovelinSettingsArchive> TovelinSettingsArchive::fromJson(const Json& json, DateStyle dates) {
    auto reader = JsonFieldReader::open(json, dates);
    if (!reader) {
        return platform::fail(reader.error());
    }
    TovelinSettingsArchive archive;
    // Set before reading, so that an archive without "version" counts as version 1.
    archive.version = 1;
    std::optional<platform::Date> exportedAt;
    reader->read("version", archive.version);
    reader->read("exportedAt", exportedAt);
    reader->require("settings", archive.settings);
    reader->read("layoutSnapshot", archive.layoutSnapshot);
    reader->read("customIconSnapshot", archive.customIconSnapshot);
    reader->read("savedProfiles", archive.savedProfiles);
    if (auto done = reader->finish(); !done) {
        return platform::fail(done.error());
    }
    // An archive without a date gets the time of reading, so decoding the same bytes twice can
    // give different dates.
    archive.exportedAt = exportedAt ? *exportedAt : platform::wallNow();
    return archive;
}

Json TovelinSettingsArchive::toJson(DateStyle dates) const {
    JsonFieldWriter w(dates);
    w.write("version", version);
    w.write("exportedAt", exportedAt);
    w.write("settings", settings);
    w.write("layoutSnapshot", layoutSnapshot);
    w.write("customIconSnapshot", customIconSnapshot);
    w.write("savedProfiles", savedProfiles);
    return w.take();
}

std::string TovelinSettingsArchive::encodedFile() const {
    // The date style is fixed here, so decode has to be given DateStyle::iso8601 for these files.
    return writePrettyJson(toJson(DateStyle::iso8601));
}

Result<void> TovelinSettingsArchive::writeFile(const std::string& path,
                                               std::optional<std::string> temporaryFolder) const {
    return platform::FileSystem::current()->writeFile(
        path, encodedFile(),
        platform::WriteOptions{.atomically = true, .temporaryFolder = std::move(temporaryFolder)});
}

std::string TovelinSettingsImportError::description() const {
    switch (kind) {
        case Kind::invalidArchive:
            return "The Tovelin settings archive is damaged or incomplete.";
        case Kind::invalidLegacySettings:
            return "The selected file is not a valid Tovelin settings export.";
    }
    return {};
}

Error TovelinSettingsImportError::error() const {
    return platform::makeError("TovelinSettingsImportError", static_cast<int>(kind), description());
}

const TovelinSettings& TovelinSettingsImportPayload::settings() const {
    if (const auto* a = archive()) {
        return a->settings;
    }
    return std::get<TovelinSettings>(value);
}

namespace {

// One key is enough: {"version": 1} counts as an archive and then fails for its missing
// "settings". None of the six is a key of the settings record, and a new setting must not take one
// of these names, or bare settings files would be treated as archives.
bool hasArchiveKey(const Json& object) {
    static constexpr std::array<std::string_view, 6> kArchiveKeys = {
        "settings",      "layoutSnapshot", "customIconSnapshot",
        "savedProfiles", "exportedAt",     "version"};
    for (auto key : kArchiveKeys) {
        if (object.contains(key)) {
            return true;
        }
    }
    return false;
}

}  // namespace

// An import never switches on a script path that is not already enabled in `current`. If both are
// on and the paths match apart from surrounding whitespace, the imported interval applies. If the
// paths differ, the current path and interval are kept. If the current trigger is off, the
// imported one is turned off too, but its path and interval remain.
TovelinSettings TovelinSettingsImportPayload::scriptTriggerAfterImport(
    TovelinSettings imported, const TovelinSettings& current) {
    if (!imported.scriptTriggerEnabled)
        return imported;
    auto trimmedPath = [](const std::string& path) {
        return platform::trimmed(path, platform::TrimSet::whitespaceAndNewlines);
    };
    if (current.scriptTriggerEnabled &&
        trimmedPath(imported.scriptTriggerPath) == trimmedPath(current.scriptTriggerPath))
        return imported;
    if (current.scriptTriggerEnabled) {
        imported.scriptTriggerPath = current.scriptTriggerPath;
        imported.scriptTriggerInterval = current.scriptTriggerInterval;
        return imported;
    }
    imported.scriptTriggerEnabled = false;
    return imported;
}

TovelinSettings TovelinSettingsImportPayload::settingsToApply(
    const TovelinSettings& current) const {
    return scriptTriggerAfterImport(settings(), current);
}

std::vector<TovelinProfile> TovelinSettingsImportPayload::profilesToSave() const {
    std::vector<TovelinProfile> profiles;
    if (const auto* imported = archive()) {
        profiles = imported->savedProfiles;
        // Turned off whatever the current settings say, on the copies only; the archive in the
        // payload keeps its values. A bare settings record gives an empty list.
        for (auto& profile : profiles)
            profile.settings.scriptTriggerEnabled = false;
    }
    return profiles;
}

// Runs the same test as decode without reading the fields, so true does not promise that decode
// succeeds.
bool TovelinSettingsImportPayload::looksLikeArchive(std::string_view bytes) {
    auto parsed = parseJson(bytes);
    return parsed && parsed->is_object() && hasArchiveKey(*parsed);
}

Result<TovelinSettingsImportPayload, TovelinSettingsImportError>
TovelinSettingsImportPayload::decode(std::string_view bytes, DateStyle dates) {
    using Kind = TovelinSettingsImportError::Kind;
    auto parsed = parseJson(bytes);
    if (parsed && parsed->is_object() && hasArchiveKey(*parsed)) {
        auto archive = TovelinSettingsArchive::fromJson(*parsed, dates);
        if (!archive) {
            return platform::fail(
                TovelinSettingsImportError{Kind::invalidArchive, archive.error()});
        }
        return TovelinSettingsImportPayload{std::move(*archive)};
    }
    if (!parsed) {
        // Bytes that do not parse have no keys to tell the kinds apart, so a truncated archive is
        // reported as invalidLegacySettings too.
        return platform::fail(
            TovelinSettingsImportError{Kind::invalidLegacySettings, parsed.error()});
    }
    auto settings = TovelinSettings::fromJson(*parsed, dates);
    if (!settings) {
        return platform::fail(
            TovelinSettingsImportError{Kind::invalidLegacySettings, settings.error()});
    }
    return TovelinSettingsImportPayload{std::move(*settings)};
}

}  // namespace tovelin
