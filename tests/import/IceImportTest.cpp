// Copying the other manager's behaviour settings from its preference file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/ManagerTestSupport.h"
#include "import/IceImportService.h"
#include "import/ImportTestSupport.h"
#include "platform/foundation/FileSystem.h"
#include "settings/PersistenceService.h"

namespace tovelin {
namespace {

using test::PList;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

using Outcome = platform::Result<IceImportService::Lines, IceImportService::Failure>;

// The path is taken by value and the manager as a shared pointer, so the coroutine itself keeps
// both alive while the import is suspended. importSettings gets only a reference to the manager.
platform::Async<Outcome> runImport(std::string path, std::shared_ptr<MenuBarManager> manager) {
    Outcome outcome = co_await IceImportService::importSettings(std::move(path), *manager);
    co_return outcome;
}

class IceImportTest : public test::ManagerTest {
  protected:
    /// The import of the file at `path`, run to its end.
    Outcome importIce(std::string path, MenuBarManager&) {
        // The coroutine needs a shared pointer, so the fixture's `manager` goes in rather than the
        // reference argument.
        auto task = platform::spawn(runImport, std::move(path), manager);
        // The import advances only while the desktop runs, so the wait drives the desktop and
        // gives up after 30 virtual seconds.
        EXPECT_TRUE(desktop.runUntil([&] { return task.isDone(); }, 30));
        // A task without a result becomes a successful Outcome with empty Lines. An import that
        // never finished therefore shows up through the expectation above, not as an import
        // failure.
        return task.result().value_or(Outcome(Outcome::value_type{}));
    }
    // Writes the bytes as they are and returns the full path, ready for importIce. The other
    // overloads end here.
    std::string write(const std::string& bytes, const std::string& name = "com.example.ice.plist") {
        const std::string path = desktop.context().path("~/Library/Preferences/" + name);
        auto files = platform::FileSystem::current();
        (void)files->createDirectory(desktop.context().path("~/Library/Preferences"));
        // A fatal ASSERT needs a function returning void, so a failed write is only recorded and
        // the path is still returned.
        EXPECT_TRUE(files->writeFile(path, bytes));
        return path;
    }
    // The file gets the default name, which the log check in the first test expects to read back.
    std::string write(const PList::Dictionary& top) { return write(test::plistBytes(PList(top))); }
    // Takes a top-level value of another kind than a dictionary, such as the array that the import
    // must refuse.
    std::string write(const PList& value, const std::string& name) {
        return write(test::plistBytes(value), name);
    }

    /// The settings file's bytes, empty when there is none.
    std::string savedBytes() {
        // A failed read gives the empty string too, so tests check that the bytes are not empty
        // before they rely on them.
        return platform::FileSystem::current()
            ->readFile(PersistenceService::shared()->settingsFilePath())
            .value_or("");
    }
};

TEST_F(IceImportTest, EveryKnownKeyIsWrittenAndReportedInOrder) {
    MenuBarManager& m = makeManager();
    // Starting from the manager's current settings makes the comparison of the whole struct below
    // also prove that no other field changed.
    TovelinSettings expected = m.settings.get();
    // SomethingElse appears in neither list below: an unknown key is passed over without a report.
    auto lines = importIce(write({{"ShowOnHover", true},
                                  {"ShowOnScroll", false},
                                  {"HideApplicationMenus", false},
                                  {"AutoRehide", false},
                                  {"RehideInterval", 2.5},
                                  {"ShowOnHoverDelay", 0.35},
                                  {"ItemSpacingOffset", 10},
                                  {"ShowAllSectionsOnUserDrag", false},
                                  {"EnableAlwaysHiddenSection", true},
                                  {"ShowSectionDividers", true},
                                  {"Hotkeys", PList(PList::Dictionary{})},
                                  {"MenuBarAppearanceConfigurationV2", "anything"},
                                  {"UseIceBar", true},
                                  {"SomethingElse", 3}}),
                           m);
    ASSERT_TRUE(lines.has_value()) << IceImportService::description(lines.error());
    // The delay is reported in whole seconds, 2.5 as "2s", while the setting itself must keep 2.5,
    // as checked further down.
    EXPECT_THAT(lines->applied,
                ElementsAre("Show on hover: on", "Show on scroll: off",
                            "Hide application menus on inline reveal: off", "Auto-rehide: off",
                            "Rehide delay: 2s", "Hover delay: 0.35s", "Item spacing: 10",
                            "Show on drag: off", "Always-hidden section: on",
                            "Section dividers: on (matches Tovelin default)"));
    // For these keys the value is not imported, only the key is reported. UseIceBar is listed
    // because it is true; the next test shows that false gives no line.
    EXPECT_THAT(lines->skipped,
                ElementsAre("Hotkeys (incompatible format)", "Menu bar appearance customization",
                            "Ice Bar panel mode"));
    expected.showOnHover = true;
    expected.showOnScroll = false;
    expected.hideApplicationMenusOnInlineReveal = false;
    expected.autoRehide = false;
    expected.rehideDelay = 2.5;
    expected.hoverDelay = 0.35;
    expected.menuBarSpacing = 10;
    expected.showOnUserDrag = false;
    expected.alwaysHiddenSectionEnabled = true;
    EXPECT_EQ(m.settings.get(), expected);
    // Loading through the persistence service shows that the import also saved the settings, not
    // only changed them in memory.
    const TovelinSettings stored =
        PersistenceService::shared()->loadSettings().value_or(TovelinSettings{});
    EXPECT_EQ(stored, expected);
    EXPECT_TRUE(logged("IceImport", "🧊 Importing Ice settings from com.example.ice.plist"));
    // The count is that of the applied lines, so the section dividers line is one of the ten
    // although no field of `expected` is set for it.
    EXPECT_TRUE(logged("IceImport", "🧊 Ice import complete. Applied 10 settings"));
}

TEST_F(IceImportTest, ValuesOutOfRangeOrOfAnotherTypeAreLeftOut) {
    // Each row holds one key, so nothing else can produce a line. Together with the accepted
    // values elsewhere the rows pin the limits: spacing takes whole numbers from 1 to 10, so 0, 11
    // and 2.5 fail, and a rehide interval of 60 passes while 61 does not. AutoRehide refuses 2 but
    // takes 1 as on.
    const PList::Dictionary rejected[] = {
        {{"RehideInterval", 0.5}},        {{"RehideInterval", 61}},
        {{"ShowOnHoverDelay", 0.04}},     {{"ShowOnHoverDelay", 1.01}},
        {{"ItemSpacingOffset", 0}},       {{"ItemSpacingOffset", -2}},
        {{"ItemSpacingOffset", 11}},      {{"ItemSpacingOffset", 2.5}},
        {{"ShowOnHover", "yes"}},         {{"AutoRehide", 2}},
        {{"ShowSectionDividers", false}}, {{"UseIceBar", false}},
    };
    for (const auto& keys : rejected) {
        SCOPED_TRACE(PList(keys).description());
        TovelinSettings settings;
        // Calls the two steps directly, without a file or a manager. The raw dictionary goes in
        // beside the values read from it, and `settings` is changed in place.
        const auto lines =
            IceImportService::applyKnownKeys(settings, IceImportService::readKnownKeys(keys), keys);
        // Empty Lines means that a refused value is not listed as skipped either.
        EXPECT_EQ(lines, IceImportService::Lines{});
        EXPECT_EQ(settings, TovelinSettings{});
    }
    TovelinSettings settings;
    // Accepted counterparts of the rows above: 60 is still in range, 1.0 counts as the whole
    // number 1, and the number 1 turns a switch on.
    const PList::Dictionary edges{{"RehideInterval", 60},
                                  {"ShowOnHoverDelay", 0.25},
                                  {"ItemSpacingOffset", 1.0},
                                  {"AutoRehide", 1}};
    // The lines follow the import's own order, which is neither the order written above nor the
    // alphabetical order of the keys.
    EXPECT_THAT(
        IceImportService::applyKnownKeys(settings, IceImportService::readKnownKeys(edges), edges)
            .applied,
        ElementsAre("Auto-rehide: on", "Rehide delay: 60s", "Hover delay: 0.25s",
                    "Item spacing: 1"));
    EXPECT_EQ(settings.hoverDelay, 0.25);
    EXPECT_EQ(settings.menuBarSpacing, 1);
}

TEST_F(IceImportTest, NoKnownKeyStillSavesAndSaysSo) {
    MenuBarManager& m = makeManager();
    const TovelinSettings before = m.settings.get();
    auto lines = importIce(write({{"Unrelated", true}}), m);
    ASSERT_TRUE(lines.has_value());
    // A valid file with nothing to import is a success with two empty lists, not a failure.
    EXPECT_EQ(*lines, IceImportService::Lines{});
    EXPECT_EQ(m.settings.get(), before);
    EXPECT_FALSE(savedBytes().empty());
    EXPECT_EQ(IceImportService::summaryText(lines->applied, lines->skipped),
              "No matching settings found in Ice plist.\n\n"
              "Note: Ice doesn't store icon positions, so you'll need to\n"
              "drag icons left of the divider to hide them.");
}

TEST_F(IceImportTest, SummaryBlocks) {
    EXPECT_EQ(IceImportService::summaryText({"Show on hover: on", "Item spacing: 3"},
                                            {"Ice Bar panel mode"}),
              "Applied:\n  Show on hover: on\n  Item spacing: 3\n"
              "Skipped (no Tovelin equivalent):\n  Ice Bar panel mode\n\n"
              "Note: Ice doesn't store icon positions, so you'll need to\n"
              "drag icons left of the divider to hide them.");
    // The "No matching settings" line depends on the applied list alone, so it appears even when
    // something was skipped.
    EXPECT_EQ(IceImportService::summaryText({}, {"Hotkeys (incompatible format)"}),
              "Skipped (no Tovelin equivalent):\n  Hotkeys (incompatible format)\n"
              "No matching settings found in Ice plist.\n\n"
              "Note: Ice doesn't store icon positions, so you'll need to\n"
              "drag icons left of the divider to hide them.");
}

TEST_F(IceImportTest, BadFilesFailClearlyAndLeaveTheSettingsAlone) {
    MenuBarManager& m = makeManager();
    TovelinSettings changed = m.settings.get();
    // Values set and saved before the imports give both the memory and the settings file a known
    // state that a failed import could damage.
    changed.showOnHover = false;
    changed.rehideDelay = 7;
    m.settings = changed;
    m.saveSettings();
    const std::string stored = savedBytes();
    // With no stored bytes, the later comparison would also pass if no settings file existed at
    // all.
    ASSERT_FALSE(stored.empty());

    struct Case {
        const char* name;
        std::string path;
        std::string description;  // empty: the reader's own error
        // Chooses the check: true expects a platform::Error with some text, false expects exactly
        // `description`.
        bool platformError = false;
    };
    // All files are written here, before the first import, each under its own name. The explicit
    // std::string picks the overload that writes raw bytes, and the truncated case keeps only the
    // first 60 bytes of a valid list.
    const Case cases[] = {
        {"missing", desktop.context().path("~/Library/Preferences/none.plist"),
         "Ice preferences file not found."},
        {"top-level array", write(PList(test::strings({"ShowOnHover"})), "array.plist"),
         "Not a valid Ice preferences file."},
        {"not a property list", write(std::string("ShowOnHover = true"), "text.plist"), "", true},
        {"truncated",
         write(test::plistBytes(PList(PList::Dictionary{{"ShowOnHover", true}})).substr(0, 60),
               "truncated.plist"),
         "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto lines = importIce(c.path, m);
        // Fatal, because the lines below read error(), which is there only when the import failed.
        ASSERT_FALSE(lines.has_value());
        if (c.platformError) {
            // The failure is a variant. The wording of a platform error is the reader's own, so
            // only its kind and a text that is not empty are required.
            ASSERT_TRUE(std::holds_alternative<platform::Error>(lines.error()));
            EXPECT_FALSE(IceImportService::description(lines.error()).empty());
        } else {
            EXPECT_EQ(IceImportService::description(lines.error()), c.description);
        }
        // Checked after every case, so the trace names the file whose import changed the settings
        // in memory or on disk.
        EXPECT_EQ(m.settings.get(), changed);
        EXPECT_EQ(savedBytes(), stored);
    }
}

}  // namespace
}  // namespace tovelin
