/*
 * Checks collation, case mapping, trimming, scalar classes, grapheme handling, regular expressions
 * and locale-aware formatting against fixed expected results. Wider cases sit in tables of rows
 * that a loop runs under SCOPED_TRACE, so a failure names its row. Some tests hold a
 * TemporaryProcessContext for their whole body, because calls given no locale or time zone read
 * it. Two of them change that context halfway and repeat a call, which shows that the default is
 * looked up per call. Others pass the locale or zone explicitly.
 */
#include "platform/foundation/Text.h"

#include <gtest/gtest.h>

#include "platform/foundation/Locale.h"
#include "platform/foundation/ProcessContext.h"
#include "platform/foundation/Regex.h"

namespace tovelin::platform {
namespace {

// Reduces an ordering to -1, 0 or 1. Tables can then hold the expected result as a plain number,
// and a swapped comparison can be checked by negating it.
int sign(std::weak_ordering order) {
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

TEST(TextCompare, CollationFollowsTheLocaleNotTheByteOrder) {
    // Must stay alive to the end of the test: the row with an empty locale and the final check
    // both take their locale from it.
    TemporaryProcessContext context;
    using Compare = std::weak_ordering (*)(std::string_view, std::string_view, std::string_view);
    // Default arguments are lost when calling through a function pointer, so each row carries a
    // locale, and "" stands for "use the context's".
    struct Row {
        const char* name;
        Compare compare;
        const char* a;
        const char* b;
        const char* locale;
        int expected;
    };
    // "Item 9" sorts before "Item 10" because the digits are compared as the numbers 9 and 10;
    // byte by byte, '1' would come before '9'. The ä and z rows use one pair of texts with
    // opposite results, so only the locale can account for the difference.
    const Row rows[] = {
        {"alpha before Beta", localizedStandardCompare, "alpha", "Beta", "en_US", -1},
        {"numeric", localizedStandardCompare, "Item 9", "Item 10", "en_US", -1},
        {"standard order still tells case apart", localizedStandardCompare, "a", "A", "en_US", -1},
        {"case-insensitive equality", localizedCaseInsensitiveCompare, "Tovelin", "TOVELIN",
         "en_US", 0},
        {"accents count without the option", localizedCaseInsensitiveCompare, "resume", "résumé",
         "en_US", -1},
        {"lower case first", localizedCompare, "alpha", "Alpha", "en_US", -1},
        {"profiles sort", localizedCompare, "beta", "Gamma", "en_US", -1},
        {"ä after z in Swedish", localizedCompare, "ä", "z", "sv_SE", 1},
        {"ä before z in German", localizedCompare, "ä", "z", "de_DE", -1},
        {"the context's locale when none is given", localizedCompare, "ä", "z", "", -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(sign(row.compare(row.a, row.b, row.locale)), row.expected);
        // Swapping the arguments must flip the sign, which catches a comparison that favours one
        // side. For the equality row, -0 is still 0.
        EXPECT_EQ(sign(row.compare(row.b, row.a, row.locale)), -row.expected);
    }
    EXPECT_LT(std::string("Beta"), std::string("alpha"));  // what the C locale would answer
    // Both options are needed for a tie here: one evens out r and R, the other e and é.
    EXPECT_EQ(sign(compare("resume", "Résumé",
                           CompareOptions::caseInsensitive | CompareOptions::diacriticInsensitive)),
              0);

    context.context().localeIdentifier = "sv_SE";
    // The same call with an empty locale gave -1 in the table above. It gives 1 now because the
    // context has changed in between.
    EXPECT_EQ(sign(localizedCompare("ä", "z")), 1);
}

// Pairs each of the 21 texts with every text, itself included, under 5 option sets and 3 locales:
// 441 * 15 = 6615 checks that sorting by key and comparing directly agree. No expected order is
// written down, so a new text can be added without working out where it sorts.
TEST(TextCompare, CollationKeysOrderAsTheComparisonOrders) {
    TemporaryProcessContext context;
    // The edge cases matter most: an empty text, a lone space, an ill-formed byte next to the
    // encoded replacement character that it reads as, and "alpha" twice for equality between
    // separate strings.
    const std::string texts[] = {"alpha",   "Alpha",  "ALPHA",  "Beta",          "beta", "Item 9",
                                 "Item 10", "résumé", "resume", "Résumé",        "ä",    "z",
                                 "",        " ",      "a\xff",  "a\xef\xbf\xbd", "Zoë",  "zoe",
                                 "Ωmega",   "日本",   "alpha"};
    const CompareOptions optionSets[] = {
        CompareOptions::none, CompareOptions::caseInsensitive,
        CompareOptions::caseInsensitive | CompareOptions::numeric,
        CompareOptions::diacriticInsensitive,
        CompareOptions::caseInsensitive | CompareOptions::diacriticInsensitive};
    for (const char* locale : {"en_US", "sv_SE", ""}) {
        for (CompareOptions options : optionSets) {
            SCOPED_TRACE(std::string(locale) + " options " +
                         std::to_string(static_cast<unsigned>(options)));
            for (const std::string& a : texts) {
                for (const std::string& b : texts) {
                    SCOPED_TRACE(a + " / " + b);
                    const std::string keyA = collationKey(a, options, locale);
                    const std::string keyB = collationKey(b, options, locale);
                    // Keys are compared as plain bytes, with no locale involved. Two texts must
                    // have identical keys exactly where compare() calls them equal, so a tie under
                    // caseInsensitive has to be a tie between keys too.
                    EXPECT_EQ(sign(keyA <=> keyB), sign(compare(a, b, options, locale)));
                }
            }
        }
    }
}

TEST(TextCompare, CaseInsensitiveContainment) {
    EXPECT_TRUE(localizedCaseInsensitiveContains("Open Tovelin Settings", "tovelin"));
    // The match works on folded text: ß folds to "ss", so a needle of six letters is found in a
    // text of seven.
    EXPECT_TRUE(localizedCaseInsensitiveContains("STRASSE", "straße"));
    // The text spells é as e plus a combining accent and the needle as one scalar, so a match
    // needs canonical equivalence as well as case folding.
    EXPECT_TRUE(localizedCaseInsensitiveContains("re\u0301sume\u0301", "RÉSUMÉ"));
    EXPECT_FALSE(localizedCaseInsensitiveContains("Tovelin", "velinx"));
    // An empty needle counts as not contained, unlike std::string::find, which finds it at
    // position 0.
    EXPECT_FALSE(localizedCaseInsensitiveContains("Tovelin", ""));
}

TEST(TextCase, FoldingAndMappings) {
    EXPECT_EQ(caseFolded("Straße ÄB"), "strasse äb");
    EXPECT_EQ(lowercased("ÀB I"), "àb i");
    // '@' and '[' are the ASCII neighbours of A and Z, and '`' and '{' those of a and z. An
    // off-by-one in a range check would change one of them.
    EXPECT_EQ(lowercased("@AZ[ `az{ Menu-Bar 2"), "@az[ `az{ menu-bar 2");
    // The length is given because a view built from the pointer alone would end at the NUL. The
    // mapping has to carry on past it.
    EXPECT_EQ(lowercased(std::string_view("A\0B", 3)), std::string_view("a\0b", 3));
    EXPECT_EQ(lowercased("I", "tr_TR"), "ı");
    EXPECT_EQ(uppercased("straße"), "STRASSE");
    // Capitalizing also lowers the rest of each word: "wORLD" becomes "World".
    EXPECT_EQ(capitalized("hello wORLD", "en_US"), "Hello World");
}

TEST(TextTrim, TheTwoSetsDifferOnlyInLineEnds) {
    struct Row {
        const char* text;
        const char* whitespace;
        const char* whitespaceAndNewlines;
    };
    // In "\t812.5 \r\n" the whitespace set removes the tab but leaves the space before \r, since
    // trimming stops at the first character outside the set. U+2028 and U+0085 count as line ends,
    // while U+00A0, U+2003 and U+3000 count as whitespace.
    const Row rows[] = {
        {" 42\n", "42\n", "42"},
        {"\t812.5 \r\n", "812.5 \r\n", "812.5"},
        {"\u00A0\u2003wide\u3000", "wide", "wide"},
        {"\u2028line\u0085", "\u2028line\u0085", "line"},
        {"  ", "", ""},
        {"a b", "a b", "a b"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(trimmed(row.text, TrimSet::whitespace), row.whitespace);
        EXPECT_EQ(trimmed(row.text, TrimSet::whitespaceAndNewlines), row.whitespaceAndNewlines);
    }
    EXPECT_EQ(trimmed("\n x \n", TrimSet::newlines), " x ");
    // \r and \n each separate, so a Windows line end leaves an empty component between the two
    // lines.
    EXPECT_EQ(componentsSeparatedByNewlines("first\r\nsecond"),
              (std::vector<std::string>{"first", "", "second"}));
}

TEST(TextScalars, ClassesAndTheRemovalOfControlAndPrivateUse) {
    EXPECT_TRUE(isLetter(U'é'));
    EXPECT_TRUE(isLetter(U'字'));
    EXPECT_TRUE(isNumber(U'٣'));
    EXPECT_FALSE(isLetterOrNumber(U'-'));
    EXPECT_FALSE(isLetterOrNumber(U' '));
    // 0x9F is the last control code of its block and 0xA0, the no-break space, comes right after
    // it, so the pair pins the upper bound.
    EXPECT_TRUE(isControl(0x9F));
    EXPECT_FALSE(isControl(0xA0));
    EXPECT_TRUE(isPrivateUse(0xF8FF));
    // 0x10FFFD is the last private-use scalar of the highest plane, while 0xFFFD below is the
    // replacement character and must not be taken for one.
    EXPECT_TRUE(isPrivateUse(0x10FFFD));
    EXPECT_FALSE(isPrivateUse(0xFFFD));

    // Four scalars go: U+E001, U+0007, U+0085 and U+F0001. The leading space stays, as removal
    // does not trim.
    EXPECT_EQ(removingControlAndPrivateUse("\uE001 Wi\u0007-Fi\u0085\U000F0001!"), " Wi-Fi!");
    EXPECT_EQ(trimmed(removingControlAndPrivateUse("\uF8FF  ")), "");
    // The predicate names what to remove, so the hyphen and the space disappear and letters and
    // digits remain.
    EXPECT_EQ(removingScalars("Bar-tender 2", [](char32_t c) { return !isLetterOrNumber(c); }),
              "Bartender2");
    // Ill-formed bytes read as the replacement character instead of failing.
    EXPECT_EQ(unicodeScalars("a\xff"), (std::u32string{U'a', U'\uFFFD'}));
}

TEST(TextGraphemes, CountsAndPrefixesAreByUserPerceivedCharacter) {
    const std::string decomposed = "e\u0301";         // é as two scalars
    const std::string flag = "\U0001F1E9\U0001F1EA";  // one flag
    const std::string family = "👨\u200D👩\u200D👧";     // one family
    // The text has 2 + 2 + 5 + 1 = 10 scalars but only 4 characters as a reader sees them.
    EXPECT_EQ(graphemeCount(decomposed + flag + family + "x"), 4u);
    EXPECT_EQ(graphemeCount(""), 0u);
    // The prefix of 2 is 11 bytes long, 3 for the accented letter and 8 for the flag. A cut never
    // falls inside a cluster.
    EXPECT_EQ(graphemePrefix(decomposed + flag + "x", 2), decomposed + flag);
    EXPECT_EQ(graphemePrefix("ab", 5), "ab");
    EXPECT_EQ(graphemePrefix("ab", 0), "");

    EXPECT_TRUE(hasGraphemePrefix("com.apple.menuextra.wifi", "com.apple"));
    // By bytes "e" does begin this text, but the first character is é as a whole, so the prefix
    // does not match.
    EXPECT_FALSE(hasGraphemePrefix(decomposed + "x", "e"));
    EXPECT_TRUE(hasGraphemePrefix(decomposed + "x", "\u00E9"));  // canonically equal
    EXPECT_TRUE(hasGraphemePrefix("abc", ""));
    EXPECT_FALSE(hasGraphemePrefix("ab", "abc"));
}

TEST(TextRegex, ThePlatformsSyntaxAndOptions) {
    struct Row {
        const char* pattern;
        RegexOptions options;
        const char* text;
        bool matches;
    };
    // "12345" has no match: 1234 is followed by a digit and 2345 is preceded by one. With
    // ignoreMetacharacters the dot is literal, so "a.b" is not found in "axb".
    const Row rows[] = {
        {"^[A-Za-z0-9._-]+$", RegexOptions::none, "com.tovelin-app_1", true},
        {"^[A-Za-z0-9._-]+$", RegexOptions::none, "com tovelin", false},
        {"^[A-Za-z0-9._:-]+$", RegexOptions::none, "a:b", true},
        {"(?i)bearer\\s+\\S+", RegexOptions::none, "BEARER abc", true},
        {"token", RegexOptions::caseInsensitive, "TOKEN", true},
        {"token", RegexOptions::none, "TOKEN", false},
        {"(?<!\\d)\\d{4}(?!\\d)", RegexOptions::none, "pin 1234.", true},
        {"(?<!\\d)\\d{4}(?!\\d)", RegexOptions::none, "12345", false},
        {"\\bkey\\b", RegexOptions::none, "a key here", true},
        {"^b$", RegexOptions::anchorsMatchLines, "a\nb\nc", true},
        {"^b$", RegexOptions::none, "a\nb\nc", false},
        {"a.b", RegexOptions::dotMatchesLineSeparators, "a\nb", true},
        {"a.b", RegexOptions::ignoreMetacharacters, "axb", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.pattern) + " on " + row.text);
        auto regex = Regex::make(row.pattern, row.options);
        // The pattern must have compiled before the next line dereferences it. A failure here ends
        // the whole test, so later rows do not run.
        ASSERT_TRUE(regex) << regex.error().message;
        EXPECT_EQ(regex->matches(row.text), row.matches);
    }
}

TEST(TextRegex, MatchesReplacementsAndErrors) {
    auto regex = Regex::make("(\\w+)=(\\d+)?");
    ASSERT_TRUE(regex);
    // Positions are byte offsets, also after multi-byte text.
    auto all = regex->allMatches("é a=1 b=");
    ASSERT_EQ(all.size(), 2u);
    // é takes two bytes and the space one, so "a=1" starts at byte 3 and ends before byte 6.
    EXPECT_EQ(all[0].range(), (RegexMatch::Range{3, 6}));
    EXPECT_EQ(all[0].group(2), "1");
    EXPECT_EQ(all[1].text(), "b=");
    // The optional group took no part in this match, which is reported as absent and not as an
    // empty text. A group number the pattern does not have reads the same way.
    EXPECT_EQ(all[1].group(2), std::nullopt);
    EXPECT_EQ(all[1].group(9), std::nullopt);

    auto redacted = Regex::make("(?i)(password=)\\S+");
    // $1 inserts the group as found in the text, so the capitals of "PASSWORD=" survive.
    EXPECT_EQ(*redacted->replacingMatches("PASSWORD=hunter2 ok", "$1<redacted>"),
              "PASSWORD=<redacted> ok");
    EXPECT_TRUE(Regex::make("^x$")->matchesEntirely("x"));
    EXPECT_FALSE(Regex::make("x")->matchesEntirely("xx"));

    auto invalid = Regex::make("(unclosed");
    ASSERT_FALSE(invalid);
    EXPECT_EQ(invalid.error().code, 2048);
}

// Forty a's can be split among the nested repeats in 2^39 ways, and the final b makes each of them
// fail. The engine has to give up: matches() then answers false, and replacingMatches() returns no
// value instead of the unchanged text.
TEST(TextRegex, RunawayBacktrackingStops) {
    auto regex = Regex::make("^(a+)+$");
    ASSERT_TRUE(regex);
    std::string text(40, 'a');
    text += 'b';
    EXPECT_FALSE(regex->matches(text));
    EXPECT_FALSE(regex->replacingMatches(text, "x"));
}

TEST(LocaleFormatting, Lists) {
    EXPECT_EQ(formatList({"A", "B", "C"}, "en_US"), "A, B, and C");
    EXPECT_EQ(formatList({"A", "B"}, "en_US"), "A and B");
    EXPECT_EQ(formatList({"A"}, "en_US"), "A");
    EXPECT_EQ(formatList({}, "en_US"), "");
    EXPECT_EQ(formatList({"A", "B", "C"}, "de_DE"), "A, B und C");
}

// 2023-11-14 22:13:20 UTC, a Tuesday.
constexpr Date kTuesdayNight = Date::fromUnix(1700000000);

TEST(LocaleFormatting, DatesAndComponentsFollowTheTimeZone) {
    TemporaryProcessContext context;
    struct Row {
        const char* zone;
        const char* stamp;
        CalendarComponents parts;
    };
    // Weekdays count from Sunday as 1, so Tuesday is 3. Tokyo is nine hours ahead, which moves
    // 22:13 to 07:13 on Wednesday, 4. An unknown zone gives the same values as the UTC row, not an
    // error.
    const Row rows[] = {
        {"UTC", "20231114-221320", {2023, 11, 14, 22, 13, 20, 3}},
        {"Europe/Berlin", "20231114-231320", {2023, 11, 14, 23, 13, 20, 3}},
        {"Asia/Tokyo", "20231115-071320", {2023, 11, 15, 7, 13, 20, 4}},
        {"America/Los_Angeles", "20231114-141320", {2023, 11, 14, 14, 13, 20, 3}},
        {"Nowhere/Unknown", "20231114-221320", {2023, 11, 14, 22, 13, 20, 3}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.zone);
        EXPECT_EQ(formatDate(kTuesdayNight, "yyyyMMdd-HHmmss", "en_US", row.zone), row.stamp);
        EXPECT_EQ(calendarComponents(kTuesdayNight, row.zone), row.parts);
    }
    EXPECT_EQ(formatDate(kTuesdayNight + seconds(0.25), "HH:mm:ss.SSS"), "22:13:20.250");

    // The context's zone, read at each call.
    context.context().timeZoneIdentifier = "Asia/Tokyo";
    EXPECT_EQ(calendarComponents(kTuesdayNight).weekday, 4);
    EXPECT_EQ(formatDate(kTuesdayNight, "HH:mm"), "07:13");
    EXPECT_FALSE(isKnownTimeZone("Nowhere/Unknown"));
    EXPECT_TRUE(isKnownTimeZone("Europe/Berlin"));
}

TEST(LocaleFormatting, ComponentsAcrossADaylightSavingChange) {
    // Berlin moves from UTC+1 to UTC+2 at 2024-03-31 01:00 UTC.
    const Date change = Date::fromUnix(1711846800);
    CalendarComponents before = calendarComponents(change - seconds(1), "Europe/Berlin");
    CalendarComponents after = calendarComponents(change, "Europe/Berlin");
    EXPECT_EQ(before, (CalendarComponents{2024, 3, 31, 1, 59, 59, 1}));
    // The local clock jumps from 01:59:59 to 03:00:00, so hour 2 does not occur on that day.
    EXPECT_EQ(after, (CalendarComponents{2024, 3, 31, 3, 0, 0, 1}));
    EXPECT_EQ(calendarComponents(change, "UTC").hour, 1);
}

TEST(LocaleFormatting, StylesAndNames) {
    std::string shortForm = formatDate(kTuesdayNight, DateFormatStyle::shortStyle,
                                       DateFormatStyle::shortStyle, "en_US", "UTC");
    // rfind with position 0 tests for a prefix. The rest is left open because the space before PM
    // differs between releases of locale data.
    EXPECT_EQ(shortForm.rfind("11/14/23, 10:13", 0), 0u) << shortForm;
    EXPECT_EQ(formatDate(kTuesdayNight, DateFormatStyle::longStyle, DateFormatStyle::none, "en_US",
                         "UTC"),
              "November 14, 2023");
    EXPECT_EQ(formatDate(kTuesdayNight, DateFormatStyle::longStyle, DateFormatStyle::none, "de_DE",
                         "UTC"),
              "14. November 2023");

    EXPECT_EQ(localizedLanguageName("de", "en_US"), "German");
    EXPECT_EQ(localizedLanguageName("de", "de_DE"), "Deutsch");
    EXPECT_EQ(localizedLocaleName("de_DE", "en_US"), "German (Germany)");
    // An unknown or empty code gives no value; the code itself is not handed back as a name.
    EXPECT_EQ(localizedLanguageName("qx", "en_US"), std::nullopt);
    EXPECT_EQ(localizedLanguageName("", "en_US"), std::nullopt);
}

}  // namespace
}  // namespace tovelin::platform
