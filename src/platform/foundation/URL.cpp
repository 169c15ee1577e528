/*
 * Cuts a URL text into raw parts and decodes percent escapes only when a part is read. URL::parse
 * narrows one view step by step: scheme, fragment, query, authority, and what remains is the path.
 * Because the stored parts stay as written, an escaped "&" or ":" cannot be taken for a separator
 * when host() and queryItems() split them further.
 */
#include "platform/foundation/URL.h"

#include <unicode/utf8.h>

#include <cstdint>

namespace tovelin::platform {

namespace {

bool isSchemeCharacter(char c, bool first) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (first) {
        return letter;
    }
    return letter || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// The fallback covers the whole part: one bad escape leaves the good ones undecoded too, so
// "a%20b%" stays "a%20b%".
std::string decodedOrAsWritten(std::string_view text) {
    auto decoded = percentDecoded(text);
    return decoded ? *decoded : std::string(text);
}

}  // namespace

bool isValidUTF8(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t offset = 0;
    while (offset < length) {
        UChar32 scalar = 0;
        // U8_NEXT moves offset past the sequence it reads and sets a negative scalar for an
        // ill-formed one. Empty text is valid.
        U8_NEXT(bytes, offset, length, scalar);
        if (scalar < 0) {
            return false;
        }
    }
    return true;
}

// A "+" stays a plus; only "%XX" is decoded.
std::optional<std::string> percentDecoded(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            result.push_back(text[i]);
            continue;
        }
        // Two digits must follow: in "%4", i + 2 is 2 and equals the size, so decoding fails.
        if (i + 2 >= text.size()) {
            return std::nullopt;
        }
        const int high = hexValue(text[i + 1]);
        const int low = hexValue(text[i + 2]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        result.push_back(static_cast<char>(high * 16 + low));
        // Skips the two digits; the loop's own step passes the "%".
        i += 2;
    }
    // Checked on the whole result, since one character may span several escapes: "%C3%A9" is a
    // single "é".
    if (!isValidUTF8(result)) {
        return std::nullopt;
    }
    return result;
}

std::optional<URL> URL::parse(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    URL url;
    url.text_ = std::string(text);
    std::string_view rest = text;

    // A scheme is a letter, then letters, digits, "+", "-" or ".", before the first ":"; a ":"
    // after anything else belongs to a relative path.
    if (auto colon = rest.find(':'); colon != std::string_view::npos && colon > 0) {
        bool valid = true;
        for (std::size_t i = 0; i < colon; ++i) {
            valid = valid && isSchemeCharacter(rest[i], i == 0);
        }
        // In "a/b:c" the slash fails the test, so the whole text stays a path.
        if (valid) {
            url.scheme_ = std::string(rest.substr(0, colon));
            rest.remove_prefix(colon + 1);
        }
    }
    // The fragment goes first because it may hold a "?": "a#b?c" has the fragment "b?c" and no
    // query.
    if (auto hash = rest.find('#'); hash != std::string_view::npos) {
        url.fragment_ = std::string(rest.substr(hash + 1));
        rest = rest.substr(0, hash);
    }
    if (auto question = rest.find('?'); question != std::string_view::npos) {
        url.query_ = std::string(rest.substr(question + 1));
        rest = rest.substr(0, question);
    }
    // With query and fragment already gone, only a "/" or the end can close the authority. The
    // path keeps its leading slash.
    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        const auto slash = rest.find('/');
        url.authority_ = std::string(rest.substr(0, slash));
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
    }
    url.path_ = std::string(rest);
    return url;
}

std::optional<std::string> URL::host() const {
    if (!authority_) {
        return std::nullopt;
    }
    std::string_view host = *authority_;
    if (auto at = host.rfind('@'); at != std::string_view::npos) {
        host.remove_prefix(at + 1);
    }
    if (!host.empty() && host.front() == '[') {
        // An IPv6 literal: its colons are not a port.
        const auto close = host.find(']');
        // For "[::1]:80" the bracket closes at 4, so three characters, "::1", are taken.
        return std::string(
            host.substr(1, close == std::string_view::npos ? host.size() - 1 : close - 1));
    }
    if (auto colon = host.find(':'); colon != std::string_view::npos) {
        host = host.substr(0, colon);
    }
    return decodedOrAsWritten(host);
}

std::string URL::path() const {
    return decodedOrAsWritten(path_);
}

std::optional<std::vector<URLQueryItem>> URL::queryItems() const {
    if (!query_) {
        return std::nullopt;
    }
    std::vector<URLQueryItem> items;
    // Without this return the loop would yield one item with an empty name.
    if (query_->empty()) {
        return items;
    }
    std::string_view rest = *query_;
    while (true) {
        const auto amp = rest.find('&');
        std::string_view item = rest.substr(0, amp);
        URLQueryItem parsed;
        // "a=b=c" gives the value "b=c"; "a=" has an empty value, while "a" has none. An empty
        // piece, as in "a&&b", still becomes an item.
        if (auto equals = item.find('='); equals != std::string_view::npos) {
            parsed.name = decodedOrAsWritten(item.substr(0, equals));
            parsed.value = decodedOrAsWritten(item.substr(equals + 1));
        } else {
            parsed.name = decodedOrAsWritten(item);
        }
        items.push_back(std::move(parsed));
        if (amp == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(amp + 1);
    }
    return items;
}

}  // namespace tovelin::platform
