#pragma once
// Writing to the unified log: `Logger{"com.tovelin.app", "HidingService"}.info("… %{public}s",
// name)`, with the os_log format strings exactly as the system's behaviour describes them. The
// formatter understands the printf conversions (%s %d %i %ld %lld %lu %u %x %X %f %.Nf %e %g %c
// %@ %%, flags and widths) and the privacy and type annotations %{public}, %{private} and
// %{bool}: a private argument is stored as "<private>", a %{bool}d argument as "true" or "false".
// Unmarked arguments are stored as given. Arguments may be numbers, bools, texts or anything with
// a `description()`; a mismatched kind is converted, a missing argument reads "<missing>".
//
// A Logger is a plain value; `log` may be called from any thread.
#include <concepts>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "platform/foundation/LogStore.h"

namespace tovelin::platform {

/// One argument of a log line, reduced to the kinds the formatter knows.
class LogArgument {
  public:
    using Value = std::variant<std::int64_t, std::uint64_t, double, std::string>;

    template <class T>
    requires std::same_as < std::remove_cvref_t<T>,
    bool > LogArgument(T value) : value_(static_cast<std::int64_t>(value ? 1 : 0)) {}
    template <std::signed_integral T>
    requires(!std::same_as<T, bool>) LogArgument(T value)
        : value_(static_cast<std::int64_t>(value)) {}
    template <std::unsigned_integral T>
    requires(!std::same_as<T, bool>) LogArgument(T value)
        : value_(static_cast<std::uint64_t>(value)) {}
    template <std::floating_point T>
    LogArgument(T value) : value_(static_cast<double>(value)) {}
    LogArgument(const char* text) : value_(std::string(text != nullptr ? text : "(null)")) {}
    LogArgument(std::string_view text) : value_(std::string(text)) {}
    LogArgument(const std::string& text) : value_(text) {}
    LogArgument(std::string&& text) : value_(std::move(text)) {}
    template <class T>
    requires requires(const T& object) {
        { object.description() } -> std::convertible_to<std::string>;
    }
    LogArgument(const T& object) : value_(std::string(object.description())) {}

    const Value& value() const { return value_; }

  private:
    Value value_;
};

/// The composed message of an os_log format and its arguments.
std::string formatLogMessage(std::string_view format, std::span<const LogArgument> arguments);

struct Logger {
    std::string subsystem;
    std::string category;

    template <class... Args>
    void log(LogLevel level, std::string_view format, const Args&... args) const {
        const LogArgument arguments[] = {LogArgument(args)..., LogArgument(std::int64_t{0})};
        write(level, format, std::span<const LogArgument>(arguments, sizeof...(Args)));
    }
    template <class... Args>
    void debug(std::string_view format, const Args&... args) const {
        log(LogLevel::debug, format, args...);
    }
    template <class... Args>
    void info(std::string_view format, const Args&... args) const {
        log(LogLevel::info, format, args...);
    }
    template <class... Args>
    void notice(std::string_view format, const Args&... args) const {
        log(LogLevel::notice, format, args...);
    }
    template <class... Args>
    void error(std::string_view format, const Args&... args) const {
        log(LogLevel::error, format, args...);
    }
    template <class... Args>
    void fault(std::string_view format, const Args&... args) const {
        log(LogLevel::fault, format, args...);
    }

    /// Formats and stores one line in the shared log store.
    void write(LogLevel level, std::string_view format,
               std::span<const LogArgument> arguments) const;
};

}  // namespace tovelin::platform
