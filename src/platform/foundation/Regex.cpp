/*
 * Compiles patterns with ICU and runs them over UTF-8 text. The four search calls open a fresh
 * matcher over the text's own bytes, so the offsets ICU reports index the caller's text directly,
 * and matches are copied out before that matcher goes away. Replacement works on a UTF-16 copy
 * instead, because it builds new text and returns no offsets. The compiled pattern is shared and
 * only read; the changing state of a search lives in the matcher each call makes for itself.
 */
#include "platform/foundation/Regex.h"

#include <unicode/regex.h>
#include <unicode/utext.h>

#include "platform/foundation/TextInternal.h"

namespace tovelin::platform {

// Defined here so that the header needs no ICU types; Regex holds it through a shared pointer, and
// copies of a Regex share one compiled pattern.
struct Regex::Compiled {
    std::unique_ptr<icu::RegexPattern> pattern;
};

namespace {

// Steps of the match engine before a match gives up: generous for the short texts and patterns
// of the system, small enough that runaway backtracking ends within about a second.
constexpr int32_t kTimeLimit = 1000;

// The bits must be translated one by one, since the two sets are numbered differently:
// caseInsensitive is 1 here, while ICU's 1 is UREGEX_UNIX_LINES.
uint32_t icuFlags(RegexOptions options) {
    uint32_t flags = 0;
    auto add = [&](RegexOptions option, uint32_t flag) {
        if (hasOption(options, option)) {
            flags |= flag;
        }
    };
    add(RegexOptions::caseInsensitive, UREGEX_CASE_INSENSITIVE);
    add(RegexOptions::allowCommentsAndWhitespace, UREGEX_COMMENTS);
    add(RegexOptions::ignoreMetacharacters, UREGEX_LITERAL);
    add(RegexOptions::dotMatchesLineSeparators, UREGEX_DOTALL);
    add(RegexOptions::anchorsMatchLines, UREGEX_MULTILINE);
    add(RegexOptions::useUnixLineSeparators, UREGEX_UNIX_LINES);
    add(RegexOptions::useUnicodeWordBoundaries, UREGEX_UWORD);
    return flags;
}

struct UTextClose {
    void operator()(UText* text) const { utext_close(text); }
};

// A matcher over the UTF-8 bytes themselves, so its positions are byte offsets.
struct Utf8Matcher {
    // Declared before the matcher so that it is destroyed after it. The UText refers to the
    // caller's bytes without copying them, so those must outlive both.
    std::unique_ptr<UText, UTextClose> text;
    std::unique_ptr<icu::RegexMatcher> matcher;
};

// Gives none when ICU cannot open the text or make the matcher, which the search calls report as
// no match. The pattern must outlive the result.
std::optional<Utf8Matcher> openMatcher(const icu::RegexPattern& pattern, std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    Utf8Matcher result;
    result.text.reset(
        utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status));
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    result.matcher.reset(pattern.matcher(status));
    if (U_FAILURE(status) || !result.matcher) {
        return std::nullopt;
    }
    // Attaching the UText is what makes start64 and end64 count bytes; a matcher over a
    // UnicodeString would count UTF-16 units.
    result.matcher->reset(result.text.get());
    result.matcher->setTimeLimit(kTimeLimit, status);
    return result;
}

// Valid only right after a successful find. Both vectors get one entry per group, so an index
// means the same group in each. For "(a)|(b)" on "b" the ranges are 0 to 1, none, 0 to 1.
RegexMatch currentMatch(icu::RegexMatcher& matcher, std::string_view text) {
    RegexMatch match;
    UErrorCode status = U_ZERO_ERROR;
    int32_t count = matcher.groupCount();
    for (int32_t group = 0; group <= count; ++group) {
        int64_t begin = matcher.start64(group, status);
        int64_t end = matcher.end64(group, status);
        // ICU reports -1 for a group that took no part. The status is cleared because ICU calls do
        // nothing once it holds a failure, which would turn the later groups into none as well.
        if (U_FAILURE(status) || begin < 0 || end < begin) {
            status = U_ZERO_ERROR;
            match.ranges.emplace_back(std::nullopt);
            match.groups.emplace_back(std::nullopt);
            continue;
        }
        RegexMatch::Range range{static_cast<size_t>(begin), static_cast<size_t>(end)};
        match.ranges.emplace_back(range);
        match.groups.emplace_back(std::string(text.substr(range.begin, range.end - range.begin)));
    }
    return match;
}

}  // namespace

std::optional<std::string> RegexMatch::group(std::size_t index) const {
    if (index >= groups.size()) {
        return std::nullopt;
    }
    return groups[index];
}

Result<Regex> Regex::make(std::string_view pattern, RegexOptions options) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError where{};
    auto compiled = std::make_shared<Compiled>();
    compiled->pattern.reset(
        icu::RegexPattern::compile(detail::toUnicode(pattern), icuFlags(options), where, status));
    if (U_FAILURE(status) || !compiled->pattern) {
        return fail(makeError("NSCocoaErrorDomain", 2048,
                              "The value “" + std::string(pattern) +
                                  "” is invalid: " + u_errorName(status) + " at offset " +
                                  std::to_string(where.offset) + "."));
    }
    return Regex(std::string(pattern), std::move(compiled));
}

bool Regex::matches(std::string_view text) const {
    return firstMatch(text).has_value();
}

// Unlike find, ICU's matches must consume the whole text: "a" matches "ab" somewhere but not
// entirely. Running out of time also gives false.
bool Regex::matchesEntirely(std::string_view text) const {
    auto matcher = openMatcher(*compiled_->pattern, text);
    if (!matcher) {
        return false;
    }
    UErrorCode status = U_ZERO_ERROR;
    bool matched = matcher->matcher->matches(status);
    return U_SUCCESS(status) && matched;
}

std::optional<RegexMatch> Regex::firstMatch(std::string_view text) const {
    auto matcher = openMatcher(*compiled_->pattern, text);
    if (!matcher) {
        return std::nullopt;
    }
    UErrorCode status = U_ZERO_ERROR;
    // A search that ran out of time sets a failure status and is reported here as no match.
    if (!matcher->matcher->find(status) || U_FAILURE(status)) {
        return std::nullopt;
    }
    return currentMatch(*matcher->matcher, text);
}

std::vector<RegexMatch> Regex::allMatches(std::string_view text) const {
    std::vector<RegexMatch> found;
    auto matcher = openMatcher(*compiled_->pattern, text);
    if (!matcher) {
        return found;
    }
    UErrorCode status = U_ZERO_ERROR;
    // Each find continues after the previous match, and ICU steps forward after an empty one, so
    // the loop ends: "a*" on "ba" gives the ranges 0 to 0, 1 to 2 and 2 to 2. A failure ends it
    // too, keeping the matches already found.
    while (matcher->matcher->find(status) && U_SUCCESS(status)) {
        found.push_back(currentMatch(*matcher->matcher, text));
    }
    return found;
}

Result<std::string> Regex::replacingMatches(std::string_view text,
                                            std::string_view replacement) const {
    UErrorCode status = U_ZERO_ERROR;
    // The matcher refers to this string without copying it, so it must be declared first and stay
    // unchanged until the tail is appended.
    icu::UnicodeString input = detail::toUnicode(text);
    std::unique_ptr<icu::RegexMatcher> matcher(compiled_->pattern->matcher(input, status));
    if (U_FAILURE(status) || !matcher) {
        return fail(makeError("NSCocoaErrorDomain", 2048, "The matcher could not be made."));
    }
    matcher->setTimeLimit(kTimeLimit, status);
    // Match by match rather than replaceAll, which would hide a match that ran out of time.
    icu::UnicodeString pattern = detail::toUnicode(replacement);
    icu::UnicodeString result;
    // Each round copies the text since the last match and then the filled-in template: "(a)(b)"
    // with "$2$1" turns "xab" into "xba". A template naming a group the pattern lacks sets a
    // failure status, which ends the loop and fails the call.
    while (U_SUCCESS(status) && matcher->find(status) && U_SUCCESS(status)) {
        matcher->appendReplacement(result, pattern, status);
    }
    if (U_SUCCESS(status)) {
        matcher->appendTail(result);
    }
    if (U_FAILURE(status)) {
        return fail(makeError("NSCocoaErrorDomain", 2048,
                              std::string("The replacement failed: ") + u_errorName(status) + "."));
    }
    return detail::toUtf8(result);
}

}  // namespace tovelin::platform
