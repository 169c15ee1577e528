#pragma once
// Regular expressions with the platform's syntax and options: ICU's engine, the one the
// platform's own regular-expression class runs (lookbehind, inline flags such as "(?i)", "\b",
// "\s", replacement templates with "$1").
//
// Texts are UTF-8 and match positions are byte offsets into them. Matching has a fixed work
// limit, so a pattern that backtracks without end on outside input stops instead of hanging:
// the matching calls then report what they found so far, and `replacingMatches` fails. A `Regex`
// is immutable and may be shared and used from any thread.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Result.h"

namespace tovelin::platform {

enum class RegexOptions : unsigned {
    none = 0,
    caseInsensitive = 1,
    allowCommentsAndWhitespace = 2,
    ignoreMetacharacters = 4,  // the pattern is a literal text
    dotMatchesLineSeparators = 8,
    anchorsMatchLines = 16,  // "^" and "$" at every line
    useUnixLineSeparators = 32,
    useUnicodeWordBoundaries = 64,
};
constexpr RegexOptions operator|(RegexOptions a, RegexOptions b) {
    return static_cast<RegexOptions>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
constexpr bool hasOption(RegexOptions set, RegexOptions option) {
    return (static_cast<unsigned>(set) & static_cast<unsigned>(option)) != 0;
}

struct RegexMatch {
    struct Range {
        std::size_t begin = 0;  // byte offsets
        std::size_t end = 0;
        bool operator==(const Range&) const = default;
    };
    /// Index 0 is the whole match; a group that took no part is none.
    std::vector<std::optional<Range>> ranges;
    std::vector<std::optional<std::string>> groups;

    Range range() const { return *ranges.at(0); }
    const std::string& text() const { return *groups.at(0); }
    /// The text of group `index`; none when it took no part or does not exist.
    std::optional<std::string> group(std::size_t index) const;
};

class Regex {
  public:
    /// Compiles the pattern; a syntax error is an error of domain "NSCocoaErrorDomain", code 2048,
    /// naming the pattern.
    static Result<Regex> make(std::string_view pattern, RegexOptions options = RegexOptions::none);

    const std::string& pattern() const { return pattern_; }

    /// True when the pattern matches somewhere in the text.
    bool matches(std::string_view text) const;
    /// True when the pattern matches the whole text.
    bool matchesEntirely(std::string_view text) const;
    std::optional<RegexMatch> firstMatch(std::string_view text) const;
    std::vector<RegexMatch> allMatches(std::string_view text) const;
    /// Every match replaced by the template ("$1" is group 1, "\$" a dollar sign).
    Result<std::string> replacingMatches(std::string_view text, std::string_view replacement) const;

    struct Compiled;  // the ICU pattern

  private:
    Regex(std::string pattern, std::shared_ptr<const Compiled> compiled)
        : pattern_(std::move(pattern)), compiled_(std::move(compiled)) {}
    std::string pattern_;
    std::shared_ptr<const Compiled> compiled_;
};

}  // namespace tovelin::platform
