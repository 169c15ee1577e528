/*
 * Turns an os_log format and its arguments into one text and sends it to the shared store.
 * `formatLogMessage` walks the format from left to right, lets `parseConversion` read what follows
 * a percent sign into a `Conversion`, and has `render` turn the next argument into text. The
 * caller's format never reaches printf itself: `patternOf` builds a new pattern whose length
 * modifier matches the C type handed to `printfOne`. Private values are replaced during rendering,
 * before the entry reaches the store.
 */
#include "platform/foundation/Logger.h"

#include <fmt/format.h>

#include <cstdio>
#include <vector>

#include "platform/runtime/Clock.h"

namespace tovelin::platform {

namespace {

// Widths and precisions beyond this are someone's mistake, not a reason to allocate megabytes.
constexpr int kLargestWidth = 512;

// `flags` is a view into the format text, so a `Conversion` must not outlive that text.
struct Conversion {
    std::string_view flags;
    int width = -1;      // none when negative
    int precision = -1;  // none when negative; "%.f" is precision 0
    char type = 0;
    bool isPrivate = false;
    bool isBool = false;
    bool isUpperBool = false;
};

// Formats one value with a printf conversion we built ourselves from checked characters.
template <class T>
std::string printfOne(const std::string& pattern, T value) {
    // The first call measures, the second writes; the extra byte holds the terminating NUL, which
    // the result leaves out. Building the string from `size` keeps the NUL character that %c
    // yields for 0.
    int size = std::snprintf(nullptr, 0, pattern.c_str(), value);
    if (size <= 0) {
        return {};
    }
    std::vector<char> buffer(static_cast<size_t>(size) + 1);
    std::snprintf(buffer.data(), buffer.size(), pattern.c_str(), value);
    return std::string(buffer.data(), static_cast<size_t>(size));
}

// Rebuilds the conversion without annotations and with our own length modifier: flags "-", width
// 8, precision 2 and type 'f' give "%-8.2f"; flag "0", width 8, length "ll" and type 'd' give
// "%08lld".
std::string patternOf(const Conversion& c, const char* length, char type) {
    std::string width = c.width >= 0 ? std::to_string(c.width) : std::string();
    std::string precision = c.precision >= 0 ? "." + std::to_string(c.precision) : std::string();
    return fmt::format("%{}{}{}{}{}", c.flags, width, precision, length, type);
}

// The text a value shows as when a conversion asks for text (%@ of a number, %s of a number).
std::string describe(const LogArgument::Value& value) {
    struct Visitor {
        std::string operator()(std::int64_t v) const { return std::to_string(v); }
        std::string operator()(std::uint64_t v) const { return std::to_string(v); }
        std::string operator()(double v) const { return fmt::format("{}", v); }
        std::string operator()(const std::string& v) const { return v; }
    };
    return std::visit(Visitor{}, value);
}

std::int64_t asSigned(const LogArgument::Value& value) {
    if (auto* v = std::get_if<std::int64_t>(&value)) {
        return *v;
    }
    if (auto* v = std::get_if<std::uint64_t>(&value)) {
        // Values above the signed range turn negative here, and the unsigned conversions in
        // `render` cast them back, so the largest 64-bit value still prints as
        // 18446744073709551615 with %u.
        return static_cast<std::int64_t>(*v);
    }
    if (auto* v = std::get_if<double>(&value)) {
        // Casting NaN or a number outside the signed 64-bit range is undefined, so these read as
        // 0; the limit lies just inside 2^63, about 9.223e18. Other values lose their fraction:
        // -3.9 becomes -3.
        if (*v != *v || *v >= 9.2e18 || *v <= -9.2e18) {
            return 0;
        }
        return static_cast<std::int64_t>(*v);
    }
    return 0;
}

double asDouble(const LogArgument::Value& value) {
    if (auto* v = std::get_if<std::int64_t>(&value)) {
        return static_cast<double>(*v);
    }
    if (auto* v = std::get_if<std::uint64_t>(&value)) {
        return static_cast<double>(*v);
    }
    if (auto* v = std::get_if<double>(&value)) {
        return *v;
    }
    return 0;
}

std::string render(const Conversion& c, const LogArgument& argument) {
    const auto& value = argument.value();
    // Tested before the kind, width or `bool` annotation is looked at, so none of them can bring
    // the value into the text.
    if (c.isPrivate) {
        return "<private>";
    }
    if (c.isBool) {
        // A text is true when it isn't empty, a number when it isn't zero; type, width and flags
        // of the conversion play no part.
        bool truth = std::holds_alternative<std::string>(value)
                         ? !std::get<std::string>(value).empty()
                         : asDouble(value) != 0;
        if (c.isUpperBool) {
            return truth ? "YES" : "NO";
        }
        return truth ? "true" : "false";
    }
    switch (c.type) {
        case 's':
        case '@':
            // Numbers become text first, so width and precision count characters: "%5s" of 42
            // gives three spaces and "42", "%.3@" of "hello" gives "hel".
            return printfOne(patternOf(c, "", 's'), describe(value).c_str());
        case 'd':
        case 'i':
            if (std::holds_alternative<std::string>(value)) {
                return std::get<std::string>(value);
            }
            return printfOne(patternOf(c, "ll", 'd'), static_cast<long long>(asSigned(value)));
        case 'u':
        case 'x':
        case 'X':
        case 'o':
            if (std::holds_alternative<std::string>(value)) {
                return std::get<std::string>(value);
            }
            return printfOne(patternOf(c, "ll", c.type),
                             static_cast<unsigned long long>(asSigned(value)));
        case 'c':
            return printfOne(patternOf(c, "", 'c'), static_cast<int>(asSigned(value)));
        case 'p':
            // The pattern is fixed, so flags and width have no effect: 255 shows as "0xff", and 0
            // as "0" because `#` adds no prefix to zero.
            return printfOne("%#llx", static_cast<unsigned long long>(asSigned(value)));
        default:  // f F e E g G a A
            if (std::holds_alternative<std::string>(value)) {
                return std::get<std::string>(value);
            }
            return printfOne(patternOf(c, "", c.type), asDouble(value));
    }
}

// Reads one conversion starting after '%'; answers the index after it, or npos when the text is
// not a conversion (then it is copied as it stands).
size_t parseConversion(std::string_view format, size_t at, Conversion& c) {
    if (at < format.size() && format[at] == '{') {
        size_t close = format.find('}', at);
        if (close == std::string_view::npos) {
            return std::string_view::npos;
        }
        std::string_view annotations = format.substr(at + 1, close - at - 1);
        while (!annotations.empty()) {
            size_t comma = annotations.find(',');
            std::string_view word = annotations.substr(0, comma);
            while (!word.empty() && word.front() == ' ') {
                word.remove_prefix(1);
            }
            while (!word.empty() && word.back() == ' ') {
                word.remove_suffix(1);
            }
            // Words not listed here, "public" among them, are skipped without an error.
            // "%{private, bool}d" sets both marks, and `render` lets the private one win.
            if (word == "private" || word == "sensitive" || word.substr(0, 5) == "mask.") {
                c.isPrivate = true;
            } else if (word == "bool") {
                c.isBool = true;
            } else if (word == "BOOL") {
                c.isBool = true;
                c.isUpperBool = true;
            }
            annotations = comma == std::string_view::npos ? std::string_view{}
                                                          : annotations.substr(comma + 1);
        }
        at = close + 1;
    }
    // A leading 0 is taken as a flag and never reaches the width: "%08d" has flags "0" and width
    // 8.
    size_t flagsStart = at;
    while (at < format.size() &&
           std::string_view("-+ #0").find(format[at]) != std::string_view::npos) {
        ++at;
    }
    c.flags = format.substr(flagsStart, at - flagsStart);
    auto number = [&]() {
        int value = 0;
        while (at < format.size() && format[at] >= '0' && format[at] <= '9') {
            // Stopping at 513 keeps a long run of digits from overflowing `int` and still leaves
            // the number too large for the check below.
            value = std::min(value * 10 + (format[at] - '0'), kLargestWidth + 1);
            ++at;
        }
        return value;
    };
    if (at < format.size() && format[at] >= '0' && format[at] <= '9') {
        c.width = number();
    }
    if (at < format.size() && format[at] == '.') {
        ++at;
        c.precision = number();
    }
    if (c.width > kLargestWidth || c.precision > kLargestWidth) {
        return std::string_view::npos;
    }
    // Length modifiers change nothing here: every value is already 64 bits wide.
    while (at < format.size() &&
           std::string_view("hlqLzjt").find(format[at]) != std::string_view::npos) {
        ++at;
    }
    if (at >= format.size() ||
        std::string_view("sdiuxXocp@fFeEgGaA").find(format[at]) == std::string_view::npos) {
        return std::string_view::npos;
    }
    c.type = format[at];
    return at + 1;
}

}  // namespace

std::string formatLogMessage(std::string_view format, std::span<const LogArgument> arguments) {
    std::string out;
    out.reserve(format.size() + 16);
    size_t next = 0;
    size_t at = 0;
    while (at < format.size()) {
        char ch = format[at];
        if (ch != '%') {
            out += ch;
            ++at;
            continue;
        }
        // A doubled percent sign has to be taken before parsing; otherwise the second one would
        // start a conversion of its own and "%%d" would use up an argument.
        if (at + 1 < format.size() && format[at + 1] == '%') {
            out += '%';
            at += 2;
            continue;
        }
        Conversion conversion;
        size_t end = parseConversion(format, at + 1, conversion);
        // Just the percent sign is copied and no argument is used; the scan resumes right behind
        // it. "%y %d" with the argument 5 gives "%y 5".
        if (end == std::string_view::npos) {
            out += ch;
            ++at;
            continue;
        }
        if (next < arguments.size()) {
            out += render(conversion, arguments[next]);
        } else {
            out += "<missing>";
        }
        ++next;
        at = end;
    }
    return out;
}

void Logger::write(LogLevel level, std::string_view format,
                   std::span<const LogArgument> arguments) const {
    LogEntry entry;
    // The date is read before the store's lock is taken, so two threads may append in another
    // order than their dates; `LogStore::entries` sorts for that reason.
    entry.date = wallNow();
    entry.level = level;
    entry.subsystem = subsystem;
    entry.category = category;
    entry.composedMessage = formatLogMessage(format, arguments);
    // The store is looked up for each line, so a newly installed one receives the next line of
    // existing loggers too.
    LogStore::shared()->append(std::move(entry));
}

}  // namespace tovelin::platform
