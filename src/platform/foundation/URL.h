#pragma once
// Uniform resource locators as the platform's URL and URL components read them (the generic
// syntax of RFC 3986): scheme, the authority's host, path, query with its items, fragment.
//
// Reading is lenient the way the platform's is since it began encoding invalid characters: a
// space or another character that a URL may not hold stands for itself, and so does a "%" that
// does not start a valid escape. Only an empty text is not a URL. A text without a scheme is a
// relative URL (no scheme). Decoded parts fall back to the text as written when the escapes do
// not decode to valid UTF-8. Values; any thread.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovelin::platform {

struct URLQueryItem {
    std::string name;
    std::optional<std::string> value;  // none for an item without "="

    bool operator==(const URLQueryItem&) const = default;
};

class URL {
  public:
    /// None for the empty text.
    static std::optional<URL> parse(std::string_view text);

    const std::string& absoluteString() const { return text_; }
    /// As written (not lower-cased); none for a relative URL.
    const std::optional<std::string>& scheme() const { return scheme_; }
    /// Percent-decoded, without user information and port; none without an authority ("//"),
    /// empty for an empty authority ("tovelin:///settings").
    std::optional<std::string> host() const;
    /// Percent-decoded.
    std::string path() const;
    /// As written, without the "?"; none when the URL has no "?".
    const std::optional<std::string>& query() const { return query_; }
    const std::optional<std::string>& fragment() const { return fragment_; }
    /// The query split at "&", each item at its first "=", names and values percent-decoded; none
    /// without a query, empty for an empty one.
    std::optional<std::vector<URLQueryItem>> queryItems() const;

  private:
    std::string text_;
    std::optional<std::string> scheme_;
    std::optional<std::string> authority_;
    std::string path_;
    std::optional<std::string> query_;
    std::optional<std::string> fragment_;
};

/// The text with its "%XX" escapes decoded; none when an escape is malformed or the result is
/// not valid UTF-8.
std::optional<std::string> percentDecoded(std::string_view text);

/// True when the bytes are well-formed UTF-8.
bool isValidUTF8(std::string_view text);

}  // namespace tovelin::platform
