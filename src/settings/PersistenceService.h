#pragma once
// The files the system keeps about itself, under one base folder ("~/Library/Application
// Support/Tovelin" unless overridden): "settings.json" (the settings record), "profiles/" (one file
// per profile, named by its upper-case id plus ".json", at most 50) and "custom_icon.png" (the
// custom main icon). Every file is pretty-printed JSON with sorted keys and dates as seconds since
// 2001, written atomically; every access goes through the file-system facade.
//
// Loading the settings applies the one-time migrations (onboarding and health-check flags for
// files that predate them, the authentication flag kept in the keychain, the old reveal dwell).
// What they change is written back; a failed write-back is logged and the migrated record is still
// returned, with the keychain item and the migration flag left as they were, so the next load or
// save completes the move. A keychain item whose value the file already holds (a move whose delete
// failed) is deleted by the next load.
//
// The user's record is never silently replaced: after a load that failed for any reason but a
// missing file (an unreadable or undecodable file), no save replaces the file before it is kept
// once beside itself ("settings.json.damaged", then ".damaged.2" … up to 20 distinct copies, past
// which a save replaces it with an error line); when it still cannot be read, saves are refused
// until a load succeeds. The first load also removes the temporary files that atomic writes of
// processes no longer running left in the base and profiles folders, and so does every later one
// until a sweep removes nothing (only a process that dies leaves such files: one that dies while
// this one runs leaves them for the next start).
//
// Main thread; synchronous; no state beyond its configuration and the settings file that the last
// load could not use and that is not kept yet.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Image.h"
#include "platform/foundation/Result.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Uuid.h"
#include "settings/KeychainService.h"
#include "settings/TovelinProfile.h"
#include "settings/TovelinSettings.h"

namespace tovelin {

struct PersistenceError {
    enum class Code { profileNotFound = 1, limitReached = 2 };
    Code code = Code::profileNotFound;

    static constexpr std::string_view kDomain = "PersistenceError";

    /// "Profile not found" / "Profile limit reached (max 50). Please delete some profiles first."
    std::string description() const;
    platform::Error error() const;
    /// Whether a type-erased error is this one.
    static bool matches(const platform::Error& error, Code code);
};

class PersistenceServiceProtocol {
  public:
    virtual ~PersistenceServiceProtocol() = default;
    virtual platform::Result<TovelinSettings> loadSettings() = 0;
    virtual platform::Result<void> saveSettings(const TovelinSettings& settings) = 0;
};

class PersistenceService : public PersistenceServiceProtocol {
  public:
    static constexpr std::size_t kProfileLimit = 50;
    static constexpr std::string_view kSettingsFileName = "settings.json";
    static constexpr std::string_view kDamagedSuffix = ".damaged";
    static constexpr std::string_view kProfilesFolderName = "profiles";
    static constexpr std::string_view kCustomIconFileName = "custom_icon.png";
    static constexpr std::string_view kRequireAuthKeychainAccount =
        "settings.requireAuthToShowHiddenIcons";
    static constexpr std::string_view kRevealDwellMigrationKey = "Tovelin_didMigrateRevealDwell_v1";

    /// The process-wide instance: the shared keychain service, no override, standard defaults.
    static std::shared_ptr<PersistenceService> shared();

    explicit PersistenceService(std::shared_ptr<KeychainServiceProtocol> keychain,
                                std::optional<std::string> appSupportDirectoryOverride = {},
                                std::optional<platform::UserDefaults> userDefaults = {});

    /// The base folder, created when missing (a failure shows in the next read or write).
    std::string appSupportDirectory() const;
    std::string profilesDirectory() const;
    std::string settingsFilePath() const;
    std::string customIconPath() const;
    std::string profilePath(const platform::Uuid& id) const;

    platform::Result<TovelinSettings> loadSettings() override;
    platform::Result<void> saveSettings(const TovelinSettings& settings) override;

    /// The custom icon as an 18 x 18 point template image; none when missing or unreadable.
    std::optional<platform::Image> loadCustomIcon() const;
    /// Fails when the image cannot be encoded as PNG or the write fails.
    platform::Result<void> saveCustomIcon(const platform::Image& image);
    /// Never fails; a missing file is fine.
    void deleteCustomIcon();

    /// The readable profiles in locale-aware order of their names; unreadable files are skipped.
    platform::Result<std::vector<TovelinProfile>> loadProfiles() const;
    /// A new profile is refused with limitReached when 50 readable ones exist; an update passes.
    platform::Result<void> saveProfile(const TovelinProfile& profile);
    /// The profiles of an imported archive: refused as a whole when the union with the existing
    /// ones would exceed 50; otherwise written one by one, stopping at the first failure.
    platform::Result<void> saveProfiles(const std::vector<TovelinProfile>& profiles);
    /// Fails when the file cannot be removed, a missing file included.
    platform::Result<void> deleteProfile(const platform::Uuid& id);

    const std::shared_ptr<KeychainServiceProtocol>& keychain() const { return keychain_; }

  private:
    platform::Result<void> writeSettings(const TovelinSettings& settings);
    platform::Result<void> writeProfile(const TovelinProfile& profile);
    /// Keeps the bytes of a settings file that could not be loaded beside it; true when they are
    /// kept.
    bool keepDamagedSettingsFile(const std::string& bytes);
    /// Before a save replaces a settings file the last load could not use: keeps it beside
    /// itself (reading it first when the load could not); fails when that cannot be done.
    platform::Result<void> keepUnkeptSettingsFile();
    /// Removes what interrupted atomic writes of dead processes left in the base and profiles
    /// folders, until a sweep removes nothing.
    void removeAbandonedTemporaryFiles();

    /// A settings file that the last load could not use and that is not kept yet: its bytes when
    /// they were read but could not be decoded, none when the file could not be read.
    struct UnkeptFile {
        std::optional<std::string> bytes;
    };

    std::shared_ptr<KeychainServiceProtocol> keychain_;
    std::optional<std::string> appSupportDirectoryOverride_;
    platform::UserDefaults userDefaults_;
    std::optional<UnkeptFile> unkeptSettingsFile_;
    /// A sweep found the folders clean.
    bool temporaryFilesSwept_ = false;
};

}  // namespace tovelin
