/*
 * Keeps a property-list value in one variant and converts it to and from libplist's XML and binary
 * forms, nlohmann JSON and readable text. Reading checks the size and scans binary input for NUL
 * characters before libplist sees the bytes; fromNode then copies the library's tree into
 * PropertyList values and the tree is freed. Writing goes the other way: toNode builds a libplist
 * tree, refusing what the chosen format cannot carry, and the library turns it into bytes. Both
 * directions share one depth limit and one error helper. The typed accessors give an empty
 * optional when the stored kind does not fit the request.
 */
#include "platform/foundation/PropertyList.h"

#include <plist/plist.h>
#include <unicode/utf8.h>
#include <nlohmann/json.hpp>

#include <fmt/format.h>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <memory>
#include <ostream>

#include "platform/foundation/Text.h"

namespace tovelin::platform {

namespace {

// The root is at depth 0, so a value at depth 512 still passes and one at 513 is refused. The
// limit keeps the recursion in fromNode and toNode from using up the stack.
constexpr int kMaximumDepth = 512;
// Both bounds are powers of two and so exact as doubles. The largest int64 and uint64 are not:
// they round up to these very values, which is why the upper comparisons are strict. The lower
// bound of -2^63 is itself an int64 and is allowed.
constexpr double kTwoTo63 = 9223372036854775808.0;
constexpr double kTwoTo64 = 18446744073709551616.0;

// Gives each failure the same domain and the code 1, so callers can tell failures apart only by
// the message.
Error plistError(std::string message) {
    return makeError("PropertyList", 1, std::move(message));
}

// Every integer up to 2^53 is exact as a double; above that only those the conversion keeps.
bool exactAsDouble(std::int64_t value) {
    double converted = static_cast<double>(value);
    // The range test has to come before the cast back: the largest int64 converts to 2^63, and
    // casting that to int64 is undefined. The comparison then catches rounding: 9007199254740993
    // (2^53 + 1) becomes 9007199254740992 and is reported as inexact.
    return converted >= -kTwoTo63 && converted < kTwoTo63 &&
           static_cast<std::int64_t>(converted) == value;
}

bool exactAsDouble(std::uint64_t value) {
    double converted = static_cast<double>(value);
    // The largest uint64 rounds up to 2^64 and stops at the first test, before the cast that could
    // not hold it.
    return converted < kTwoTo64 && static_cast<std::uint64_t>(converted) == value;
}

// Texts are UTF-8 in memory and ASCII or UTF-16 in a binary file; the file library cuts a text
// short at the first byte it cannot convert, so an ill-formed one is refused both ways instead.
bool isWellFormedUtf8(std::string_view text) {
    const std::int64_t length = static_cast<std::int64_t>(text.size());
    for (std::int64_t i = 0; i < length;) {
        UChar32 scalar = 0;
        // U8_NEXT moves i past the sequence it reads and sets scalar negative when that sequence
        // is ill-formed, so the loop needs no step of its own. An empty text never enters the loop
        // and counts as well-formed.
        U8_NEXT(text.data(), i, length, scalar);
        if (scalar < 0) {
            return false;
        }
    }
    return true;
}

// Gives the integer only when nothing is lost: 3.0 gives 3, while 3.5, NaN, the infinities and
// 2^63 give nothing. The checks precede the cast because casting an out-of-range double is
// undefined.
std::optional<std::int64_t> integralReal(double value) {
    if (!std::isfinite(value) || std::trunc(value) != value || value < -kTwoTo63 ||
        value >= kTwoTo63) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(value);
}

}  // namespace

// There is no null kind: a default-constructed value is an empty dictionary.
PropertyList::PropertyList() : value_(Dictionary{}) {}
PropertyList::PropertyList(Dictionary value) : value_(std::move(value)) {}
PropertyList::PropertyList(Array value) : value_(std::move(value)) {}
PropertyList::PropertyList(std::string value) : value_(std::move(value)) {}
// Without this overload a string literal would pick the bool constructor, since pointer to bool is
// a built-in conversion and ranks above one to std::string. The pointer must not be null.
PropertyList::PropertyList(const char* value) : value_(std::string(value)) {}
PropertyList::PropertyList(std::string_view value) : value_(std::string(value)) {}
PropertyList::PropertyList(bool value) : value_(value) {}
PropertyList::PropertyList(double value) : value_(value) {}
PropertyList::PropertyList(Date value) : value_(value) {}
PropertyList::PropertyList(Data value) : value_(std::move(value)) {}

// Stores a value as unsigned only when the signed type cannot hold it: 5 becomes an int64, 2^63
// stays a uint64. asInt relies on this when it answers nothing for the unsigned kind, and so does
// toNode when it sends that kind to hugeUnsignedNode.
void PropertyList::setUnsigned(std::uint64_t value) {
    if (value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        value_ = static_cast<std::int64_t>(value);
    } else {
        value_ = value;
    }
}

std::optional<bool> PropertyList::asBool() const {
    if (const bool* flag = std::get_if<bool>(&value_)) {
        return *flag;
    }
    if (auto number = numberValue()) {
        if (*number == 0) {
            return false;
        }
        if (*number == 1) {
            return true;
        }
    }
    return std::nullopt;
}

// An integer is given only if the double holds it exactly, so 2^53 + 1 gives nothing here although
// numberValue would round it. A stored real comes back as it is, NaN and infinities included.
std::optional<double> PropertyList::asDouble() const {
    if (const double* real = std::get_if<double>(&value_)) {
        return *real;
    }
    if (const auto* integer = std::get_if<std::int64_t>(&value_)) {
        if (exactAsDouble(*integer)) {
            return static_cast<double>(*integer);
        }
    }
    if (const auto* integer = std::get_if<std::uint64_t>(&value_)) {
        if (exactAsDouble(*integer)) {
            return static_cast<double>(*integer);
        }
    }
    return std::nullopt;
}

std::optional<std::int64_t> PropertyList::asInt() const {
    if (const auto* integer = std::get_if<std::int64_t>(&value_)) {
        return *integer;
    }
    if (const double* real = std::get_if<double>(&value_)) {
        return integralReal(*real);
    }
    return std::nullopt;  // a uint64 is always above the signed range
}

std::optional<std::uint64_t> PropertyList::asUInt64() const {
    if (const auto* integer = std::get_if<std::uint64_t>(&value_)) {
        return *integer;
    }
    if (const auto* integer = std::get_if<std::int64_t>(&value_)) {
        if (*integer >= 0) {
            return static_cast<std::uint64_t>(*integer);
        }
        // A negative number has no unsigned value; casting it would turn -1 into 2^64 - 1.
        return std::nullopt;
    }
    if (const double* real = std::get_if<double>(&value_)) {
        // The same test as integralReal with the range moved to 0 up to, but not including, 2^64.
        // Negative zero passes and gives 0.
        if (std::isfinite(*real) && std::trunc(*real) == *real && *real >= 0 && *real < kTwoTo64) {
            return static_cast<std::uint64_t>(*real);
        }
    }
    return std::nullopt;
}

std::optional<std::string> PropertyList::asString() const {
    if (const auto* text = std::get_if<std::string>(&value_)) {
        return *text;
    }
    return std::nullopt;
}

// All or nothing: a single item that is not a string empties the whole result. An empty array
// gives an empty vector, which callers can tell from the empty optional of a value that is no
// array.
std::optional<std::vector<std::string>> PropertyList::asStringArray() const {
    const Array* items = ifArray();
    if (items == nullptr) {
        return std::nullopt;
    }
    std::vector<std::string> texts;
    texts.reserve(items->size());
    for (const PropertyList& item : *items) {
        const std::string* text = item.ifString();
        if (text == nullptr) {
            return std::nullopt;
        }
        texts.push_back(*text);
    }
    return texts;
}

std::optional<Date> PropertyList::asDate() const {
    if (const Date* date = std::get_if<Date>(&value_)) {
        return *date;
    }
    return std::nullopt;
}

std::optional<PropertyList::Data> PropertyList::asData() const {
    if (const Data* data = std::get_if<Data>(&value_)) {
        return *data;
    }
    return std::nullopt;
}

// Unlike asDouble, this rounds integers too large for a double. asBool and asBoolAllowingText only
// compare the result with 0 and 1, and rounding never turns another integer into either.
std::optional<double> PropertyList::numberValue() const {
    if (const double* real = std::get_if<double>(&value_)) {
        return *real;
    }
    if (const auto* integer = std::get_if<std::int64_t>(&value_)) {
        return static_cast<double>(*integer);
    }
    if (const auto* integer = std::get_if<std::uint64_t>(&value_)) {
        return static_cast<double>(*integer);
    }
    return std::nullopt;
}

std::optional<bool> PropertyList::asBoolAllowingText() const {
    if (const bool* flag = std::get_if<bool>(&value_)) {
        return *flag;
    }
    if (auto number = numberValue()) {
        // Any number but zero is true, so 2 and 0.5 are too; NaN compares unequal to 0 and also
        // gives true.
        return *number != 0;
    }
    if (const std::string* text = ifString()) {
        return boolFromText(trimmed(*text, TrimSet::whitespaceAndNewlines));
    }
    return std::nullopt;
}

// Accepts six words once lowercased; anything else, such as "on" or an empty text, gives nothing
// instead of false. Trimming is left to the caller, as asBoolAllowingText does.
std::optional<bool> PropertyList::boolFromText(std::string_view text) {
    std::string lower = lowercased(text);
    if (lower == "1" || lower == "true" || lower == "yes") {
        return true;
    }
    if (lower == "0" || lower == "false" || lower == "no") {
        return false;
    }
    return std::nullopt;
}

// A missing key and a value that is no dictionary both give null. The pointer leads into the
// stored dictionary, so it must not be used after that entry is removed or this value is destroyed
// or reassigned.
const PropertyList* PropertyList::find(std::string_view key) const {
    const Dictionary* entries = ifDictionary();
    if (entries == nullptr) {
        return nullptr;
    }
    auto found = entries->find(key);
    return found == entries->end() ? nullptr : &found->second;
}

namespace {

std::string formatReal(double value) {
    if (std::isnan(value)) {
        return "nan";
    }
    if (std::isinf(value)) {
        return value > 0 ? "inf" : "-inf";
    }
    return fmt::format("{}", value);
}

std::string formatDate(Date date) {
    // Rounds down, not toward zero, so half a second before 1970 becomes -1 and prints as
    // 1969-12-31 23:59:59; a bare cast would give 0 and the wrong day.
    double seconds = std::floor(date.sinceUnixEpoch());
    // The negated form also catches NaN, which fails both comparisons. Such dates print as their
    // plain seconds from the reference date, and the cast to time_t below sees only values in
    // range.
    if (!(seconds > -6.7e10 && seconds < 2.5e11)) {
        return formatReal(date.sinceReferenceDate);
    }
    std::time_t time = static_cast<std::time_t>(seconds);
    std::tm parts{};
    // gmtime_r fills the local struct and not a shared static one, so concurrent calls do not
    // disturb each other. It yields UTC, which the fixed +0000 suffix depends on.
    gmtime_r(&time, &parts);
    return fmt::format("{:04d}-{:02d}-{:02d} {:02d}:{:02d}:{:02d} +0000", parts.tm_year + 1900,
                       parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
}

// Up to 24 bytes are shown in full; longer data shows its first 8 and last 4. For 100 bytes that
// is 16 hex digits, " ... " and 8 more, while the length still says 100.
std::string formatData(const PropertyList::Data& data) {
    std::string hex;
    auto append = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            hex += fmt::format("{:02x}", data[i]);
        }
    };
    if (data.size() <= 24) {
        append(0, data.size());
    } else {
        append(0, 8);
        hex += " ... ";
        append(data.size() - 4, data.size());
    }
    return fmt::format("{{length = {}, bytes = 0x{}}}", data.size(), hex);
}

// Texts inside containers are quoted unless they are plain words.
std::string quotedIfNeeded(const std::string& text) {
    // An empty text starts out as not plain, so it prints as a pair of quotes and does not vanish
    // from the output.
    bool plain = !text.empty();
    for (char c : text) {
        // std::isalnum is undefined for negative values, and a byte above 0x7F is negative where
        // char is signed.
        unsigned char u = static_cast<unsigned char>(c);
        if (!(std::isalnum(u) || c == '_' || c == '.' || c == '$' || c == '/' || c == ':')) {
            plain = false;
        }
    }
    if (plain) {
        return text;
    }
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
        }
        quoted += c;
    }
    return quoted + "\"";
}

// Lays out containers and hands other values back to description(), which calls here only for
// containers, so the two do not loop. Contents are padded one level deeper than the closing
// bracket: at indent 1, eight spaces against four.
std::string describe(const PropertyList& value, int indent) {
    std::string pad(static_cast<size_t>(indent + 1) * 4, ' ');
    std::string closing(static_cast<size_t>(indent) * 4, ' ');
    auto element = [&](const PropertyList& item) {
        // Strings are caught here because description() returns them bare, and inside a container
        // an unquoted text with spaces or punctuation would blur into the layout.
        if (const std::string* text = item.ifString()) {
            return quotedIfNeeded(*text);
        }
        return describe(item, indent + 1);
    };
    if (const auto* entries = value.ifDictionary()) {
        std::string out = "{\n";
        for (const auto& [key, item] : *entries) {
            out += pad + quotedIfNeeded(key) + " = " + element(item) + ";\n";
        }
        return out + closing + "}";
    }
    if (const auto* items = value.ifArray()) {
        std::string out = "(\n";
        for (size_t i = 0; i < items->size(); ++i) {
            out += pad + element((*items)[i]) + (i + 1 < items->size() ? ",\n" : "\n");
        }
        return out + closing + ")";
    }
    return value.description();
}

}  // namespace

// A string on its own comes back unchanged, without quotes or escapes. Booleans print as 1 and 0,
// so the text does not tell them from integers.
std::string PropertyList::description() const {
    switch (kind()) {
        case Kind::dictionary:
        case Kind::array:
            return describe(*this, 0);
        case Kind::string:
            return std::get<std::string>(value_);
        case Kind::int64:
            return std::to_string(std::get<std::int64_t>(value_));
        case Kind::uint64:
            return std::to_string(std::get<std::uint64_t>(value_));
        case Kind::real:
            return formatReal(std::get<double>(value_));
        case Kind::boolean:
            return std::get<bool>(value_) ? "1" : "0";
        case Kind::date:
            return formatDate(std::get<Date>(value_));
        case Kind::data:
            return formatData(std::get<Data>(value_));
    }
    return {};
}

// GoogleTest looks for a function of this name and signature beside the type and uses it to print
// values in failed assertions.
void PrintTo(const PropertyList& value, std::ostream* out) {
    *out << value.description();
}

// ---- libplist bridge ----

namespace {

// plist_free releases a node with all its children, so only the root of a tree may be held by this
// deleter. A child already handed to a parent would otherwise be freed twice.
struct PlistFree {
    void operator()(plist_t node) const {
        if (node != nullptr) {
            plist_free(node);
        }
    }
};
using PlistNode = std::unique_ptr<void, PlistFree>;

// The buffers and iterators libplist hands out come from malloc, so they go back through free and
// not delete.
struct MallocFree {
    void operator()(void* pointer) const { std::free(pointer); }
};

// Takes over the buffer and frees it even if copying throws. A null pointer gives an empty string,
// so callers that must know the difference have to test something else, as fromNode tests the
// item.
std::string takeString(char* text) {
    std::unique_ptr<char, MallocFree> owned(text);
    return text == nullptr ? std::string() : std::string(text);
}

// libplist keeps every integer as 64 bits and remembers on its own whether a value with the top
// bit set was written as a negative number or as an unsigned one of 2^63 or more; its public
// interface shows only the bits. Writing the single node as XML tells which it was.
bool isNegativeInteger(plist_t node, std::uint64_t bits) {
    // With the top bit clear the value is the same read either way, which spares most integers the
    // XML round trip below.
    if ((bits >> 63) == 0) {
        return false;
    }
    // For example, 64 set bits are written as -1 if the node is signed and as 18446744073709551615
    // if not, so the minus sign right after the tag settles it.
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(node, &xml, &length);
    std::string text = takeString(xml);
    return text.find("<integer>-") != std::string::npos;
}

// The library keeps a date as a double but hands it out as whole seconds truncated toward zero
// plus the fraction's magnitude, which loses the sign within a second of 2001. The binary form of
// the single node carries the double itself: marker 0x33, then eight bytes, big-endian.
double dateSeconds(plist_t node) {
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(node, &bytes, &length);
    std::unique_ptr<char, MallocFree> owned(bytes);
    // The header takes bytes 0 to 7, the marker is byte 8 and the double fills bytes 9 to 16, so
    // at least 17 bytes are needed. If the output looks different, the library's own getter below
    // is the fallback.
    if (bytes != nullptr && length >= 17 && static_cast<uint8_t>(bytes[8]) == 0x33) {
        std::uint64_t bits = 0;
        for (int i = 9; i < 17; ++i) {
            bits = (bits << 8) | static_cast<uint8_t>(bytes[i]);
        }
        double seconds = 0;
        std::memcpy(&seconds, &bits, sizeof seconds);
        return seconds;
    }
    int32_t seconds = 0;
    int32_t microseconds = 0;
    plist_get_date_val(node, &seconds, &microseconds);
    // The microseconds are a magnitude, so they must move away from zero: -1 second and 500000
    // microseconds make -1.5, not -0.5.
    return seconds < 0 ? seconds - microseconds / 1e6 : seconds + microseconds / 1e6;
}

// The inverse: the library makes a date only from 32-bit whole seconds and microseconds, which
// reach 68 years either side of 2001 and round anything finer, while the binary format stores the
// double itself, whatever it is (as the platform writes NSDate.distantFuture). Read from the
// binary form of a single date, a node carries that double exactly.
plist_t exactDateNode(double seconds) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &seconds, sizeof bits);
    // Eight header bytes and the marker put the double at bytes 9 to 16 and the offset table at
    // byte 17, the number the trailer gives below. Changing any part before the table means
    // changing that number too.
    std::string bytes = "bplist00\x33";
    auto bigEndian = [&bytes](std::uint64_t value) {
        for (int shift = 56; shift >= 0; shift -= 8) {
            bytes.push_back(static_cast<char>((value >> shift) & 0xFF));
        }
    };
    bigEndian(bits);
    bytes.push_back('\x08');      // the offset table: the one object at offset 8
    bytes.append(6, '\0');        // trailer: unused
    bytes.append("\x01\x01", 2);  // offset and reference widths
    bigEndian(1);                 // objects
    bigEndian(0);                 // top object
    bigEndian(17);                // offset table's offset
    plist_t node = nullptr;
    plist_from_bin(bytes.data(), static_cast<uint32_t>(bytes.size()), &node);
    // A node of another type is freed here and reported as null, so the caller has one failure to
    // check.
    if (node != nullptr && plist_get_node_type(node) != PLIST_DATE) {
        plist_free(node);
        return nullptr;
    }
    return node;
}

// Copies a node and everything below it into a PropertyList. The node is only borrowed: nothing
// here frees it, and parsePropertyList keeps the tree alive until the copy is done. An error at
// any depth ends the walk and is passed up unchanged.
Result<PropertyList> fromNode(plist_t node, int depth) {
    if (depth > kMaximumDepth) {
        return fail(plistError("The property list is nested too deeply."));
    }
    switch (plist_get_node_type(node)) {
        case PLIST_DICT: {
            PropertyList::Dictionary entries;
            plist_dict_iter iterator = nullptr;
            plist_dict_new_iter(node, &iterator);
            // The caller must free the iterator; owning it here covers the early returns inside
            // the loop as well.
            std::unique_ptr<void, MallocFree> ownedIterator(iterator);
            for (;;) {
                char* key = nullptr;
                plist_t item = nullptr;
                plist_dict_next_item(node, iterator, &key, &item);
                // The key is taken over before the end test, so it is freed on every path out of
                // the loop. A null item, not an empty key, marks the end, because an empty key is
                // a legal one.
                std::string name = takeString(key);
                if (item == nullptr) {
                    break;
                }
                if (!isWellFormedUtf8(name)) {
                    return fail(plistError("A dictionary key in the property list is not UTF-8."));
                }
                auto value = fromNode(item, depth + 1);
                if (!value) {
                    return value;
                }
                // If a key occurs twice, the later value replaces the earlier.
                entries.insert_or_assign(std::move(name), std::move(*value));
            }
            return PropertyList(std::move(entries));
        }
        case PLIST_ARRAY: {
            PropertyList::Array items;
            uint32_t count = plist_array_get_size(node);
            items.reserve(count);
            for (uint32_t i = 0; i < count; ++i) {
                auto value = fromNode(plist_array_get_item(node, i), depth + 1);
                if (!value) {
                    return value;
                }
                items.push_back(std::move(*value));
            }
            return PropertyList(std::move(items));
        }
        case PLIST_STRING: {
            // Through the pointer: the copying getter aborts on a length it does not expect.
            uint64_t length = 0;
            const char* text = plist_get_string_ptr(node, &length);
            if (text == nullptr) {
                return PropertyList(std::string());
            }
            // Stops at the given length or at the first NUL, whichever comes first, so it never
            // reads beyond the length the library reported.
            std::string value(text, strnlen(text, static_cast<size_t>(length)));
            if (!isWellFormedUtf8(value)) {
                return fail(plistError("A text in the property list is not UTF-8."));
            }
            return PropertyList(std::move(value));
        }
        case PLIST_UINT: {
            std::uint64_t bits = 0;
            plist_get_uint_val(node, &bits);
            // The getter gives bare bits, so -1 arrives as 2^64 - 1. Only the sign check tells
            // whether to cast back to signed or keep the large unsigned value.
            if (isNegativeInteger(node, bits)) {
                return PropertyList(static_cast<std::int64_t>(bits));
            }
            return PropertyList(bits);
        }
        case PLIST_REAL: {
            double value = 0;
            plist_get_real_val(node, &value);
            return PropertyList(value);
        }
        case PLIST_BOOLEAN: {
            uint8_t flag = 0;
            plist_get_bool_val(node, &flag);
            return PropertyList(flag != 0);
        }
        case PLIST_DATE:
            return PropertyList(Date::fromReference(dateSeconds(node)));
        case PLIST_DATA: {
            char* bytes = nullptr;
            uint64_t length = 0;
            plist_get_data_val(node, &bytes, &length);
            std::unique_ptr<char, MallocFree> owned(bytes);
            const auto* begin = reinterpret_cast<const std::uint8_t*>(bytes);
            // A null buffer is read as length 0, which makes the range empty whatever length was
            // reported.
            return PropertyList(PropertyList::Data(begin, begin + (bytes ? length : 0)));
        }
        case PLIST_UID: {
            // Keyed-archive references; no caller reads them, so they become their number.
            uint64_t value = 0;
            plist_get_uid_val(node, &value);
            return PropertyList(value);
        }
        default:
            return fail(plistError("The property list holds a value of an unknown kind."));
    }
}

// Keys and strings go to libplist as C strings, which end at the first NUL, so the rest would be
// lost without notice. toNode refuses them instead.
bool holdsNul(const std::string& text) {
    return text.find('\0') != std::string::npos;
}

// An unsigned integer of 2^63 or more can only be made through the XML reader: the library's
// integer constructor always marks its value as signed.
Result<plist_t> hugeUnsignedNode(std::uint64_t value) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><integer>" +
                      std::to_string(value) + "</integer></plist>";
    plist_t node = nullptr;
    plist_from_memory(xml.data(), static_cast<uint32_t>(xml.size()), &node);
    if (node == nullptr) {
        return fail(plistError("The integer " + std::to_string(value) + " cannot be written."));
    }
    return node;
}

// Builds a node that belongs to the caller until a parent takes it. Containers under construction
// sit in a PlistNode, so when a child fails, the early return frees the container with the
// children already added.
Result<plist_t> toNode(const PropertyList& value, PropertyListFormat format, int depth) {
    if (depth > kMaximumDepth) {
        return fail(plistError("The property list is nested too deeply."));
    }
    switch (value.kind()) {
        case PropertyList::Kind::dictionary: {
            PlistNode node(plist_new_dict());
            for (const auto& [key, item] : *value.ifDictionary()) {
                if (holdsNul(key)) {
                    return fail(plistError("A dictionary key holds a NUL character."));
                }
                if (!isWellFormedUtf8(key)) {
                    return fail(plistError("A dictionary key is not UTF-8."));
                }
                auto child = toNode(item, format, depth + 1);
                if (!child) {
                    return child;
                }
                // The dictionary takes the child over, as an array does on append. That is why the
                // child stays a raw pointer and is not freed here.
                plist_dict_set_item(node.get(), key.c_str(), *child);
            }
            return node.release();
        }
        case PropertyList::Kind::array: {
            PlistNode node(plist_new_array());
            for (const PropertyList& item : *value.ifArray()) {
                auto child = toNode(item, format, depth + 1);
                if (!child) {
                    return child;
                }
                plist_array_append_item(node.get(), *child);
            }
            return node.release();
        }
        case PropertyList::Kind::string: {
            const std::string& text = *value.ifString();
            if (holdsNul(text)) {
                return fail(plistError("A string holds a NUL character."));
            }
            if (!isWellFormedUtf8(text)) {
                return fail(plistError("A string is not UTF-8."));
            }
            return plist_new_string(text.c_str());
        }
        case PropertyList::Kind::int64:
            // The cast keeps the bits, and since the library marks the value as signed, -1 is
            // still written as -1.
            return plist_new_uint(static_cast<std::uint64_t>(*value.asInt()));
        case PropertyList::Kind::uint64:
            return hugeUnsignedNode(*value.asUInt64());
        case PropertyList::Kind::real: {
            double real = *value.asDouble();
            // Only XML is refused: the binary form stores the eight bytes of the double, so NaN
            // and the infinities survive there.
            if (format == PropertyListFormat::xml && !std::isfinite(real)) {
                return fail(
                    plistError("An XML property list cannot hold " + formatReal(real) + "."));
            }
            return plist_new_real(real);
        }
        case PropertyList::Kind::boolean:
            return plist_new_bool(*value.asBool() ? 1 : 0);
        case PropertyList::Kind::date: {
            const double seconds = value.asDate()->sinceReferenceDate;
            const double whole = std::floor(seconds);
            // The range is tested on the floored value, so 2147483647.5 still passes while
            // 2147483648 does not. NaN fails both comparisons. The limit applies to XML only; a
            // binary list takes any double as a date.
            const bool inXmlReach = whole >= std::numeric_limits<int32_t>::min() &&
                                    whole <= std::numeric_limits<int32_t>::max();
            if (format == PropertyListFormat::xml && (!std::isfinite(seconds) || !inXmlReach)) {
                return fail(plistError("The date " + formatReal(seconds) + " cannot be written."));
            }
            if (plist_t node = exactDateNode(seconds)) {
                return node;
            }
            return fail(plistError("The date " + formatReal(seconds) + " cannot be written."));
        }
        case PropertyList::Kind::data: {
            const PropertyList::Data& bytes = *value.ifData();
            return plist_new_data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        }
    }
    return fail(plistError("Unknown value kind."));
}

// The library aborts the process when asked for a text holding a NUL character, which a damaged
// binary file can carry (an ASCII NUL, or U+0000 in UTF-16). The library reads objects only
// through the offset table the trailer points to, so looking at every text object listed there
// finds them first. Anything this scan cannot follow is left to the library to refuse.
bool binaryTextHoldsNul(std::string_view bytes) {
    constexpr size_t kTrailer = 32;
    if (bytes.size() < 8 + kTrailer || bytes.substr(0, 6) != "bplist") {
        return false;
    }
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const size_t size = bytes.size();
    // Reads a big-endian number of 1 to 8 bytes. The test that at is not beyond size comes before
    // the subtraction, which would otherwise wrap around and let a far offset through.
    auto readNumber = [&](size_t at, size_t width, std::uint64_t& out) {
        if (width == 0 || width > 8 || at > size || size - at < width) {
            return false;
        }
        out = 0;
        for (size_t i = 0; i < width; ++i) {
            out = (out << 8) | data[at + i];
        }
        return true;
    };
    const size_t trailer = size - kTrailer;
    // Trailer layout: the offset width is at byte 6, the object count at 8 and the table's offset
    // at 24, each of the last two eight bytes long. exactDateNode writes the same fields.
    const size_t offsetWidth = data[trailer + 6];
    std::uint64_t objectCount = 0;
    std::uint64_t tableOffset = 0;
    if (!readNumber(trailer + 8, 8, objectCount) || !readNumber(trailer + 24, 8, tableOffset) ||
        offsetWidth == 0 || offsetWidth > 8 || tableOffset >= trailer) {
        return false;
    }
    // The stated count is cut to the entries that fit between table and trailer: with 100 bytes
    // there and a width of 2, at most 50. This keeps the loop in proportion to the input and the
    // offset arithmetic from overflowing.
    objectCount = std::min<std::uint64_t>(objectCount, (trailer - tableOffset) / offsetWidth);
    for (std::uint64_t index = 0; index < objectCount; ++index) {
        std::uint64_t at = 0;
        if (!readNumber(static_cast<size_t>(tableOffset + index * offsetWidth), offsetWidth, at) ||
            at >= size) {
            continue;
        }
        // The high half of the marker byte is the kind and the low half the length, so 0x53 is an
        // ASCII text of three characters.
        const unsigned kind = data[at] >> 4;
        if (kind != 0x5 && kind != 0x6) {
            continue;  // not ASCII or UTF-16 text
        }
        std::uint64_t count = data[at] & 0x0F;
        size_t begin = static_cast<size_t>(at) + 1;
        if (count == 0x0F) {  // the length follows as an integer object
            if (begin >= size || (data[begin] >> 4) != 0x1) {
                continue;
            }
            // The low half of the integer's marker is the power of two of its width. In 5F 10 14
            // the width is 1 and the length 20, and the text starts three bytes after the marker's
            // own offset. Widths above 8 are refused by readNumber.
            size_t width = size_t{1} << (data[begin] & 0x0F);
            if (!readNumber(begin + 1, width, count)) {
                continue;
            }
            begin += 1 + width;
        }
        // UTF-16 lengths count two-byte units, not bytes. The count is cut to the whole units left
        // in the input, so a length that claims too much cannot lead the loop past the end.
        const size_t unit = kind == 0x5 ? 1 : 2;
        const std::uint64_t available = begin < size ? (size - begin) / unit : 0;
        count = std::min(count, available);
        for (std::uint64_t i = 0; i < count; ++i) {
            size_t position = begin + static_cast<size_t>(i) * unit;
            // In UTF-16 both bytes must be zero: the letter A is 00 41, so one zero byte alone is
            // ordinary.
            if (data[position] == 0 && (unit == 1 || data[position + 1] == 0)) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

Result<PropertyList> parsePropertyList(std::string_view bytes) {
    // libplist takes a 32-bit length, so a larger size would be cut by the cast below and only
    // part of the data read.
    if (bytes.size() > std::numeric_limits<uint32_t>::max()) {
        return fail(plistError("The property list is too large."));
    }
    if (bytes.empty()) {
        return fail(plistError("The data is empty, not a property list."));
    }
    // This has to run before plist_from_memory and fromNode, since the library would end the
    // process and leave no error to return.
    if (binaryTextHoldsNul(bytes)) {
        return fail(plistError("A text in the property list holds a NUL character."));
    }
    plist_t root = nullptr;
    plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    PlistNode owned(root);
    if (root == nullptr) {
        return fail(plistError("The data is not a property list in XML or binary form."));
    }
    return fromNode(root, 0);
}

Result<std::string> serialize(const PropertyList& value, PropertyListFormat format) {
    auto root = toNode(value, format, 0);
    if (!root) {
        return fail(root.error());
    }
    // Owns the tree until the bytes are written. toNode returned it without an owner, so no return
    // may come between its success and this line.
    PlistNode owned(*root);
    char* bytes = nullptr;
    uint32_t length = 0;
    if (format == PropertyListFormat::xml) {
        plist_to_xml(*root, &bytes, &length);
    } else {
        plist_to_bin(*root, &bytes, &length);
    }
    std::unique_ptr<char, MallocFree> text(bytes);
    if (bytes == nullptr) {
        return fail(plistError("The property list could not be written."));
    }
    // Built with the length because binary output contains zero bytes, at which a plain C-string
    // copy would stop.
    return std::string(bytes, length);
}

// ---- JSON ----

Result<PropertyList> propertyListFromJson(const nlohmann::json& json) {
    using Type = nlohmann::json::value_t;
    // Converts recursively, and one null at any depth fails the whole document; it is not dropped
    // or replaced.
    switch (json.type()) {
        case Type::object: {
            PropertyList::Dictionary entries;
            for (const auto& [key, item] : json.items()) {
                auto value = propertyListFromJson(item);
                if (!value) {
                    return value;
                }
                entries.emplace(key, std::move(*value));
            }
            return PropertyList(std::move(entries));
        }
        case Type::array: {
            PropertyList::Array items;
            for (const auto& item : json) {
                auto value = propertyListFromJson(item);
                if (!value) {
                    return value;
                }
                items.push_back(std::move(*value));
            }
            return PropertyList(std::move(items));
        }
        case Type::string:
            return PropertyList(json.get<std::string>());
        case Type::boolean:
            return PropertyList(json.get<bool>());
        case Type::number_integer:
            return PropertyList(json.get<std::int64_t>());
        // The JSON parser gives every non-negative integer the unsigned type, so a plain 5 arrives
        // here as well as values beyond the signed range.
        case Type::number_unsigned:
            return PropertyList(json.get<std::uint64_t>());
        case Type::number_float:
            return PropertyList(json.get<double>());
        // JSON text never yields this type; it comes from values built in code or read from binary
        // formats such as CBOR. Only the bytes are kept, not the subtype.
        case Type::binary:
            return PropertyList(
                PropertyList::Data(json.get_binary().begin(), json.get_binary().end()));
        case Type::null:
        case Type::discarded:
            break;
    }
    return fail(plistError("A JSON null has no property-list form."));
}

namespace {

// The path serves the error messages only. It grows by a slash and the key or index at each level,
// as in /items/3/when; at the root it is empty and is shown as "/".
Result<nlohmann::json> toJsonAt(const PropertyList& value, const std::string& path) {
    switch (value.kind()) {
        case PropertyList::Kind::dictionary: {
            nlohmann::json object = nlohmann::json::object();
            for (const auto& [key, item] : *value.ifDictionary()) {
                auto converted = toJsonAt(item, path + "/" + key);
                if (!converted) {
                    return converted;
                }
                object[key] = std::move(*converted);
            }
            return object;
        }
        case PropertyList::Kind::array: {
            nlohmann::json array = nlohmann::json::array();
            const auto& items = *value.ifArray();
            for (size_t i = 0; i < items.size(); ++i) {
                auto converted = toJsonAt(items[i], path + "/" + std::to_string(i));
                if (!converted) {
                    return converted;
                }
                array.push_back(std::move(*converted));
            }
            return array;
        }
        case PropertyList::Kind::string:
            return nlohmann::json(*value.asString());
        case PropertyList::Kind::int64:
            return nlohmann::json(*value.asInt());
        case PropertyList::Kind::uint64:
            return nlohmann::json(*value.asUInt64());
        case PropertyList::Kind::real: {
            double real = *value.asDouble();
            // nlohmann would write NaN or an infinity as null without complaint, so the value is
            // refused here, where its path is still known.
            if (!std::isfinite(real)) {
                return fail(plistError("The value at " + (path.empty() ? "/" : path) +
                                       " is not a finite number, which JSON cannot hold."));
            }
            return nlohmann::json(real);
        }
        case PropertyList::Kind::boolean:
            return nlohmann::json(*value.asBool());
        case PropertyList::Kind::date:
        case PropertyList::Kind::data:
            break;
    }
    return fail(plistError("The value at " + (path.empty() ? "/" : path) +
                           " is a date or data, which has no single JSON form."));
}

}  // namespace

Result<nlohmann::json> toJson(const PropertyList& value) {
    return toJsonAt(value, "");
}

}  // namespace tovelin::platform
