/*
 * Formats lists and dates, splits dates into calendar fields and looks up display names, all
 * through ICU. Text goes in as UTF-8, is converted to ICU's strings for the work and is converted
 * back at the end. ICU failures do not reach callers as errors: they show up as an empty string,
 * default components, a missing optional or, for lists, a plain comma join. No state is kept
 * between calls, so each one builds its own ICU objects.
 */
#include "platform/foundation/Locale.h"

#include <unicode/calendar.h>
#include <unicode/gregocal.h>
#include <unicode/listformatter.h>
#include <unicode/locdspnm.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <memory>

#include "platform/foundation/TextInternal.h"

namespace tovelin::platform {

namespace {

using detail::toUnicode;
using detail::toUtf8;

// ICU counts milliseconds from the Unix epoch, so 1.5 seconds becomes 1500.
UDate icuDate(Date date) {
    return date.sinceUnixEpoch() * 1000.0;
}

// ICU answers an unrecognised name with a special unknown zone rather than a null pointer, so the
// ID has to be compared. Such a name falls back to UTC, which lets formatting go on.
std::unique_ptr<icu::TimeZone> icuTimeZone(std::string_view timeZone) {
    std::string identifier = detail::timeZoneIdentifier(timeZone);
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(toUnicode(identifier)));
    icu::UnicodeString found;
    if (!zone || zone->getID(found) == icu::UnicodeString(UCAL_UNKNOWN_ZONE_ID)) {
        zone.reset(icu::TimeZone::createTimeZone(icu::UnicodeString("UTC")));
    }
    return zone;
}

icu::DateFormat::EStyle icuStyle(DateFormatStyle style) {
    switch (style) {
        case DateFormatStyle::none:
            return icu::DateFormat::kNone;
        case DateFormatStyle::shortStyle:
            return icu::DateFormat::kShort;
        case DateFormatStyle::mediumStyle:
            return icu::DateFormat::kMedium;
        case DateFormatStyle::longStyle:
            return icu::DateFormat::kLong;
        case DateFormatStyle::fullStyle:
            return icu::DateFormat::kFull;
    }
    return icu::DateFormat::kNone;
}

std::string formatWith(icu::DateFormat* format, Date date, std::string_view timeZone) {
    if (format == nullptr) {
        return {};
    }
    // The format takes ownership of the zone, hence `release`; keeping the unique_ptr as well
    // would delete it twice.
    format->adoptTimeZone(icuTimeZone(timeZone).release());
    icu::UnicodeString out;
    format->format(icuDate(date), out);
    return toUtf8(out);
}

}  // namespace

// Joins by the locale's own rules: in US English a, b and c give "a, b, and c". If ICU has no
// formatter or reports a failure, the result is the plain "a, b, c".
std::string formatList(const std::vector<std::string>& items, std::string_view locale) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::ListFormatter> formatter(
        icu::ListFormatter::createInstance(detail::icuLocale(locale), status));
    std::vector<icu::UnicodeString> texts;
    texts.reserve(items.size());
    for (const std::string& item : items) {
        texts.push_back(toUnicode(item));
    }
    icu::UnicodeString out;
    if (U_SUCCESS(status) && formatter) {
        formatter->format(texts.data(), static_cast<int32_t>(texts.size()), out, status);
    }
    if (U_FAILURE(status) || !formatter) {
        std::string joined;
        for (size_t i = 0; i < items.size(); ++i) {
            joined += (i == 0 ? "" : ", ") + items[i];
        }
        return joined;
    }
    return toUtf8(out);
}

std::string formatDate(Date date, std::string_view pattern, std::string_view locale,
                       std::string_view timeZone) {
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat format(toUnicode(pattern), detail::icuLocale(locale), status);
    if (U_FAILURE(status)) {
        return {};
    }
    return formatWith(&format, date, timeZone);
}

std::string formatDate(Date date, DateFormatStyle dateStyle, DateFormatStyle timeStyle,
                       std::string_view locale, std::string_view timeZone) {
    std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createDateTimeInstance(
        icuStyle(dateStyle), icuStyle(timeStyle), detail::icuLocale(locale)));
    return formatWith(format.get(), date, timeZone);
}

// Yields default components if the calendar cannot be built or a field cannot be read.
CalendarComponents calendarComponents(Date date, std::string_view timeZone) {
    UErrorCode status = U_ZERO_ERROR;
    // The Gregorian calendar always, whatever calendar the locale prefers.
    icu::GregorianCalendar calendar(icuTimeZone(timeZone).release(), icu::Locale::getRoot(),
                                    status);
    CalendarComponents parts;
    if (U_FAILURE(status)) {
        return parts;
    }
    calendar.setTime(icuDate(date), status);
    // The reads share one status, and ICU calls do nothing once it holds a failure, so the single
    // check at the end covers them all.
    auto field = [&](UCalendarDateFields which) { return calendar.get(which, status); };
    // The extended year runs on through zero, so 1 BC is 0 and 2 BC is -1; the plain year field
    // would count within its era.
    parts.year = field(UCAL_EXTENDED_YEAR);
    // ICU numbers months from 0, so January's 0 becomes 1.
    parts.month = field(UCAL_MONTH) + 1;
    parts.day = field(UCAL_DATE);
    parts.hour = field(UCAL_HOUR_OF_DAY);
    parts.minute = field(UCAL_MINUTE);
    parts.second = field(UCAL_SECOND);
    parts.weekday = field(UCAL_DAY_OF_WEEK);  // ICU counts Sunday as 1 too
    return U_SUCCESS(status) ? parts : CalendarComponents{};
}

// Tests the name exactly as given, without the `timeZoneIdentifier` step or the UTC fallback that
// formatting uses, so an unrecognised name gives false here.
bool isKnownTimeZone(std::string_view timeZone) {
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(toUnicode(timeZone)));
    icu::UnicodeString found;
    return zone && zone->getID(found) != icu::UnicodeString(UCAL_UNKNOWN_ZONE_ID);
}

namespace {

std::unique_ptr<icu::LocaleDisplayNames> displayNames(std::string_view displayLocale) {
    // Without substitution an unknown code gives no name instead of echoing the code.
    UDisplayContext contexts[] = {UDISPCTX_NO_SUBSTITUTE};
    return std::unique_ptr<icu::LocaleDisplayNames>(
        icu::LocaleDisplayNames::createInstance(detail::icuLocale(displayLocale), contexts, 1));
}

// Under the no-substitute setting ICU marks a missing name as a bogus string, which becomes an
// empty optional here.
std::optional<std::string> nameOrNone(const icu::UnicodeString& name) {
    if (name.isBogus() || name.isEmpty()) {
        return std::nullopt;
    }
    return toUtf8(name);
}

}  // namespace

std::optional<std::string> localizedLocaleName(std::string_view identifier,
                                               std::string_view displayLocale) {
    auto names = displayNames(displayLocale);
    if (!names || identifier.empty()) {
        return std::nullopt;
    }
    icu::UnicodeString name;
    // A string_view need not end in a null character, so it is copied for the C string; the
    // temporary lives until the call is over.
    names->localeDisplayName(std::string(identifier).c_str(), name);
    return nameOrNone(name);
}

// Looks up the code as a language alone, where `localizedLocaleName` describes a whole identifier,
// including parts such as the region. An empty code gives no name.
std::optional<std::string> localizedLanguageName(std::string_view languageCode,
                                                 std::string_view displayLocale) {
    auto names = displayNames(displayLocale);
    if (!names || languageCode.empty()) {
        return std::nullopt;
    }
    icu::UnicodeString name;
    names->languageDisplayName(std::string(languageCode).c_str(), name);
    return nameOrNone(name);
}

}  // namespace tovelin::platform
