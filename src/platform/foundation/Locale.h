#pragma once
// Locale-dependent formatting, backed by ICU: lists ("A, B, and C"), dates by pattern or by style,
// the Gregorian calendar's components of a date in a time zone, and the names of languages and
// locales.
//
// A locale is an identifier ("en_US"), a time zone an Olson identifier ("UTC",
// "Europe/Berlin"); an empty one means that of `ProcessContext::current()` — never ICU's default,
// which would follow the machine's environment. An unknown time zone reads as UTC. All functions
// are safe to call from any thread.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/Time.h"

namespace tovelin::platform {

/// The items joined as the locale writes a list: "A", "A and B", "A, B, and C" in English.
std::string formatList(const std::vector<std::string>& items, std::string_view locale = {});

/// A date by an ICU/Unicode pattern ("HH:mm:ss.SSS", "yyyyMMdd-HHmmss").
std::string formatDate(Date date, std::string_view pattern, std::string_view locale = {},
                       std::string_view timeZone = {});

enum class DateFormatStyle { none, shortStyle, mediumStyle, longStyle, fullStyle };
/// A date in the locale's own short, medium, long or full forms; `none` leaves that half out.
std::string formatDate(Date date, DateFormatStyle dateStyle, DateFormatStyle timeStyle,
                       std::string_view locale = {}, std::string_view timeZone = {});

/// A date's fields in the Gregorian calendar of a time zone.
struct CalendarComponents {
    int year = 0;
    int month = 0;  // 1 = January
    int day = 0;
    int hour = 0;  // 0–23
    int minute = 0;
    int second = 0;
    int weekday = 0;  // 1 = Sunday … 7 = Saturday
    bool operator==(const CalendarComponents&) const = default;
};
CalendarComponents calendarComponents(Date date, std::string_view timeZone = {});

/// True for a time zone ICU knows by that identifier.
bool isKnownTimeZone(std::string_view timeZone);

/// "German" for "de_DE" shown in English; none when the locale has no name for it.
std::optional<std::string> localizedLocaleName(std::string_view identifier,
                                               std::string_view displayLocale = {});
/// "German" for "de"; none when the locale has no name for the code.
std::optional<std::string> localizedLanguageName(std::string_view languageCode,
                                                 std::string_view displayLocale = {});

}  // namespace tovelin::platform
