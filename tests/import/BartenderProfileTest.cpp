// Reading the other manager's profile file and matching its item strings to scanned icons.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "import/ImportTestSupport.h"
#include "menubar/scan/ScanTestSupport.h"
#include "platform/desktop/AccessibilityWorld.h"
#include "support/TestDesktop.h"

namespace tovelin {
namespace {

using ::testing::ElementsAre;
using Service = BartenderImportService;
using test::PList;

// Runs parseProfile over good files in both encodings and over each kind of bad file. Code 10
// means the top level is not a dictionary, 11 that no active profile dictionary can be reached,
// and 12 that the file belongs to a different manager.
TEST(BartenderProfileTest, ReadsTheActiveProfileOrFailsWithItsCode) {
    // The space-padded entry shows that parsing returns items as written; trimming is left to
    // normalizedItems and the resolving step.
    const PList::Dictionary good =
        test::profileFile({{"Hide", test::strings({" com.example.a ", "special.AllOtherItems"})},
                           {"Show", test::strings({"com.example.b"})},
                           {"AlwaysHide", test::strings({"com.example.c-Item-1"})}},
                          {{"MouseExitDelay", 0.3}});
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<int> code;  // none: a reader error of its own domain
        bool ok = false;
    };
    // The row with code 12 also lacks ProfileSettings and would otherwise end as 11, so its
    // telltale key has to be recognised before that failure is reported.
    const Case cases[] = {
        {"xml", test::plistBytes(PList(good)), {}, true},
        {"binary", test::plistBytes(PList(good), platform::PropertyListFormat::binary), {}, true},
        {"top-level array", test::plistBytes(PList(test::strings({"x"}))), 10},
        {"no ProfileSettings", test::plistBytes(PList(PList::Dictionary{{"Other", 1}})), 11},
        {"activeProfile a string",
         test::plistBytes(PList(PList::Dictionary{
             {"ProfileSettings", PList(PList::Dictionary{{"activeProfile", "Default"}})}})),
         11},
        {"ProfileSettings an array",
         test::plistBytes(PList(PList::Dictionary{{"ProfileSettings", test::strings({})}})), 11},
        // The other manager's settings say what they are.
        {"an Ice file",
         test::plistBytes(PList(PList::Dictionary{{"EnableAlwaysHiddenSection", false}}),
                          platform::PropertyListFormat::binary),
         12},
        {"not a property list", "Hide=com.example.a", {}},
        {"empty file", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto profile = Service::parseProfile(c.bytes);
        if (c.ok) {
            ASSERT_TRUE(profile.has_value()) << profile.error().description();
            EXPECT_THAT(profile->hide, ElementsAre(" com.example.a ", "special.AllOtherItems"));
            EXPECT_THAT(profile->show, ElementsAre("com.example.b"));
            EXPECT_THAT(profile->alwaysHide, ElementsAre("com.example.c-Item-1"));
            // The delay lies outside the profile, at the top level of the file, and is handed on
            // there for the behaviour settings.
            EXPECT_EQ(profile->topLevel.at("MouseExitDelay"), PList(0.3));
            continue;
        }
        ASSERT_FALSE(profile.has_value());
        if (c.code) {
            EXPECT_EQ(profile.error().domain, "Tovelin");
            EXPECT_EQ(profile.error().code, *c.code);
            // Any code other than 10 and 11 is paired with the last text, so a row with a new code
            // needs its own branch here.
            const char* says = *c.code == 10 ? "Unexpected Bartender plist format."
                               : *c.code == 11
                                   ? "Bartender profile not found."
                                   : "This is an Ice preferences file, not a Bartender one. "
                                     "Import it with Import Ice... instead.";
            EXPECT_EQ(profile.error().description(), says);
        } else {
            // Bytes that cannot be read as a property list keep the reader's own error; the test
            // asks for its domain and some text, not for a particular code.
            EXPECT_EQ(profile.error().domain, "PropertyList");
            EXPECT_FALSE(profile.error().description().empty());
        }
    }
}

// A list counts only if every element is a string. The 3 beside com.example.a empties the whole
// Show list instead of being dropped alone, and a bare string is not taken as a list of one. None
// of this makes the parse fail.
TEST(BartenderProfileTest, ListsOfTheWrongTypeReadAsEmpty) {
    PList::Array mixed = test::strings({"com.example.a"});
    mixed.emplace_back(3);
    const auto profile = Service::parseProfile(
        test::plistBytes(PList(test::profileFile({{"Hide", PList(PList::Array{PList(1), PList(2)})},
                                                  {"Show", PList(mixed)},
                                                  {"AlwaysHide", "com.example.a"}}))));
    ASSERT_TRUE(profile.has_value());
    EXPECT_TRUE(profile->hide.empty());
    EXPECT_TRUE(profile->show.empty());
    EXPECT_TRUE(profile->alwaysHide.empty());
}

// Trimming comes before the comparison, so the padded first entry and the plain second one are the
// same item. Case is significant: com.example.B and com.example.b both stay, and the later
// com.example.B goes.
TEST(BartenderProfileTest, CleaningTrimsDropsEmptiesAndKeepsTheFirstOfRepeats) {
    EXPECT_THAT(Service::normalizedItems({"  com.example.a \n", "com.example.a", "", "   ",
                                          "com.example.B", "com.example.b", "com.example.B"}),
                ElementsAre("com.example.a", "com.example.B", "com.example.b"));
}

// A dash may be part of an identifier or may start the suffix, so the running owners decide. For
// com.example.app-pro-Item-2 both known identifiers fit up to a dash; taking the shorter would
// leave the suffix pro-Item-2 and the wrong owner.
TEST(BartenderProfileTest, SplitsTheOwnerByTheLongestKnownPrefix) {
    const std::set<std::string, std::less<>> known{"com.example.app", "com.example.app-pro"};
    using Split = Service::OwnerSplit;
    // The expected split holds the owner, the suffix if there is one, and whether the owner is a
    // known one. No value at all means the item was blank.
    struct Case {
        const char* item;
        std::optional<Split> expected;
    };
    // A trailing dash gives an empty suffix after a known owner but no suffix after an unknown
    // one. An unknown owner is not cut at its last dash, or com.other.tool-Item-1 would lose its
    // index marker.
    const Case cases[] = {
        {"   ", std::nullopt},
        {" com.example.app ", Split{"com.example.app", std::nullopt, true}},
        {"com.example.app-pro", Split{"com.example.app-pro", std::nullopt, true}},
        {"com.example.app-pro-Item-2", Split{"com.example.app-pro", "Item-2", true}},
        {"com.example.app-Item-2", Split{"com.example.app", "Item-2", true}},
        {"com.example.app-", Split{"com.example.app", "", true}},
        // A known identifier is the owner only up to a dash: another application's that only
        // starts with it is not.
        {"com.example.appX", Split{"com.example.appX", std::nullopt, false}},
        {"com.example.appX-Item-1", Split{"com.example.appX", "Item-1", false}},
        {"com.other.tool-Item-1", Split{"com.other.tool", "Item-1", false}},
        {"com.other.tool-", Split{"com.other.tool", std::nullopt, false}},
        {"com.other.tool", Split{"com.other.tool", std::nullopt, false}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Service::splitOwner(c.item, known), c.expected) << c.item;
}

// The whole rest after the last marker must be plain decimal digits. In Menu-Item-3-Item-12 the
// result is therefore 12, not 3. The marker is case-sensitive but need not start a word, as
// xItem-12 shows.
TEST(BartenderProfileTest, StatusItemIndexIsTheDigitsAfterTheLastItemMarker) {
    struct Case {
        std::optional<std::string> suffix;
        std::optional<std::int64_t> index;
    };
    // The twenty-digit row exceeds what a signed 64-bit integer holds (about 9.2e18) and gives no
    // index rather than a clamped one.
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {"Item-7", 7},
        {"Item-0", 0},
        {"Menu-Item-3-Item-12", 12},
        {"xItem-12", 12},
        {"Item-", std::nullopt},
        {"Item-1a", std::nullopt},
        {"item-4", std::nullopt},
        {"Item--4", std::nullopt},
        {"Item-+4", std::nullopt},
        {"Item-99999999999999999999", std::nullopt},
        {"Item-\xd9\xa3", std::nullopt},  // an Arabic-Indic three: a number, yet no decimal
        {"Status", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Service::statusItemIndexSuffix(c.suffix), c.index) << c.suffix.value_or("-");
}

// Spaces, dashes and symbols disappear, so differently punctuated spellings of a title compare
// equal. Letters beyond ASCII are kept and lower-cased too, and a title of punctuation alone
// yields an empty key.
TEST(BartenderProfileTest, NameKeyKeepsLowerCasedLettersAndNumbersOnly) {
    EXPECT_EQ(Service::normalizedNameKey("Do-Not Disturb"), "donotdisturb");
    EXPECT_EQ(Service::normalizedNameKey("iStat Menus 6!"), "istatmenus6");
    EXPECT_EQ(Service::normalizedNameKey("Ÿ Café ★"), "ÿcafé");
    EXPECT_EQ(Service::normalizedNameKey("-- ."), "");
}

// Two icons share an exact identifier and a third differs from it in case alone, which sets the
// two identifier maps against each other.
TEST(BartenderProfileTest, LookupKeepsTheFirstIdentifierAndTheLaterLowerCasedOne) {
    const auto lookup = Service::MenuBarItemLookup::of({
        test::icon("com.example.a", "A", "com.example.Item", 0, 10),
        test::icon("com.example.b", "B", "com.example.item", 0, 20),
        test::icon("com.example.c", "C", "com.example.Item", 0, 30),
        test::icon("com.example.a", "A", std::nullopt, 1, 40),
    });
    // The icon of com.example.c comes too late for its exact identifier and is left out of both
    // maps.
    EXPECT_EQ(lookup.byMenuExtraId.at("com.example.Item").app.bundleId, "com.example.a");
    EXPECT_EQ(lookup.byMenuExtraId.at("com.example.item").app.bundleId, "com.example.b");
    // Had each scanned icon simply overwritten the lower-cased entry, com.example.c would stand
    // here.
    EXPECT_EQ(lookup.byMenuExtraIdLowercased.at("com.example.item").app.bundleId, "com.example.b");
    // The key is the owner, a bar and the normalized name. Both icons of com.example.a have the
    // name A, and the first one, at 10, keeps the entry.
    EXPECT_EQ(lookup.byBundleAndName.at("com.example.a|a").x, 10);
    // The list by owner drops nothing and keeps the scan order; its length is what tells a sole
    // icon from an ambiguous choice.
    ASSERT_EQ(lookup.byBundle.at("com.example.a").size(), 2u);
    EXPECT_EQ(lookup.byBundle.at("com.example.a")[1].x, 40);
}

// Walks an item string through the matching rules: owner, index, identifier, title, and last the
// owner's sole icon. Each row names either the icon found or the one counter that must rise.
TEST(BartenderProfileTest, ResolvesEachShapeOfItemOrCountsWhyNot) {
    const auto lookup = test::crowdedLookup();
    // Ambiguous covers more than several candidates: a blank item and a running owner without a
    // fitting icon are counted there as well. Not running means that the owner has no icon in the
    // lookup.
    enum class Why { none, unsupported, ambiguous, notRunning };
    struct Case {
        const char* item;
        const char* iconId;  // empty: does not resolve
        Why why = Why::none;
    };
    // com.example.single has one icon, so any unmatched suffix still lands on it, whereas
    // com.example.sync has two and gives up. The twenty-digit index is no index at all, and
    // com.example.app is then resolved through its sole icon. This application's own icon resolves
    // too; leaving it out is the caller's job.
    const Case cases[] = {
        {"com.surteesstudios.Bartender5", "", Why::unsupported},
        {"com.surteesstudios.Bartender-statusItem", "", Why::unsupported},
        {"", "", Why::ambiguous},
        {"    ", "", Why::ambiguous},
        {"com.example.gone-Item-1", "", Why::notRunning},
        {"com.example.gone-com.apple.menuextra.wifi", "", Why::notRunning},
        {"special.AllOtherItems", "", Why::notRunning},
        // An index is taken as written, even past the owner's icons.
        {"com.example.sync-Item-7", "com.example.sync::statusItem:7"},
        {"com.example.sync-Nothing", "", Why::ambiguous},
        {"com.example.sync", "", Why::ambiguous},
        {"com.example.sync-com.example.sync.status",
         "com.example.sync::axid:com.example.sync.status"},
        {"com.example.sync-COM.EXAMPLE.SYNC.OTHER",
         "com.example.sync::axid:com.example.sync.Other"},
        // A system identifier matches across owners.
        {"com.example.sync-com.apple.menuextra.wifi", "com.apple.menuextra.wifi"},
        {"com.example.sync-x.com.apple.menuextra.wifi", "com.apple.menuextra.wifi"},
        {"com.example.multi-do-not Disturb", "com.example.multi::statusItem:0"},
        {"com.example.multi-BATTERY_LIFE", "com.example.multi::statusItem:1"},
        {"com.example.multi-Sync Tool", "", Why::ambiguous},
        {"com.example.single-whatever.it.says", "com.example.single::statusItem:0"},
        {"com.example.single", "com.example.single::statusItem:0"},
        {"com.example.singleX", "", Why::notRunning},
        {"com.example.app-pro-Item-2", "com.example.app-pro::statusItem:2"},
        {"com.example.app-pro", "com.example.app-pro::statusItem:0"},
        {"com.example.app-Item-99999999999999999999", "com.example.app::statusItem:0"},
        {"com.tovelin.app", "com.tovelin.app::axid:com.tovelin.app.main"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        // A fresh summary for each row keeps an earlier row's count from hiding a wrong one.
        Service::ImportSummary summary;
        auto resolved = Service::resolveItem(c.item, lookup, summary);
        Service::ImportSummary expected;
        if (c.why == Why::none) {
            ASSERT_TRUE(resolved.has_value());
            EXPECT_EQ(resolved->raw, c.item);
            EXPECT_EQ(resolved->iconId(), c.iconId);
        } else {
            EXPECT_FALSE(resolved.has_value());
            // The comparisons turn into 0 or 1, so exactly one of the three counters is expected
            // to be 1.
            expected.skippedUnsupported = c.why == Why::unsupported;
            expected.skippedAmbiguous = c.why == Why::ambiguous;
            expected.skippedNotRunning = c.why == Why::notRunning;
        }
        // Comparing the whole summary also proves that a successful match counts nothing.
        EXPECT_EQ(summary, expected);
    }
}

// A system host's entry names its item by one word: the menu extra of that word, else the one
// item of that host whose title begins with it (titles carry a state). Other owners keep the
// exact name rule.
TEST(BartenderProfileTest, ASystemHostsEntryFindsItsItemByItsWord) {
    // The titles are chosen so that each rule is needed. "U.S." says nothing of TextInput, which
    // must be found through its menu extra, while Sound has no menu extra of that word and must be
    // found through the start of "Sound 50%".
    const auto lookup = Service::MenuBarItemLookup::of({
        test::icon("com.apple.controlcenter", "Battery 80%", "com.apple.menuextra.battery", 0),
        test::icon("com.apple.controlcenter", "Wi\u2011Fi", "com.apple.menuextra.wifi", 1),
        test::icon("com.apple.controlcenter", "Sound 50%", "com.apple.controlcenter.volume", 2),
        test::icon("com.apple.controlcenter", "Display Main", "com.apple.controlcenter.d1", 3),
        test::icon("com.apple.controlcenter", "Display Side", "com.apple.controlcenter.d2", 4),
        test::icon("com.apple.systemuiserver", "U.S.", "com.apple.menuextra.textinput", 0),
        test::icon("com.apple.systemuiserver", "Spotlight", "com.apple.menuextra.spotlight", 1),
        test::icon("com.example.multi", "Battery Life", std::nullopt, 0),
        test::icon("com.example.multi", "Sync", std::nullopt, 1),
    });
    struct Case {
        const char* item;
        const char* iconId;  // empty: ambiguous
    };
    // Display fits two titles and Bluetooth none; both are ambiguous, because the host itself is
    // running. com.example.multi-Battery shows that an ordinary owner's "Battery Life" is not
    // matched by its first word.
    const Case cases[] = {
        {"com.apple.controlcenter-Battery", "com.apple.menuextra.battery"},
        {"com.apple.controlcenter-WiFi", "com.apple.menuextra.wifi"},
        {"com.apple.controlcenter-Sound",
         "com.apple.controlcenter::axid:com.apple.controlcenter.volume"},
        {"com.apple.controlcenter-Display", ""},
        {"com.apple.controlcenter-Bluetooth", ""},
        {"com.apple.systemuiserver-TextInput", "com.apple.menuextra.textinput"},
        {"com.example.multi-Battery", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        Service::ImportSummary summary;
        auto resolved = Service::resolveItem(c.item, lookup, summary);
        // Tests the first character, so an empty string selects the branch for unresolved items.
        if (*c.iconId) {
            ASSERT_TRUE(resolved.has_value());
            EXPECT_EQ(resolved->iconId(), c.iconId);
        } else {
            EXPECT_FALSE(resolved.has_value());
            EXPECT_EQ(summary.skippedAmbiguous, 1);
        }
    }
}

// The identifier takes precedence over the index: the first row carries index 3, yet it shows in
// neither form. A system menu extra's identifier stands alone as the icon id, while the match key
// still names the owner.
TEST(BartenderProfileTest, IconIdentityAndMatchKeyForms) {
    using Item = Service::ResolvedItem;
    struct Case {
        Item item;
        const char* iconId;
        const char* matchKey;
    };
    const Case cases[] = {
        {{"r", "com.apple.controlcenter", "com.apple.menuextra.wifi", 3},
         "com.apple.menuextra.wifi",
         "com.apple.controlcenter|menuExtra|com.apple.menuextra.wifi"},
        {{"r", "com.example.a", "a.status", 1},
         "com.example.a::axid:a.status",
         "com.example.a|menuExtra|a.status"},
        {{"r", "com.example.a", std::nullopt, 4},
         "com.example.a::statusItem:4",
         "com.example.a|statusItem|4"},
        {{"r", "com.example.a", std::nullopt, std::nullopt},
         "com.example.a",
         "com.example.a|bundle"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.item.iconId(), c.iconId);
        EXPECT_EQ(Service::matchKey(c.item), c.matchKey);
        // A scanned application with the same fields must produce the same id as the resolved
        // item. If the two forms drifted apart, imported ids would no longer name the icons on the
        // menu bar.
        RunningApp app;
        app.bundleId = c.item.bundleId;
        app.menuExtraIdentifier = c.item.menuExtraId;
        app.statusItemIndex = c.item.statusItemIndex;
        EXPECT_EQ(app.uniqueId(), c.item.iconId());
    }
}

// Returns what the catch-all entry stands for: the lookup's icons in scan order, less those the
// Show list resolves to and this application's own. An entry such as com.example.gone, which
// resolves to nothing, excludes nothing.
TEST(BartenderProfileTest, OtherIconsLeaveOutShownAndTheManagersOwn) {
    const auto lookup = test::crowdedLookup();
    std::vector<std::string> ids;
    for (const auto& other : Service::otherItemsOutsideShowList(
             lookup, {"com.example.sync-com.example.sync.status", "com.example.multi-Battery Life",
                      "com.apple.menuextra.wifi", "com.example.gone"})) {
        // No profile string led to these items, so the owner's identifier stands in as their raw
        // text.
        EXPECT_EQ(other.raw, other.bundleId);
        ids.push_back(other.iconId());
    }
    // "com.apple.menuextra.wifi" alone names no running owner, so the Wi-Fi icon stays.
    EXPECT_THAT(ids,
                ElementsAre("com.example.sync::axid:com.example.sync.Other",
                            "com.example.multi::statusItem:0", "com.example.single::statusItem:0",
                            "com.example.app::statusItem:0", "com.example.app-pro::statusItem:0",
                            "com.apple.menuextra.wifi"));
}

// Entries that do not resolve are dropped without a trace: the catch-all marker has no owner, and
// com.example.sync has two icons. Two spellings of the same icon give its id twice, and this
// application's own icon is kept, so a caller that wants neither must filter.
TEST(BartenderProfileTest, ResolvedIconIdsKeepListOrderAndRepeats) {
    EXPECT_THAT(
        Service::resolvedIconIds({"com.example.single", "special.AllOtherItems", "com.tovelin.app",
                                  "com.example.sync", "com.example.single-Item-0"},
                                 test::crowdedLookup()),
        ElementsAre("com.example.single::statusItem:0",
                    "com.tovelin.app::axid:com.tovelin.app.main",
                    "com.example.single::statusItem:0"));
}

// Builds the lookup from a scan of a simulated menu bar instead of from hand-made icons, which
// ties the matching rules to what the scanner really reports.
class BartenderLookupTest : public ::testing::Test {
  protected:
    BartenderLookupTest()
        : desktop(test::ScenarioBuilder()
                      .laptop()
                      .app("com.example.sync", "Sync Tool")
                      .item("sync.status", 26)
                      .app("com.example.note", "Notes Helper")
                      .item("note.menu", 24)
                      .build(),
                  {.inMemoryPreferences = true}) {}

    // makeItemLookup is a coroutine, so it is spawned as a task and the desktop is run until it
    // finishes. Whatever a test changes on the desktop must be changed before this call.
    Service::MenuBarItemLookup lookup() {
        return test::finish(desktop,
                            platform::spawn([]() -> platform::Async<Service::MenuBarItemLookup> {
                                auto built = co_await Service::makeItemLookup();
                                co_return built;
                            }));
    }

    test::TestDesktop desktop;
};

// The expected id is taken from the scanned icon itself, so the test holds whether the scan
// identifies it by identifier or by index.
TEST_F(BartenderLookupTest, SnapshotOfTheMenuBarResolvesItsOwners) {
    const auto built = lookup();
    ASSERT_TRUE(built.byBundle.contains("com.example.sync"));
    ASSERT_TRUE(built.byBundle.contains("com.example.note"));
    Service::ImportSummary summary;
    auto resolved = Service::resolveItem("com.example.note-Notes Helper", built, summary);
    ASSERT_TRUE(resolved.has_value());
    EXPECT_EQ(resolved->iconId(), built.byBundle.at("com.example.note").front().app.uniqueId());
}

// Without the permission the scan yields no icons, and items of running applications are therefore
// counted as not running, not as ambiguous.
TEST_F(BartenderLookupTest, WithoutAccessibilityEveryItemIsNotRunning) {
    // Trust has to be withdrawn before the lookup is built, since the lookup is a snapshot.
    platform::desktop::AccessibilityWorld::of(desktop.desktopPointer())->setTrusted(false);
    const auto built = lookup();
    EXPECT_TRUE(built.items.empty());
    // One summary is shared by both items here, so the counter adds up to 2.
    Service::ImportSummary summary;
    for (const char* item : {"com.example.sync", "com.example.note-Item-0"})
        EXPECT_FALSE(Service::resolveItem(item, built, summary).has_value());
    EXPECT_EQ(summary.skippedNotRunning, 2);
}

}  // namespace
}  // namespace tovelin
