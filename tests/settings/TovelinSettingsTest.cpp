// The settings record: defaults, tolerant decoding with its normalisations, encoding, round trips,
// the trigger copy and the raw texts of the nested enums.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "SettingsTestNames.h"
#include "settings/TovelinSettings.h"

namespace tovelin {
namespace {

using S = TovelinSettings;

// Checks that the settings record survives the trip to JSON and back, and that JSON it cannot
// accept gives an error instead of a partly filled record. decode() parses text and hands it to
// S::fromJson with the date style of the settings file; text that is not JSON at all would throw
// in Json::parse before any Result exists. fullRecord() supplies a record with many fields set to
// the round trip and to the trigger copy. expectRawTexts() takes one enum at a time and checks its
// texts, which are also the ones the encoded record holds.
Result<S> decode(const char* text, DateStyle dates = kFileDates) {
    return S::fromJson(Json::parse(text), dates);
}

// Equality with S{} shows that decoding and default construction agree, but a changed default
// would move both sides together. The literal checks after it pin the values themselves, so a
// change to one of those defaults must be made here too.
TEST(TovelinSettingsTest, EmptyObjectIsTheDefaultRecord) {
    auto decoded = decode("{}");
    ASSERT_TRUE(decoded) << decoded.error().message;
    EXPECT_EQ(*decoded, S{});
    const S d;
    EXPECT_TRUE(d.autoRehide);
    EXPECT_EQ(d.rehideDelay, 5.0);
    EXPECT_EQ(d.findIconRehideDelay, 15.0);
    EXPECT_EQ(d.batteryThreshold, 20);
    EXPECT_EQ(d.scheduleWeekdays, (std::vector<std::int64_t>{2, 3, 4, 5, 6}));
    EXPECT_EQ(d.scheduleStartHour, 9);
    EXPECT_EQ(d.scheduleEndHour, 17);
    EXPECT_EQ(d.hoverDelay, 2.0);
    EXPECT_EQ(d.scriptTriggerInterval, 10.0);
    EXPECT_TRUE(d.showOnUserDrag);
    EXPECT_TRUE(d.hideApplicationMenusOnInlineReveal);
    EXPECT_TRUE(d.secondMenuBarShowVisible);
    EXPECT_TRUE(d.checkForUpdatesAutomatically);
    EXPECT_EQ(d.layoutMode, S::LayoutMode::stability);
    EXPECT_EQ(d.menuBarAppearance, MenuBarAppearanceSettings{});
}

TEST(TovelinSettingsTest, DecodingTolerance) {
    struct Case {
        const char* name;
        const char* json;
        std::function<bool(const S&)> check;  // empty: the decoding must fail
    };
    // Neighbouring rows fix a boundary between them: 2.5 is refused for an integer while 2.0 gives
    // 2, hours 30 and 99 both become 23, minute 75 becomes 59 and minute -5 becomes 0. The old key
    // useDropdownPanel is read when useSecondMenuBar is absent or null, so an explicit false in
    // the new key beats a true in the old one. A key whose value is then ignored, such as
    // showOnClick, must still have the right type.
    const std::vector<Case> cases = {
        {"null keeps the default", R"({"spacerStyle": null, "rehideDelay": null})",
         [](const S& s) { return s.spacerStyle == S::SpacerStyle::line && s.rehideDelay == 5.0; }},
        {"unknown keys ignored", R"({"futureFeature": [1, 2], "autoRehide": false})",
         [](const S& s) { return !s.autoRehide; }},
        {"unknown raw text", R"({"spacerStyle": "zigzag"})", nullptr},
        {"wrong type", R"({"autoRehide": "no"})", nullptr},
        {"Int from a fraction", R"({"spacerCount": 2.5})", nullptr},
        {"Int from an integral float", R"({"spacerCount": 2.0})",
         [](const S& s) { return s.spacerCount == 2; }},
        {"hour clamped high", R"({"scheduleStartHour": 30, "scheduleEndHour": 99})",
         [](const S& s) { return s.scheduleStartHour == 23 && s.scheduleEndHour == 23; }},
        {"minute clamped low", R"({"scheduleEndMinute": -5, "scheduleStartMinute": 75})",
         [](const S& s) { return s.scheduleEndMinute == 0 && s.scheduleStartMinute == 59; }},
        {"showOnClick dropped", R"({"showOnClick": true})",
         [](const S& s) { return !s.showOnClick; }},
        {"showOnClick still typed", R"({"showOnClick": "yes"})", nullptr},
        {"legacy key alone", R"({"useDropdownPanel": true})",
         [](const S& s) { return s.useSecondMenuBar; }},
        {"new key wins", R"({"useDropdownPanel": true, "useSecondMenuBar": false})",
         [](const S& s) { return !s.useSecondMenuBar; }},
        {"null new key reads legacy", R"({"useDropdownPanel": true, "useSecondMenuBar": null})",
         [](const S& s) { return s.useSecondMenuBar; }},
        {"legacy key typed", R"({"useDropdownPanel": 1})", nullptr},
        {"no other normalisation",
         R"({"scheduleWeekdays": [9, 9, 0], "scriptTriggerPath": "  x ", "hoverDelay": -1})",
         [](const S& s) {
             // Clamping covers hours and minutes, not these fields: the repeated and out-of-range
             // weekdays, the spaces around the path and the negative delay all come through as
             // written.
             return s.scheduleWeekdays == std::vector<std::int64_t>{9, 9, 0} &&
                    s.scriptTriggerPath == "  x " && s.hoverDelay == -1;
         }},
        {"malformed UUID", R"({"batteryTriggerProfileId": "not-a-uuid"})", nullptr},
        {"lower-case UUID",
         R"({"batteryTriggerProfileId": "e621e1f8-c36c-495a-93fc-0c247a3e6e5f"})",
         [](const S& s) { return s.batteryTriggerProfileId.has_value(); }},
        {"date as text in the settings file", R"({"lastUpdateCheck": "2024-01-01T00:00:00Z"})",
         nullptr},
        {"bad appearance", R"({"menuBarAppearance": {"isEnabled": "yes"}})", nullptr},
        {"restore point without spacers", R"({"layoutRescueRestorePoint": {"displayBackups": []}})",
         nullptr},
        {"icon group missing name",
         R"({"iconGroups": [{"id": "E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "appBundleIds": []}]})",
         nullptr},
        {"hotkey keyCode out of range",
         R"({"iconHotkeys": {"com.a": {"keyCode": 70000, "modifiers": 0}}})", nullptr},
        {"hotkey", R"({"iconHotkeys": {"com.a": {"keyCode": 3, "modifiers": 1048576}}})",
         [](const S& s) {
             // 1048576 is 1 << 20, the same modifier value that fullRecord() writes as a shift.
             return s.iconHotkeys.at("com.a") == KeyboardShortcutData{3, 1048576};
         }},
        {"top-level array", "[]", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto decoded = decode(c.json);
        // Rows that expect a failure must leave the loop body here, because calling an empty
        // std::function throws std::bad_function_call.
        if (!c.check) {
            EXPECT_FALSE(decoded);
            continue;
        }
        // A fatal check, since the next line dereferences the result. It ends the whole test, so
        // the rows after an unexpected error do not run.
        ASSERT_TRUE(decoded) << decoded.error().message;
        EXPECT_TRUE(c.check(*decoded));
    }
}

TEST(TovelinSettingsTest, ErrorNamesTheOffendingKey) {
    auto decoded = decode(R"({"menuBarAppearance": {"hasBorder": 1}})");
    ASSERT_FALSE(decoded);
    // The path runs from the outermost key inwards, joined by dots, so a nested error can be
    // traced in a large file. Searching for it leaves the rest of the message free to change.
    EXPECT_NE(decoded.error().message.find("menuBarAppearance.hasBorder"), std::string::npos)
        << decoded.error().message;
}

// Sets five of the ten optional fields, a number the round trip counts on: the launch profile id,
// the spacing, the last update check, the restore point and its creation date. The ids are random,
// so two calls give unequal records; a test must keep one and compare against that.
S fullRecord() {
    S s;
    s.autoRehide = false;
    s.spacerCount = 3;
    s.spacerStyle = S::SpacerStyle::dot;
    // Out of order and with a repeat, so sorting or removing duplicates on the way through JSON
    // would break the equality check.
    s.triggerApps = {"com.b", "com.a", "com.b"};
    s.appLaunchTriggerAction = S::TriggerAction::applyProfile;
    s.appLaunchTriggerProfileId = platform::Uuid::random();
    s.iconHotkeys = {{"com.a", {12, 1 << 20}}};
    s.iconGroups = {{platform::Uuid::random(), "Work", {"com.a", "com.c"}}};
    s.menuBarAppearance.isEnabled = true;
    s.menuBarAppearance.tintColor = "#12AB34";
    s.menuBarSpacing = 4;
    // The quarter second is exact in a double, so the numeric date style must return it unchanged,
    // while the ISO 8601 style loses it.
    s.lastUpdateCheck = platform::Date{725000000.25};
    s.dividerStyle = S::DividerStyle::pipeThin;
    s.menuBarIconStyle = S::MenuBarIconStyle::custom;
    s.layoutMode = S::LayoutMode::live;
    TovelinLayoutSnapshot snapshot;
    snapshot.mainPosition = 120;
    // Integer keys have to become text in JSON. 11 has two digits and its position has a fraction,
    // so neither may be cut short.
    snapshot.spacerPositions = {{0, 300}, {11, 400.5}};
    snapshot.displayBackups = {{1512, 100, std::nullopt}};
    s.layoutRescueRestorePoint = snapshot;
    // A whole number of seconds, so this date is the same after either date style and needs no
    // adjustment in the round trip.
    s.layoutRescueRestorePointCreatedAt = platform::Date{725000100};
    s.scriptTriggerEnabled = true;
    s.scriptTriggerPath = "/Users/me/check.sh";
    return s;
}

TEST(TovelinSettingsTest, EncodingOmitsNoneAndRoundTrips) {
    const Json defaults = S{}.toJson(kFileDates);
    // The ten optional fields are left out when empty instead of being written as null. The
    // eleventh name, useDropdownPanel, is the old key: it is read but not written.
    for (const char* key :
         {"appLaunchTriggerProfileId", "batteryTriggerProfileId", "networkTriggerProfileId",
          "focusTriggerProfileId", "scheduleTriggerProfileId", "menuBarSpacing",
          "menuBarSelectionPadding", "lastUpdateCheck", "layoutRescueRestorePoint",
          "layoutRescueRestorePointCreatedAt", "useDropdownPanel"}) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(defaults.contains(key));
    }
    EXPECT_EQ(defaults.size(), 58u);  // 68 fields less the 10 optional ones
    // Decoding turns showOnClick to false whatever the file says, yet the key is still written and
    // counts among the 58.
    EXPECT_TRUE(defaults.contains("showOnClick"));

    const S full = fullRecord();
    for (auto dates : {DateStyle::secondsSinceReferenceDate, DateStyle::iso8601}) {
        SCOPED_TRACE(static_cast<int>(dates));
        const Json json = full.toJson(dates);
        // The 58 keys that are present by default plus the five optional ones from fullRecord().
        // Adding a field to the record changes both counts.
        EXPECT_EQ(json.size(), 63u);  // five optional fields set
        auto back = S::fromJson(json, dates);
        ASSERT_TRUE(back) << back.error().message;
        S expected = full;
        // Only lastUpdateCheck has a fraction to lose: 725000000.25 comes back as 725000000. Every
        // other field must match exactly in both styles.
        if (dates == DateStyle::iso8601) {
            expected.lastUpdateCheck = platform::Date{725000000};  // whole seconds
        }
        EXPECT_EQ(*back, expected);
    }
    const Json json = full.toJson(kFileDates);
    EXPECT_TRUE(json["lastUpdateCheck"].is_number());
    EXPECT_TRUE(full.toJson(DateStyle::iso8601)["lastUpdateCheck"].is_string());
    EXPECT_EQ(json["appLaunchTriggerProfileId"], full.appLaunchTriggerProfileId->uuidString());
    // Enums are stored by their raw text and not by the name of the case, so renaming a case
    // leaves files readable while changing its text does not.
    EXPECT_EQ(json["appLaunchTriggerAction"], "Apply Profile");
    EXPECT_EQ(json["layoutMode"], "Live");
    EXPECT_EQ(json["layoutRescueRestorePoint"]["spacerPositions"]["11"], 400.5);
}

TEST(TovelinSettingsTest, CopyTriggerSettingsTakesOnlyTheTriggerFields) {
    // The receiver gets values of its own outside the trigger fields, such as a hotkey for
    // "com.keep" where the other record has one for "com.a". A copy that took too much would
    // replace them.
    S receiver;
    receiver.autoRehide = false;
    receiver.menuBarAppearance.isEnabled = true;
    receiver.iconHotkeys = {{"com.keep", {1, 2}}};
    receiver.showOnHover = true;

    // fullRecord() leaves these trigger fields at their defaults, which the receiver has too. They
    // are moved away from them, the threshold from 20 to 35 and the interval from 10 to 3, so a
    // field that was not copied shows up.
    S other = fullRecord();
    other.showOnLowBattery = true;
    other.batteryThreshold = 35;
    other.networkTriggerProfileId = platform::Uuid::random();
    other.triggerFocusModes = {"(Focus Off)"};
    other.showOnSchedule = true;
    other.scheduleEndMinute = 45;
    other.scriptTriggerInterval = 3;

    const S copied = receiver.copyTriggerSettings(other);
    EXPECT_FALSE(copied.autoRehide);
    EXPECT_TRUE(copied.menuBarAppearance.isEnabled);
    EXPECT_EQ(copied.iconHotkeys, receiver.iconHotkeys);
    EXPECT_TRUE(copied.showOnHover);
    EXPECT_EQ(copied.spacerCount, receiver.spacerCount);
    // The receiver has no restore point and the other record has one, so the copy must still have
    // none.
    EXPECT_EQ(copied.layoutRescueRestorePoint, receiver.layoutRescueRestorePoint);

    EXPECT_EQ(copied.triggerApps, other.triggerApps);
    EXPECT_EQ(copied.appLaunchTriggerProfileId, other.appLaunchTriggerProfileId);
    EXPECT_EQ(copied.batteryThreshold, 35);
    EXPECT_EQ(copied.networkTriggerProfileId, other.networkTriggerProfileId);
    EXPECT_EQ(copied.triggerFocusModes, other.triggerFocusModes);
    EXPECT_EQ(copied.scheduleEndMinute, 45);
    EXPECT_EQ(copied.scriptTriggerPath, other.scriptTriggerPath);
    EXPECT_EQ(copied.scriptTriggerInterval, 3);

    // Taking every trigger field back from the receiver restores it exactly.
    EXPECT_EQ(copied.copyTriggerSettings(receiver), receiver);
}

// Checks the mapping in both directions for each listed pair. The list must name every case in the
// order of allCases(), because the values are collected and compared with it as a whole; a case
// added to an enum fails here until it is listed.
template <class E>
void expectRawTexts(const std::vector<std::pair<E, std::string_view>>& expected) {
    std::vector<E> cases;
    for (const auto& [value, text] : expected) {
        SCOPED_TRACE(std::string(text));
        cases.push_back(value);
        EXPECT_EQ(rawValue(value), text);
        // Compares an optional with a plain value: an unknown text gives an empty optional, which
        // is unequal to any value, so the check fails without a dereference.
        EXPECT_EQ(fromRawValue<E>(text), value);
    }
    EXPECT_EQ(allCases<E>(), cases);
    EXPECT_FALSE(fromRawValue<E>("").has_value());
}

// These texts are what settings files contain. Decoding refuses an unknown text, so altering one
// would make the files that hold the old text fail to load.
TEST(TovelinSettingsTest, NestedEnumsRawTextsAndAllCases) {
    expectRawTexts<S::TriggerAction>({{S::TriggerAction::showIcons, "Show Icons"},
                                      {S::TriggerAction::applyProfile, "Apply Profile"}});
    expectRawTexts<S::SpacerStyle>({{S::SpacerStyle::line, "line"}, {S::SpacerStyle::dot, "dot"}});
    expectRawTexts<S::SpacerWidth>({{S::SpacerWidth::compact, "compact"},
                                    {S::SpacerWidth::normal, "normal"},
                                    {S::SpacerWidth::wide, "wide"}});
    expectRawTexts<S::DividerStyle>({{S::DividerStyle::slash, "slash"},
                                     {S::DividerStyle::backslash, "backslash"},
                                     {S::DividerStyle::pipe, "pipe"},
                                     {S::DividerStyle::pipeThin, "pipeThin"},
                                     {S::DividerStyle::dot, "dot"}});
    expectRawTexts<S::MenuBarIconStyle>({{S::MenuBarIconStyle::filter, "filter"},
                                         {S::MenuBarIconStyle::sliders, "sliders"},
                                         {S::MenuBarIconStyle::dots, "dots"},
                                         {S::MenuBarIconStyle::lines, "lines"},
                                         {S::MenuBarIconStyle::chevron, "chevron"},
                                         {S::MenuBarIconStyle::coin, "coin"},
                                         {S::MenuBarIconStyle::custom, "custom"}});
    expectRawTexts<S::LayoutMode>(
        {{S::LayoutMode::stability, "Stability"}, {S::LayoutMode::live, "Live"}});
    expectRawTexts<S::GestureMode>(
        {{S::GestureMode::showOnly, "Show only"}, {S::GestureMode::showAndHide, "Show and hide"}});
    // Matching is case-sensitive: the text of this case is "Stability", and its lower-case form is
    // not accepted.
    EXPECT_FALSE(fromRawValue<S::LayoutMode>("stability").has_value());
    EXPECT_EQ(symbolName(S::MenuBarIconStyle::filter), "line.3.horizontal.decrease");
    EXPECT_EQ(symbolName(S::MenuBarIconStyle::coin), "circle.circle");
    // The custom style has no built-in symbol, so callers must handle an empty result.
    EXPECT_FALSE(symbolName(S::MenuBarIconStyle::custom).has_value());
}

}  // namespace
}  // namespace tovelin
