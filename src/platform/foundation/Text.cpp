/*
 * Compares, folds, classifies and cuts UTF-8 text by Unicode rules, mostly through ICU. Most
 * operations convert to UTF-16 or to code points, work there and convert back, so ill-formed input
 * comes back changed rather than causing a failure. Where a function takes a locale, an empty one
 * means the process context's. Collators and the grapheme iterator carry state and are costly to
 * make, so each thread keeps its own and no locks are needed. When ICU cannot provide one, the
 * code falls back to a simpler rule, such as byte order.
 */
#include "platform/foundation/Text.h"

#include <unicode/brkiter.h>
#include <unicode/coll.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <charconv>
#include <map>
#include <memory>

#include "platform/foundation/ProcessContext.h"
#include "platform/foundation/TextInternal.h"

namespace tovelin::platform {

namespace detail {

// The context is read on each call, so a changed process locale applies from the next call on.
std::string localeIdentifier(std::string_view locale) {
    if (!locale.empty()) {
        return std::string(locale);
    }
    return ProcessContext::current()->localeIdentifier;
}

std::string timeZoneIdentifier(std::string_view timeZone) {
    if (!timeZone.empty()) {
        return std::string(timeZone);
    }
    return ProcessContext::current()->timeZoneIdentifier;
}

icu::Locale icuLocale(std::string_view locale) {
    return icu::Locale::createCanonical(localeIdentifier(locale).c_str());
}

}  // namespace detail

namespace {

using detail::toUnicode;
using detail::toUtf8;

// Collators are costly to open and a sort compares many times, so each thread keeps one per
// locale and option set.
icu::Collator* collator(std::string_view locale, CompareOptions options) {
    // Entries are never erased, and each collator sits behind its own pointer, so the raw pointers
    // handed out stay valid until the thread ends.
    thread_local std::map<std::string, std::unique_ptr<icu::Collator>> cache;
    // A sort asks once per text, all in one locale: the last answer is checked first, against the
    // context's identifier read in place.
    thread_local struct {
        std::string identifier;
        CompareOptions options{};
        icu::Collator* collator = nullptr;
    } last;
    // Keeps the context alive while identifier views the string inside it.
    std::shared_ptr<const ProcessContext> context;
    std::string_view identifier = locale;
    if (identifier.empty()) {
        context = ProcessContext::current();
        identifier = context->localeIdentifier;
    }
    if (last.collator && last.options == options && last.identifier == identifier)
        return last.collator;
    const auto remember = [&](icu::Collator* found) {
        last.identifier.assign(identifier);
        last.options = options;
        last.collator = found;
        return found;
    };
    // The options are part of the key because they are set on the collator itself; one shared
    // between option sets would compare by the wrong rules.
    std::string key =
        std::string(identifier) + "/" + std::to_string(static_cast<unsigned>(options));
    auto found = cache.find(key);
    if (found != cache.end()) {
        return remember(found->second.get());
    }
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> made(
        icu::Collator::createInstance(detail::icuLocale(identifier), status));
    // An identifier ICU cannot serve gets the root collator, cached under the name asked for. If
    // that fails as well, nothing is cached and the next call tries again.
    if (U_FAILURE(status) || !made) {
        status = U_ZERO_ERROR;
        made.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status) || !made) {
            return nullptr;
        }
    }
    bool caseless = hasOption(options, CompareOptions::caseInsensitive);
    bool accentless = hasOption(options, CompareOptions::diacriticInsensitive);
    if (accentless) {
        // Primary strength compares base letters only, so "e" and "é" are equal.
        made->setStrength(icu::Collator::PRIMARY);
        // Primary strength also drops case; the case level brings it back when case counts.
        made->setAttribute(UCOL_CASE_LEVEL, caseless ? UCOL_OFF : UCOL_ON, status);
    } else {
        // Secondary strength ignores case but keeps accents: "a" equals "A" and differs from "á".
        // Tertiary tells all three apart.
        made->setStrength(caseless ? icu::Collator::SECONDARY : icu::Collator::TERTIARY);
    }
    // Runs of digits compare by value when this is on, which puts "file9" before "file10".
    made->setAttribute(UCOL_NUMERIC_COLLATION,
                       hasOption(options, CompareOptions::numeric) ? UCOL_ON : UCOL_OFF, status);
    // Taken before the move below leaves made empty.
    icu::Collator* result = made.get();
    cache.emplace(std::move(key), std::move(made));
    return remember(result);
}

std::weak_ordering ordering(int value) {
    if (value < 0) {
        return std::weak_ordering::less;
    }
    if (value > 0) {
        return std::weak_ordering::greater;
    }
    return std::weak_ordering::equivalent;
}

// Bytes compare as unsigned, so for well-formed UTF-8 this is code point order: "z" (0x7A) comes
// before "é" (0xC3 0xA9).
std::weak_ordering byteOrder(std::string_view a, std::string_view b) {
    return ordering(a.compare(b));
}

// One iterator per thread, because setting a text changes it. It is made on first use; a failure
// is kept as null for the rest of the thread, and graphemeEnds then counts code points.
icu::BreakIterator* graphemeBreaks() {
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        // Grapheme clusters do not depend on the locale; the root locale keeps ICU's default out.
        std::unique_ptr<icu::BreakIterator> made(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        return U_SUCCESS(status) ? std::move(made) : nullptr;
    }();
    return iterator.get();
}

// The UTF-16 offsets where each user-perceived character ends.
std::vector<int32_t> graphemeEnds(const icu::UnicodeString& text) {
    // The list is empty for an empty text; otherwise its last entry is the text's length. For "e",
    // U+0301, "x" it is 2, 3, while the fallback by code points gives 1, 2, 3.
    std::vector<int32_t> ends;
    icu::BreakIterator* breaks = graphemeBreaks();
    if (breaks == nullptr) {
        for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
            ends.push_back(text.moveIndex32(i, 1));
        }
        return ends;
    }
    // The iterator refers to the text without copying it, so its positions are read out before
    // this returns. The next call replaces the text.
    breaks->setText(text);
    breaks->first();
    for (int32_t end = breaks->next(); end != icu::BreakIterator::DONE; end = breaks->next()) {
        ends.push_back(end);
    }
    return ends;
}

const icu::Normalizer2* nfc() {
    UErrorCode status = U_ZERO_ERROR;
    // ICU owns this shared instance; it must not be deleted.
    const icu::Normalizer2* normalizer = icu::Normalizer2::getNFCInstance(status);
    return U_SUCCESS(status) ? normalizer : nullptr;
}

// Brings composed and decomposed spellings to one form, so "é" as one code point equals "e"
// followed by U+0301. If ICU fails, the text comes back unchanged.
icu::UnicodeString normalized(const icu::UnicodeString& text) {
    const icu::Normalizer2* normalizer = nfc();
    if (normalizer == nullptr) {
        return text;
    }
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString result = normalizer->normalize(text, status);
    return U_SUCCESS(status) ? result : text;
}

}  // namespace

// Equivalent here means equal under the options, not the same bytes: without regard to case, "a"
// and "A" are equivalent. A sort that needs a fixed order for such texts needs a further
// tie-break, as localizedStandardCompare has.
std::weak_ordering compare(std::string_view a, std::string_view b, CompareOptions options,
                           std::string_view locale) {
    icu::Collator* active = collator(locale, options);
    if (active == nullptr) {
        return byteOrder(a, b);
    }
    UErrorCode status = U_ZERO_ERROR;
    UCollationResult result =
        active->compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
                            icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
    if (U_FAILURE(status)) {
        return byteOrder(a, b);
    }
    return ordering(result);
}

// Comparing two keys byte by byte gives the collator's order, so a sort can make one key per text
// instead of collating at each comparison. Keys can be compared only when made with the same
// locale and options.
std::string collationKey(std::string_view text, CompareOptions options, std::string_view locale) {
    icu::Collator* active = collator(locale, options);
    if (active == nullptr) {
        return std::string(text);  // compare() falls back to the byte order as well
    }
    const icu::UnicodeString unicode = toUnicode(text);
    // A first guess at the size: 3 bytes of text get 28. Too small a guess costs one more round,
    // not a wrong key.
    std::string key(text.size() * 4 + 16, '\0');
    for (;;) {
        const int32_t length = active->getSortKey(unicode, reinterpret_cast<uint8_t*>(key.data()),
                                                  static_cast<int32_t>(key.size()));
        // ICU returns the length the full key needs, its 0 end included, even when the buffer is
        // too small. The content is usable only if it fitted.
        if (length <= static_cast<int32_t>(key.size())) {
            // A returned length of 9 leaves 8 bytes. ICU returns 0 on failure, and the max turns
            // that into an empty key instead of letting the subtraction wrap.
            key.resize(static_cast<std::size_t>(std::max(length, 1)) - 1);  // without its 0 end
            return key;
        }
        key.resize(static_cast<std::size_t>(length));
    }
}

std::weak_ordering localizedCompare(std::string_view a, std::string_view b,
                                    std::string_view locale) {
    return compare(a, b, CompareOptions::none, locale);
}

std::weak_ordering localizedCaseInsensitiveCompare(std::string_view a, std::string_view b,
                                                   std::string_view locale) {
    return compare(a, b, CompareOptions::caseInsensitive, locale);
}

// Three passes, each deciding only what the one before left equal. Number value and letters come
// first, so "file2" precedes "File10"; then case separates "a" from "A"; last the bytes, which put
// "file01" before "file1". Only identical texts come out equivalent.
std::weak_ordering localizedStandardCompare(std::string_view a, std::string_view b,
                                            std::string_view locale) {
    std::weak_ordering order =
        compare(a, b, CompareOptions::caseInsensitive | CompareOptions::numeric, locale);
    if (order != 0) {
        return order;
    }
    order = compare(a, b, CompareOptions::numeric, locale);
    return order != 0 ? order : byteOrder(a, b);
}

bool localizedCaseInsensitiveContains(std::string_view haystack, std::string_view needle,
                                      std::string_view locale) {
    // Without this an empty needle would be found in every text.
    if (needle.empty()) {
        return false;
    }
    // Turkish and Azerbaijani fold the dotted and dotless i their own way.
    std::string language = detail::icuLocale(locale).getLanguage();
    uint32_t foldOptions = (language == "tr" || language == "az") ? U_FOLD_CASE_EXCLUDE_SPECIAL_I
                                                                  : U_FOLD_CASE_DEFAULT;
    // Both sides go through the same steps so that spellings agree: "STRASSE" is found in
    // "straße", as folding turns "ß" into "ss". Accents still count, so "resume" is not found in
    // "résumé".
    icu::UnicodeString folded = normalized(toUnicode(haystack)).foldCase(foldOptions);
    icu::UnicodeString foldedNeedle = normalized(toUnicode(needle)).foldCase(foldOptions);
    // The position refers to the folded text, whose length can differ from the original's, so only
    // whether there is one is used.
    return folded.indexOf(foldedNeedle) >= 0;
}

// The same for every locale, which suits keys and equality tests. The length can change: "ß"
// becomes "ss".
std::string caseFolded(std::string_view text) {
    return toUtf8(toUnicode(text).foldCase(U_FOLD_CASE_DEFAULT));
}

std::string lowercased(std::string_view text) {
    // Plain ASCII lowers byte by byte under the root locale's rules: no round trip through UTF-16.
    if (std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; })) {
        std::string lower(text);
        for (char& c : lower)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return lower;
    }
    // The root locale lowers "I" to "i" whatever the user's language.
    return toUtf8(toUnicode(text).toLower(icu::Locale::getRoot()));
}

// The result can be longer than the text: "straße" becomes "STRASSE".
std::string uppercased(std::string_view text) {
    return toUtf8(toUnicode(text).toUpper(icu::Locale::getRoot()));
}

// Follows the language's own rules: under "tr", "I" becomes the dotless "ı".
std::string lowercased(std::string_view text, std::string_view locale) {
    return toUtf8(toUnicode(text).toLower(detail::icuLocale(locale)));
}

// Raises the start of each word and lowers the rest, so "hELLO wORLD" becomes "Hello World".
std::string capitalized(std::string_view text, std::string_view locale) {
    icu::Locale active = detail::icuLocale(locale);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> words(
        icu::BreakIterator::createWordInstance(active, status));
    icu::UnicodeString value = toUnicode(text);
    // With a null iterator, toTitle finds the word starts by ICU's default rules.
    if (U_FAILURE(status)) {
        words.reset();
    }
    return toUtf8(value.toTitle(words.get(), active));
}

// Tests the general category against a mask of all the letter categories. Combining marks are not
// letters, so a decomposed "é" is a letter followed by a non-letter.
bool isLetter(char32_t scalar) {
    return (U_GET_GC_MASK(static_cast<UChar32>(scalar)) & U_GC_L_MASK) != 0;
}

// Covers more than decimal digits: "½" and the Roman numeral "Ⅷ" count too, so true does not mean
// the scalar can be read as a digit.
bool isNumber(char32_t scalar) {
    return (U_GET_GC_MASK(static_cast<UChar32>(scalar)) & U_GC_N_MASK) != 0;
}

bool isLetterOrNumber(char32_t scalar) {
    return isLetter(scalar) || isNumber(scalar);
}

bool isWhitespace(char32_t scalar) {
    // Tab is a control character by category, so it is named separately. The no-break space U+00A0
    // counts; line breaks do not and belong to isNewline.
    return scalar == U'\t' || u_charType(static_cast<UChar32>(scalar)) == U_SPACE_SEPARATOR;
}

bool isNewline(char32_t scalar) {
    // The range holds line feed, vertical tab, form feed and carriage return; then come next line
    // and the line and paragraph separators.
    return (scalar >= 0x0A && scalar <= 0x0D) || scalar == 0x85 || scalar == 0x2028 ||
           scalar == 0x2029;
}

// True for tab and line breaks as well, but not for format characters such as the zero-width
// joiner U+200D.
bool isControl(char32_t scalar) {
    return u_charType(static_cast<UChar32>(scalar)) == U_CONTROL_CHAR;
}

bool isPrivateUse(char32_t scalar) {
    return u_charType(static_cast<UChar32>(scalar)) == U_PRIVATE_USE_CHAR;
}

std::u32string unicodeScalars(std::string_view text) {
    std::u32string scalars;
    scalars.reserve(text.size());
    int32_t length = static_cast<int32_t>(text.size());
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    for (int32_t i = 0; i < length;) {
        UChar32 scalar = 0;
        // Moves i past at least one byte even when the bytes are ill-formed, so the loop always
        // ends. It then sets a negative scalar, replaced below: the bytes 61 FF 62 give "a",
        // U+FFFD, "b".
        U8_NEXT(bytes, i, length, scalar);
        scalars.push_back(scalar < 0 ? U'\uFFFD' : static_cast<char32_t>(scalar));
    }
    return scalars;
}

std::string fromUnicodeScalars(std::u32string_view scalars) {
    std::string out;
    out.reserve(scalars.size());
    for (char32_t scalar : scalars) {
        // The append macro below does no checking, so surrogates and values beyond U+10FFFF must
        // be replaced first; four bytes are then enough for any scalar.
        if (scalar > 0x10FFFF || (scalar >= 0xD800 && scalar <= 0xDFFF)) {
            scalar = U'\uFFFD';
        }
        uint8_t buffer[4];
        int32_t length = 0;
        U8_APPEND_UNSAFE(buffer, length, static_cast<UChar32>(scalar));
        out.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(length));
    }
    return out;
}

// Tabs and line breaks are control characters and match this test too, so a caller that needs
// lines must split the text first.
std::string removingControlAndPrivateUse(std::string_view text) {
    return removingScalars(
        text, [](char32_t scalar) { return isControl(scalar) || isPrivateUse(scalar); });
}

bool isInTrimSet(char32_t scalar, TrimSet set) {
    switch (set) {
        case TrimSet::whitespace:
            return isWhitespace(scalar);
        case TrimSet::newlines:
            return isNewline(scalar);
        case TrimSet::whitespaceAndNewlines:
            return isWhitespace(scalar) || isNewline(scalar);
    }
    return false;
}

// Trims whole scalars, so a character of several bytes is never cut. For "  a b " the bounds end
// at 2 and 5, giving "a b"; the inner space stays.
std::string trimmed(std::string_view text, TrimSet set) {
    std::u32string scalars = unicodeScalars(text);
    size_t begin = 0;
    size_t end = scalars.size();
    // The begin < end test stops a text made only of trimmed characters at its end, which gives an
    // empty result.
    while (begin < end && isInTrimSet(scalars[begin], set)) {
        ++begin;
    }
    while (end > begin && isInTrimSet(scalars[end - 1], set)) {
        --end;
    }
    return fromUnicodeScalars(std::u32string_view(scalars).substr(begin, end - begin));
}

std::vector<std::string> componentsSeparatedByNewlines(std::string_view text) {
    std::vector<std::string> pieces;
    std::u32string current;
    for (char32_t scalar : unicodeScalars(text)) {
        // Each newline scalar separates on its own, so "a\r\nb" gives "a", "" and "b".
        if (isNewline(scalar)) {
            pieces.push_back(fromUnicodeScalars(current));
            current.clear();
        } else {
            current.push_back(scalar);
        }
    }
    // Added even when empty, so there is always one piece more than there are newlines: an empty
    // text gives one empty piece, and "a\n" gives "a" and "".
    pieces.push_back(fromUnicodeScalars(current));
    return pieces;
}

std::size_t graphemeCount(std::string_view text) {
    return graphemeEnds(toUnicode(text)).size();
}

// Never splits a user-perceived character: a prefix of 1 of "e", U+0301, "x" keeps both the letter
// and its accent.
std::string graphemePrefix(std::string_view text, std::size_t count) {
    if (count == 0) {
        return {};
    }
    icu::UnicodeString value = toUnicode(text);
    std::vector<int32_t> ends = graphemeEnds(value);
    if (count >= ends.size()) {
        return toUtf8(value);
    }
    // The entry is the UTF-16 offset where the last wanted character ends, which is also the
    // length to take. The check above keeps the index in range.
    return toUtf8(value.tempSubString(0, ends[count - 1]));
}

// Compares character by character, so "e" is not a prefix of a text starting with "é", however
// that is spelled. Case counts, and an empty prefix always matches.
bool hasGraphemePrefix(std::string_view text, std::string_view prefix) {
    icu::UnicodeString value = toUnicode(text);
    icu::UnicodeString start = toUnicode(prefix);
    std::vector<int32_t> valueEnds = graphemeEnds(value);
    std::vector<int32_t> startEnds = graphemeEnds(start);
    // Also keeps the loop's index within valueEnds.
    if (startEnds.size() > valueEnds.size()) {
        return false;
    }
    int32_t valueBegin = 0;
    int32_t startBegin = 0;
    for (size_t i = 0; i < startEnds.size(); ++i) {
        icu::UnicodeString a = value.tempSubString(valueBegin, valueEnds[i] - valueBegin);
        icu::UnicodeString b = start.tempSubString(startBegin, startEnds[i] - startBegin);
        // Normalizing each character lets composed and decomposed spellings of it match, though
        // their lengths differ; that is why the two begin offsets advance separately.
        if (normalized(a) != normalized(b)) {
            return false;
        }
        valueBegin = valueEnds[i];
        startBegin = startEnds[i];
    }
    return true;
}

// Accepts one optional sign and then only digits, to the end of the text. Spaces, "12a", a lone
// "-" and values beyond 64-bit range give none.
std::optional<std::int64_t> decimalInteger(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return std::nullopt;
    // Read as unsigned because the magnitude of the smallest value, 9223372036854775808, does not
    // fit a signed integer. An unsigned read also refuses a second sign, so "--5" gives none.
    std::uint64_t magnitude = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    if (negative) {
        // The negative side reaches one further than the positive: 9223372036854775808 is accepted
        // here and refused without the minus.
        if (magnitude > static_cast<std::uint64_t>(INT64_MAX) + 1)
            return std::nullopt;
        // Negated while unsigned, where wrapping is defined: 5 becomes 2^64 - 5, which converts to
        // -5. Negating the smallest value as a signed integer would overflow.
        return static_cast<std::int64_t>(0 - magnitude);
    }
    if (magnitude > static_cast<std::uint64_t>(INT64_MAX))
        return std::nullopt;
    return static_cast<std::int64_t>(magnitude);
}

}  // namespace tovelin::platform
