// The export archive, the recognition and decoding of imported files, and the preview plan.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/ProcessContext.h"
#include "platform/runtime/Clock.h"
#include "settings/TovelinImportPreviewPlan.h"
#include "settings/TovelinSettingsArchive.h"

namespace tovelin {
namespace {

using Kind = TovelinSettingsImportError::Kind;
// Dates in imported files must be ISO 8601 strings; the cases with a bare number as date fail
// because of this choice.
constexpr auto kImportDates = DateStyle::iso8601;

// Dates count seconds from the start of 2001 UTC, so 700000000 is 2023-03-08T20:26:40Z, the text
// looked for in the file. The two dates differ by a second, so that they can be told apart.
TovelinProfile profileNamed(std::string name) {
    TovelinProfile profile;
    profile.name = std::move(name);
    profile.createdAt = platform::Date{700000000};
    profile.modifiedAt = platform::Date{700000001};
    return profile;
}

// Every optional part is filled, so a test that needs one absent clears it in its own copy. The
// layout snapshot is default-made but present, which is enough for it to count as included. The
// version isn't set here, so the 2 found in the file is the default of a new archive.
TovelinSettingsArchive sampleArchive() {
    TovelinSettingsArchive archive;
    archive.exportedAt = platform::Date{730000000};
    archive.settings.hideAllOtherMenuBarItems = true;
    archive.settings.hideAllOtherVisibleItemIds = {"com.a", "com.apple.menuextra.clock"};
    archive.settings.lastUpdateCheck = platform::Date{729000000};
    archive.layoutSnapshot = TovelinLayoutSnapshot{};
    archive.customIconSnapshot = TovelinCustomIconSnapshot{Data{1, 2, 3}};
    archive.savedProfiles = {profileNamed("Work"), profileNamed("Home")};
    return archive;
}

TEST(ArchiveTest, FileFormatIsSortedPrettyIsoAndRoundTrips) {
    const TovelinSettingsArchive archive = sampleArchive();
    const std::string file = archive.encodedFile();
    // The newline and two spaces in the pattern pin down the indentation of a top-level key.
    EXPECT_NE(file.find("\n  \"customIconSnapshot\": {"), std::string::npos);
    // Sorted keys put c before e here, and s before v in the next check.
    EXPECT_LT(file.find("\"customIconSnapshot\""), file.find("\"exportedAt\""));
    EXPECT_LT(file.find("\"savedProfiles\""), file.find("\"version\": 2"));
    // 730000000 seconds after the start of 2001, written in UTC with whole seconds.
    EXPECT_NE(file.find("\"exportedAt\": \"2024-02-19T01:46:40Z\""), std::string::npos) << file;
    EXPECT_NE(file.find("\"createdAt\": \"2023-03-08T20:26:40Z\""), std::string::npos);

    auto decoded = TovelinSettingsImportPayload::decode(file, kImportDates);
    // Stops the test here on failure, since the result is dereferenced next.
    ASSERT_TRUE(decoded) << decoded.error().underlying.message;
    const auto* back = decoded->archive();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->version, 2);
    EXPECT_EQ(back->exportedAt, archive.exportedAt);
    EXPECT_EQ(back->settings, archive.settings);
    EXPECT_EQ(back->customIconSnapshot, archive.customIconSnapshot);
    ASSERT_EQ(back->savedProfiles.size(), 2u);
    // profileNamed sets no id, so this compares the one the profile got when it was made: reading
    // must keep it and not hand out a new one.
    EXPECT_EQ(back->savedProfiles[1].id, archive.savedProfiles[1].id);
}

// A file counts as an archive when its top level is an object with at least one archive key. The
// value isn't looked at, so null or a number will do, while the same key inside an array or as
// bare text will not. Unreadable input gives false and no error.
TEST(ArchiveTest, ArchiveDetection) {
    struct Case {
        const char* name;
        const char* bytes;
        bool archive;
    };
    const std::vector<Case> cases = {
        {"settings key", R"({"settings": {}})", true},
        {"version only", R"({"version": 2})", true},
        {"null value counts", R"({"exportedAt": null})", true},
        {"each key", R"({"customIconSnapshot": 1})", true},
        {"plain record", R"({"autoRehide": false})", false},
        {"empty object", "{}", false},
        {"array", R"([{"settings": {}}])", false},
        {"not JSON", "settings", false},
        {"empty", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TovelinSettingsImportPayload::looksLikeArchive(c.bytes), c.archive);
    }
}

// Recognition comes first and decides which error a bad file gets. {"version": 2} is taken for an
// archive and then fails as one for want of settings, whereas broken JSON and a top-level array
// aren't recognised and so fail as plain settings.
TEST(ArchiveTest, DecodingOutcomes) {
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<Kind> error;  // none: decodes
        // Compared only when decoding succeeds; the error cases leave it at false.
        bool archive = false;
    };
    const std::string profileId = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F";
    // Everything but the id is valid, so the id alone decides the outcome of the cases that use
    // it.
    auto profileJson = [](const std::string& id) {
        return R"({"id": ")" + id +
               R"(", "name": "P", "settings": {}, "createdAt": "2024-01-01T00:00:00Z",
                  "modifiedAt": "2024-01-01T00:00:00Z"})";
    };
    // Three groups: which members an archive needs, how dates and types are checked in both
    // formats, and profile ids. An id must be a UUID in either letter case, so
    // "../../Preferences/x" is refused. One bad profile fails the whole file; it isn't skipped
    // while the good one is kept.
    const std::vector<Case> cases = {
        {"version only", R"({"version": 2})", Kind::invalidArchive},
        {"plain record", R"({"autoRehide": false})", std::nullopt, false},
        {"minimal archive", R"({"settings": {}})", std::nullopt, true},
        {"bad archive settings", R"({"settings": {"autoRehide": 1}})", Kind::invalidArchive},
        {"number date in archive", R"({"settings": {}, "exportedAt": 700000000})",
         Kind::invalidArchive},
        {"own settings file with a date", R"({"autoRehide": true, "lastUpdateCheck": 700000000})",
         Kind::invalidLegacySettings},
        {"own settings file without dates", R"({"autoRehide": true})", std::nullopt, false},
        {"not JSON", "{oops", Kind::invalidLegacySettings},
        {"top-level array", "[]", Kind::invalidLegacySettings},
        {"good profile", R"({"settings": {}, "savedProfiles": [)" + profileJson(profileId) + "]}",
         std::nullopt, true},
        {"lower-case profile id",
         R"({"settings": {}, "savedProfiles": [)" +
             profileJson("e621e1f8-c36c-495a-93fc-0c247a3e6e5f") + "]}",
         std::nullopt, true},
        {"profile id that is a path",
         R"({"settings": {}, "savedProfiles": [)" + profileJson("../../Preferences/x") + "]}",
         Kind::invalidArchive},
        {"one bad profile fails all",
         R"({"settings": {}, "savedProfiles": [)" + profileJson(profileId) + R"(, {"name": 1}]})",
         Kind::invalidArchive},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto decoded = TovelinSettingsImportPayload::decode(c.bytes, kImportDates);
        if (c.error) {
            ASSERT_FALSE(decoded);
            EXPECT_EQ(decoded.error().kind, *c.error);
            // A failed result has no value, so the checks below must not run for it.
            continue;
        }
        ASSERT_TRUE(decoded) << decoded.error().underlying.message;
        EXPECT_EQ(decoded->isArchive(), c.archive);
    }
}

TEST(ArchiveTest, MissingMembersTakeTheirReadingDefaults) {
    platform::TemporaryProcessContext context;
    auto decoded = TovelinSettingsImportPayload::decode(R"({"settings": {}})", kImportDates);
    ASSERT_TRUE(decoded);
    const auto* archive = decoded->archive();
    // A file without a version reads as 1, not as the 2 that a new archive carries, so the default
    // for reading differs from the one for writing.
    EXPECT_EQ(archive->version, 1);
    EXPECT_TRUE(archive->savedProfiles.empty());
    EXPECT_FALSE(archive->layoutSnapshot.has_value());
    // A missing export date becomes the time of decoding. The clock moves on before this check,
    // hence the margin of five seconds.
    EXPECT_NEAR(archive->exportedAt.sinceReferenceDate, platform::wallNow().sinceReferenceDate,
                5.0);
}

TEST(ArchiveTest, ErrorTexts) {
    // The outer parentheses are needed: the preprocessor doesn't group by braces, so the comma
    // inside them would split the macro's arguments.
    EXPECT_EQ((TovelinSettingsImportError{Kind::invalidArchive, {}}).description(),
              "The Tovelin settings archive is damaged or incomplete.");
    EXPECT_EQ((TovelinSettingsImportError{Kind::invalidLegacySettings, {}}).description(),
              "The selected file is not a valid Tovelin settings export.");
}

TEST(ArchiveTest, WriteIsAtomicSoAFailedExportKeepsTheOldFile) {
    platform::TemporaryProcessContext context;
    auto fs = platform::FileSystem::current();
    const std::string path = context.context().home + "/Tovelin-settings.json";
    // Has to come before the fault is set, or this write would fail as well and leave no old file
    // to keep.
    ASSERT_TRUE(fs->writeFile(path, "previous export", {.atomically = false}));
    // Makes writes for this path fail as if the disk were full.
    fs->injectFault(path, platform::FileOperation::write, ENOSPC);
    auto written = sampleArchive().writeFile(path);
    // Cleared at once, so that the read and the second export below run against a working file
    // system.
    fs->clearFaults();
    EXPECT_FALSE(written);
    EXPECT_EQ(*fs->readFile(path), "previous export");
    // The same export now succeeds at the same path, which shows that the fault alone stopped the
    // first one and that an existing file can be replaced.
    ASSERT_TRUE(sampleArchive().writeFile(path));
    EXPECT_TRUE(TovelinSettingsImportPayload::decode(*fs->readFile(path), kImportDates));
}

TEST(ImportPreviewPlanTest, PlanOfAnArchiveAndOfAPlainRecord) {
    const TovelinSettingsImportPayload archive{sampleArchive()};
    const TovelinImportPreviewPlan plan(archive, "Tovelin-settings.json");
    EXPECT_EQ(plan.sourceKind, TovelinImportPreviewPlan::SourceKind::tovelinArchive);
    EXPECT_EQ(rawValue(plan.sourceKind), "Tovelin Archive");
    EXPECT_EQ(plan.fileName, "Tovelin-settings.json");
    EXPECT_EQ(plan.showItemIds, archive.settings().hideAllOtherVisibleItemIds);
    EXPECT_TRUE(plan.hideAllOtherItems);
    EXPECT_TRUE(plan.hideItemIds.empty());
    EXPECT_EQ(plan.savedProfileCount, 2);
    EXPECT_TRUE(plan.includesLayoutSnapshot);
    EXPECT_TRUE(plan.includesCustomIconSnapshot);
    // Two plans from the same payload and file name still differ, so equality isn't a comparison
    // of content and can't be used to ask whether two previews show the same thing.
    EXPECT_NE(plan, TovelinImportPreviewPlan(archive, "Tovelin-settings.json"));

    TovelinSettingsArchive noIcon = sampleArchive();
    // Present but without data. The plan looks inside the snapshot, so an empty one isn't
    // announced as included.
    noIcon.customIconSnapshot = TovelinCustomIconSnapshot{};
    EXPECT_FALSE(TovelinImportPreviewPlan({noIcon}, "a.json").includesCustomIconSnapshot);

    // A plain record carries neither profiles nor snapshots, so the plan reports 0 and false for
    // them. Its script trigger is left at the default, which adds no line to the summary.
    TovelinSettings plain;
    plain.autoRehide = false;
    const TovelinImportPreviewPlan legacy({plain}, "old.json");
    EXPECT_EQ(rawValue(legacy.sourceKind), "Tovelin Settings");
    EXPECT_EQ(legacy.savedProfileCount, 0);
    EXPECT_FALSE(legacy.includesLayoutSnapshot);
    EXPECT_FALSE(legacy.includesCustomIconSnapshot);
    EXPECT_TRUE(legacy.behavioralSettings.empty());
}

TEST(ImportPreviewPlanTest, ShowsEveryScriptTheImportWouldRun) {
    struct Case {
        bool enabled;
        const char* path;
        std::vector<std::string> expected;
    };
    // A trigger that is off gives no line even when a path is set. One that is on always gives a
    // line: the path with the white space around it trimmed, or "on" when nothing is left after
    // trimming.
    const std::vector<Case> cases = {
        {false, "/bin/x", {}},
        {true, "  /Users/me/run.sh \n", {"Script trigger: /Users/me/run.sh"}},
        {true, "   ", {"Script trigger: on"}},
        {true, "", {"Script trigger: on"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        TovelinSettings s;
        s.scriptTriggerEnabled = c.enabled;
        s.scriptTriggerPath = c.path;
        EXPECT_EQ(TovelinImportPreviewPlan::behavioralSettingsSummary(s), c.expected);
    }

    // The archive's own trigger comes first, followed by those of its profiles, each with the
    // profile's name. Work is on and gets a line; Home has a path only and gets none.
    TovelinSettingsArchive archive = sampleArchive();
    archive.settings.scriptTriggerEnabled = true;
    archive.settings.scriptTriggerPath = "/a.sh";
    archive.savedProfiles[0].settings.scriptTriggerEnabled = true;
    archive.savedProfiles[0].settings.scriptTriggerPath = "/tmp/evil.sh";
    archive.savedProfiles[1].settings.scriptTriggerPath = "/off.sh";  // trigger off: not shown
    const TovelinImportPreviewPlan plan({archive}, "x.json");
    EXPECT_EQ(plan.behavioralSettings,
              (std::vector<std::string>{"Script trigger: /a.sh",
                                        "Profile \"Work\" script trigger: /tmp/evil.sh"}));
}

// The trigger ends up on only if it is on in the import, already on in the current settings, and
// both paths are the same after trimming.
TEST(ImportScriptTriggerTest, AnImportNeverSwitchesTheScriptTriggerOnByItself) {
    struct Script {
        bool enabled;
        const char* path;
        double interval;
    };
    struct Case {
        const char* name;
        Script imported, current, expected;
    };
    // Path and interval follow the import even when the switch is turned off: "/b.sh" every 3 over
    // nothing arrives as "/b.sh", 3, off. The exception is another script already running, where
    // all three fields stay current, so the interval remains 10. Trimming serves the comparison
    // only: " /a.sh\n" matches "/a.sh" but is stored as it came.
    const Case cases[] = {
        {"off stays off", {false, "/b.sh", 3}, {true, "/a.sh", 10}, {false, "/b.sh", 3}},
        {"on over nothing comes along off",
         {true, "/b.sh", 3},
         {false, "", 10},
         {false, "/b.sh", 3}},
        {"on over the same script running stays on",
         {true, " /a.sh\n", 3},
         {true, "/a.sh", 10},
         {true, " /a.sh\n", 3}},
        {"on over another running script keeps the running one",
         {true, "/b.sh", 3},
         {true, "/a.sh", 10},
         {true, "/a.sh", 10}},
        {"on over the same script switched off stays off",
         {true, "/a.sh", 3},
         {false, "/a.sh", 10},
         {false, "/a.sh", 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TovelinSettings imported, current;
        imported.autoRehide = false;  // the rest of the record comes along untouched
        imported.scriptTriggerEnabled = c.imported.enabled;
        imported.scriptTriggerPath = c.imported.path;
        imported.scriptTriggerInterval = c.imported.interval;
        current.scriptTriggerEnabled = c.current.enabled;
        current.scriptTriggerPath = c.current.path;
        current.scriptTriggerInterval = c.current.interval;
        // The current settings are passed in because the result for the trigger depends on both
        // sides; the imported record alone can't tell whether its script is already running.
        TovelinSettings applied = TovelinSettingsImportPayload{imported}.settingsToApply(current);
        EXPECT_FALSE(applied.autoRehide);
        EXPECT_EQ(applied.scriptTriggerEnabled, c.expected.enabled);
        EXPECT_EQ(applied.scriptTriggerPath, c.expected.path);
        EXPECT_EQ(applied.scriptTriggerInterval, c.expected.interval);
    }

    TovelinSettingsArchive archive = sampleArchive();
    archive.savedProfiles[0].settings.scriptTriggerEnabled = true;
    archive.savedProfiles[0].settings.scriptTriggerPath = "/tmp/evil.sh";
    // Profiles are handled without regard to the current settings: the switch goes off, while the
    // path is kept so that the user can still see it and turn it on.
    auto profiles = TovelinSettingsImportPayload{archive}.profilesToSave();
    // Guards the indexing below, and shows that a profile with a script is kept, not dropped.
    ASSERT_EQ(profiles.size(), archive.savedProfiles.size());
    EXPECT_FALSE(profiles[0].settings.scriptTriggerEnabled);
    EXPECT_EQ(profiles[0].settings.scriptTriggerPath, "/tmp/evil.sh");
    // A plain record has no profiles, which gives an empty list and not an error.
    EXPECT_TRUE(TovelinSettingsImportPayload{TovelinSettings{}}.profilesToSave().empty());
}

}  // namespace
}  // namespace tovelin
