#pragma once
// The one strict JSON field reader and writer behind every persisted record of the system.
//
// Reading follows the strictness the files have always been read with: an absent key or a null
// value keeps the field's default; a Bool comes only from a JSON boolean; an integer from a JSON
// integer or an integral number that fits the field's type (5.0 yes, 5.5 no); a Double from any
// number; a text only from a string; an enum only from its exact raw text; a UUID from its
// hyphenated text in any case; binary data from strict Base64; a Date only in the convention of the
// carrying file (a number of seconds since 2001 in the system's own files, ISO-8601 text in
// archives). Unknown keys are ignored. The first offending key fails the whole record and names
// itself in the error.
//
// Nothing here throws: parsing reports a failed Result, and writing replaces invalid UTF-8.
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/foundation/Base64.h"
#include "platform/foundation/DateFormats.h"
#include "platform/foundation/Result.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Uuid.h"
#include "platform/runtime/Time.h"
#include "settings/EnumTexts.h"
#include "settings/JsonTypes.h"

namespace tovelin {

/// The error domain of every record decoding failure.
inline constexpr std::string_view kDecodingErrorDomain = "DecodingError";

enum class DecodingErrorCode : int { typeMismatch = 1, valueNotFound, keyNotFound, dataCorrupted };

Error decodingError(DecodingErrorCode code, std::string_view path, std::string_view detail);

/// Parses bytes as JSON; never throws. Failure is a dataCorrupted decoding error.
Result<Json> parseJson(std::string_view bytes);
/// Pretty-printed (two-space indent, one member per line); object keys come out sorted because
/// `Json` keeps them sorted. Invalid UTF-8 in texts is replaced, never thrown.
std::string writePrettyJson(const Json& value);

/// The pieces of that same text, appended to `out` for a value standing at nesting `depth` (0 for
/// the document itself): what the records write their files with, without building a `Json`
/// first. Every piece is byte for byte what writePrettyJson writes for the same value.
namespace json_text {
void appendIndent(std::string& out, int depth);
/// A quoted, escaped text; invalid UTF-8 replaced as writePrettyJson replaces it.
void appendString(std::string& out, std::string_view text);
/// A finite number in the shortest form that reads back the same; anything else as null.
void appendNumber(std::string& out, double value);
void appendInteger(std::string& out, std::int64_t value);
void appendUnsigned(std::string& out, std::uint64_t value);
void appendJson(std::string& out, const Json& value, int depth);
}  // namespace json_text

/// Writes one JSON object as text, with the member calls of JsonFieldWriter (a record lists its
/// fields once, for both). Members come out in key order, as `Json` keeps them, whatever order
/// they were written in; a key written twice keeps its last value. Keys must outlive the writer
/// (they are the records' literal names).
class JsonTextWriter {
  public:
    JsonTextWriter(std::string& out, DateStyle dates, int depth)
        : out_(out), dates_(dates), depth_(depth), start_(out.size()) {
        members_.reserve(16);
    }
    JsonTextWriter(const JsonTextWriter&) = delete;
    JsonTextWriter& operator=(const JsonTextWriter&) = delete;

    template <class T>
    void write(std::string_view key, const T& field);
    /// None is omitted, never written as null.
    template <class T>
    void write(std::string_view key, const std::optional<T>& field) {
        if (field) {
            write(key, *field);
        }
    }

    DateStyle dates() const { return dates_; }
    /// Orders the members written so far and closes the object.
    void finish();

  private:
    struct Member {
        std::string_view key;
        std::size_t begin;
        std::size_t end;
    };
    std::string& out_;
    DateStyle dates_;
    int depth_;
    std::size_t start_;
    std::vector<Member> members_;
};

namespace json_detail {
std::string joinPath(std::string_view parent, std::string_view key);
std::string typeName(const Json& value);
}  // namespace json_detail

/// Where a value sits in the document and which date convention it uses.
struct JsonContext {
    DateStyle dates = DateStyle::secondsSinceReferenceDate;
    std::string path;

    JsonContext child(std::string_view key) const {
        return JsonContext{dates, json_detail::joinPath(path, key)};
    }
    Error mismatch(std::string_view expected, const Json& found) const {
        return decodingError(
            DecodingErrorCode::typeMismatch, path,
            "expected " + std::string(expected) + ", found " + json_detail::typeName(found));
    }
    Error corrupted(std::string_view detail) const {
        return decodingError(DecodingErrorCode::dataCorrupted, path, detail);
    }
};

/// How one kind of value is read and written. Specialized below for the scalar kinds, lists, maps,
/// enums with raw texts and records with `fromJson`/`toJson`.
template <class T, class Enable = void>
struct JsonCoding;

namespace json_detail {

Result<std::int64_t> decodeSigned(const Json& value, const JsonContext& context,
                                  std::int64_t minimum, std::int64_t maximum);
Result<std::uint64_t> decodeUnsigned(const Json& value, const JsonContext& context,
                                     std::uint64_t maximum);

}  // namespace json_detail

template <>
struct JsonCoding<bool> {
    static Result<bool> decode(const Json& value, const JsonContext& context) {
        if (!value.is_boolean()) {
            return platform::fail(context.mismatch("Bool", value));
        }
        return value.get<bool>();
    }
    static Json encode(bool value, DateStyle) { return Json(value); }
    static void text(std::string& out, bool value, DateStyle, int) {
        out += value ? "true" : "false";
    }
};

template <class T>
struct JsonCoding<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static Result<T> decode(const Json& value, const JsonContext& context) {
        if constexpr (std::is_signed_v<T>) {
            auto decoded = json_detail::decodeSigned(value, context, std::numeric_limits<T>::min(),
                                                     std::numeric_limits<T>::max());
            if (!decoded) {
                return platform::fail(decoded.error());
            }
            return static_cast<T>(*decoded);
        } else {
            auto decoded =
                json_detail::decodeUnsigned(value, context, std::numeric_limits<T>::max());
            if (!decoded) {
                return platform::fail(decoded.error());
            }
            return static_cast<T>(*decoded);
        }
    }
    static Json encode(T value, DateStyle) { return Json(value); }
    static void text(std::string& out, T value, DateStyle, int) {
        if constexpr (std::is_signed_v<T>) {
            json_text::appendInteger(out, static_cast<std::int64_t>(value));
        } else {
            json_text::appendUnsigned(out, static_cast<std::uint64_t>(value));
        }
    }
};

template <>
struct JsonCoding<double> {
    static Result<double> decode(const Json& value, const JsonContext& context) {
        if (!value.is_number()) {
            return platform::fail(context.mismatch("Double", value));
        }
        return value.get<double>();
    }
    /// A value JSON cannot carry (infinite, not a number) is written as null, which reads back as
    /// the field's default.
    static Json encode(double value, DateStyle) {
        return std::isfinite(value) ? Json(value) : Json(nullptr);
    }
    static void text(std::string& out, double value, DateStyle, int) {
        json_text::appendNumber(out, value);
    }
};

template <>
struct JsonCoding<std::string> {
    static Result<std::string> decode(const Json& value, const JsonContext& context) {
        if (!value.is_string()) {
            return platform::fail(context.mismatch("String", value));
        }
        return value.get<std::string>();
    }
    static Json encode(const std::string& value, DateStyle) { return Json(value); }
    static void text(std::string& out, const std::string& value, DateStyle, int) {
        json_text::appendString(out, value);
    }
};

template <>
struct JsonCoding<platform::Uuid> {
    static Result<platform::Uuid> decode(const Json& value, const JsonContext& context);
    /// Always the 36-character upper-case form.
    static Json encode(const platform::Uuid& value, DateStyle);
    static void text(std::string& out, const platform::Uuid& value, DateStyle, int);
};

template <>
struct JsonCoding<Data> {
    static Result<Data> decode(const Json& value, const JsonContext& context);
    static Json encode(const Data& value, DateStyle);
    static void text(std::string& out, const Data& value, DateStyle, int);
};

template <>
struct JsonCoding<platform::Date> {
    static Result<platform::Date> decode(const Json& value, const JsonContext& context);
    static Json encode(platform::Date value, DateStyle dates);
    static void text(std::string& out, platform::Date value, DateStyle dates, int depth);
};

template <RawTextEnum E>
struct JsonCoding<E> {
    static Result<E> decode(const Json& value, const JsonContext& context) {
        if (!value.is_string()) {
            return platform::fail(context.mismatch("String", value));
        }
        const auto& text = value.get_ref<const std::string&>();
        if (auto decoded = fromRawValue<E>(text)) {
            return *decoded;
        }
        return platform::fail(context.corrupted("cannot initialize " +
                                                std::string(enumTypeName<E>()) +
                                                " from invalid String value \"" + text + "\""));
    }
    static Json encode(E value, DateStyle) { return Json(std::string(rawValue(value))); }
    static void text(std::string& out, E value, DateStyle, int) {
        json_text::appendString(out, rawValue(value));
    }
};

/// A record that reads and writes itself.
template <class T>
concept JsonRecord = requires(const Json& json, const T& record, DateStyle dates) {
    { T::fromJson(json, dates) } -> std::same_as<Result<T>>;
    { record.toJson(dates) } -> std::same_as<Json>;
};

namespace json_detail {
/// Nested records report their errors with their own relative paths; this puts the parent's path
/// in front.
Error prefixed(const Error& error, std::string_view parentPath);
}  // namespace json_detail

template <JsonRecord T>
struct JsonCoding<T> {
    static Result<T> decode(const Json& value, const JsonContext& context) {
        auto decoded = T::fromJson(value, context.dates);
        if (!decoded) {
            return platform::fail(json_detail::prefixed(decoded.error(), context.path));
        }
        return decoded;
    }
    static Json encode(const T& value, DateStyle dates) { return value.toJson(dates); }
    /// A record that lists its fields for a JsonTextWriter writes them straight; any other is
    /// written from its `Json`.
    static void text(std::string& out, const T& value, DateStyle dates, int depth) {
        if constexpr (requires(JsonTextWriter & writer) { value.writeJson(writer); }) {
            JsonTextWriter writer(out, dates, depth);
            value.writeJson(writer);
            writer.finish();
        } else {
            json_text::appendJson(out, value.toJson(dates), depth);
        }
    }
};

template <class T>
struct JsonCoding<std::vector<T>, std::enable_if_t<!std::is_same_v<T, std::uint8_t>>> {
    static Result<std::vector<T>> decode(const Json& value, const JsonContext& context) {
        if (!value.is_array()) {
            return platform::fail(context.mismatch("Array", value));
        }
        std::vector<T> out;
        out.reserve(value.size());
        for (std::size_t i = 0; i < value.size(); ++i) {
            auto element = JsonCoding<T>::decode(value[i], context.child(std::to_string(i)));
            if (!element) {
                return platform::fail(element.error());
            }
            out.push_back(std::move(*element));
        }
        return out;
    }
    static Json encode(const std::vector<T>& value, DateStyle dates) {
        Json out = Json::array();
        for (const auto& element : value) {
            out.push_back(JsonCoding<T>::encode(element, dates));
        }
        return out;
    }
    static void text(std::string& out, const std::vector<T>& value, DateStyle dates, int depth) {
        if (value.empty()) {
            out += "[]";
            return;
        }
        out += "[\n";
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (i > 0) {
                out += ",\n";
            }
            json_text::appendIndent(out, depth + 1);
            JsonCoding<T>::text(out, value[i], dates, depth + 1);
        }
        out += '\n';
        json_text::appendIndent(out, depth);
        out += ']';
    }
};

/// Maps keyed by text are JSON objects.
template <class T>
struct JsonCoding<std::map<std::string, T>> {
    static Result<std::map<std::string, T>> decode(const Json& value, const JsonContext& context) {
        if (!value.is_object()) {
            return platform::fail(context.mismatch("Dictionary", value));
        }
        std::map<std::string, T> out;
        for (const auto& [key, element] : value.items()) {
            auto decoded = JsonCoding<T>::decode(element, context.child(key));
            if (!decoded) {
                return platform::fail(decoded.error());
            }
            out.emplace(key, std::move(*decoded));
        }
        return out;
    }
    static Json encode(const std::map<std::string, T>& value, DateStyle dates) {
        Json out = Json::object();
        for (const auto& [key, element] : value) {
            out[key] = JsonCoding<T>::encode(element, dates);
        }
        return out;
    }
    /// The map's order is the order `Json` keeps its keys in.
    static void text(std::string& out, const std::map<std::string, T>& value, DateStyle dates,
                     int depth) {
        JsonTextWriter writer(out, dates, depth);
        for (const auto& [key, element] : value) {
            writer.write(key, element);
        }
        writer.finish();
    }
};

/// Maps keyed by integers are JSON objects whose member names are the keys in decimal.
template <class T>
struct JsonCoding<std::map<std::int64_t, T>> {
    static Result<std::map<std::int64_t, T>> decode(const Json& value, const JsonContext& context) {
        if (!value.is_object()) {
            return platform::fail(context.mismatch("Dictionary", value));
        }
        std::map<std::int64_t, T> out;
        for (const auto& [key, element] : value.items()) {
            auto number = platform::decimalInteger(key);
            if (!number) {
                return platform::fail(
                    context.child(key).corrupted("dictionary key is not a decimal integer"));
            }
            auto decoded = JsonCoding<T>::decode(element, context.child(key));
            if (!decoded) {
                return platform::fail(decoded.error());
            }
            out.insert_or_assign(*number, std::move(*decoded));
        }
        return out;
    }
    static Json encode(const std::map<std::int64_t, T>& value, DateStyle dates) {
        Json out = Json::object();
        for (const auto& [key, element] : value) {
            out[std::to_string(key)] = JsonCoding<T>::encode(element, dates);
        }
        return out;
    }
    /// The decimal names sort as texts ("10" before "2"), as `Json` sorts them.
    static void text(std::string& out, const std::map<std::int64_t, T>& value, DateStyle dates,
                     int depth) {
        std::vector<std::string> names;
        names.reserve(value.size());
        for (const auto& entry : value) {
            names.push_back(std::to_string(entry.first));
        }
        JsonTextWriter writer(out, dates, depth);
        std::size_t i = 0;
        for (const auto& entry : value) {
            writer.write(names[i++], entry.second);
        }
        writer.finish();
    }
};

/// Reads the members of one JSON object into a record's fields. The first failure is kept and
/// every later read is skipped, so a record's `fromJson` reads its fields in declaration order and
/// asks `finish()` at the end.
class JsonFieldReader {
  public:
    /// Fails when `value` is not a JSON object.
    static Result<JsonFieldReader> open(const Json& value, DateStyle dates, std::string path = {});

    DateStyle dates() const { return context_.dates; }
    const JsonContext& context() const { return context_; }

    /// Whether the object holds `key`, a null value included.
    bool has(std::string_view key) const;

    /// Absent or null keeps `field` as it is (its default).
    template <class T>
    void read(std::string_view key, T& field) {
        const Json* value = member(key);
        if (value == nullptr || value->is_null()) {
            return;
        }
        assign(key, *value, field);
    }

    /// Absent or null gives none.
    template <class T>
    void read(std::string_view key, std::optional<T>& field) {
        const Json* value = member(key);
        if (value == nullptr || value->is_null()) {
            field.reset();
            return;
        }
        T decoded{};
        if (assign(key, *value, decoded)) {
            field = std::move(decoded);
        }
    }

    /// The key must be present and not null.
    template <class T>
    void require(std::string_view key, T& field) {
        if (error_) {
            return;
        }
        const Json* value = member(key);
        if (value == nullptr) {
            error_ = decodingError(DecodingErrorCode::keyNotFound, context_.child(key).path,
                                   "required key is missing");
            return;
        }
        if (value->is_null()) {
            error_ = decodingError(DecodingErrorCode::valueNotFound, context_.child(key).path,
                                   "required value is null");
            return;
        }
        assign(key, *value, field);
    }

    bool failed() const { return error_.has_value(); }
    /// The first failure, or success.
    Result<void> finish() const;

  private:
    JsonFieldReader(const Json& object, JsonContext context)
        : object_(&object), context_(std::move(context)) {}

    const Json* member(std::string_view key) const;

    template <class T>
    bool assign(std::string_view key, const Json& value, T& field) {
        auto decoded = JsonCoding<T>::decode(value, context_.child(key));
        if (!decoded) {
            error_ = decoded.error();
            return false;
        }
        field = std::move(*decoded);
        return true;
    }

    const Json* object_;
    JsonContext context_;
    std::optional<Error> error_;
};

/// Writes a record's fields into one JSON object.
class JsonFieldWriter {
  public:
    explicit JsonFieldWriter(DateStyle dates) : dates_(dates), object_(Json::object()) {}

    template <class T>
    void write(std::string_view key, const T& field) {
        object_[std::string(key)] = JsonCoding<T>::encode(field, dates_);
    }
    /// None is omitted, never written as null.
    template <class T>
    void write(std::string_view key, const std::optional<T>& field) {
        if (field) {
            write(key, *field);
        }
    }

    DateStyle dates() const { return dates_; }
    Json take() { return std::move(object_); }

  private:
    DateStyle dates_;
    Json object_;
};

template <class T>
void JsonTextWriter::write(std::string_view key, const T& field) {
    const std::size_t begin = out_.size();
    json_text::appendIndent(out_, depth_ + 1);
    json_text::appendString(out_, key);
    out_ += ": ";
    JsonCoding<T>::text(out_, field, dates_, depth_ + 1);
    members_.push_back({key, begin, out_.size()});
}

/// Exactly `writePrettyJson(JsonCoding<T>::encode(value, dates))`, written straight from the
/// value.
template <class T>
std::string prettyJsonText(const T& value, DateStyle dates) {
    std::string out;
    out.reserve(8192);
    JsonCoding<T>::text(out, value, dates, 0);
    return out;
}

}  // namespace tovelin
