#include "settings/JsonFields.h"

#include <cmath>

namespace tovelin {

namespace {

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
    return "Decoding failed";
}

// Messages read "<kind> at <path>: <detail>"; the path is kept apart so a nested record's error
// can be re-based under its parent's key.
std::string composeMessage(DecodingErrorCode code, std::string_view path, std::string_view detail) {
    std::string message(codeName(code));
    message += " at ";
    message += path.empty() ? std::string_view("top level") : path;
    message += ": ";
    message += detail;
    return message;
}

}  // namespace

Error decodingError(DecodingErrorCode code, std::string_view path, std::string_view detail) {
    return platform::makeError(std::string(kDecodingErrorDomain), static_cast<int>(code),
                               composeMessage(code, path, detail));
}

Result<Json> parseJson(std::string_view bytes) {
    Json parsed = Json::parse(bytes.begin(), bytes.end(), nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded()) {
        return platform::fail(decodingError(DecodingErrorCode::dataCorrupted, "",
                                            "The given data was not valid JSON."));
    }
    return parsed;
}

std::string writePrettyJson(const Json& value) {
    return value.dump(2, ' ', /*ensure_ascii=*/false, Json::error_handler_t::replace);
}

namespace json_detail {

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
    Error out = error;
    out.message = error.message.substr(0, pathStart) + path + error.message.substr(colon);
    return out;
}

namespace {

// 2^63 and 2^64 as doubles: the first values a 64-bit integer cannot hold.
constexpr double kTwoTo63 = 9223372036854775808.0;
constexpr double kTwoTo64 = 18446744073709551616.0;

Error outOfRange(const JsonContext& context, const Json& value) {
    return context.corrupted("Parsed JSON number <" + value.dump() + "> does not fit.");
}

}  // namespace

Result<std::int64_t> decodeSigned(const Json& value, const JsonContext& context,
                                  std::int64_t minimum, std::int64_t maximum) {
    std::int64_t result = 0;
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

Result<platform::Date> JsonCoding<platform::Date>::decode(const Json& value,
                                                          const JsonContext& context) {
    auto date = platform::dateFromJson(value, context.dates);
    if (!date) {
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
    if (error_) {
        return nullptr;
    }
    auto it = object_->find(key);
    return it == object_->end() ? nullptr : &*it;
}

Result<void> JsonFieldReader::finish() const {
    if (error_) {
        return platform::fail(*error_);
    }
    return {};
}

}  // namespace tovelin
