#pragma once
// The two kinds of time the system reads. Durations are seconds as doubles, as the timing rules of
// the application are written; an Instant is a reading of the monotonic clock (meaningful only as a
// difference); a Date is a calendar date, stored as seconds since 2001-01-01 00:00:00 UTC, which is
// also the number form that the settings files carry.
#include <chrono>
#include <compare>

namespace tovelin::platform {

using Duration = std::chrono::duration<double>;
using Instant = std::chrono::time_point<std::chrono::steady_clock, Duration>;

inline constexpr double kSecondsFrom1970To2001 = 978307200.0;

struct Date {
    double sinceReferenceDate = 0;  // seconds since 2001-01-01 00:00:00 UTC

    static constexpr Date fromReference(double seconds) { return Date{seconds}; }
    static constexpr Date fromUnix(double seconds) {
        return Date{seconds - kSecondsFrom1970To2001};
    }
    constexpr double sinceUnixEpoch() const { return sinceReferenceDate + kSecondsFrom1970To2001; }
    constexpr double timeIntervalSince(Date other) const {
        return sinceReferenceDate - other.sinceReferenceDate;
    }
    constexpr Date operator+(Duration d) const { return Date{sinceReferenceDate + d.count()}; }
    constexpr Date operator-(Duration d) const { return Date{sinceReferenceDate - d.count()}; }
    constexpr auto operator<=>(const Date&) const = default;
};

inline constexpr Duration seconds(double s) {
    return Duration(s);
}

}  // namespace tovelin::platform
