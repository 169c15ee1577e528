// The Control tab's Data section: the export archive and what it carries, the import's preview,
// its authentication, what it applies and keeps, and the files it refuses without changing
// anything.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "GeneralSettingsTestSupport.h"
#include "app/TovelinImportJournal.h"
#include "import/IceImportService.h"
#include "import/ImportTestSupport.h"
#include "menubar/statusitems/StatusBarController.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/ProcessContext.h"
#include "settings/JsonFields.h"
#include "settings/PersistenceService.h"
#include "settings/SettingsController.h"

namespace tovelin::test {
namespace {

using namespace platform::ui;
using platform::appkit::ModalAnswer;

// Drives export and import through the settings page itself: a test queues answers for the dialogs
// it expects, presses a button by its title, then checks the settings, the store's files, the log
// lines and the alert titles. Queued answers are used up in order, so each must be pushed before
// the press that opens its dialog. Alerts without a queued answer go to the handler set in the
// constructor. Files to import come from a real export or are written as bytes, often built by
// archiveOf. An archive takes effect only after Import is pressed in the preview.
class GeneralSettingsDataSectionTest : public GeneralSettingsTest {
  protected:
    /// The person reads each alert no answer was scripted for (the confirmations) and presses
    /// its one button.
    GeneralSettingsDataSectionTest() {
        // Answers alerts only. A file panel gets nothing from this handler, so a test relying on
        // it must push a choice or a dismissal before the press.
        modals().setHandler([this](platform::appkit::ModalSession& s) {
            if (const auto* alert = s.alert()) {
                confirmations.push_back(alert->messageText + ": " + alert->informativeText);
                EXPECT_OK(s.clickButton(0));
            }
        });
    }
    // Filled only by the constructor's handler, as "title: text". An alert closed by a pushed
    // button is missing here, while alertTitles() lists both kinds.
    std::vector<std::string> confirmations;
    std::shared_ptr<PersistenceService> store() { return PersistenceService::shared(); }
    std::shared_ptr<platform::FileSystem> files() { return platform::FileSystem::current(); }
    std::string path(const std::string& name) {
        return store()->appSupportDirectory() + "/" + name;
    }
    // Creates the support directory first, so a test can place a file before the store has saved
    // anything. A failed ASSERT returns from this helper only; the calling test is marked as
    // failed but runs on.
    void writeFile(const std::string& file, const std::string& bytes) {
        ASSERT_TRUE(files()->createDirectory(store()->appSupportDirectory()));
        ASSERT_TRUE(files()->writeFile(file, bytes));
    }
    void exportTo(const std::string& file) {
        modals().push(ModalAnswer::choose({file}));
        press("Export Settings...");
    }
    /// Chooses the file in the open panel; the preview opens for a readable file, else the
    /// failure alert, answered with its one button when `failing`.
    void chooseImport(const std::string& file, bool failing = false) {
        modals().push(ModalAnswer::choose({file}));
        // The alert's answer goes in behind the panel's, matching the order in which the two
        // dialogs open. Without it the alert would reach the handler and be added to
        // confirmations.
        if (failing)
            modals().push(ModalAnswer::button("OK"));
        press("Import Settings...");
    }
    /// The import preview sheet, by its first row.
    NodeRef preview() { return ui().find(by::text("Source")); }
    // Starts from a default archive, so whatever `change` leaves alone is imported with its
    // default value. The export time comes from the simulated desktop's clock, and `change` runs
    // after it is set and may replace it.
    std::string archiveOf(const std::function<void(TovelinSettingsArchive&)>& change) {
        TovelinSettingsArchive archive;
        archive.exportedAt = desktop.loop().wallNow();
        change(archive);
        return archive.encodedFile();
    }
};

TEST_F(GeneralSettingsDataSectionTest, ExportWithoutAnIconAndImportingItRemovesTheIcon) {
    saveProfile("Work");
    changeSettings([](TovelinSettings& s) { s.autoRehide = false; });
    showControlTab();
    const std::string file = path("Tovelin-settings.json");
    exportTo(file);
    ASSERT_TRUE(loggedSettings("📤 Exported settings to Tovelin-settings.json"));
    auto json = parseJson(*files()->readFile(file));
    ASSERT_TRUE(json);
    EXPECT_EQ((*json)["version"], 2);
    // The snapshot is present but has no image data. That states "no custom icon", which is why
    // importing this file deletes the icon; a file with no snapshot at all leaves the icon alone,
    // as the plain record test shows.
    EXPECT_TRUE((*json)["customIconSnapshot"].is_object());
    EXPECT_FALSE((*json)["customIconSnapshot"].contains("pngData"));
    EXPECT_EQ((*json)["savedProfiles"].size(), 1u);
    EXPECT_FALSE((*json)["settings"]["autoRehide"].get<bool>());

    // The icon is written and autoRehide flipped back only after the export. Both now differ from
    // the file, so the removed icon and the value false further down can come only from the
    // import.
    writeFile(store()->customIconPath(), "png");
    changeSettings([](TovelinSettings& s) { s.autoRehide = true; });
    chooseImport(file);
    ASSERT_TRUE(preview());
    EXPECT_TRUE(loggedSettings("📥 Importing wrapped settings from Tovelin-settings.json"));
    EXPECT_TRUE(settings().autoRehide);  // nothing before Import
    press("Import");
    EXPECT_FALSE(preview());
    EXPECT_FALSE(settings().autoRehide);
    EXPECT_FALSE(files()->fileExists(store()->customIconPath()));
    // "Work" is both in the store and in the file under the same id, so the merge ends with one
    // profile and not two.
    EXPECT_EQ(store()->loadProfiles()->size(), 1u);  // merged by id
    EXPECT_TRUE(loggedSettings("📥 Imported archive applied"));
    EXPECT_FALSE(manager->settingsController->settings.peek().autoRehide);  // saved
    // Each says on screen that it worked, naming the file.
    EXPECT_EQ(
        confirmations,
        (std::vector<std::string>{
            "Settings Exported: Your settings were saved to “Tovelin-settings.json”.",
            "Settings Imported: Tovelin now uses the settings from “Tovelin-settings.json”."}));
}

TEST_F(GeneralSettingsDataSectionTest, AnExportThatCannotBeWrittenSaysSoAndCancelWritesNothing) {
    showControlTab();
    // The export does not create the missing folder, so the write fails and one alert follows; the
    // second pushed answer is for that alert.
    modals().push(ModalAnswer::choose({path("no-such-folder/out.json")}));
    modals().push(ModalAnswer::button("OK"));
    press("Export Settings...");
    ASSERT_EQ(alertTitles().size(), 1u);
    EXPECT_EQ(alertTitles()[0], "Export Failed");
    auto lines = settingsLog();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        return l.starts_with("📤 Export failed: ");
    }));
    EXPECT_FALSE(files()->fileExists(path("no-such-folder/out.json")));

    modals().push(ModalAnswer::dismiss());
    press("Export Settings...");
    EXPECT_TRUE(loggedSettings("📤 Export cancelled"));
    // Still the one alert from the failed write: a cancelled panel leaves a log line and nothing
    // on screen.
    EXPECT_EQ(alertTitles().size(), 1u);  // neither confirms anything
}

// Imports a bare settings record, without the archive around it. Such a record has no icon part,
// so the icon file stays. The onboarding flag is false in the file and true in the app, and the
// app's value must win, or an import would send a user through the first-run steps again.
TEST_F(GeneralSettingsDataSectionTest, APlainRecordLeavesTheIconAndTheImportKeepsTheFlags) {
    writeFile(store()->customIconPath(), "png");
    TovelinSettings plain;
    plain.hasCompletedOnboarding = false;
    plain.autoRehide = false;
    const std::string file = path("old.json");
    writeFile(file, plain.toJson(DateStyle::iso8601).dump());
    changeSettings([](TovelinSettings& s) {
        s.hasCompletedOnboarding = true;
        s.hasCompletedHealthWizard = true;
    });
    showControlTab();
    chooseImport(file);
    EXPECT_TRUE(loggedSettings("📥 Importing raw settings from old.json"));
    press("Import");
    // Shows that the record was really applied, so the two flags below are true because the import
    // keeps them and not because the file was ignored.
    EXPECT_FALSE(settings().autoRehide);
    EXPECT_TRUE(settings().hasCompletedOnboarding);
    EXPECT_TRUE(settings().hasCompletedHealthWizard);
    EXPECT_TRUE(files()->fileExists(store()->customIconPath()));
    EXPECT_TRUE(loggedSettings("📥 Imported legacy settings applied"));
}

// A file can say "run this script", but only its user switches a script on: the page's import
// keeps a script off that was off, keeps the user's own script when one runs, and saves the
// file's profiles with their scripts off.
TEST_F(GeneralSettingsDataSectionTest, AnImportNeverSwitchesAScriptOnByItself) {
    // One row gives the script state before the import and the state expected after it. With no
    // script running, the file's path is taken over but the switch stays off; with one running,
    // both the switch and the user's own path stay.
    struct Row {
        const char* name;
        bool runningBefore;
        bool runningAfter;
        const char* pathAfter;
    };
    const Row rows[] = {
        {"no script runs", false, false, "/tmp/from-the-file.sh"},
        {"the user's own script runs", true, true, "/Users/me/mine.sh"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Sets switch and path anew for each row, because the first row's import leaves the file's
        // path in the settings.
        changeSettings([&](TovelinSettings& s) {
            s.scriptTriggerEnabled = row.runningBefore;
            s.scriptTriggerPath = row.runningBefore ? "/Users/me/mine.sh" : "";
        });
        const std::string file = path(std::string(row.name) + ".json");
        writeFile(file, archiveOf([](TovelinSettingsArchive& a) {
                      a.settings.scriptTriggerEnabled = true;
                      a.settings.scriptTriggerPath = "/tmp/from-the-file.sh";
                      TovelinProfile profile;
                      profile.name = "Scripted";
                      // The profile carries the enabled script too. Without the check on saved
                      // profiles, loading this one later could turn the script on although the
                      // import itself did not.
                      profile.settings = a.settings;
                      a.savedProfiles.push_back(profile);
                  }));
        showControlTab();
        chooseImport(file);
        ASSERT_TRUE(preview());
        press("Import");
        EXPECT_EQ(settings().scriptTriggerEnabled, row.runningAfter);
        EXPECT_EQ(settings().scriptTriggerPath, row.pathAfter);
        // The live settings and the controller's saved copy are checked separately, since the
        // switch must be off in both.
        EXPECT_EQ(manager->settingsController->settings.peek().scriptTriggerEnabled,
                  row.runningAfter);  // saved so
        auto profiles = store()->loadProfiles();
        ASSERT_TRUE(profiles);
        for (const auto& profile : *profiles)
            EXPECT_FALSE(profile.settings.scriptTriggerEnabled) << profile.name;
    }
}

// Each file fails at a different depth: no JSON at all, JSON that is no object, an archive whose
// settings are a number, and a plain record with a text where a boolean belongs. A file that does
// not exist is tried after them.
TEST_F(GeneralSettingsDataSectionTest, BadFilesGetAnAlertAndChangeNothing) {
    const std::pair<const char*, const char*> files_[] = {
        {"text.json", "not json at all"},
        {"array.json", "[1, 2]"},
        {"archive.json", R"({"version": 2, "settings": 7})"},
        {"record.json", R"({"autoRehide": "yes"})"},
    };
    showControlTab();
    // False is not the default here, so an import that fell back to default values for a broken
    // file would show up as true at the end.
    changeSettings([](TovelinSettings& s) { s.autoRehide = false; });
    for (auto [name, bytes] : files_) {
        SCOPED_TRACE(name);
        writeFile(path(name), bytes);
        chooseImport(path(name), true);
        EXPECT_FALSE(preview());
        ASSERT_FALSE(alertTitles().empty());
        EXPECT_EQ(alertTitles().back(), "Import Failed");
    }
    chooseImport(path("missing.json"), true);
    // Four broken files and the missing one make five alerts, and the log must hold five matching
    // failure lines.
    EXPECT_EQ(alertTitles().size(), 5u);
    EXPECT_FALSE(settings().autoRehide);
    auto lines = settingsLog();
    EXPECT_EQ(
        std::count_if(lines.begin(), lines.end(),
                      [](const std::string& l) { return l.starts_with("📥 Import failed: "); }),
        5);
    EXPECT_TRUE(
        loggedSettings("📥 Import failed: The Tovelin settings archive is damaged or incomplete."));

    modals().push(ModalAnswer::dismiss());
    press("Import Settings...");
    EXPECT_TRUE(loggedSettings("📥 Import cancelled"));
}

// Covers the three ways an import can meet the password requirement: refused, granted, and not
// needed because the requirement is already off. The file also changes autoRehide, which shows
// that a refusal holds back the whole file and not just the protected setting.
TEST_F(GeneralSettingsDataSectionTest, TurningTheRequirementOffAsksAndCancelChangesNothing) {
    const std::string file = path("open.json");
    writeFile(file, archiveOf([](TovelinSettingsArchive& a) {
                  a.settings.requireAuthToShowHiddenIcons = false;
                  a.settings.autoRehide = false;
              }));
    changeSettings([](TovelinSettings& s) { s.requireAuthToShowHiddenIcons = true; });
    showControlTab();
    chooseImport(file);
    authentication().push(Answer{Outcome::cancel, platform::seconds(1)});
    press("Import");
    // The prompt is answered after one simulated second, so the desktop has to run past that point
    // before the refusal can be checked.
    desktop.runFor(2);
    ASSERT_EQ(authentication().history().size(), 1u);
    EXPECT_EQ(authentication().history()[0].prompt.reason,
              "Disable password protection for hidden icons");
    EXPECT_TRUE(loggedSettings("📥 Import blocked by auth (no changes applied)"));
    EXPECT_TRUE(settings().requireAuthToShowHiddenIcons);
    EXPECT_TRUE(settings().autoRehide);
    EXPECT_FALSE(preview());
    // A refusal is logged but raises no alert, so the only title in the list after the next import
    // is the success message.
    EXPECT_TRUE(alertTitles().empty());

    chooseImport(file);
    authentication().push(Answer{Outcome::success, {}});
    press("Import");
    desktop.runFor(1);
    EXPECT_FALSE(settings().requireAuthToShowHiddenIcons);
    EXPECT_FALSE(settings().autoRehide);
    EXPECT_EQ(alertTitles(), (std::vector<std::string>{"Settings Imported"}));

    // With the requirement off the same file applies without a prompt.
    changeSettings([](TovelinSettings& s) { s.autoRehide = true; });
    chooseImport(file);
    press("Import");
    EXPECT_FALSE(settings().autoRehide);
    // The two prompts are those of the refused and the granted import. The third import applies
    // within the press itself, with no time run on the desktop, and adds none.
    EXPECT_EQ(authentication().history().size(), 2u);
}

// A second confirmed import that needs the prompt while the first one's is open waits for it,
// then asks for itself: refused, it changes nothing; granted, it applies.
TEST_F(GeneralSettingsDataSectionTest, AnImportConfirmedDuringAPromptWaitsForIt) {
    // The two files differ in one visible setting each, autoRehide for the first and showOnHover
    // for the second, so the end state tells which import was applied.
    const std::string first = path("first.json");
    writeFile(first, archiveOf([](TovelinSettingsArchive& a) {
                  a.settings.requireAuthToShowHiddenIcons = false;
                  a.settings.autoRehide = false;
              }));
    const std::string second = path("second.json");
    writeFile(second, archiveOf([](TovelinSettingsArchive& a) {
                  a.settings.requireAuthToShowHiddenIcons = false;
                  a.settings.showOnHover = true;
              }));
    changeSettings([](TovelinSettings& s) {
        s.requireAuthToShowHiddenIcons = true;
        s.showOnHover = false;
    });
    showControlTab();
    // Prompts take these answers in the order they open: the first import is refused after three
    // seconds, the second granted one second after its own prompt appears.
    authentication().push(Answer{Outcome::cancel, platform::seconds(3)});
    authentication().push(Answer{Outcome::success, platform::seconds(1)});
    chooseImport(first);
    press("Import");
    // The second import is confirmed at 0.5 s, while the first prompt is open until 3 s. At 1.5 s
    // there must still be one prompt. The run to 6.5 s leaves room for the refusal at 3 s and the
    // second prompt's answer about a second later.
    desktop.runFor(0.5);
    chooseImport(second);
    press("Import");
    desktop.runFor(1);
    EXPECT_EQ(authentication().history().size(), 1u);  // one prompt at a time
    desktop.runFor(5);
    ASSERT_EQ(authentication().history().size(), 2u);
    EXPECT_TRUE(settings().autoRehide);   // the first was refused
    EXPECT_TRUE(settings().showOnHover);  // the second was granted
    EXPECT_FALSE(settings().requireAuthToShowHiddenIcons);
    EXPECT_TRUE(loggedSettings("📥 Import waits for the open authentication prompt"));
}

TEST_F(GeneralSettingsDataSectionTest, TooManyProfilesFailAfterTheRestorePointAndBeforeTheRest) {
    // Fills the store to its limit of 50, so the one profile in the file would be number 51 and
    // the import has to fail.
    for (int i = 0; i < 50; ++i)
        saveProfile("P" + std::to_string(i));
    writeFile(store()->customIconPath(), "png");
    const std::string file = path("many.json");
    writeFile(file, archiveOf([&](TovelinSettingsArchive& a) {
                  a.settings.autoRehide = false;
                  // An empty snapshot asks for the icon to be removed. With autoRehide set to
                  // false as well, the file holds two changes that must not happen once the
                  // profile limit stops the import.
                  a.customIconSnapshot = TovelinCustomIconSnapshot{};
                  TovelinProfile extra;
                  extra.name = "Extra";
                  extra.createdAt = extra.modifiedAt = desktop.loop().wallNow();
                  a.savedProfiles.push_back(extra);
              }));
    showControlTab();
    chooseImport(file);
    // Pushed after chooseImport, because the failure comes from the Import press. Pushed earlier,
    // this answer would be first in line and would meet the file panel.
    modals().push(ModalAnswer::button("OK"));
    press("Import");
    EXPECT_EQ(alertTitles().back(), "Import Failed");
    EXPECT_TRUE(loggedSettings(
        "📥 Configuration apply failed: Profile limit reached (max 50). Please delete some "
        "profiles first."));
    EXPECT_TRUE(settings().autoRehide);
    EXPECT_TRUE(files()->fileExists(store()->customIconPath()));
    EXPECT_EQ(store()->loadProfiles()->size(), 50u);
}

// The import stops right after its journal, as a kill would stop it: nothing of it is applied,
// the journal stays, and the next launch applies every part of it before the settings are read.
TEST_F(GeneralSettingsDataSectionTest, AnImportCutShortAfterItsJournalIsFinishedWholeAtLaunch) {
    const std::string file = path("cut-short.json");
    TovelinLayoutSnapshot imported = StatusBarController::captureLayoutSnapshot();
    // Two positions are moved away from the captured ones, so the imported layout differs from the
    // current one and the comparisons before and after the recovery can tell them apart.
    imported.mainPosition = 123;
    imported.separatorPosition = 160;
    writeFile(file, archiveOf([&](TovelinSettingsArchive& a) {
                  a.settings.autoRehide = false;
                  a.layoutSnapshot = imported;
                  a.customIconSnapshot = TovelinCustomIconSnapshot{Data{0x89, 'P', 'N', 'G'}};
                  TovelinProfile profile;
                  profile.name = "Imported";
                  profile.createdAt = profile.modifiedAt = desktop.loop().wallNow();
                  a.savedProfiles.push_back(profile);
              }));
    const std::string journal = store()->appSupportDirectory() + "/import-pending.json";
    // Two faults together leave the disk as a kill would. The failing write in the profiles
    // directory stops the import before anything is applied, and the failing removal keeps the
    // journal, which could otherwise be deleted when the import reports its error.
    files()->injectFault(store()->profilesDirectory(), platform::FileOperation::write, EIO);
    files()->injectFault(journal, platform::FileOperation::remove, EIO);
    showControlTab();
    chooseImport(file);
    modals().push(ModalAnswer::button("OK"));
    press("Import");
    // The faults must go before the recovery, which writes the profiles and removes the journal
    // itself.
    files()->clearFaults();
    ASSERT_TRUE(files()->fileExists(journal));
    // With no saved settings the defaults stand in, where autoRehide is true, so this fails only
    // if the file's false was already stored.
    EXPECT_TRUE(store()->loadSettings().value_or(TovelinSettings{}).autoRehide);
    EXPECT_FALSE(files()->fileExists(store()->customIconPath()));
    EXPECT_NE(StatusBarController::captureLayoutSnapshot(), imported);

    // Returns true when it finished a pending import. The checks that follow read the store and
    // not the page's settings, because the store is all this call is given.
    EXPECT_TRUE(TovelinImportJournal::finishInterruptedSettingsImport(*store()));
    EXPECT_FALSE(files()->fileExists(journal));
    EXPECT_FALSE(store()->loadSettings().value_or(TovelinSettings{}).autoRehide);
    // The four bytes from the archive, 0x89 and "PNG". The hex escape ends before the P, which is
    // no hex digit.
    EXPECT_EQ(files()->readFile(store()->customIconPath()).value_or(""), "\x89PNG");
    ASSERT_EQ(store()->loadProfiles()->size(), 1u);
    EXPECT_EQ(store()->loadProfiles()->front().name, "Imported");
    EXPECT_EQ(StatusBarController::captureLayoutSnapshot(), imported);
    // With the journal gone there is nothing left to finish, so a second launch does not apply the
    // import again.
    EXPECT_FALSE(TovelinImportJournal::finishInterruptedSettingsImport(*store()));
}

TEST_F(GeneralSettingsDataSectionTest, AnArchiveLayoutBecomesThePreferredPositionsAndIsRepaired) {
    manager->statusBarController();  // the status items exist, as after the set-up
    const std::string file = path("layout.json");
    writeFile(file, archiveOf([](TovelinSettingsArchive& a) {
                  // The captured layout is the base and only the two positions change, so the rest
                  // of the snapshot matches the current state.
                  TovelinLayoutSnapshot layout = StatusBarController::captureLayoutSnapshot();
                  layout.mainPosition = 123;
                  layout.separatorPosition = 160;
                  a.layoutSnapshot = layout;
              }));
    showControlTab();
    chooseImport(file);
    press("Import");
    auto layout = StatusBarController::captureLayoutSnapshot();
    EXPECT_EQ(layout.mainPosition, 123);
    EXPECT_EQ(layout.separatorPosition, 160);
    auto recoveries = fakes.trace->starting("recovery.perform(");
    // Must stop the test when the list is empty, since back() on an empty vector is undefined. The
    // last recovery has to name the layout restore as its reason, which shows that the import also
    // started a repair and did not just store numbers.
    ASSERT_FALSE(recoveries.empty());
    EXPECT_THAT(recoveries.back(), ::testing::HasSubstr("manual-layout-restore"));
}

TEST_F(GeneralSettingsDataSectionTest, CancelInThePreviewLeavesEverything) {
    const std::string file = path("a.json");
    writeFile(file, archiveOf([](TovelinSettingsArchive& a) { a.settings.autoRehide = false; }));
    showControlTab();
    chooseImport(file);
    // Shows that the file was readable and only waits for a decision, so the unchanged settings
    // below are the result of Cancel and not of a failed read.
    ASSERT_TRUE(preview());
    press("Cancel");
    EXPECT_FALSE(preview());
    EXPECT_TRUE(settings().autoRehide);
    EXPECT_FALSE(loggedSettings("📥 Imported archive applied"));
    EXPECT_TRUE(alertTitles().empty());
}

// ---- Migration from another menu-bar manager ---------------------------------------------------

class GeneralSettingsMigrationTest : public GeneralSettingsDataSectionTest {
  protected:
    std::string preferences() {
        return platform::ProcessContext::current()->preferencesDirectory();
    }
    std::string writePreferences(const std::string& name, const std::string& bytes) {
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and does not
        // compile in a function that returns a string.
        EXPECT_TRUE(files()->createDirectory(preferences(), true));
        const std::string file = preferences() + "/" + name;
        EXPECT_TRUE(files()->writeFile(file, bytes));
        return file;
    }
    /// The open panels shown so far, as the user saw them; each is confirmed with `file` (or
    /// cancelled without one), and every alert is answered with its one button.
    std::vector<platform::appkit::PanelContent> panels;
    // Takes the place of the constructor's handler, so confirmations is no longer filled and tests
    // look at alertTitles() instead. The path is captured by value because the handler runs later,
    // during the presses, when the argument is gone.
    void answerPanelsWith(std::optional<std::string> file) {
        modals().setHandler([this, file](platform::appkit::ModalSession& s) {
            if (const auto* panel = s.panel()) {
                panels.push_back(*panel);
                if (file)
                    EXPECT_OK(s.choose({*file}));
                else
                    s.dismiss();
            } else {
                EXPECT_OK(s.clickButton(0));
            }
        });
    }
};

TEST_F(GeneralSettingsMigrationTest, TheIcePanelNamesTheFileWhenItIsThereAndAppliesItAtOnce) {
    showControlTab();
    // Without the file: Preferences, no name; a cancel changes nothing.
    modals().push(ModalAnswer::dismiss());
    press("Import Ice...");
    EXPECT_TRUE(loggedSettings("🧊 Ice import cancelled"));

    const std::string file = writePreferences(
        IceImportService::preferencesFileName,
        plistBytes(PList(PList::Dictionary{{"ShowOnHover", true}, {"AutoRehide", false}})));
    // Both settings start as the opposite of the file's values, so each one has to flip for the
    // test to pass.
    changeSettings([](TovelinSettings& s) {
        s.showOnHover = false;
        s.autoRehide = true;
    });
    answerPanelsWith(file);
    press("Import Ice...");
    // One and not two: the cancelled panel above was answered by the pushed dismissal and never
    // reached the recording handler.
    ASSERT_EQ(panels.size(), 1u);
    EXPECT_EQ(panels[0].title, "Import Ice Settings");
    EXPECT_EQ(panels[0].directory, preferences());
    EXPECT_EQ(panels[0].nameFieldStringValue, IceImportService::preferencesFileName);
    EXPECT_EQ(panels[0].allowedContentTypes, (std::vector<std::string>{"com.apple.property-list"}));
    // No preview, no prompt: the settings change at once, and one alert says what was applied.
    EXPECT_FALSE(preview());
    EXPECT_TRUE(settings().showOnHover);
    EXPECT_FALSE(settings().autoRehide);
    EXPECT_TRUE(authentication().history().empty());
    EXPECT_EQ(alertTitles(), (std::vector<std::string>{"Ice Import Complete"}));
}

// A file that is no Ice file fails and says what it is; nothing changes.
TEST_F(GeneralSettingsMigrationTest, ABadIceFileChangesNothing) {
    struct Row {
        const char* name;
        std::string bytes;
        std::string says;
    };
    // Both files mention a key the import knows. In the first it is only an entry of an array; in
    // the second it sits in another manager's profile, stored in binary form. Finding the key is
    // therefore not enough to accept a file.
    const Row rows[] = {
        {"an array", plistBytes(PList(test::strings({"ShowOnHover"}))),
         "Not a valid Ice preferences file."},
        // A Bartender profile that also holds a key of Ice's name.
        {"a Bartender profile",
         plistBytes(PList(profileFile({{"Show", PList(test::strings({"com.example.editor"}))}},
                                      {{"ShowOnHover", true}})),
                    platform::PropertyListFormat::binary),
         "This is a Bartender preferences file, not an Ice one. Import it with Import "
         "Bartender... instead."},
    };
    // The second file holds ShowOnHover as true, so starting from false makes a wrongly accepted
    // file visible in the comparison with `before`.
    changeSettings([](TovelinSettings& s) { s.showOnHover = false; });
    const TovelinSettings before = settings();
    showControlTab();
    std::vector<std::string> texts;
    // Collects the text of each alert, since alertTitles() gives only titles and both rows fail
    // with the same one. It refers to locals of this test, so it must not be called after the test
    // ends.
    modals().setHandler([&](platform::appkit::ModalSession& session) {
        if (session.panel())
            EXPECT_OK(session.choose({preferences() + "/chosen.plist"}));
        else {
            texts.push_back(session.alert()->informativeText);
            EXPECT_OK(session.clickButton(0));
        }
    });
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        writePreferences("chosen.plist", row.bytes);
        // Emptied for each row, so the comparison also proves that a press raises exactly one
        // alert.
        texts.clear();
        press("Import Ice...");
        EXPECT_EQ(texts, std::vector<std::string>{row.says});
        EXPECT_EQ(settings(), before);
    }
    EXPECT_EQ(alertTitles(), (std::vector<std::string>{"Ice Import Failed", "Ice Import Failed"}));
}

TEST_F(GeneralSettingsMigrationTest, ABartenderFileIsPreviewedFirstAndItsImportAnswersOnce) {
    const std::string file = writePreferences(
        "com.surteesstudios.Bartender.plist",
        plistBytes(PList(profileFile({{"Show", PList(test::strings({"com.example.editor"}))}}))));
    showControlTab();
    // One handler serves the whole test: it confirms the panel on both import presses and closes
    // the result alert at the end.
    answerPanelsWith(file);
    press("Import Bartender...");
    ASSERT_EQ(panels.size(), 1u);
    EXPECT_EQ(panels[0].title, "Import Bartender Settings");
    EXPECT_EQ(panels[0].directory, preferences());
    EXPECT_EQ(panels[0].nameFieldStringValue, "");  // never preselected
    ASSERT_TRUE(preview());
    EXPECT_TRUE(ui().exists(by::text("Bartender: com.surteesstudios.Bartender.plist")));

    // Cancel: nothing changes; the same file again, then Import: one result alert.
    const TovelinSettings before = settings();
    press("Cancel");
    EXPECT_FALSE(preview());
    EXPECT_EQ(settings(), before);
    EXPECT_TRUE(alertTitles().empty());
    press("Import Bartender...");
    ASSERT_TRUE(preview());
    press("Import");
    EXPECT_FALSE(preview());
    auto titles = alertTitles();
    ASSERT_EQ(titles.size(), 1u);
    // Only the common start of the title is compared, so the test fixes the number of result
    // alerts and leaves open which result is named.
    EXPECT_TRUE(titles[0].starts_with("Bartender Import ")) << titles[0];
}

TEST_F(GeneralSettingsMigrationTest, AFileWithoutTheProfileFailsBeforeAnyPreview) {
    // A valid property list with a single key and no profile. The file is checked before the
    // preview is built, so the user gets the failure alert straight after the panel and has
    // nothing to confirm.
    const std::string file = writePreferences("com.surteesstudios.Bartender.plist",
                                              plistBytes(PList(PList::Dictionary{{"Hide", 1}})));
    showControlTab();
    modals().push(ModalAnswer::choose({file}));
    modals().push(ModalAnswer::button("OK"));
    press("Import Bartender...");
    EXPECT_FALSE(preview());
    EXPECT_EQ(alertTitles(), (std::vector<std::string>{"Bartender Import Failed"}));
    modals().push(ModalAnswer::dismiss());
    press("Import Bartender...");
    EXPECT_TRUE(loggedSettings("🍸 Bartender import cancelled"));
}

}  // namespace
}  // namespace tovelin::test
