// The records that travel with the settings: layout snapshot, custom-icon snapshot and profile.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "SettingsTestNames.h"
#include "settings/TovelinLayoutSnapshot.h"
#include "settings/TovelinProfile.h"

namespace tovelin {
namespace {

// Turns the records that travel with the settings into JSON and back, checking which keys must be
// present, which values are refused and that nothing is lost on the way. Data goes through toJson
// and fromJson with a date convention passed to each call, and a refused document comes back as an
// empty result. The profile tests share sampleProfile, whose record nests both kinds of snapshot.
TEST(LayoutSnapshotTest, EmptySnapshotKeepsOnlyTheRequiredMembers) {
    const TovelinLayoutSnapshot empty;
    const Json json = empty.toJson(kFileDates);
    EXPECT_EQ(json, Json::parse(R"({"spacerPositions": {}, "displayBackups": []})"));
    EXPECT_EQ(*TovelinLayoutSnapshot::fromJson(json, kFileDates), empty);
}

TEST(LayoutSnapshotTest, Decoding) {
    struct Case {
        const char* name;
        const char* json;
        bool accepted;
    };
    // Slots are object keys in JSON, hence text that must read as a decimal number: "11" is
    // accepted, while "first" refuses the whole snapshot. A width of 1512 passes and 1.5 does not.
    const std::vector<Case> cases = {
        {"minimal", R"({"spacerPositions": {}, "displayBackups": []})", true},
        {"full",
         R"({"mainPosition": 1, "separatorPosition": 2.5, "alwaysHiddenSeparatorPosition": 3,
             "spacerPositions": {"0": 10, "11": 20}, "calibratedScreenWidth": 1512,
             "displayBackups": [{"widthBucket": 1512, "mainPosition": 5}]})",
         true},
        {"no spacerPositions", R"({"displayBackups": []})", false},
        {"no displayBackups", R"({"spacerPositions": {}})", false},
        {"null spacerPositions", R"({"spacerPositions": null, "displayBackups": []})", false},
        {"slot not decimal", R"({"spacerPositions": {"first": 1}, "displayBackups": []})", false},
        {"backup without width", R"({"spacerPositions": {}, "displayBackups": [{}]})", false},
        {"fractional width", R"({"spacerPositions": {}, "displayBackups": [{"widthBucket": 1.5}]})",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TovelinLayoutSnapshot::fromJson(Json::parse(c.json), kFileDates).has_value(),
                  c.accepted);
    }
}

TEST(CustomIconSnapshotTest, ThreeStatesStayApart) {
    // An object without pngData is a valid snapshot that holds no data. The other two states are a
    // snapshot with data, below, and no snapshot at all, which the profile expresses by leaving
    // its key out.
    auto empty = TovelinCustomIconSnapshot::fromJson(Json::object(), kFileDates);
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->pngData.has_value());
    EXPECT_EQ(empty->toJson(kFileDates), Json::object());

    const TovelinCustomIconSnapshot withData{Data{0x89, 'P', 'N', 'G'}};
    const Json json = withData.toJson(kFileDates);
    // Base64 of four bytes: 89 50 4E fill "iVBO", and the 47 left over gives "Rw" with two padding
    // signs.
    EXPECT_EQ(json["pngData"], "iVBORw==");
    EXPECT_EQ(*TovelinCustomIconSnapshot::fromJson(json, kFileDates), withData);
    EXPECT_NE(withData, TovelinCustomIconSnapshot{});
    // Text that is not Base64 must fail; read as "no data" it would pass for the empty snapshot.
    EXPECT_FALSE(
        TovelinCustomIconSnapshot::fromJson(Json::parse(R"({"pngData": "***"})"), kFileDates));
}

TovelinProfile sampleProfile() {
    TovelinProfile profile;
    profile.name = "Work";
    profile.settings.autoRehide = false;
    // Both snapshots are set though empty, so a round trip that drops them is noticed.
    profile.layoutSnapshot = TovelinLayoutSnapshot{};
    profile.customIconSnapshot = TovelinCustomIconSnapshot{};
    profile.createdAt = platform::Date{700000000};
    profile.modifiedAt = platform::Date{700000123.5};
    return profile;
}

TEST(ProfileTest, RoundTripsInBothDateConventions) {
    const TovelinProfile profile = sampleProfile();
    for (auto dates : {DateStyle::secondsSinceReferenceDate, DateStyle::iso8601}) {
        SCOPED_TRACE(static_cast<int>(dates));
        const Json json = profile.toJson(dates);
        EXPECT_EQ(json["id"], profile.id.uuidString());
        // Only the ISO 8601 convention writes dates as text.
        EXPECT_EQ(json["createdAt"].is_string(), dates == DateStyle::iso8601);
        auto back = TovelinProfile::fromJson(json, dates);
        ASSERT_TRUE(back) << back.error().message;
        EXPECT_EQ(back->id, profile.id);
        EXPECT_EQ(back->name, "Work");
        EXPECT_EQ(back->settings, profile.settings);
        EXPECT_EQ(back->layoutSnapshot, profile.layoutSnapshot);
        EXPECT_EQ(back->customIconSnapshot, profile.customIconSnapshot);
        EXPECT_EQ(back->createdAt, profile.createdAt);
    }
    // An unset optional leaves its key out altogether instead of writing null.
    TovelinProfile bare = profile;
    bare.layoutSnapshot.reset();
    bare.customIconSnapshot.reset();
    const Json json = bare.toJson(kFileDates);
    EXPECT_FALSE(json.contains("layoutSnapshot"));
    EXPECT_FALSE(json.contains("customIconSnapshot"));
}

TEST(ProfileTest, RequiredKeys) {
    const Json complete = sampleProfile().toJson(kFileDates);
    for (const char* key : {"id", "name", "settings", "createdAt", "modifiedAt"}) {
        SCOPED_TRACE(key);
        // A fresh copy each round, so that exactly one key is missing at a time.
        Json missing = complete;
        missing.erase(key);
        EXPECT_FALSE(TovelinProfile::fromJson(missing, kFileDates));
    }
    Json badSettings = complete;
    // An error inside the nested settings must fail the whole profile.
    badSettings["settings"] = Json::parse(R"({"spacerWidth": "huge"})");
    EXPECT_FALSE(TovelinProfile::fromJson(badSettings, kFileDates));
    Json tolerant = complete;
    // The settings key is required, but its object may be empty, and unknown keys are ignored.
    tolerant["settings"] = Json::object();
    tolerant["extra"] = 1;
    EXPECT_TRUE(TovelinProfile::fromJson(tolerant, kFileDates));
}

TEST(ProfileTest, NextDefaultName) {
    struct Case {
        std::vector<std::string> names;
        const char* expected;
    };
    // The lowest free number wins, so 1 and 3 give 2. Names count only on an exact match: a
    // different case, a leading zero or a trailing space leaves "Profile 1" free.
    const std::vector<Case> cases = {
        {{}, "Profile 1"},
        {{"Profile 1", "Profile 3"}, "Profile 2"},
        {{"Profile 1", "Profile 2"}, "Profile 3"},
        {{"profile 1", "Profile 01", "Profile 1 "}, "Profile 1"},
        {{"Work", "Profile 2"}, "Profile 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(TovelinProfile::nextDefaultName(c.names), c.expected);
    }
}

}  // namespace
}  // namespace tovelin
