// The settings file's keys against a file written by hand with every key (fixtures/
// every-key.settings.json): decoding it must set every field, and encoding the same record must
// give exactly its keys, so a key misspelt alike in reading and writing cannot pass. The same
// table of fields checks which of them copyTriggerSettings takes.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "SettingsTestNames.h"
#include "platform/foundation/FileSystem.h"
#include "settings/JsonFields.h"
#include "settings/TovelinProfile.h"
#include "settings/TovelinSettings.h"
#include "support/TestData.h"

namespace tovelin {
namespace {

using S = TovelinSettings;
using Snapshot = TovelinLayoutSnapshot;

// Holds the settings file's key names against a hand-written fixture, so that reader and writer
// cannot agree on a wrong one. The fixture is decoded and compared with everyKeyRecord field by
// field through the tables, and everyKeyRecord is encoded and compared with the fixture. A new
// setting therefore has to be added to the fixture, the record and the table together. The
// settings table also serves the copyTriggerSettings test, and awkwardRecord changes the full
// record into one that is hard to write, for comparing two ways of producing the file text.
Json fixture() {
    auto bytes = platform::FileSystem::current()->readFile(
        test::testDataPath("settings/fixtures/every-key.settings.json"));
    // EXPECT rather than ASSERT, because an ASSERT returns without a value and cannot be used in a
    // function that returns one. After a failure the function goes on with an empty object, which
    // the size check in the decoding test then stops.
    EXPECT_TRUE(bytes);
    auto json = parseJson(bytes.value_or("{}"));
    EXPECT_TRUE(json);
    return json.value_or(Json::object());
}

// Takes a single digit: it completes the last group of twelve, so uuid(7) ends in 7. A number of
// 10 or more would make the group too long for a UUID, and the parse result is dereferenced
// unchecked.
platform::Uuid uuid(int n) {
    return *platform::Uuid::parse("0A1B2C3D-0000-4000-8000-00000000000" + std::to_string(n));
}

/// What the fixture holds, written out field by field.
S everyKeyRecord() {
    S s;
    // Apart from showOnClick, each field set here has to differ from its default, or
    // expectEveryField reports it. The ids are numbered 1 to 6 so that two swapped keys, such as
    // the battery and the network profile, show up as a mismatch.
    s.autoRehide = false;
    s.rehideDelay = 7.5;
    s.findIconRehideDelay = 22.5;
    s.spacerCount = 3;
    s.spacerStyle = S::SpacerStyle::dot;
    s.spacerWidth = S::SpacerWidth::wide;
    s.showOnAppLaunch = true;
    s.triggerApps = {"com.example.mail", "com.example.chat"};
    s.appLaunchTriggerAction = S::TriggerAction::applyProfile;
    s.appLaunchTriggerProfileId = uuid(1);
    s.iconHotkeys = {{"com.example.sync", {17, 1572864}}};
    s.iconGroups = {{uuid(2), "Work", {"com.example.mail", "com.example.chat"}}};
    s.showOnLowBattery = true;
    s.batteryThreshold = 35;
    s.batteryTriggerAction = S::TriggerAction::applyProfile;
    s.batteryTriggerProfileId = uuid(3);
    s.hasCompletedOnboarding = true;
    s.requireAuthToShowHiddenIcons = true;
    // The table treats this block as one field. Its inner keys are checked by their paths in the
    // encoding test.
    MenuBarAppearanceSettings& a = s.menuBarAppearance;
    a.isEnabled = true;
    a.useLiquidGlass = false;
    a.tintColor = "#112233";
    a.tintOpacity = 0.4;
    a.tintColorDark = "#445566";
    a.tintOpacityDark = 0.5;
    a.hasShadow = true;
    a.shadowOpacity = 0.6;
    a.hasBorder = true;
    a.borderColor = "#778899";
    a.borderWidth = 2.5;
    a.hasRoundedCorners = true;
    a.cornerRadius = 12;
    s.showOnNetworkChange = true;
    s.triggerNetworks = {"Office"};
    s.networkTriggerAction = S::TriggerAction::applyProfile;
    s.networkTriggerProfileId = uuid(4);
    s.showDockIcon = true;
    s.showOnFocusModeChange = true;
    s.triggerFocusModes = {"(Focus Off)", "Work"};
    s.focusTriggerAction = S::TriggerAction::applyProfile;
    s.focusTriggerProfileId = uuid(5);
    s.showOnSchedule = true;
    // A list with two separate entries, so that a reader keeping just one of them is caught.
    s.scheduleWeekdays = {1, 7};
    s.scheduleTriggerAction = S::TriggerAction::applyProfile;
    s.scheduleTriggerProfileId = uuid(6);
    s.scheduleStartHour = 8;
    s.scheduleStartMinute = 15;
    s.scheduleEndHour = 18;
    s.scheduleEndMinute = 45;
    s.showOnHover = true;
    s.hoverDelay = 0.75;
    s.showOnScroll = true;
    s.showOnClick = false;  // never anything else after decoding
    s.hideApplicationMenusOnInlineReveal = false;
    s.gestureToggles = true;
    s.useDirectionalScroll = true;
    s.showOnUserDrag = false;
    s.rehideOnAppChange = true;
    s.disableOnExternalMonitor = true;
    s.menuBarSpacing = 4;
    s.menuBarSelectionPadding = 6;
    s.checkForUpdatesAutomatically = false;
    s.lastUpdateCheck = platform::Date{725000000.5};
    s.hideMainIcon = true;
    s.dividerStyle = S::DividerStyle::pipeThin;
    s.menuBarIconStyle = S::MenuBarIconStyle::chevron;
    s.alwaysHiddenSectionEnabled = true;
    s.useSecondMenuBar = true;
    s.secondMenuBarShowVisible = false;
    s.secondMenuBarShowAlwaysHidden = true;
    s.leftClickOpensBrowseIcons = true;
    s.alwaysHiddenPinnedItemIds = {"com.example.sync::axid:sync.status"};
    s.hideAllOtherMenuBarItems = true;
    s.hideAllOtherVisibleItemIds = {"com.apple.menuextra.battery"};
    s.layoutMode = S::LayoutMode::live;
    s.hasCompletedHealthWizard = true;
    // The snapshot and its backup have tables of their own, so each of their members needs a value
    // other than the default as well.
    Snapshot restore;
    restore.mainPosition = 180.5;
    restore.separatorPosition = 260;
    restore.alwaysHiddenSeparatorPosition = 420;
    // The integer slots become text keys in the file, "0" and "11".
    restore.spacerPositions = {{0, 300}, {11, 400.5}};
    restore.calibratedScreenWidth = 1512;
    // In the order width bucket, main position, separator position.
    restore.displayBackups = {{1440, 150.5, 230}};
    s.layoutRescueRestorePoint = restore;
    s.layoutRescueRestorePointCreatedAt = platform::Date{724000000};
    s.scriptTriggerEnabled = true;
    s.scriptTriggerPath = "/Users/me/bin/at-desk.sh";
    s.scriptTriggerInterval = 30;
    return s;
}

// A member's name paired with a comparison of that member in two records. The FIELD macro makes
// both from one token, so the name shown in a failure, or looked up in a set of names, cannot
// drift from the member compared. As a template it serves the settings, the snapshot and the
// backup alike.
template <class R>
struct Field {
    const char* name;
    std::function<bool(const R&, const R&)> same;
};
// clang-format off
#define FIELD(R, name) Field<R>{#name, [](const R& a, const R& b) { return a.name == b.name; }}
// clang-format on

/// Every field of the settings record, in declaration order.
const std::vector<Field<S>> kSettingsFields = {
    FIELD(S, autoRehide),
    FIELD(S, rehideDelay),
    FIELD(S, findIconRehideDelay),
    FIELD(S, spacerCount),
    FIELD(S, spacerStyle),
    FIELD(S, spacerWidth),
    FIELD(S, showOnAppLaunch),
    FIELD(S, triggerApps),
    FIELD(S, appLaunchTriggerAction),
    FIELD(S, appLaunchTriggerProfileId),
    FIELD(S, iconHotkeys),
    FIELD(S, iconGroups),
    FIELD(S, showOnLowBattery),
    FIELD(S, batteryThreshold),
    FIELD(S, batteryTriggerAction),
    FIELD(S, batteryTriggerProfileId),
    FIELD(S, hasCompletedOnboarding),
    FIELD(S, requireAuthToShowHiddenIcons),
    FIELD(S, menuBarAppearance),
    FIELD(S, showOnNetworkChange),
    FIELD(S, triggerNetworks),
    FIELD(S, networkTriggerAction),
    FIELD(S, networkTriggerProfileId),
    FIELD(S, showDockIcon),
    FIELD(S, showOnFocusModeChange),
    FIELD(S, triggerFocusModes),
    FIELD(S, focusTriggerAction),
    FIELD(S, focusTriggerProfileId),
    FIELD(S, showOnSchedule),
    FIELD(S, scheduleWeekdays),
    FIELD(S, scheduleTriggerAction),
    FIELD(S, scheduleTriggerProfileId),
    FIELD(S, scheduleStartHour),
    FIELD(S, scheduleStartMinute),
    FIELD(S, scheduleEndHour),
    FIELD(S, scheduleEndMinute),
    FIELD(S, showOnHover),
    FIELD(S, hoverDelay),
    FIELD(S, showOnScroll),
    FIELD(S, showOnClick),
    FIELD(S, hideApplicationMenusOnInlineReveal),
    FIELD(S, gestureToggles),
    FIELD(S, useDirectionalScroll),
    FIELD(S, showOnUserDrag),
    FIELD(S, rehideOnAppChange),
    FIELD(S, disableOnExternalMonitor),
    FIELD(S, menuBarSpacing),
    FIELD(S, menuBarSelectionPadding),
    FIELD(S, checkForUpdatesAutomatically),
    FIELD(S, lastUpdateCheck),
    FIELD(S, hideMainIcon),
    FIELD(S, dividerStyle),
    FIELD(S, menuBarIconStyle),
    FIELD(S, alwaysHiddenSectionEnabled),
    FIELD(S, useSecondMenuBar),
    FIELD(S, secondMenuBarShowVisible),
    FIELD(S, secondMenuBarShowAlwaysHidden),
    FIELD(S, leftClickOpensBrowseIcons),
    FIELD(S, alwaysHiddenPinnedItemIds),
    FIELD(S, hideAllOtherMenuBarItems),
    FIELD(S, hideAllOtherVisibleItemIds),
    FIELD(S, layoutMode),
    FIELD(S, hasCompletedHealthWizard),
    FIELD(S, layoutRescueRestorePoint),
    FIELD(S, layoutRescueRestorePointCreatedAt),
    FIELD(S, scriptTriggerEnabled),
    FIELD(S, scriptTriggerPath),
    FIELD(S, scriptTriggerInterval),
};

const std::vector<Field<Snapshot>> kSnapshotFields = {
    FIELD(Snapshot, mainPosition),
    FIELD(Snapshot, separatorPosition),
    FIELD(Snapshot, alwaysHiddenSeparatorPosition),
    FIELD(Snapshot, spacerPositions),
    FIELD(Snapshot, calibratedScreenWidth),
    FIELD(Snapshot, displayBackups),
};
// Backups sit in a list, which the snapshot table compares as a whole; this table is applied to a
// single element, so that a failure names the member.
const std::vector<Field<Snapshot::DisplayBackup>> kBackupFields = {
    FIELD(Snapshot::DisplayBackup, widthBucket),
    FIELD(Snapshot::DisplayBackup, mainPosition),
    FIELD(Snapshot::DisplayBackup, separatorPosition),
};
#undef FIELD

/// Decoding `decoded` gave every field of `expected`, and `expected` differs from the default in
/// every field but those listed, so that a key the reader misses cannot hide behind a default.
template <class R>
void expectEveryField(const std::vector<Field<R>>& fields, const R& decoded, const R& expected,
                      const std::set<std::string>& mayBeDefault = {}) {
    for (const Field<R>& field : fields) {
        SCOPED_TRACE(field.name);
        // If the reader looked for rehideDelay under a wrong key, the decoded record would keep
        // the default, and the expected 7.5 would expose it.
        EXPECT_TRUE(field.same(decoded, expected));
        // Needed for showOnClick, which decoding clears whatever the file says, so no other value
        // could be expected of it.
        if (!mayBeDefault.contains(field.name)) {
            EXPECT_FALSE(field.same(expected, R{})) << "the fixture leaves it at its default";
        }
    }
}

/// Every object member of a JSON value as a path ("a.b", array elements as "a[]").
std::set<std::string> keyPaths(const Json& json, const std::string& prefix = "") {
    // For example, {"a": {"b": 1}, "c": [{"d": 2}]} gives "a", "a.b", "c" and "c[].d". Plain
    // values add nothing and end the recursion. The elements of an array share one path, so the
    // set keeps a key once however many elements have it; the number of elements is not visible
    // here.
    std::set<std::string> paths;
    if (json.is_object()) {
        for (const auto& [key, value] : json.items()) {
            const std::string path = prefix.empty() ? key : prefix + "." + key;
            paths.insert(path);
            paths.merge(keyPaths(value, path));
        }
    } else if (json.is_array()) {
        for (const auto& value : json)
            paths.merge(keyPaths(value, prefix + "[]"));
    }
    return paths;
}

// Stays at one level, for the checks on which keys a default record leaves out.
std::set<std::string> topLevelKeys(const Json& json) {
    std::set<std::string> keys;
    for (const auto& [key, value] : json.items())
        keys.insert(key);
    return keys;
}

TEST(SettingsFileKeysTest, TheHandWrittenFileDecodesIntoEveryField) {
    const Json file = fixture();
    // Ties the fixture to the table: a key added to one but not the other stops the test here,
    // before the comparisons. It also catches the empty object that fixture() returns after a
    // failed read.
    ASSERT_EQ(file.size(), kSettingsFields.size());
    auto decoded = S::fromJson(file, kFileDates);
    ASSERT_TRUE(decoded) << decoded.error().message;
    const S expected = everyKeyRecord();
    expectEveryField(kSettingsFields, *decoded, expected, {"showOnClick"});
    // Has to be an ASSERT, since the optional is dereferenced right below.
    ASSERT_TRUE(decoded->layoutRescueRestorePoint);
    expectEveryField(kSnapshotFields, *decoded->layoutRescueRestorePoint,
                     *expected.layoutRescueRestorePoint);
    // at(0) throws on an empty list, where an index would be undefined behaviour.
    expectEveryField(kBackupFields, decoded->layoutRescueRestorePoint->displayBackups.at(0),
                     expected.layoutRescueRestorePoint->displayBackups.at(0));
    // Uses the record's own equality, so it does not rest on the tables; the field checks before
    // it serve to name the culprit.
    EXPECT_EQ(*decoded, expected);
}

TEST(SettingsFileKeysTest, EncodingWritesExactlyTheHandWrittenKeys) {
    const Json file = fixture();
    // Starts from the record written in C++, not from the decoded file, so the reader has no part
    // in this direction.
    const Json encoded = everyKeyRecord().toJson(kFileDates);
    // Paths first, so that a wrong key is reported by itself; the next line compares the values
    // too.
    EXPECT_EQ(keyPaths(encoded), keyPaths(file));
    EXPECT_EQ(encoded, file);

    // The defaults leave out exactly the optional fields, at the top and in the snapshot.
    std::set<std::string> required = topLevelKeys(file);
    // Starts from all the keys and takes away the ten optional ones. erase returns 1 only if the
    // key was there, so a misspelt name in this list fails instead of being passed over.
    for (const char* optional :
         {"appLaunchTriggerProfileId", "batteryTriggerProfileId", "networkTriggerProfileId",
          "focusTriggerProfileId", "scheduleTriggerProfileId", "menuBarSpacing",
          "menuBarSelectionPadding", "lastUpdateCheck", "layoutRescueRestorePoint",
          "layoutRescueRestorePointCreatedAt"})
        EXPECT_EQ(required.erase(optional), 1u) << optional;
    EXPECT_EQ(topLevelKeys(S{}.toJson(kFileDates)), required);
    EXPECT_EQ(topLevelKeys(Snapshot{}.toJson(kFileDates)),
              (std::set<std::string>{"displayBackups", "spacerPositions"}));
    // Of a backup only the width is always written, which matches the decoder's refusal of a
    // backup without one.
    EXPECT_EQ(topLevelKeys(Snapshot::DisplayBackup{}.toJson(kFileDates)),
              std::set<std::string>{"widthBucket"});
}

/// Texts and numbers that need escaping, replacing or a careful shortest form.
S awkwardRecord() {
    S s = everyKeyRecord();
    // JSON requires quotes, backslashes and control characters below 0x20 to be escaped, but not
    // 0x7F. The bytes FF and FE never occur in UTF-8, and the final C3 opens a two-byte sequence
    // that is cut short, whereas C3 A9 in the text above it is complete.
    s.triggerApps = {"",
                     "quote \" and back\\slash",
                     "tab\tnew\nline\x01\x1f",
                     "caf\xc3\xa9 \xe2\x9c\x93",
                     "bad \xff\xfe utf-8 \xc3",
                     "del \x7f",
                     std::string(300, 'x')};
    // The keys are listed out of byte order: "A" is 0x41, "z" is 0x7A and the last begins with
    // 0xC3. Its numbers are the largest unsigned values of 16 and 64 bits.
    s.iconHotkeys = {{"z", {1, 2}}, {"A", {0, 0}}, {"\xc3\xa9", {65535, 18446744073709551615ull}}};
    s.iconGroups.push_back({uuid(7), "", {}});
    s.scriptTriggerPath = "/Users/me/My \"Scripts\"/run.sh";
    // 0.1 has no exact binary form, so its text must be the short one that reads back to the same
    // double.
    s.rehideDelay = 0.1;
    s.findIconRehideDelay = 1e-7;
    // Equal to 0.0 when compared, yet its sign can appear in the text.
    s.hoverDelay = -0.0;
    // JSON has no number for NaN or, below, for infinity, so both writers must put the same thing
    // in their place. NaN is also unequal to itself, so this record is compared as text and not
    // with ==.
    s.scriptTriggerInterval = std::numeric_limits<double>::quiet_NaN();
    s.menuBarAppearance.tintOpacity = std::numeric_limits<double>::infinity();
    s.menuBarAppearance.cornerRadius = 1e21;
    s.menuBarAppearance.borderWidth = 123456789012345680.0;
    // The smallest signed 64-bit value, spelled as a subtraction because 9223372036854775808 does
    // not fit the signed type before the minus is applied.
    s.menuBarSpacing = -9223372036854775807 - 1;
    // Before the reference date, and with a fraction.
    s.lastUpdateCheck = platform::Date{-1.25};
    // Slots whose order depends on how they are sorted: as numbers 2 comes before 10, but as text
    // "10" and "11" come before "2". Both writers must choose the same order. Dereferencing the
    // optional is valid because everyKeyRecord sets it.
    s.layoutRescueRestorePoint->spacerPositions = {{-1, 0.5}, {2, 20}, {10, 100}, {11, 1e300}};
    // A backup with only its defaults, so the optional positions are absent in one element and
    // present in the other.
    s.layoutRescueRestorePoint->displayBackups.push_back({});
    return s;
}

TEST(SettingsFileKeysTest, TheFileTextIsWrittenStraightWithTheDocumentsVeryBytes) {
    TovelinProfile profile;
    profile.id = uuid(8);
    profile.name = "Desk \xe2\x80\x94 \"home\"";
    profile.settings = awkwardRecord();
    // Puts the same awkward snapshot at a second nesting depth, where the indentation differs.
    profile.layoutSnapshot = profile.settings.layoutRescueRestorePoint;
    // Five bytes leave two over after the first group of three, so this Base64 text ends in one
    // padding sign.
    profile.customIconSnapshot = TovelinCustomIconSnapshot{Data{0, 1, 2, 250, 251}};
    // A single object for both sides of the comparison, so its id and dates are the same in both
    // texts.
    const TovelinProfile bare;
    for (DateStyle dates : {DateStyle::secondsSinceReferenceDate, DateStyle::iso8601}) {
        SCOPED_TRACE(static_cast<int>(dates));
        // prettyJsonText takes the record itself, while writePrettyJson takes the Json document
        // made from it. The document route is the yardstick: the texts must agree byte for byte,
        // including key order, escapes and number forms.
        for (const S& record : {S{}, everyKeyRecord(), awkwardRecord()})
            EXPECT_EQ(prettyJsonText(record, dates), writePrettyJson(record.toJson(dates)));
        EXPECT_EQ(prettyJsonText(profile, dates), writePrettyJson(profile.toJson(dates)));
        EXPECT_EQ(prettyJsonText(bare, dates), writePrettyJson(bare.toJson(dates)));
        EXPECT_EQ(prettyJsonText(Snapshot{}, dates), writePrettyJson(Snapshot{}.toJson(dates)));
    }
}

TEST(SettingsFileKeysTest, CopyTriggerSettingsTakesExactlyTheTwentySevenTriggerFields) {
    const std::set<std::string> triggerFields = {
        "showOnAppLaunch",        "triggerApps",
        "appLaunchTriggerAction", "appLaunchTriggerProfileId",
        "showOnLowBattery",       "batteryThreshold",
        "batteryTriggerAction",   "batteryTriggerProfileId",
        "showOnNetworkChange",    "triggerNetworks",
        "networkTriggerAction",   "networkTriggerProfileId",
        "showOnFocusModeChange",  "triggerFocusModes",
        "focusTriggerAction",     "focusTriggerProfileId",
        "showOnSchedule",         "scheduleWeekdays",
        "scheduleTriggerAction",  "scheduleTriggerProfileId",
        "scheduleStartHour",      "scheduleStartMinute",
        "scheduleEndHour",        "scheduleEndMinute",
        "scriptTriggerEnabled",   "scriptTriggerPath",
        "scriptTriggerInterval",
    };
    // A set drops duplicates, so a name listed twice would bring the count below 27.
    ASSERT_EQ(triggerFields.size(), 27u);
    // Two records that differ in every field (but the one decoding always clears).
    const S receiver;
    const S other = everyKeyRecord();
    // The receiver is const and the result a new record, so the untouched receiver can serve for
    // comparison below.
    const S copied = receiver.copyTriggerSettings(other);
    std::size_t taken = 0;
    // Walks the whole table, not just the trigger list, so that a field copied by mistake is found
    // as well: its value would be the other record's instead of the receiver's.
    for (const auto& field : kSettingsFields) {
        SCOPED_TRACE(field.name);
        if (triggerFields.contains(field.name)) {
            EXPECT_TRUE(field.same(copied, other));
            ++taken;
        } else {
            EXPECT_TRUE(field.same(copied, receiver));
        }
    }
    // A misspelt name in the list matches no table row and would leave its field tested as not
    // copied; the count then falls short of 27.
    EXPECT_EQ(taken, triggerFields.size());
}

}  // namespace
}  // namespace tovelin
