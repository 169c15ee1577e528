/*
 * Checks how a URL text is split into parts, how its query becomes a list of items and how percent
 * escapes are decoded. Absent and empty are kept apart throughout: a missing part is std::nullopt,
 * an empty one is an empty value.
 */
#include "platform/foundation/URL.h"

#include <gtest/gtest.h>

namespace tovelin::platform {
namespace {

TEST(URL, SplitsIntoItsParts) {
    struct Row {
        const char* text;
        std::optional<std::string> scheme;
        std::optional<std::string> host;
        std::string path;
        std::optional<std::string> query;
    };
    const Row rows[] = {
        {"tovelin://toggle", "tovelin", "toggle", "", std::nullopt},
        {"TOVELIN://Toggle/", "TOVELIN", "Toggle", "/", std::nullopt},
        {"tovelin:///settings", "tovelin", "", "/settings", std::nullopt},
        {"tovelin:settings/x", "tovelin", std::nullopt, "settings/x", std::nullopt},
        {"tovelin://search?q=a%20b#frag", "tovelin", "search", "", "q=a%20b"},
        {"tovelin://user:pw@host:99/p%2Fq", "tovelin", "host", "/p/q", std::nullopt},
        {"https://[::1]:8080/x", "https", "::1", "/x", std::nullopt},
        {"toggle", std::nullopt, std::nullopt, "toggle", std::nullopt},
        {"1abc:rest", std::nullopt, std::nullopt, "1abc:rest", std::nullopt},
        {"tovelin:", "tovelin", std::nullopt, "", std::nullopt},
        {"x-apple.systempreferences:com.apple.ControlCenter-Settings.extension",
         "x-apple.systempreferences", std::nullopt, "com.apple.ControlCenter-Settings.extension",
         std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        auto url = URL::parse(row.text);
        ASSERT_TRUE(url);
        EXPECT_EQ(url->scheme(), row.scheme);
        EXPECT_EQ(url->host(), row.host);
        EXPECT_EQ(url->path(), row.path);
        EXPECT_EQ(url->query(), row.query);
    }
    EXPECT_FALSE(URL::parse(""));
}

TEST(URL, QueryItemsDecodeNamesAndValues) {
    // Dereferences the parse result unchecked, so pass only texts that parse.
    auto items = [](const char* text) { return URL::parse(text)->queryItems(); };
    EXPECT_EQ(items("tovelin://search"), std::nullopt);
    // A bare "?" gives an empty list; without it, the line above gets no list.
    EXPECT_EQ(items("tovelin://search?"), std::vector<URLQueryItem>{});
    EXPECT_EQ(items("tovelin://search?q=one&q=two&Q=three&flag"),
              (std::vector<URLQueryItem>{
                  {"q", "one"}, {"q", "two"}, {"Q", "three"}, {"flag", std::nullopt}}));
    // "+" is not a space; "=" after the first stays in the value; an empty value is a value.
    EXPECT_EQ(items("x:?q=a+b%3D=c&q="), (std::vector<URLQueryItem>{{"q", "a+b==c"}, {"q", ""}}));
    // Escapes that do not decode leave the text as written; characters a URL may not hold
    // stand for themselves.
    EXPECT_EQ(items("x:?q=100%&r=%FF&s=hello world"),
              (std::vector<URLQueryItem>{{"q", "100%"}, {"r", "%FF"}, {"s", "hello world"}}));
}

TEST(URL, PercentDecodingRefusesMalformedEscapesAndInvalidUTF8) {
    EXPECT_EQ(percentDecoded("caf%C3%A9"), "café");
    EXPECT_EQ(percentDecoded("%zz"), std::nullopt);
    EXPECT_EQ(percentDecoded("%4"), std::nullopt);
    // The escape is well formed, but 0xC3 opens a two-byte UTF-8 sequence that never ends.
    EXPECT_EQ(percentDecoded("%C3"), std::nullopt);
    EXPECT_TRUE(isValidUTF8("plain é"));
    EXPECT_FALSE(isValidUTF8("\xC3("));
}

}  // namespace
}  // namespace tovelin::platform
