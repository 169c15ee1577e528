// The persistence service: the settings file with its migrations and its failure paths, profiles
// with their limit, naming and order, and the custom icon.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <nlohmann/json.hpp>

#include "SettingsTestEnvironment.h"
#include "SettingsTestNames.h"
#include "settings/JsonFields.h"
#include "settings/PersistenceService.h"

namespace tovelin {
namespace {

using platform::FileOperation;
// These two names must equal the ones the service uses: the keychain account that held the setting
// before the file did, and the user-defaults key that marks the hover delay migration as done.
constexpr const char* kAuthAccount = "settings.requireAuthToShowHiddenIcons";
constexpr const char* kDwellFlag = "Tovelin_didMigrateRevealDwell_v1";

class PersistenceServiceTest : public ::testing::Test {
  protected:
    PersistenceServiceTest() {
        env.setTestHost(false);  // the migrations read the keychain itself
        // Built after the test-host switch is off; in test-host mode this object would use the
        // fallback store and not see the items that tests preload into the keychain.
        keychain = std::make_shared<KeychainService>(kService);
        service = std::make_shared<PersistenceService>(keychain, env.supportDirectory());
    }

    std::string settingsPath() { return env.supportDirectory() + "/settings.json"; }
    // The call log is cleared last, so writesOf() counts the service's writes and not this setup.
    // ASSERT_TRUE leaves this helper only; the calling test runs on.
    void writeSettingsFile(const std::string& text) {
        ASSERT_TRUE(env.files->createDirectory(env.supportDirectory()));
        ASSERT_TRUE(env.files->writeFile(settingsPath(), text));
        env.files->clearCallLog();
    }
    // A missing file and an empty one look the same here, so tests that care ask fileExists().
    std::string settingsBytes() { return env.files->readFile(settingsPath()).value_or(""); }
    Json settingsFile() { return parseJson(settingsBytes()).value_or(Json()); }
    std::size_t writesOf(const std::string& path) {
        auto calls = env.files->callLog();
        return static_cast<std::size_t>(
            std::count_if(calls.begin(), calls.end(), [&](const platform::FileCall& call) {
                return call.operation == FileOperation::write && call.path == path;
            }));
    }
    // Stored as one byte, 1 or 0, the form that readBool() understands.
    void storeAuthFlagInKeychain(bool value) {
        env.keychain->preload({kService, kAuthAccount, {static_cast<std::uint8_t>(value ? 1 : 0)}});
    }
    bool keychainHoldsAuthFlag() { return env.keychain->item(kService, kAuthAccount).has_value(); }
    // None means the flag was not set at all, which differs from a stored false.
    std::optional<bool> dwellFlag() {
        return platform::UserDefaults::standard().boolean(kDwellFlag);
    }
    // A default-constructed profile brings its own identifier. fillProfiles() depends on that:
    // with equal identifiers each save would replace the last.
    static TovelinProfile profile(std::string name) {
        TovelinProfile p;
        p.name = std::move(name);
        return p;
    }
    void fillProfiles(int count) {
        for (int i = 0; i < count; ++i) {
            ASSERT_TRUE(service->saveProfile(profile("P" + std::to_string(i))));
        }
    }
    // value() throws when the profiles cannot be loaded, so a failed load cannot pass for a count
    // of zero.
    std::size_t profileCount() { return service->loadProfiles().value().size(); }

    tovelin::testing::SettingsTestEnvironment env;
    std::shared_ptr<KeychainService> keychain;
    std::shared_ptr<PersistenceService> service;
};

TEST_F(PersistenceServiceTest, NoFileGivesDefaultsWithTheKeychainFlag) {
    storeAuthFlagInKeychain(true);
    auto loaded = service->loadSettings();
    ASSERT_TRUE(loaded);
    // The expectation is the default record with one field changed, so the comparison also shows
    // that nothing else was touched.
    TovelinSettings expected;
    expected.requireAuthToShowHiddenIcons = true;
    EXPECT_EQ(*loaded, expected);
    // Loading without a file does not create one. The keychain item therefore stays, being the one
    // place that holds the value.
    EXPECT_FALSE(env.files->fileExists(settingsPath()));
    EXPECT_TRUE(keychainHoldsAuthFlag());  // moved only once a file holds it

    // This status is one that readBool() reports as an error. The item still says true, but the
    // load goes on with the default instead of failing.
    env.keychain->injectFault({platform::system::KeychainOperation::copyMatching, std::nullopt,
                               platform::system::errSecMissingEntitlement});
    EXPECT_EQ(*service->loadSettings(), TovelinSettings{});  // a keychain failure is ignored
}

TEST_F(PersistenceServiceTest, SaveWritesSortedPrettyJsonWithNumberDates) {
    TovelinSettings settings;
    settings.lastUpdateCheck = platform::Date{700000000.5};
    ASSERT_TRUE(service->saveSettings(settings));
    const std::string bytes = settingsBytes();
    // rfind with position 0 can match at the start alone, so this is a prefix test. The two keys
    // share "alwaysHidden" and are ordered by the P and S that follow.
    EXPECT_EQ(
        bytes.rfind("{\n  \"alwaysHiddenPinnedItemIds\": [],\n  \"alwaysHiddenSectionEnabled\"", 0),
        0u)
        << bytes.substr(0, 200);
    // In this file a date is a plain number of seconds since the reference date, fraction
    // included. Loading applies the same convention, which the next check confirms by comparing
    // the whole record.
    EXPECT_NE(bytes.find("\"lastUpdateCheck\": 700000000.5"), std::string::npos);
    EXPECT_EQ(*service->loadSettings(), settings);
    // Written straight from the record, the file holds the very bytes of its JSON document.
    EXPECT_EQ(bytes, writePrettyJson(settings.toJson(DateStyle::secondsSinceReferenceDate)));
    // The profile nests the settings, so the check covers a record inside a record as well as the
    // profile's own fields.
    TovelinProfile stored = profile("Desk");
    stored.settings = settings;
    ASSERT_TRUE(service->saveProfile(stored));
    EXPECT_EQ(env.files->readFile(service->profilePath(stored.id)).value_or(""),
              writePrettyJson(stored.toJson(DateStyle::secondsSinceReferenceDate)));
}

TEST_F(PersistenceServiceTest, LoadTimeMigrations) {
    // file is the stored text and keychainFlag the old item, if any. The fields up to hoverDelay
    // are what the load returns; rewritten says whether the load saves the file.
    struct Case {
        const char* name;
        std::string file;
        std::optional<bool> keychainFlag;
        bool onboarding;
        bool healthWizard;
        bool requireAuth;
        double hoverDelay;
        bool rewritten;
    };
    // Leaves out the braces so that rows can append more keys. With these three present no key
    // needs filling in, and a row's hoverDelay alone decides whether a rewrite happens.
    const std::string current =
        R"("hasCompletedOnboarding": true, "hasCompletedHealthWizard": true,
           "requireAuthToShowHiddenIcons": false)";
    // A file without the onboarding key belongs to someone who already used the program, so it
    // becomes true. A missing wizard key follows onboarding: "{}" gives true and true, an explicit
    // false gives false and false. Null counts as present, so nothing is filled in and the plain
    // default false remains, even with true in the keychain. A hoverDelay of 0.25 becomes 2.0,
    // while 0.5 is kept.
    const std::vector<Case> cases = {
        {"empty file of an existing user", "{}", std::nullopt, true, true, false, 2.0, true},
        {"onboarding not done", R"({"hasCompletedOnboarding": false})", std::nullopt, false, false,
         false, 2.0, true},
        {"current file", "{" + current + "}", std::nullopt, true, true, false, 2.0, false},
        {"null counts as present", R"({"hasCompletedOnboarding": null,
            "hasCompletedHealthWizard": null, "requireAuthToShowHiddenIcons": null})",
         true, false, false, false, 2.0, false},
        {"keychain flag moves in",
         R"({"hasCompletedOnboarding": true, "hasCompletedHealthWizard": true})", true, true, true,
         true, 2.0, true},
        {"file flag wins over keychain", "{" + current + "}", true, true, true, false, 2.0, false},
        {"old reveal dwell", "{" + current + R"(, "hoverDelay": 0.25})", std::nullopt, true, true,
         false, 2.0, true},
        {"other dwell kept", "{" + current + R"(, "hoverDelay": 0.5})", std::nullopt, true, true,
         false, 0.5, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Rows cannot share an environment. A successful load sets the dwell flag, so by the time
        // the "old reveal dwell" row ran it would keep 0.25.
        tovelin::testing::SettingsTestEnvironment fresh;
        fresh.setTestHost(false);
        PersistenceService local(std::make_shared<KeychainService>(kService),
                                 fresh.supportDirectory());
        if (c.keychainFlag) {
            fresh.keychain->preload(
                {kService, kAuthAccount, {static_cast<std::uint8_t>(*c.keychainFlag ? 1 : 0)}});
        }
        ASSERT_TRUE(fresh.files->createDirectory(fresh.supportDirectory()));
        const std::string path = local.settingsFilePath();
        ASSERT_TRUE(fresh.files->writeFile(path, c.file));
        // Forgets the setup's own write, which goes to the same path and would be counted below.
        fresh.files->clearCallLog();

        auto loaded = local.loadSettings();
        ASSERT_TRUE(loaded) << loaded.error().message;
        EXPECT_EQ(loaded->hasCompletedOnboarding, c.onboarding);
        EXPECT_EQ(loaded->hasCompletedHealthWizard, c.healthWizard);
        EXPECT_EQ(loaded->requireAuthToShowHiddenIcons, c.requireAuth);
        EXPECT_EQ(loaded->hoverDelay, c.hoverDelay);
        auto calls = fresh.files->callLog();
        const auto writes = std::count_if(calls.begin(), calls.end(), [&](const auto& call) {
            return call.operation == FileOperation::write && call.path == path;
        });
        // Several migrations in one load still make one write: "{}" fills in more than one key and
        // is saved once.
        EXPECT_EQ(writes, c.rewritten ? 1 : 0);
        if (c.rewritten) {
            auto written = parseJson(*fresh.files->readFile(path));
            EXPECT_TRUE(written->contains("hasCompletedOnboarding"));
            EXPECT_TRUE(written->contains("hasCompletedHealthWizard"));
            // This key is in none of the input files. Its presence shows that the rewrite stores
            // the complete record and not just the migrated keys.
            EXPECT_TRUE(written->contains("scriptTriggerInterval"));
        }
        // The keychain item is gone once the file holds the value: moved in now, or already
        // there (a move whose delete did not complete). A null in the file moved nothing.
        const bool moved = c.keychainFlag && c.requireAuth;
        const Json original = parseJson(c.file).value_or(Json());
        // The order of the two tests matters, since operator[] on a const Json needs the key to
        // exist. is_boolean() separates the null row: the key is there, but it holds no flag, so
        // the keychain item is expected to remain.
        const bool fileHeldFlag = original.contains("requireAuthToShowHiddenIcons") &&
                                  original["requireAuthToShowHiddenIcons"].is_boolean();
        EXPECT_EQ(fresh.keychain->item(kService, kAuthAccount).has_value(),
                  c.keychainFlag.has_value() && !moved && !fileHeldFlag);
        // Set after each load here, also when the file had nothing to migrate, so a delay of 0.25
        // chosen later is left alone.
        EXPECT_EQ(platform::UserDefaults::standard().boolean(kDwellFlag), true);

        fresh.files->clearCallLog();
        // A second load must find the work done. A write here would mean that a migration does not
        // recognise its own result and would rewrite the file at each start.
        ASSERT_TRUE(local.loadSettings());
        const auto again = fresh.files->callLog();
        EXPECT_EQ(
            std::count_if(again.begin(), again.end(),
                          [](const auto& call) { return call.operation == FileOperation::write; }),
            0);
    }
}

TEST_F(PersistenceServiceTest, RevealDwellMigratesOnlyOnce) {
    writeSettingsFile(R"({"hoverDelay": 0.25})");
    EXPECT_EQ(service->loadSettings()->hoverDelay, 2.0);
    // From here on the file and the flag are both up to date. Saving 0.25 gives the same value
    // that was migrated before, so only the flag can tell choice from leftover.
    TovelinSettings chosen = *service->loadSettings();
    chosen.hoverDelay = 0.25;  // the user's own choice later
    ASSERT_TRUE(service->saveSettings(chosen));
    EXPECT_EQ(service->loadSettings()->hoverDelay, 0.25);
}

TEST_F(PersistenceServiceTest, FailedWriteBackKeepsTheFileTheKeychainItemAndTheFlag) {
    // Three migrations apply: onboarding is absent, the delay is the old one and the auth flag is
    // still in the keychain. autoRehide is false so that a fall back to the default record would
    // show.
    const std::string original = R"({"hasCompletedHealthWizard": false, "hoverDelay": 0.25,
                                     "autoRehide": false})";
    writeSettingsFile(original);
    storeAuthFlagInKeychain(true);
    // Reading still works; only writing the file fails, as on a full disk.
    env.files->injectFault(settingsPath(), FileOperation::write, ENOSPC);

    auto loaded = service->loadSettings();
    ASSERT_TRUE(loaded) << "a failed optional write-back must not turn a good file into defaults";
    EXPECT_FALSE(loaded->autoRehide);
    EXPECT_TRUE(loaded->hasCompletedOnboarding);
    EXPECT_TRUE(loaded->requireAuthToShowHiddenIcons);
    EXPECT_EQ(loaded->hoverDelay, 2.0);
    // The caller gets the migrated values while the storage is unchanged. The keychain item and
    // the dwell flag may change only after the write succeeds: deleting the item first would lose
    // the value, and setting the flag first would leave 0.25 in the file for good.
    EXPECT_EQ(settingsBytes(), original);
    EXPECT_TRUE(keychainHoldsAuthFlag());
    // EXPECT_NE accepts both none and false; either one lets the migration run again.
    EXPECT_NE(dwellFlag(), true);
    const auto messages = env.logs->messages("PersistenceService");
    ASSERT_FALSE(messages.empty());
    EXPECT_NE(messages.back().find("Failed to write migrated settings"), std::string::npos);

    // Because nothing was half done, the next load starts from the same input, gets an equal
    // record and this time completes the steps that follow the write.
    env.files->clearFaults();
    auto retried = service->loadSettings();
    ASSERT_TRUE(retried);
    EXPECT_EQ(*retried, *loaded);
    EXPECT_FALSE(keychainHoldsAuthFlag());
    EXPECT_EQ(dwellFlag(), true);
    EXPECT_EQ(settingsFile()["requireAuthToShowHiddenIcons"], true);
}

TEST_F(PersistenceServiceTest, AnInterruptedKeychainMoveIsFinishedByTheNextLoad) {
    writeSettingsFile(R"({"hasCompletedOnboarding": true, "hasCompletedHealthWizard": true})");
    storeAuthFlagInKeychain(true);
    // The item can be read but not removed, which stops the move between its two steps: the file
    // is written first and the item deleted second.
    env.keychain->injectFault({platform::system::KeychainOperation::remove, std::nullopt,
                               platform::system::errSecMissingEntitlement});
    auto moved = service->loadSettings();
    ASSERT_TRUE(moved);
    EXPECT_TRUE(moved->requireAuthToShowHiddenIcons);
    EXPECT_EQ(settingsFile()["requireAuthToShowHiddenIcons"], true);
    EXPECT_TRUE(keychainHoldsAuthFlag());  // the delete failed

    // The user turns it off meanwhile; the file wins and the stale item goes.
    TovelinSettings changed = *moved;
    // File and keychain now disagree, false against true. Taking the keychain's value again would
    // undo the user's change.
    changed.requireAuthToShowHiddenIcons = false;
    ASSERT_TRUE(service->saveSettings(changed));
    env.keychain->clearFaults();
    // Cleared after the save above, so the count at the end covers the following load. Removing
    // the stale item must not need a rewrite of the file.
    env.files->clearCallLog();
    auto loaded = service->loadSettings();
    ASSERT_TRUE(loaded);
    EXPECT_FALSE(loaded->requireAuthToShowHiddenIcons);
    EXPECT_FALSE(keychainHoldsAuthFlag());
    EXPECT_EQ(writesOf(settingsPath()), 0u);
}

TEST_F(PersistenceServiceTest, AFailedReadKeepsSavesFromReplacingTheFile) {
    const std::string original = R"({"autoRehide": false, "hasCompletedOnboarding": true,
                                     "hasCompletedHealthWizard": true})";
    struct Row {
        const char* name;
        int code;   // of every read of the file
        int times;  // negative: until cleared
    };
    // A negative count keeps the fault until clearFaults(). With a count of 1 the load uses it up,
    // so the save that follows can read the file again.
    const Row rows[] = {
        {"EIO until cleared", EIO, -1},
        {"EACCES until cleared", EACCES, -1},
        {"EIO once", EIO, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        tovelin::testing::SettingsTestEnvironment fresh;
        PersistenceService local(std::make_shared<KeychainService>(kService),
                                 fresh.supportDirectory());
        const std::string path = local.settingsFilePath();
        const std::string copy = path + ".damaged";
        ASSERT_TRUE(fresh.files->writeFile(path, original));
        fresh.files->injectFault({path, FileOperation::read, row.code, row.times});
        const auto loaded = local.loadSettings();
        ASSERT_FALSE(loaded);
        // ENOENT stands for "no file yet", a case that loads as defaults. A file that exists but
        // cannot be read must not be reported that way.
        EXPECT_NE(loaded.error().code, ENOENT);

        // The service remembers the failed load. These defaults do not come from the file, and
        // saving them blindly would replace settings that nobody has seen.
        const auto saved = local.saveSettings(TovelinSettings{});
        if (row.times < 0) {
            // Nothing may replace what could not be read while it still cannot be read.
            EXPECT_FALSE(saved);
            // The fault would hit the test's own readFile too, so it has to go before the contents
            // are compared.
            fresh.files->clearFaults();
            EXPECT_EQ(*fresh.files->readFile(path), original);
            EXPECT_FALSE(fresh.files->fileExists(copy));
            // A load that succeeds lifts the refusal, with no copy needed.
            ASSERT_TRUE(local.loadSettings());
            ASSERT_TRUE(local.saveSettings(TovelinSettings{}));
            EXPECT_FALSE(fresh.files->fileExists(copy));
        } else {
            // Readable again by the save: the file is kept beside itself before it is replaced.
            ASSERT_TRUE(saved) << saved.error().message;
            EXPECT_EQ(*fresh.files->readFile(copy), original);
        }
        // Both branches end with the default record stored. The saved file holds the keys that
        // migrations look for, so it loads unchanged.
        EXPECT_EQ(*local.loadSettings(), TovelinSettings{});
    }
}

TEST_F(PersistenceServiceTest, LoadingClearsTemporaryFilesOfInterruptedWrites) {
    // No process can have this identifier (above the kernel's limit); ours and pid 1 run.
    const std::string gone = "99999999";
    const std::string ours = std::to_string(env.context().processIdentifier);
    const std::string base = env.supportDirectory();
    const std::string profiles = base + "/profiles";
    ASSERT_TRUE(env.files->createDirectory(profiles));
    // The name of a temporary file starts with a dot, followed by the name of the file it is to
    // replace.
    const std::string profileName = "." + platform::Uuid::random().uuidString() + ".json";
    struct Row {
        std::string path;
        bool removed;
    };
    // A leftover is a dot, the target name, ".tovelin-", a process identifier, "-" and a number,
    // such as ".settings.json.tovelin-99999999-3". It goes if that process is not running. The
    // kept rows each break one condition: a live process, no leading dot, no number, or "x" in
    // place of the number.
    const std::vector<Row> rows = {
        {base + "/.settings.json.tovelin-" + gone + "-3", true},
        {base + "/.custom_icon.png.tovelin-" + gone + "-0", true},
        {profiles + "/" + profileName + ".tovelin-" + gone + "-12", true},
        {base + "/.settings.json.tovelin-" + ours + "-7", false},  // a write of ours
        {base + "/.settings.json.tovelin-1-2", false},             // a running process
        {base + "/settings.json.tovelin-" + gone + "-3", false},   // not a temporary name
        {base + "/.settings.json.tovelin-" + gone, false},
        {base + "/.settings.json.tovelin-" + gone + "-x", false},
        {profiles + "/" + profileName + ".tovelin-" + gone + "-13", false},  // cannot be removed
    };
    for (const Row& row : rows) {
        ASSERT_TRUE(env.files->writeFile(row.path, "{\"autoRehide\""));
    }
    // The name fits the pattern, but it is a folder, and the sweep must leave it.
    ASSERT_TRUE(env.files->createDirectory(base + "/.folder.tovelin-" + gone + "-1"));
    // Relies on the unremovable row being the last one. New rows belong before it, or the fault
    // moves to the wrong file.
    env.files->injectFault(rows.back().path, FileOperation::remove, EIO);

    ASSERT_TRUE(service->loadSettings());  // no settings file: the sweep still runs
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        // The one failed removal neither fails the load nor keeps the other leftovers from being
        // cleared.
        EXPECT_EQ(env.files->fileExists(row.path), !row.removed);
    }
    EXPECT_TRUE(env.files->isDirectory(base + "/.folder.tovelin-" + gone + "-1"));

    env.files->clearFaults();
    // This load does find a settings file, so the sweep is seen to run on that path too, and it
    // retries what it could not remove before.
    writeSettingsFile(R"({"hasCompletedOnboarding": true, "hasCompletedHealthWizard": true})");
    ASSERT_TRUE(service->loadSettings());
    EXPECT_FALSE(env.files->fileExists(rows.back().path));
}

TEST_F(PersistenceServiceTest, UndecodableFileIsKeptBesideItselfOnce) {
    // Valid JSON, but the strict reader wants a boolean for autoRehide, so the whole record is
    // refused instead of this field falling back to its default.
    const std::string damaged = R"({"autoRehide": "sometimes", "spacerCount": 4})";
    writeSettingsFile(damaged);
    const std::string copy = settingsPath() + ".damaged";

    // The load reports the failure, leaves the file as it is and puts a copy beside it, so a later
    // save has something to fall back on.
    EXPECT_FALSE(service->loadSettings());
    EXPECT_EQ(settingsBytes(), damaged);
    EXPECT_EQ(*env.files->readFile(copy), damaged);
    // The bytes equal those already kept, so no second copy appears. Otherwise each start with the
    // same bad file would add another one.
    EXPECT_FALSE(service->loadSettings());
    EXPECT_FALSE(env.files->fileExists(copy + ".2"));  // the same damage is kept once

    // Now the file may be replaced, because its contents exist in the copy, and the save leaves
    // that copy untouched.
    ASSERT_TRUE(service->saveSettings(TovelinSettings{}));
    EXPECT_EQ(*env.files->readFile(copy), damaged);

    // Different damage gets a name of its own, ".damaged.2", so the earlier copy is not
    // overwritten.
    writeSettingsFile("not json at all");
    EXPECT_FALSE(service->loadSettings());
    EXPECT_EQ(*env.files->readFile(copy + ".2"), "not json at all");
}

TEST_F(PersistenceServiceTest, UndecodableFileIsNotReplacedBeforeItsCopyExists) {
    const std::string damaged = R"({"layoutMode": "Sideways"})";
    writeSettingsFile(damaged);
    const std::string copy = settingsPath() + ".damaged";
    // Only the copy cannot be written. The settings file itself is writable, so a save that fails
    // below does so by decision.
    env.files->injectFault(copy, FileOperation::write, EIO);

    EXPECT_FALSE(service->loadSettings());
    // Replacing the file now would destroy the one place where the old contents exist.
    EXPECT_FALSE(service->saveSettings(TovelinSettings{}));
    EXPECT_EQ(settingsBytes(), damaged);

    env.files->clearFaults();
    // No load comes in between: the save itself makes the missing copy and then replaces the file.
    ASSERT_TRUE(service->saveSettings(TovelinSettings{}));
    EXPECT_EQ(*env.files->readFile(copy), damaged);
    EXPECT_EQ(*service->loadSettings(), TovelinSettings{});
}

TEST_F(PersistenceServiceTest, UnreadableFileFailsTheLoadAndSaveFailuresAreReported) {
    writeSettingsFile("{}");
    env.files->injectFault(settingsPath(), FileOperation::read, EACCES);
    auto loaded = service->loadSettings();
    ASSERT_FALSE(loaded);
    // The system's error number reaches the caller unchanged, so it can tell a permission problem
    // from a missing file.
    EXPECT_EQ(loaded.error().code, EACCES);
    env.files->clearFaults();

    // The fault sits on the folder and not on settings.json. The save must report it and leave the
    // old bytes in place.
    env.files->injectFault(env.supportDirectory(), FileOperation::write, EROFS);
    EXPECT_FALSE(service->saveSettings(TovelinSettings{}));
    EXPECT_EQ(settingsBytes(), "{}");
}

TEST_F(PersistenceServiceTest, ProfileLimit) {
    fillProfiles(50);
    auto refused = service->saveProfile(profile("One too many"));
    ASSERT_FALSE(refused);
    EXPECT_TRUE(PersistenceError::matches(refused.error(), PersistenceError::Code::limitReached));
    EXPECT_EQ(refused.error().message,
              "Profile limit reached (max 50). Please delete some profiles first.");
    EXPECT_EQ(profileCount(), 50u);

    // A profile with a known identifier replaces its own file, so it adds nothing to the count and
    // is allowed at the limit.
    TovelinProfile update = service->loadProfiles()->front();
    update.name = "Renamed";
    EXPECT_TRUE(service->saveProfile(update));
    EXPECT_EQ(profileCount(), 50u);

    // An unreadable file does not count.
    ASSERT_TRUE(service->deleteProfile(update.id));
    ASSERT_TRUE(env.files->writeFile(service->profilesDirectory() + "/junk.json", "{\"x\": 1}"));
    EXPECT_TRUE(service->saveProfile(profile("Fits")));
}

TEST_F(PersistenceServiceTest, SavingImportedProfiles) {
    // 48 and 3 make 51, one over the limit. The batch is checked as a whole before the first
    // write; saving one by one would have stored A and B and then failed.
    fillProfiles(48);
    const std::vector<TovelinProfile> three = {profile("A"), profile("B"), profile("C")};
    auto refused = service->saveProfiles(three);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(PersistenceError::matches(refused.error(), PersistenceError::Code::limitReached));
    EXPECT_EQ(profileCount(), 48u);  // nothing written

    // The same batch size fits when one entry replaces an existing profile: 48 and 2 new ones make
    // exactly 50.
    TovelinProfile replacing = service->loadProfiles()->front();
    replacing.name = "Replaced";
    EXPECT_TRUE(service->saveProfiles({profile("A"), replacing, profile("B")}));
    EXPECT_EQ(profileCount(), 50u);
    // The store is full by now, yet an empty batch succeeds, since it adds nothing.
    EXPECT_TRUE(service->saveProfiles({}));
}

TEST_F(PersistenceServiceTest, ProfileFilesOrderAndNames) {
    // Saved out of order, so the sorted result below cannot come from the order of saving.
    for (const char* name : {"beta", "Alpha", "gamma"}) {
        ASSERT_TRUE(service->saveProfile(profile(name)));
    }
    const std::string folder = service->profilesDirectory();
    // Real profile text, so the copies made from it can be turned down for their file names alone
    // and not for their contents.
    const std::string valid = *env.files->readFile(
        folder + "/" + service->loadProfiles()->front().id.uuidString() + ".json");
    ASSERT_TRUE(env.files->writeFile(folder + "/copy.JSON", valid));
    ASSERT_TRUE(env.files->writeFile(folder + "/copy.txt", valid));
    // Two files with the right extension that are no profiles: an array, and an object without its
    // dates. They are skipped and do not fail the whole load.
    ASSERT_TRUE(env.files->writeFile(folder + "/other.json", "[1, 2]"));
    ASSERT_TRUE(env.files->writeFile(
        folder + "/nodates.json",
        R"({"id": "E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "name": "x", "settings": {}})"));

    auto profiles = service->loadProfiles();
    ASSERT_TRUE(profiles);
    std::vector<std::string> names;
    for (const auto& p : *profiles) {
        names.push_back(p.name);
        EXPECT_TRUE(env.files->fileExists(folder + "/" + p.id.uuidString() + ".json"));
    }
    // Sorted by name, with no second Alpha from copy.JSON or copy.txt.
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "beta", "gamma"}));

    const auto id = profiles->front().id;
    EXPECT_TRUE(service->deleteProfile(id));
    // Deleting a profile that is gone is an error, unlike deleting a keychain value or the custom
    // icon, where absence is fine.
    auto again = service->deleteProfile(id);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().code, ENOENT);

    // A folder that cannot be listed must fail. An empty list would look to the caller like a user
    // without profiles.
    env.files->injectFault(folder, FileOperation::list, EACCES);
    EXPECT_FALSE(service->loadProfiles());
}

TEST_F(PersistenceServiceTest, CustomIcon) {
    EXPECT_FALSE(service->loadCustomIcon().has_value());
    service->deleteCustomIcon();  // nothing there: silently fine

    // The pixels are stored as they are, 64 wide, and the load sets the display size to 18 by 18
    // and marks the image as a template. Neither property is set on the image saved here.
    const platform::Image image(platform::Bitmap::filled(64, 32, {255, 0, 0, 255}));
    ASSERT_TRUE(service->saveCustomIcon(image));
    auto loaded = service->loadCustomIcon();
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->isTemplate());
    EXPECT_EQ(loaded->size(), (platform::ImageSize{18, 18}));
    EXPECT_EQ(loaded->bitmap().width, 64);

    // An image that cannot be encoded is an error the caller sees, and the old icon stays.
    auto empty = service->saveCustomIcon(platform::Image{});
    EXPECT_FALSE(empty);
    EXPECT_TRUE(service->loadCustomIcon().has_value());

    env.files->injectFault(service->customIconPath(), FileOperation::write, ENOSPC);
    EXPECT_FALSE(service->saveCustomIcon(image));
    env.files->clearFaults();

    // A file that does not decode reads as no icon, but it still exists, so deleteCustomIcon() has
    // to remove it without loading it first.
    ASSERT_TRUE(env.files->writeFile(service->customIconPath(), "not a png"));
    EXPECT_FALSE(service->loadCustomIcon().has_value());
    service->deleteCustomIcon();
    EXPECT_FALSE(env.files->fileExists(service->customIconPath()));
}

TEST_F(PersistenceServiceTest, BaseDirectoryDefaultsBelowApplicationSupport) {
    // Without a folder argument the service picks its own below Application Support. The profiles
    // folder exists before anything was saved, so construction creates it.
    PersistenceService standard(keychain);
    EXPECT_EQ(standard.appSupportDirectory(),
              env.context().applicationSupportDirectory() + "/Tovelin");
    EXPECT_TRUE(env.files->isDirectory(standard.profilesDirectory()));
    EXPECT_EQ(PersistenceError{PersistenceError::Code::profileNotFound}.description(),
              "Profile not found");
}

}  // namespace
}  // namespace tovelin
