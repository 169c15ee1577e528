/*
 * Checks the two JSON styles for dates: a number of seconds since the reference date, and ISO 8601
 * text with whole seconds. Dates are built from Unix seconds, written with dateToJson and read
 * back with dateFromJson, so the epochs and the rounding are checked together. Parsing is checked
 * apart, with offsets it accepts and near misses it refuses.
 */
#include "platform/foundation/DateFormats.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tovelin::platform {
namespace {

TEST(DateFormats, SecondsSinceReferenceDateKeepFractions) {
    // The reference date is 978307200 in Unix time, 2001-01-01T00:00:00Z, so this date lies 12.75
    // seconds after it. Quarters are exact in binary, which lets the test compare doubles for
    // equality.
    Date date = Date::fromUnix(978307200.0 + 12.75);
    EXPECT_EQ(dateToJson(date, DateStyle::secondsSinceReferenceDate), nlohmann::json(12.75));
    EXPECT_EQ(dateFromJson(nlohmann::json(12.75), DateStyle::secondsSinceReferenceDate)
                  ->sinceReferenceDate,
              12.75);
    EXPECT_EQ(
        dateFromJson(nlohmann::json(-5), DateStyle::secondsSinceReferenceDate)->sinceReferenceDate,
        -5);
    EXPECT_FALSE(dateFromJson(nlohmann::json("12"), DateStyle::secondsSinceReferenceDate));
    EXPECT_FALSE(dateFromJson(nlohmann::json(nullptr), DateStyle::secondsSinceReferenceDate));
}

TEST(DateFormats, Iso8601WithWholeSeconds) {
    struct Row {
        double unix;
        const char* text;
    };
    // Fractions round down, not towards zero: -0.5 becomes -1, the last second of 1969, where
    // cutting off the fraction would give 1970-01-01T00:00:00Z.
    const Row rows[] = {
        {1767323045.0, "2026-01-02T03:04:05Z"},
        {1767323045.999, "2026-01-02T03:04:05Z"},  // fractions are dropped
        {978307200.0, "2001-01-01T00:00:00Z"},
        {0.0, "1970-01-01T00:00:00Z"},
        {-0.5, "1969-12-31T23:59:59Z"},
        {951782400.0, "2000-02-29T00:00:00Z"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(iso8601String(Date::fromUnix(row.unix)), row.text);
        EXPECT_EQ(dateToJson(Date::fromUnix(row.unix), DateStyle::iso8601),
                  nlohmann::json(row.text));
        auto parsed = dateFromJson(nlohmann::json(row.text), DateStyle::iso8601);
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->sinceUnixEpoch(), std::floor(row.unix));
    }
}

TEST(DateFormats, Iso8601ParsingIsStrict) {
    // Both offsets name the instant 03:04:05Z: 04:04:05 less one hour, and 02:34:05 plus thirty
    // minutes.
    EXPECT_EQ(parseIso8601("2026-01-02T04:04:05+01:00")->sinceUnixEpoch(), 1767323045.0);
    EXPECT_EQ(parseIso8601("2026-01-02T02:34:05-00:30")->sinceUnixEpoch(), 1767323045.0);
    const char* rejected[] = {
        "2026-01-02T03:04:05.123Z",
        "2026-01-02 03:04:05Z",
        "2026-01-02t03:04:05z",
        "2026-01-02T03:04:05",
        "2026-02-30T00:00:00Z",
        "2026-13-01T00:00:00Z",
        "2026-01-02T24:00:00Z",
        "2026-01-02T03:04:60Z",
        "2026-01-02T03:04:05+0100",
        "20260102T030405Z",
        "",
        "2026-01-02T03:04:05Z ",
    };
    for (const char* text : rejected) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parseIso8601(text).has_value());
    }
    auto error = dateFromJson(nlohmann::json("yesterday"), DateStyle::iso8601);
    ASSERT_FALSE(error);
    EXPECT_EQ(error.error().message, "Expected date string to be ISO8601-formatted.");
    EXPECT_FALSE(dateFromJson(nlohmann::json(12), DateStyle::iso8601));
}

}  // namespace
}  // namespace tovelin::platform
