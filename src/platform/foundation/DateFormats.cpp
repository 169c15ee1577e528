/*
 * Converts dates to and from their two JSON forms, a number of seconds or ISO 8601 text. The JSON
 * functions choose by style and leave the text to iso8601String and parseIso8601, which do the
 * calendar arithmetic with std::chrono days. Writing clamps to what a four-digit year can hold, so
 * it has an answer for any date; reading checks each field, and its nullopt becomes an error in
 * dateFromJson.
 */
#include "platform/foundation/DateFormats.h"

#include <fmt/format.h>
#include <chrono>
#include <cmath>
#include <nlohmann/json.hpp>

namespace tovelin::platform {

namespace {

// Seconds from 0001-01-01 to 9999-12-31 23:59:59 UTC, relative to the Unix epoch.
constexpr double kEarliestUnix = -62135596800.0;
constexpr double kLatestUnix = 253402300799.0;

// Reads without a bounds test, so the caller must have checked the length. Signs and spaces fail:
// "+5" is no number here.
std::optional<int> digits(std::string_view text, size_t at, size_t count) {
    int value = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return std::nullopt;
        }
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

constexpr int kCorruptData = 4864;  // the coder's "data corrupted" code

}  // namespace

std::string iso8601String(Date date) {
    // Rounds down rather than towards zero, so half a second before the epoch prints as 23:59:59
    // and not as the next day's 00:00:00.
    double unix = std::floor(date.sinceUnixEpoch());
    // NaN would pass through the clamp unchanged and make the integer cast undefined; it and the
    // infinities are written as the epoch.
    if (!std::isfinite(unix)) {
        unix = 0;
    }
    unix = std::clamp(unix, kEarliestUnix, kLatestUnix);
    auto total = static_cast<long long>(unix);
    // Flooring keeps the remainder positive before 1970: a total of -1 gives day -1 and second
    // 86399, which is 23:59:59.
    auto days = static_cast<long long>(std::floor(static_cast<double>(total) / 86400.0));
    long long secondsOfDay = total - days * 86400;
    std::chrono::year_month_day ymd{std::chrono::sys_days{std::chrono::days{days}}};
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", static_cast<int>(ymd.year()),
                       static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                       secondsOfDay / 3600, secondsOfDay / 60 % 60, secondsOfDay % 60);
}

std::optional<Date> parseIso8601(std::string_view text) {
    // YYYY-MM-DDTHH:MM:SS then Z or ±HH:MM
    if (text.size() != 20 && text.size() != 25) {
        return std::nullopt;
    }
    // The length test above is what makes these fixed positions readable.
    if (text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':') {
        return std::nullopt;
    }
    auto year = digits(text, 0, 4);
    auto month = digits(text, 5, 2);
    auto day = digits(text, 8, 2);
    auto hour = digits(text, 11, 2);
    auto minute = digits(text, 14, 2);
    auto second = digits(text, 17, 2);
    if (!year || !month || !day || !hour || !minute || !second) {
        return std::nullopt;
    }
    int offsetSeconds = 0;
    if (text.size() == 20) {
        if (text[19] != 'Z') {
            return std::nullopt;
        }
    } else {
        char sign = text[19];
        auto offsetHour = digits(text, 20, 2);
        auto offsetMinute = digits(text, 23, 2);
        if ((sign != '+' && sign != '-') || text[22] != ':' || !offsetHour || !offsetMinute ||
            *offsetHour > 23 || *offsetMinute > 59) {
            return std::nullopt;
        }
        // East of Greenwich is positive and gets subtracted below: 12:00:00+01:00 has an offset of
        // 3600 and becomes 11:00:00 UTC.
        offsetSeconds = (*offsetHour * 3600 + *offsetMinute * 60) * (sign == '+' ? 1 : -1);
    }
    std::chrono::year_month_day ymd{std::chrono::year{*year},
                                    std::chrono::month{static_cast<unsigned>(*month)},
                                    std::chrono::day{static_cast<unsigned>(*day)}};
    // ok() knows month lengths and leap years, so 2025-02-29 is rejected; so is a leap second
    // written as 60.
    if (!ymd.ok() || *hour > 23 || *minute > 59 || *second > 59) {
        return std::nullopt;
    }
    auto days = std::chrono::sys_days{ymd}.time_since_epoch().count();
    double unix =
        static_cast<double>(days) * 86400.0 + *hour * 3600 + *minute * 60 + *second - offsetSeconds;
    return Date::fromUnix(unix);
}

nlohmann::json dateToJson(Date date, DateStyle style) {
    if (style == DateStyle::iso8601) {
        return iso8601String(date);
    }
    return date.sinceReferenceDate;
}

Result<Date> dateFromJson(const nlohmann::json& value, DateStyle style) {
    if (style == DateStyle::iso8601) {
        if (!value.is_string()) {
            return fail(makeError("NSCocoaErrorDomain", kCorruptData,
                                  "Expected to decode String but found another type instead."));
        }
        if (auto date = parseIso8601(value.get_ref<const std::string&>())) {
            return *date;
        }
        return fail(makeError("NSCocoaErrorDomain", kCorruptData,
                              "Expected date string to be ISO8601-formatted."));
    }
    if (!value.is_number()) {
        return fail(makeError("NSCocoaErrorDomain", kCorruptData,
                              "Expected to decode Double but found another type instead."));
    }
    double seconds = value.get<double>();
    // A JSON value built in memory can hold NaN or an infinity; it is refused like a wrong type.
    if (!std::isfinite(seconds)) {
        return fail(makeError("NSCocoaErrorDomain", kCorruptData,
                              "Expected to decode Double but found another type instead."));
    }
    return Date::fromReference(seconds);
}

}  // namespace tovelin::platform
