#pragma once
// Unicode text services, backed by ICU: comparison as the platform's string methods do it, case
// mapping and folding, scalar classes, trimming, grapheme (user-perceived character) counts.
//
// Texts are UTF-8; an ill-formed byte reads as U+FFFD. Functions that depend on a locale take its
// identifier ("en_US"); an empty identifier means the locale of `ProcessContext::current()` —
// never ICU's own default, which would follow the machine's environment. All functions are safe
// to call from any thread.
#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovelin::platform {

enum class CompareOptions : unsigned {
    none = 0,
    caseInsensitive = 1,       // "a" equals "A"
    numeric = 2,               // "Item 9" before "Item 10"
    diacriticInsensitive = 4,  // "e" equals "é"
};
constexpr CompareOptions operator|(CompareOptions a, CompareOptions b) {
    return static_cast<CompareOptions>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
constexpr bool hasOption(CompareOptions set, CompareOptions option) {
    return (static_cast<unsigned>(set) & static_cast<unsigned>(option)) != 0;
}

/// Collation of the locale with the chosen options ("Beta" after "alpha" in en_US, unlike the
/// byte order of the C locale). Texts the options make equal compare equal.
std::weak_ordering compare(std::string_view a, std::string_view b, CompareOptions options,
                           std::string_view locale = {});
/// The locale's collation, case and accents counting ("alpha" before "Alpha" before "beta").
std::weak_ordering localizedCompare(std::string_view a, std::string_view b,
                                    std::string_view locale = {});
std::weak_ordering localizedCaseInsensitiveCompare(std::string_view a, std::string_view b,
                                                   std::string_view locale = {});
/// Bytes that order, compared as `std::string`s, as `compare(…, options, locale)` orders the texts
/// (equal for texts it finds equal): a sort of many texts prepares each one once instead of
/// collating a pair at every comparison.
std::string collationKey(std::string_view text, CompareOptions options = CompareOptions::none,
                         std::string_view locale = {});
/// The Finder's order: case-insensitive and numeric; texts that differ only in case or width
/// still get a fixed order (lower case first, then by scalar values), so only identical texts
/// are equal.
std::weak_ordering localizedStandardCompare(std::string_view a, std::string_view b,
                                            std::string_view locale = {});
/// `needle` occurs in `haystack` ignoring case (full case folding). An empty needle is never
/// contained.
bool localizedCaseInsensitiveContains(std::string_view haystack, std::string_view needle,
                                      std::string_view locale = {});

/// Full Unicode case folding, the locale-free form for comparing texts without case.
std::string caseFolded(std::string_view text);
/// Locale-free lower and upper case.
std::string lowercased(std::string_view text);
std::string uppercased(std::string_view text);
/// Case mapping with a locale's rules (Turkish dotted and dotless i).
std::string lowercased(std::string_view text, std::string_view locale);
/// The first letter of each word in upper case, the rest in lower case, by the locale's rules.
std::string capitalized(std::string_view text, std::string_view locale = {});

// Scalar classes.
bool isLetter(char32_t scalar);          // general category L*
bool isNumber(char32_t scalar);          // general category N*
bool isLetterOrNumber(char32_t scalar);  // L* or N*
bool isWhitespace(char32_t scalar);      // Zs and tab: the platform's "whitespaces"
bool isNewline(char32_t scalar);         // U+000A–U+000D, U+0085, U+2028, U+2029
bool isControl(char32_t scalar);         // Cc: U+0000–U+001F, U+007F–U+009F
bool isPrivateUse(char32_t scalar);      // Co: U+E000–U+F8FF, planes 15 and 16

std::u32string unicodeScalars(std::string_view text);
std::string fromUnicodeScalars(std::u32string_view scalars);
template <class Predicate>
std::string removingScalars(std::string_view text, Predicate&& remove) {
    std::u32string kept;
    for (char32_t scalar : unicodeScalars(text)) {
        if (!remove(scalar)) {
            kept.push_back(scalar);
        }
    }
    return fromUnicodeScalars(kept);
}
/// Drops control characters and private-use glyphs (which status items draw with symbol fonts).
std::string removingControlAndPrivateUse(std::string_view text);

enum class TrimSet {
    whitespace,             // spaces and tabs: a line end is kept
    whitespaceAndNewlines,  // spaces, tabs and line ends
    newlines,               // line ends only
};
bool isInTrimSet(char32_t scalar, TrimSet set);
/// The text without the set's scalars at either end.
std::string trimmed(std::string_view text, TrimSet set = TrimSet::whitespaceAndNewlines);
/// The pieces between line ends ("a\r\nb" gives "a", "", "b" as the platform splits it).
std::vector<std::string> componentsSeparatedByNewlines(std::string_view text);

/// The language's Int(String): an optional sign, then decimal digits only, within 64 bits.
std::optional<std::int64_t> decimalInteger(std::string_view text);

/// User-perceived characters: "é" written as e plus a combining accent is one, a flag is one.
std::size_t graphemeCount(std::string_view text);
/// The first `count` user-perceived characters (the whole text when it has fewer).
std::string graphemePrefix(std::string_view text, std::size_t count);
/// True when the text's first characters are those of `prefix`, character by character and up to
/// canonical equivalence: "e" is not a prefix of "é…" even when the accent is a separate scalar.
bool hasGraphemePrefix(std::string_view text, std::string_view prefix);

}  // namespace tovelin::platform
