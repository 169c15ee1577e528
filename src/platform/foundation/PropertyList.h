#pragma once
// A property-list value: what user defaults, preference files and the imported preference files of
// other menu-bar managers hold. A value is one of dictionary, array, string, signed or unsigned
// 64-bit integer, real, Boolean, date or data. An unsigned integer is kept as `uint64` only when it
// does not fit a signed one, so 5 has one form whichever way it was written.
//
// Reading values follows the bridging rules callers rely on, each named for what it accepts:
// - `asBool`, `asDouble`, `asInt`, `asUInt64`: a number converts only when it is exactly
//   representable in the type read (a Boolean accepts 0 and 1, not 2; a Double accepts integers
//   that are exact as doubles; an integer accepts integral reals that fit). Booleans are not
//   numbers here and strings never convert.
// - `numberValue`: any number as a double, rounding huge integers (a stored position or width).
// - `asBoolAllowingText`: the lenient reading of a preference flag, where "yes"/"no" texts count.
//
// `parsePropertyList` reads XML and binary ("bplist00") files through libplist; `serialize` writes
// either. Negative integers and integers of 2^63 and above round-trip in both formats; dates keep
// their exact value in binary and whole seconds in XML. The old-style OpenStep text form is not
// read. Values are plain data: copy them freely, from any thread.
#include <compare>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "platform/foundation/Result.h"
#include "platform/runtime/Time.h"

namespace tovelin::platform {

class PropertyList {
  public:
    using Dictionary = std::map<std::string, PropertyList, std::less<>>;
    using Array = std::vector<PropertyList>;
    using Data = std::vector<std::uint8_t>;

    enum class Kind { dictionary, array, string, int64, uint64, real, boolean, date, data };

    /// An empty dictionary.
    PropertyList();
    PropertyList(Dictionary value);
    PropertyList(Array value);
    PropertyList(std::string value);
    PropertyList(const char* value);
    PropertyList(std::string_view value);
    PropertyList(bool value);
    PropertyList(double value);
    PropertyList(Date value);
    PropertyList(Data value);
    template <class T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && std::is_signed_v<T>)
        PropertyList(T value)
        : value_(static_cast<std::int64_t>(value)) {}
    template <class T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && std::is_unsigned_v<T>)
        PropertyList(T value) {
        setUnsigned(static_cast<std::uint64_t>(value));
    }

    Kind kind() const { return static_cast<Kind>(value_.index()); }
    bool isNumber() const {
        return kind() == Kind::int64 || kind() == Kind::uint64 || kind() == Kind::real;
    }

    // Exact bridging (see the header comment).
    std::optional<bool> asBool() const;
    std::optional<double> asDouble() const;
    std::optional<std::int64_t> asInt() const;
    std::optional<std::uint64_t> asUInt64() const;
    std::optional<std::string> asString() const;
    /// The array when every element is a string; otherwise none (callers read that as empty).
    std::optional<std::vector<std::string>> asStringArray() const;
    std::optional<Date> asDate() const;
    std::optional<Data> asData() const;

    /// Any number as a double (huge integers round); Booleans and strings give none.
    std::optional<double> numberValue() const;
    /// A Boolean is itself; a number is true when not zero; a text, trimmed of whitespace and
    /// newlines and compared case-insensitively, is true for "1", "true", "yes" and false for
    /// "0", "false", "no"; anything else gives none.
    std::optional<bool> asBoolAllowingText() const;
    /// The text forms of a stored flag: "1", "true", "yes" / "0", "false", "no" in any case, with
    /// nothing around them; anything else gives none.
    static std::optional<bool> boolFromText(std::string_view text);

    const Dictionary* ifDictionary() const { return std::get_if<Dictionary>(&value_); }
    Dictionary* ifDictionary() { return std::get_if<Dictionary>(&value_); }
    const Array* ifArray() const { return std::get_if<Array>(&value_); }
    Array* ifArray() { return std::get_if<Array>(&value_); }
    const std::string* ifString() const { return std::get_if<std::string>(&value_); }
    const Data* ifData() const { return std::get_if<Data>(&value_); }

    /// The value under `key` when this is a dictionary holding it.
    const PropertyList* find(std::string_view key) const;

    /// The value's own description, as the platform prints an object: a text is itself, a number
    /// its shortest decimal form ("812.5", "640"), a Boolean "1" or "0", a date
    /// "2001-01-01 00:00:00 +0000", data "{length = 2, bytes = 0x0a0b}", containers in the
    /// old-style brace and parenthesis form.
    std::string description() const;

    bool operator==(const PropertyList& other) const = default;

  private:
    void setUnsigned(std::uint64_t value);

    std::variant<Dictionary, Array, std::string, std::int64_t, std::uint64_t, double, bool, Date,
                 Data>
        value_;
};

/// Test output: the value's description.
void PrintTo(const PropertyList& value, std::ostream* out);

enum class PropertyListFormat { xml, binary };

/// Reads an XML or binary property list. Anything else, a text or key that is not well-formed
/// UTF-8, or nesting deeper than 512 levels, is an error of domain "PropertyList" saying what was
/// wrong.
Result<PropertyList> parsePropertyList(std::string_view bytes);
/// Writes a property list. Fails for values the formats cannot carry: strings or keys holding NUL
/// or not well-formed UTF-8, and in XML dates more than 68 years from 2001 (the reach of the file
/// library's XML writer) and non-finite reals or dates.
Result<std::string> serialize(const PropertyList& value, PropertyListFormat format);

/// JSON to property list: objects, arrays, strings, Booleans and numbers. null has no property-list
/// form and is an error; JSON binary values become data.
Result<PropertyList> propertyListFromJson(const nlohmann::json& json);
/// Property list to JSON where the mapping is unambiguous: dates, data and non-finite reals have
/// no single JSON form and are errors naming the path of the value.
Result<nlohmann::json> toJson(const PropertyList& value);

}  // namespace tovelin::platform
