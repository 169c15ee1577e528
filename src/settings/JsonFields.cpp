/*
 * Turns JSON values into checked scalars with errors that carry a path, and writes pretty-printed
 * JSON text either from a `Json` tree or straight from a record's fields. On reading,
 * `JsonFieldReader` looks up a key, the matching `JsonCoding` converts the value, and `prefixed`
 * extends the path in an error as it climbs out of nested records. On writing, members are
 * appended to the output as they come, and `JsonTextWriter::finish` then rewrites that stretch in
 * key order. The `json_text` functions and `writePrettyJson` must agree on indent, escaping and
 * number form, because `prettyJsonText` promises the same text by either route.
 */
#include "settings/JsonFields.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <numeric>

namespace tovelin {

namespace {

// These texts must not contain " at ": `prefixed` takes the first " at " in a message as the start
// of the path.
std::string_view codeName(DecodingErrorCode code) {
    switch (code) {
        case DecodingErrorCode::typeMismatch:
            return "Type mismatch";
        case DecodingErrorCode::valueNotFound:
            return "Value not found";
        case DecodingErrorCode::keyNotFound:
            return "Key not found";
        case DecodingErrorCode::dataCorrupted:
            return "Data corrupted";
    }
    // Reached when the code was cast from an integer that matches none of the cases.
    return "Decoding failed";
}

// Messages read "<kind> at <path>: <detail>"; the path is kept apart so a nested record's error
// can be re-based under its parent's key.
std::string composeMessage(DecodingErrorCode code, std::string_view path, std::string_view detail) {
    std::string message(codeName(code));
    message += " at ";
    // `prefixed` compares against the literal "top level" and replaces it with the parent's path,
    // so the two spellings must stay the same.
    message += path.empty() ? std::string_view("top level") : path;
    message += ": ";
    message += detail;
    return message;
}

}  // namespace

// The domain set here is what lets `prefixed` recognise a message it can take apart; errors of
// other domains pass through it untouched.
Error decodingError(DecodingErrorCode code, std::string_view path, std::string_view detail) {
    return platform::makeError(std::string(kDecodingErrorDomain), static_cast<int>(code),
                               composeMessage(code, path, detail));
}

Result<Json> parseJson(std::string_view bytes) {
    Json parsed = Json::parse(bytes.begin(), bytes.end(), nullptr, /*allow_exceptions=*/false);
    // With exceptions off, the parser reports bad input, empty input included, as a discarded
    // value. It has to be caught here, before a caller takes it for a document.
    if (parsed.is_discarded()) {
        return platform::fail(decodingError(DecodingErrorCode::dataCorrupted, "",
                                            "The given data was not valid JSON."));
    }
    return parsed;
}

std::string writePrettyJson(const Json& value) {
    // A change to the indent or to the escaping here needs the same change in `json_text`, which
    // builds the same layout by hand.
    return value.dump(2, ' ', /*ensure_ascii=*/false, Json::error_handler_t::replace);
}

namespace json_text {

void appendIndent(std::string& out, int depth) {
    out.append(static_cast<std::size_t>(depth) * 2, ' ');
}

void appendString(std::string& out, std::string_view text) {
    // Printable ASCII without a quote or a backslash stands as it is; anything else is escaped
    // (and replaced) by the library's own serializer, so the bytes cannot differ.
    for (char c : text) {
        // Plain `char` may be signed, which would make bytes from 0x80 up negative and the range
        // test below wrong for them.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7f || byte == '"' || byte == '\\') {
            // The scan ends before anything is appended, so `out` still holds no part of this text
            // when the serializer's version, quotes included, is added.
            out += Json(std::string(text))
                       .dump(-1, ' ', /*ensure_ascii=*/false, Json::error_handler_t::replace);
            return;
        }
    }
    // Grows the string once, by the text and its two quotes, and fills it in place. For "ab" that
    // is four characters: the quote at `at`, the text from `at + 1`, and the closing quote at
    // `p[2]`.
    const std::size_t at = out.size();
    out.resize(at + text.size() + 2);
    char* p = out.data() + at;
    *p++ = '"';
    std::copy(text.begin(), text.end(), p);
    p[text.size()] = '"';
}

void appendNumber(std::string& out, double value) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    // The library's serializer writes floating-point numbers with this very function.
    std::array<char, 64> buffer{};
    // Needs a finite value, hence the check above. A whole number keeps its fraction, so 5 is
    // written as "5.0" and parses as floating point again.
    char* end = nlohmann::detail::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    out.append(buffer.data(), end);
}

void appendInteger(std::string& out, std::int64_t value) {
    // The longest value, -9223372036854775808, takes 20 characters, so the conversion cannot run
    // out of room and its error code needs no check.
    std::array<char, 24> buffer{};
    auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    out.append(buffer.data(), result.ptr);
}

void appendUnsigned(std::string& out, std::uint64_t value) {
    // The largest value, 18446744073709551615, has 20 digits and fits as well.
    std::array<char, 24> buffer{};
    auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    out.append(buffer.data(), result.ptr);
}

// The caller has already placed the cursor where the value starts, so `depth` indents just the
// members (one level deeper) and the closing bracket. For {"a":[1]} at depth 0, "a" gets two
// spaces, 1 gets four, the "]" two and the "}" none.
void appendJson(std::string& out, const Json& value, int depth) {
    switch (value.type()) {
        case Json::value_t::object: {
            // An empty container stays on one line, as `dump` writes it; the general path would
            // put a line break between the brackets.
            if (value.empty()) {
                out += "{}";
                return;
            }
            out += "{\n";
            bool first = true;
            for (const auto& [key, element] : value.items()) {
                if (!first) {
                    out += ",\n";
                }
                first = false;
                appendIndent(out, depth + 1);
                appendString(out, key);
                out += ": ";
                appendJson(out, element, depth + 1);
            }
            out += '\n';
            appendIndent(out, depth);
            out += '}';
            return;
        }
        case Json::value_t::array: {
            if (value.empty()) {
                out += "[]";
                return;
            }
            out += "[\n";
            bool first = true;
            for (const auto& element : value) {
                if (!first) {
                    out += ",\n";
                }
                first = false;
                appendIndent(out, depth + 1);
                appendJson(out, element, depth + 1);
            }
            out += '\n';
            appendIndent(out, depth);
            out += ']';
            return;
        }
        case Json::value_t::string:
            appendString(out, value.get_ref<const std::string&>());
            return;
        case Json::value_t::boolean:
            out += value.get<bool>() ? "true" : "false";
            return;
        case Json::value_t::null:
            out += "null";
            return;
        // The library stores signed, unsigned and floating-point numbers as separate kinds.
        // Reading each as its own type keeps large integers exact; 18446744073709551615 would be
        // rounded if it went through a double.
        case Json::value_t::number_integer:
            appendInteger(out, value.get<std::int64_t>());
            return;
        case Json::value_t::number_unsigned:
            appendUnsigned(out, value.get<std::uint64_t>());
            return;
        case Json::value_t::number_float:
            appendNumber(out, value.get<double>());
            return;
        default:
            out += writePrettyJson(value);
            return;
    }
}

}  // namespace json_text

// Each `write` has left an indented `"key": value` fragment in `out_`, without separators, and
// noted its offsets. Those offsets describe the text before it is reordered here, so this is
// called once, after the last `write`. Text before `start_` is not touched, which keeps the
// offsets of an enclosing writer valid.
void JsonTextWriter::finish() {
    if (members_.empty()) {
        out_ += "{}";
        return;
    }
    // The members stand in the order written; the object lists them by key, the last of equal
    // keys winning, as assignments into a `Json` object would leave them.
    std::vector<std::size_t> order(members_.size());
    // Indices are sorted instead of members because the index also records the order of writing.
    // `std::sort` is not stable, so the comparison breaks ties on it. Keys written as b, a, b give
    // the order 1, 0, 2.
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(), [this](std::size_t a, std::size_t b) {
        const int c = members_[a].key.compare(members_[b].key);
        return c < 0 || (c == 0 && a < b);
    });
    // Finished objects never nest, so one scratch copy per thread serves every writer.
    thread_local std::string written;
    // The fragments must be copied out before the truncation below, since the sorted object is
    // written over the same stretch of `out_`.
    written.assign(out_, start_, std::string::npos);
    out_.resize(start_);
    out_ += "{\n";
    bool first = true;
    for (std::size_t i = 0; i < order.size(); ++i) {
        // Equal keys are neighbours with the latest one last, so an entry followed by its own key
        // is dropped. In the order 1, 0, 2 above, entry 0 is skipped and a is followed by the
        // second b.
        if (i + 1 < order.size() && members_[order[i + 1]].key == members_[order[i]].key) {
            continue;
        }
        const Member& member = members_[order[i]];
        if (!first) {
            out_ += ",\n";
        }
        first = false;
        // Member offsets count from the start of `out_`, while `written` begins at `start_`, hence
        // the subtraction.
        out_.append(written, member.begin - start_, member.end - member.begin);
    }
    out_ += '\n';
    json_text::appendIndent(out_, depth_);
    out_ += '}';
}

namespace json_detail {

// List positions are joined like keys, so element 0 of "items" becomes "items.0". Without a parent
// the key stands alone, with no leading dot.
std::string joinPath(std::string_view parent, std::string_view key) {
    if (parent.empty()) {
        return std::string(key);
    }
    std::string out(parent);
    out += '.';
    out += key;
    return out;
}

std::string typeName(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::boolean:
            return "Bool";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float:
            return "number";
        case Json::value_t::string:
            return "String";
        case Json::value_t::array:
            return "Array";
        case Json::value_t::object:
            return "Dictionary";
        default:
            return "other";
    }
}

// With the parent path "items.0", "Type mismatch at name: expected String, found number" becomes
// "Type mismatch at items.0.name: expected String, found number". A message without the expected
// shape is returned unchanged.
Error prefixed(const Error& error, std::string_view parentPath) {
    if (parentPath.empty() || error.domain != kDecodingErrorDomain) {
        return error;
    }
    // The nested message starts "<kind> at <path>: …"; put the parent's path in front of its own.
    const std::string marker = " at ";
    const auto at = error.message.find(marker);
    if (at == std::string::npos) {
        return error;
    }
    const auto pathStart = at + marker.size();
    const auto colon = error.message.find(": ", pathStart);
    if (colon == std::string::npos) {
        return error;
    }
    std::string inner = error.message.substr(pathStart, colon - pathStart);
    std::string path = inner == "top level" ? std::string(parentPath) : joinPath(parentPath, inner);
    // Copying the error first keeps its domain and code, so the next enclosing record can prefix
    // it again.
    Error out = error;
    out.message = error.message.substr(0, pathStart) + path + error.message.substr(colon);
    return out;
}

namespace {

// 2^63 and 2^64 as doubles: the first values a 64-bit integer cannot hold.
constexpr double kTwoTo63 = 9223372036854775808.0;
constexpr double kTwoTo64 = 18446744073709551616.0;

// Also used for fractions: 5.5 read into an integer field is reported as not fitting, not as a
// type mismatch.
Error outOfRange(const JsonContext& context, const Json& value) {
    return context.corrupted("Parsed JSON number <" + value.dump() + "> does not fit.");
}

}  // namespace

// Works in 64 bits first and then applies the limits of the field's own type: 200 for an 8-bit
// signed field passes the first step and fails against the maximum of 127.
Result<std::int64_t> decodeSigned(const Json& value, const JsonContext& context,
                                  std::int64_t minimum, std::int64_t maximum) {
    std::int64_t result = 0;
    // `is_number_integer` is also true for unsigned values, so they are excluded here and get
    // their own overflow check below.
    if (value.is_number_integer() && !value.is_number_unsigned()) {
        result = value.get<std::int64_t>();
    } else if (value.is_number_unsigned()) {
        const auto unsignedValue = value.get<std::uint64_t>();
        if (unsignedValue > static_cast<std::uint64_t>(INT64_MAX)) {
            return platform::fail(outOfRange(context, value));
        }
        result = static_cast<std::int64_t>(unsignedValue);
    } else if (value.is_number_float()) {
        const double d = value.get<double>();
        // The bounds differ on purpose: -2^63 is a valid result but 2^63 is not. The test must
        // come before the cast, because converting a double outside the target's range is
        // undefined behaviour.
        if (!std::isfinite(d) || std::trunc(d) != d || d < -kTwoTo63 || d >= kTwoTo63) {
            return platform::fail(outOfRange(context, value));
        }
        result = static_cast<std::int64_t>(d);
    } else {
        return platform::fail(context.mismatch("Int", value));
    }
    if (result < minimum || result > maximum) {
        return platform::fail(outOfRange(context, value));
    }
    return result;
}

Result<std::uint64_t> decodeUnsigned(const Json& value, const JsonContext& context,
                                     std::uint64_t maximum) {
    std::uint64_t result = 0;
    // Tested first because `is_number_integer` below would accept unsigned values too, and reading
    // those as signed would turn the ones above INT64_MAX negative.
    if (value.is_number_unsigned()) {
        result = value.get<std::uint64_t>();
    } else if (value.is_number_integer()) {
        const auto signedValue = value.get<std::int64_t>();
        if (signedValue < 0) {
            return platform::fail(outOfRange(context, value));
        }
        result = static_cast<std::uint64_t>(signedValue);
    } else if (value.is_number_float()) {
        const double d = value.get<double>();
        // -0.0 is not less than 0, so it passes and gives 0.
        if (!std::isfinite(d) || std::trunc(d) != d || d < 0 || d >= kTwoTo64) {
            return platform::fail(outOfRange(context, value));
        }
        result = static_cast<std::uint64_t>(d);
    } else {
        return platform::fail(context.mismatch("UInt", value));
    }
    if (result > maximum) {
        return platform::fail(outOfRange(context, value));
    }
    return result;
}

}  // namespace json_detail

Result<platform::Uuid> JsonCoding<platform::Uuid>::decode(const Json& value,
                                                          const JsonContext& context) {
    // A value of the wrong kind is a type mismatch; a string that does not parse is corrupted
    // data. The Base64 decoding below draws the same line.
    if (!value.is_string()) {
        return platform::fail(context.mismatch("String", value));
    }
    if (auto uuid = platform::Uuid::parse(value.get_ref<const std::string&>())) {
        return *uuid;
    }
    return platform::fail(context.corrupted("Attempted to decode UUID from invalid UUID string."));
}

Json JsonCoding<platform::Uuid>::encode(const platform::Uuid& value, DateStyle) {
    return Json(value.uuidString());
}

void JsonCoding<platform::Uuid>::text(std::string& out, const platform::Uuid& value, DateStyle,
                                      int) {
    json_text::appendString(out, value.uuidString());
}

Result<Data> JsonCoding<Data>::decode(const Json& value, const JsonContext& context) {
    if (!value.is_string()) {
        return platform::fail(context.mismatch("String", value));
    }
    if (auto bytes = platform::base64Decode(value.get_ref<const std::string&>())) {
        return std::move(*bytes);
    }
    return platform::fail(context.corrupted("Encountered Data is not valid Base64."));
}

Json JsonCoding<Data>::encode(const Data& value, DateStyle) {
    return Json(platform::base64Encode(std::span<const std::uint8_t>(value)));
}

void JsonCoding<Data>::text(std::string& out, const Data& value, DateStyle, int) {
    json_text::appendString(out, platform::base64Encode(std::span<const std::uint8_t>(value)));
}

Result<platform::Date> JsonCoding<platform::Date>::decode(const Json& value,
                                                          const JsonContext& context) {
    auto date = platform::dateFromJson(value, context.dates);
    if (!date) {
        // A number or a string is a kind that some date style uses, so the converter's own message
        // is kept as corrupted data. Other kinds, such as a boolean, are reported as a mismatch
        // naming what this file's style expects.
        return platform::fail(value.is_number() || value.is_string()
                                  ? context.corrupted(date.error().message)
                                  : context.mismatch(context.dates == DateStyle::iso8601
                                                         ? "ISO-8601 date text"
                                                         : "Date number",
                                                     value));
    }
    return *date;
}

Json JsonCoding<platform::Date>::encode(platform::Date value, DateStyle dates) {
    return platform::dateToJson(value, dates);
}

void JsonCoding<platform::Date>::text(std::string& out, platform::Date value, DateStyle dates,
                                      int depth) {
    // Goes through `dateToJson`, as `encode` does, so the two outputs cannot drift apart.
    json_text::appendJson(out, platform::dateToJson(value, dates), depth);
}

// The reader keeps a pointer to `value`, not a copy, so the `Json` must outlive it.
Result<JsonFieldReader> JsonFieldReader::open(const Json& value, DateStyle dates,
                                              std::string path) {
    JsonContext context{dates, std::move(path)};
    if (!value.is_object()) {
        return platform::fail(context.mismatch("Dictionary", value));
    }
    return JsonFieldReader(value, std::move(context));
}

bool JsonFieldReader::has(std::string_view key) const {
    return object_->contains(key);
}

const Json* JsonFieldReader::member(std::string_view key) const {
    // Once a read has failed, later keys look absent, so nothing more is decoded and the first
    // error stays. `require` checks `error_` itself beforehand, or it would replace that error
    // with a missing key.
    if (error_) {
        return nullptr;
    }
    auto it = object_->find(key);
    return it == object_->end() ? nullptr : &*it;
}

// Reads return nothing to the record, so a failure goes unnoticed unless this is asked before the
// fields are used.
Result<void> JsonFieldReader::finish() const {
    if (error_) {
        return platform::fail(*error_);
    }
    return {};
}

}  // namespace tovelin
