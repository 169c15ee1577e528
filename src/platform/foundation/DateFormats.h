#pragma once
// The two ways the system's files carry a date. A file says which one it uses:
// - secondsSinceReferenceDate: a JSON number, seconds since 2001-01-01 00:00:00 UTC, fractions
//   kept (the Unix epoch is 978307200 seconds earlier);
// - iso8601: text in the internet date-time form with whole seconds, "2026-01-02T03:04:05Z". A
//   fraction of a second is dropped when writing (rounded down); reading accepts "Z" or an offset
//   "+01:00" and rejects fractions, lower-case separators and anything else.
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Result.h"
#include "platform/runtime/Time.h"

namespace tovelin::platform {

enum class DateStyle { secondsSinceReferenceDate, iso8601 };

/// "2026-01-02T03:04:05Z"
std::string iso8601String(Date date);
std::optional<Date> parseIso8601(std::string_view text);

nlohmann::json dateToJson(Date date, DateStyle style);
/// The date in `value`; an error of domain "NSCocoaErrorDomain" when it is not in `style`.
Result<Date> dateFromJson(const nlohmann::json& value, DateStyle style);

}  // namespace tovelin::platform
