/*
 * Keeps the settings, the profiles and a custom icon as files in one application support folder.
 * Loading the settings also brings older files up to date: it fills in missing keys, takes over a
 * flag from the keychain and adjusts an old delay, then writes the result back. Settings writes
 * pass through `writeSettings`, which first makes sure that a file the last load could not use has
 * been kept; `unkeptSettingsFile_` carries that state from load to save. Profiles are one JSON
 * file each, named by id, and both ways of saving them enforce a limit on their number. Paths are
 * worked out anew for each call, and asking for one may create its folder.
 */
#include "settings/PersistenceService.h"

#include "platform/runtime/Registry.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/ProcessContext.h"
#include "platform/foundation/Text.h"
#include "settings/JsonFields.h"

namespace tovelin {

namespace {

// Reading and writing must use the same style: dates in existing files would be misread or
// rejected if only one side changed.
constexpr auto kFileDates = DateStyle::secondsSinceReferenceDate;
// Distinct damaged files kept beside the settings file before the oldest copies are left alone
// and newer damage is no longer copied.
constexpr int kMaximumDamagedCopies = 20;

platform::Logger persistenceServiceLog() {
    return platform::Logger{"com.tovelin.app", "PersistenceService"};
}

std::shared_ptr<platform::FileSystem> files() {
    return platform::FileSystem::current();
}

// Returns the path whether or not the folder could be made, so the path getters built on it never
// fail themselves, but do touch the disk.
std::string ensureDirectory(std::string path) {
    auto fs = files();
    if (!fs->fileExists(path)) {
        // A failure shows in the caller's read or write of a file inside.
        (void)fs->createDirectory(path, /*intermediates=*/true);
    }
    return path;
}

// The files' bytes, written straight from the records: what writePrettyJson writes for their
// `Json`, without building it.
template <class Record>
std::string encode(const Record& record) {
    return prettyJsonText(record, kFileDates);
}

// The name must be longer than the extension, so a file called just ".json" is not a profile. The
// comparison is case-sensitive: "a.JSON" is passed over.
bool hasJsonExtension(const std::string& name) {
    constexpr std::string_view extension = ".json";
    return name.size() > extension.size() && name.ends_with(extension);
}

}  // namespace

std::string PersistenceError::description() const {
    switch (code) {
        case Code::profileNotFound:
            return "Profile not found";
        case Code::limitReached:
            // The number is plain text, not taken from `kProfileLimit`; a change of the limit has
            // to be made here too.
            return "Profile limit reached (max 50). Please delete some profiles first.";
    }
    return {};
}

platform::Error PersistenceError::error() const {
    return platform::makeError(std::string(kDomain), static_cast<int>(code), description());
}

// Both parts are compared because a code has meaning only within its domain.
bool PersistenceError::matches(const platform::Error& error, Code code) {
    return error.domain == kDomain && error.code == static_cast<int>(code);
}

std::shared_ptr<PersistenceService> PersistenceService::shared() {
    return platform::Registry::instance<PersistenceService>(
        [] { return std::make_shared<PersistenceService>(KeychainService::shared()); });
}

PersistenceService::PersistenceService(std::shared_ptr<KeychainServiceProtocol> keychain,
                                       std::optional<std::string> appSupportDirectoryOverride,
                                       std::optional<platform::UserDefaults> userDefaults)
    : keychain_(std::move(keychain)),
      appSupportDirectoryOverride_(std::move(appSupportDirectoryOverride)),
      userDefaults_(userDefaults ? std::move(*userDefaults) : platform::UserDefaults::standard()) {}

// An override is used as given, without "/Tovelin" added. An empty support path would otherwise
// put the folder at the root of the disk, hence the temporary directory.
std::string PersistenceService::appSupportDirectory() const {
    if (appSupportDirectoryOverride_) {
        return ensureDirectory(*appSupportDirectoryOverride_);
    }
    auto context = platform::ProcessContext::current();
    std::string base = context->applicationSupportDirectory();
    if (base.empty()) {
        base = context->temporaryDirectory;
    }
    return ensureDirectory(base + "/Tovelin");
}

std::string PersistenceService::profilesDirectory() const {
    return ensureDirectory(appSupportDirectory() + "/" + std::string(kProfilesFolderName));
}

std::string PersistenceService::settingsFilePath() const {
    return appSupportDirectory() + "/" + std::string(kSettingsFileName);
}

std::string PersistenceService::customIconPath() const {
    return appSupportDirectory() + "/" + std::string(kCustomIconFileName);
}

// The id alone names the file, so a renamed profile is saved over its own file.
std::string PersistenceService::profilePath(const platform::Uuid& id) const {
    return profilesDirectory() + "/" + id.uuidString() + ".json";
}

// Returns true when the settings file may be replaced, and false only when writing the copy
// failed. Copies take the first free name: the plain suffix, then the suffix with ".2", up to
// ".20".
bool PersistenceService::keepDamagedSettingsFile(const std::string& bytes) {
    auto fs = files();
    const std::string base = settingsFilePath() + std::string(kDamagedSuffix);
    for (int n = 1; n <= kMaximumDamagedCopies; ++n) {
        const std::string path = n == 1 ? base : base + "." + std::to_string(n);
        if (fs->fileExists(path)) {
            // A copy that cannot be read counts as different, and the search goes on to the next
            // name.
            auto kept = fs->readFile(path);
            if (kept && *kept == bytes) {
                return true;  // this damage is already kept
            }
            continue;
        }
        if (auto written = fs->writeFile(path, bytes); !written) {
            persistenceServiceLog().error(
                "Could not keep the settings file that failed to load: %{public}s",
                written.error().description());
            return false;
        }
        persistenceServiceLog().error("Kept the settings file that failed to load as %{public}s",
                                      path);
        return true;
    }
    persistenceServiceLog().error(
        "Too many settings files that failed to load kept; not keeping another");
    // Still true with all names taken: the limit stops the copying, not the saving of settings.
    return true;
}

// Runs with each settings load until one pass finds both folders either missing or free of
// leftovers; then the flag ends the sweeps for this object.
void PersistenceService::removeAbandonedTemporaryFiles() {
    if (temporaryFilesSwept_) {
        return;
    }
    auto fs = files();
    const std::string base = appSupportDirectory();
    bool clean = true;
    // Not `profilesDirectory()`: a missing profiles folder is listed as missing, not created.
    for (const std::string& folder : {base, base + "/" + std::string(kProfilesFolderName)}) {
        auto removed = fs->removeAbandonedTemporaryFiles(folder);
        if (!removed) {
            // A folder that does not exist has nothing to sweep. Another failure leaves `clean`
            // false, so the next load tries again.
            clean = clean && removed.error().code == ENOENT;
        } else if (!removed->empty()) {
            // A pass that removed something does not count as the last one; the next load checks
            // once more.
            clean = false;
            persistenceServiceLog().info(
                "Removed %ld temporary files of interrupted writes in %{public}s",
                static_cast<long>(removed->size()), folder);
        }
    }
    temporaryFilesSwept_ = clean;
}

// On failure the caller gets an error, never defaults in its place; defaults are returned only
// when the file does not exist.
platform::Result<TovelinSettings> PersistenceService::loadSettings() {
    auto fs = files();
    const std::string path = settingsFilePath();
    removeAbandonedTemporaryFiles();

    auto attributes = fs->attributesOfItem(path);
    // Only ENOENT means a first launch. With any other error the file may be there, so control
    // goes on to the read below, which reports the failure.
    if (!attributes && attributes.error().code == ENOENT) {
        // A first launch: defaults, with the authentication flag an earlier version kept in the
        // keychain. Nothing is written, and the keychain item stays until a file holds the value.
        unkeptSettingsFile_.reset();
        TovelinSettings settings;
        auto stored = keychain_->readBool(std::string(kRequireAuthKeychainAccount));
        // A keychain error and a missing item are treated alike here: the default stays.
        if (stored && stored->has_value()) {
            settings.requireAuthToShowHiddenIcons = **stored;
        }
        return settings;
    }

    auto bytes = fs->readFile(path);
    if (!bytes) {
        // The file may hold the user's record; until it is read or kept, no save replaces it.
        unkeptSettingsFile_ = UnkeptFile{};
        persistenceServiceLog().error(
            "Could not read the settings file; it is not replaced until it can be read: %{public}s",
            bytes.error().description());
        return platform::fail(bytes.error());
    }
    auto parsed = parseJson(*bytes);
    // A parse error is carried into `decoded`, so that damaged JSON and JSON with unfit fields
    // take the same path below.
    auto decoded = parsed ? TovelinSettings::fromJson(*parsed, kFileDates)
                          : platform::Result<TovelinSettings>(platform::fail(parsed.error()));
    if (!decoded) {
        // Once a copy exists, the next save may replace the file. If copying failed, the bytes are
        // remembered and `writeSettings` tries again before it writes. The load fails in both
        // cases.
        if (keepDamagedSettingsFile(*bytes)) {
            unkeptSettingsFile_.reset();
        } else {
            unkeptSettingsFile_ = UnkeptFile{*bytes};
        }
        return platform::fail(decoded.error());
    }
    unkeptSettingsFile_.reset();
    TovelinSettings settings = std::move(*decoded);
    const Json& object = *parsed;
    bool writeBack = false;

    if (!object.contains("hasCompletedOnboarding")) {
        // A file that predates the key belongs to an existing user.
        settings.hasCompletedOnboarding = true;
        writeBack = true;
    }
    // Must follow the onboarding step, whose result it copies. A file with neither key gets true
    // for both; one that says onboarding is not completed gets false here.
    if (!object.contains("hasCompletedHealthWizard")) {
        settings.hasCompletedHealthWizard = settings.hasCompletedOnboarding;
        writeBack = true;
    }
    bool movedKeychainValue = false;
    if (!object.contains("requireAuthToShowHiddenIcons")) {
        auto stored = keychain_->readBool(std::string(kRequireAuthKeychainAccount));
        if (stored && stored->has_value()) {
            settings.requireAuthToShowHiddenIcons = **stored;
            // Only noted here. The keychain item is deleted after the write below, so that the
            // value is at no time without a stored copy.
            movedKeychainValue = true;
            writeBack = true;
        }
    } else if (object["requireAuthToShowHiddenIcons"].is_boolean()) {
        // The file holds the value: a keychain item still there is what an earlier move left
        // when its delete failed. The file wins; the delete is finished now (a failure waits for
        // the next load).
        auto stored = keychain_->readBool(std::string(kRequireAuthKeychainAccount));
        if (stored && stored->has_value()) {
            (void)keychain_->deleteValue(std::string(kRequireAuthKeychainAccount));
        }
    }
    bool dwellMigrationPending = false;
    // Runs until the flag is stored as true. The flag is set even if the delay was not changed, so
    // a 0.25 chosen after that is left alone.
    if (userDefaults_.boolean(kRevealDwellMigrationKey) != true) {
        // The exact comparison works because 0.25 has an exact binary form. Delays other than 0.25
        // are kept.
        if (settings.hoverDelay == 0.25) {
            settings.hoverDelay = 2.0;
            writeBack = true;
        }
        dwellMigrationPending = true;
    }

    // The file is written before the keychain item is deleted and the flag is set. In the reverse
    // order a failed write would lose the flag's value or skip the delay change for good.
    if (writeBack) {
        if (auto written = writeSettings(settings); !written) {
            // The migrated record is still the right one; the next save stores it, and the
            // keychain item and the flag wait for a write that succeeded.
            persistenceServiceLog().error("Failed to write migrated settings: %{public}s",
                                          written.error().description());
            return settings;
        }
    }
    if (movedKeychainValue) {
        (void)keychain_->deleteValue(std::string(kRequireAuthKeychainAccount));
    }
    if (dwellMigrationPending) {
        (void)userDefaults_.set(kRevealDwellMigrationKey, true);
    }
    return settings;
}

// Success means that the settings file may now be overwritten. A pending entry either holds the
// bytes that failed to decode or holds none, when the file could not even be read.
platform::Result<void> PersistenceService::keepUnkeptSettingsFile() {
    if (!unkeptSettingsFile_) {
        return {};
    }
    std::optional<std::string> bytes = unkeptSettingsFile_->bytes;
    if (!bytes) {
        // The last load could not read the file: read it now, so that it can be kept.
        auto read = files()->readFile(settingsFilePath());
        // Refuses the save while the file exists but cannot be read, since overwriting it could
        // destroy the user's record. A missing file passes and leaves `bytes` empty.
        if (!read && read.error().code != ENOENT) {
            return platform::fail(
                platform::makeError("PersistenceService", 2,
                                    "The settings file could not be read; it was not replaced. (" +
                                        read.error().description() + ")"));
        }
        bytes = read ? std::optional<std::string>(std::move(*read)) : std::nullopt;
    }
    // A file that is gone meanwhile holds nothing to keep.
    if (bytes && !keepDamagedSettingsFile(*bytes)) {
        return platform::fail(platform::makeError(
            "PersistenceService", 1,
            "The settings file that could not be loaded could not be kept; it was not replaced."));
    }
    // Reached only when the content has been dealt with or the file is gone; the failures above
    // leave the entry set, so the next save tries again.
    unkeptSettingsFile_.reset();
    return {};
}

// Both `saveSettings` and the migration in `loadSettings` write through here. A new way of writing
// settings should too, or it would bypass the check on the unkept file.
platform::Result<void> PersistenceService::writeSettings(const TovelinSettings& settings) {
    if (auto kept = keepUnkeptSettingsFile(); !kept) {
        return kept;
    }
    return files()->writeFile(settingsFilePath(), encode(settings));
}

platform::Result<void> PersistenceService::saveSettings(const TovelinSettings& settings) {
    return writeSettings(settings);
}

// No file and a file that is not a usable image both give nullopt.
std::optional<platform::Image> PersistenceService::loadCustomIcon() const {
    const std::string path = customIconPath();
    if (!files()->fileExists(path)) {
        return std::nullopt;
    }
    auto image = platform::Image::contentsOfFile(path);
    if (!image) {
        return std::nullopt;
    }
    // PNG data has no template flag, so it is set at each load, together with the size the icon is
    // shown at.
    image->setTemplate(true);
    image->setSize(platform::ImageSize{18, 18});
    return *image;
}

platform::Result<void> PersistenceService::saveCustomIcon(const platform::Image& image) {
    // Encoding comes before the file is touched, so an image that cannot be encoded leaves the
    // earlier icon in place.
    auto png = image.pngData();
    if (!png) {
        // The caller must learn that no icon was stored.
        return platform::fail(png.error());
    }
    return files()->writeFile(customIconPath(), *png);
}

void PersistenceService::deleteCustomIcon() {
    (void)files()->removeItem(customIconPath());
}

// Only a folder that cannot be listed is an error. A file that cannot be read, parsed or decoded
// is skipped, so one damaged profile does not hide the others; it is also left out of the count
// that the save methods take from this list.
platform::Result<std::vector<TovelinProfile>> PersistenceService::loadProfiles() const {
    auto fs = files();
    const std::string folder = profilesDirectory();
    auto names = fs->contentsOfDirectory(folder);
    if (!names) {
        return platform::fail(names.error());
    }
    std::vector<TovelinProfile> profiles;
    for (const auto& name : *names) {
        if (!hasJsonExtension(name)) {
            continue;
        }
        auto bytes = fs->readFile(folder + "/" + name);
        if (!bytes) {
            continue;
        }
        auto parsed = parseJson(*bytes);
        if (!parsed) {
            continue;
        }
        auto profile = TovelinProfile::fromJson(*parsed, kFileDates);
        if (profile) {
            profiles.push_back(std::move(*profile));
        }
    }
    // Fetched once, so that all comparisons of one sort use the same locale; a change midway could
    // give the sort an inconsistent order.
    const std::string locale = platform::ProcessContext::current()->localeIdentifier;
    // Stable, so profiles whose names compare equal stay in the order the folder was listed in.
    std::stable_sort(profiles.begin(), profiles.end(),
                     [&locale](const TovelinProfile& a, const TovelinProfile& b) {
                         return platform::localizedCompare(a.name, b.name, locale) < 0;
                     });
    return profiles;
}

platform::Result<void> PersistenceService::writeProfile(const TovelinProfile& profile) {
    return files()->writeFile(profilePath(profile.id), encode(profile));
}

platform::Result<void> PersistenceService::saveProfile(const TovelinProfile& profile) {
    // The limit concerns new files only: a profile that already has its file can be saved even
    // when the limit is reached.
    if (!files()->fileExists(profilePath(profile.id))) {
        auto existing = loadProfiles();
        if (!existing) {
            return platform::fail(existing.error());
        }
        if (existing->size() >= kProfileLimit) {
            return platform::fail(PersistenceError{PersistenceError::Code::limitReached}.error());
        }
    }
    return writeProfile(profile);
}

platform::Result<void> PersistenceService::saveProfiles(
    const std::vector<TovelinProfile>& profiles) {
    if (profiles.empty()) {
        return {};
    }
    auto existing = loadProfiles();
    if (!existing) {
        return platform::fail(existing.error());
    }
    // Two files holding one id count once.
    std::set<platform::Uuid> ids;
    for (const auto& profile : *existing) {
        ids.insert(profile.id);
    }
    // The union is checked before anything is written. With a limit of 50, 48 stored ids and three
    // given profiles, one of them already stored, make 50 and pass; three new ones make 51, and
    // nothing is written.
    std::set<platform::Uuid> merged = ids;
    for (const auto& profile : profiles) {
        merged.insert(profile.id);
    }
    if (merged.size() > kProfileLimit) {
        return platform::fail(PersistenceError{PersistenceError::Code::limitReached}.error());
    }
    auto fs = files();
    // Starts from the number of loaded profiles, not of distinct ids, so two files with one id
    // count twice here.
    std::size_t onDisk = existing->size();
    for (const auto& profile : profiles) {
        // Has to be asked before the write, which creates the file. An id given twice is new only
        // the first time and is counted once.
        const bool isNew = !fs->fileExists(profilePath(profile.id));
        if (isNew && onDisk >= kProfileLimit) {
            return platform::fail(PersistenceError{PersistenceError::Code::limitReached}.error());
        }
        // Stops at the first failure; profiles written before it stay on disk.
        if (auto written = writeProfile(profile); !written) {
            return written;
        }
        if (isNew) {
            ++onDisk;
        }
    }
    return {};
}

// The path comes from the id alone, so a file that holds this id under another name is not
// removed.
platform::Result<void> PersistenceService::deleteProfile(const platform::Uuid& id) {
    return files()->removeItem(profilePath(id));
}

}  // namespace tovelin
