/*
 * Cleans and cuts identity texts without keeping any state: trimming takes a short path for plain
 * ASCII, while slugs and dotted identifiers are handled byte by byte.
 */
#include "menubar/scan/IdentityText.h"

#include <algorithm>

#include "platform/foundation/Text.h"

namespace tovelin {

std::string trimmedIdentityText(std::string_view text) {
    // Plain ASCII (every identifier, most titles) trims without decoding: of its characters only
    // tab, the line breaks and space are whitespace or newlines.
    const bool ascii = std::all_of(text.begin(), text.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    // Other scripts have white space of several bytes, which the byte loops below could not
    // recognise.
    if (!ascii)
        return platform::trimmed(text, platform::TrimSet::whitespaceAndNewlines);
    auto trims = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && trims(text[begin]))
        ++begin;
    // Stops at `begin`, so a text of nothing but white space gives an empty string.
    while (end > begin && trims(text[end - 1]))
        --end;
    return std::string(text.substr(begin, end - begin));
}

std::string identitySlug(std::string_view text) {
    std::string lower = platform::lowercased(text);
    std::string slug;
    bool pendingDash = false;
    for (char c : lower) {
        bool keep = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!keep) {
            pendingDash = true;
            continue;
        }
        // The dash is written only once another kept character follows, so none can lead or trail.
        // Each byte of a non-ASCII letter counts as dropped: "Café 2" gives "caf-2".
        if (pendingDash && !slug.empty())
            slug.push_back('-');
        pendingDash = false;
        slug.push_back(c);
    }
    return slug;
}

std::optional<std::string> lastDotComponent(std::string_view identifier) {
    std::size_t end = identifier.size();
    while (end > 0) {
        // `end` is above zero here, so the subtraction cannot wrap. For "com.app.." two empty
        // pieces are skipped, moving `end` from 9 to 8 to 7, before "app" is returned.
        std::size_t dot = identifier.rfind('.', end - 1);
        std::size_t start = dot == std::string_view::npos ? 0 : dot + 1;
        if (start < end)
            return std::string(identifier.substr(start, end - start));
        if (dot == std::string_view::npos)
            break;
        end = dot;
    }
    return std::nullopt;
}

}  // namespace tovelin
