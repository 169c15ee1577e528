/*
 * Makes the decisions about menu extras from values already read: which identity an element has,
 * whether it looks like a menu extra, which centre is nearest, and whether two snapshots show a
 * reaction. Identities go through `menuExtraIdentifier`, which sends Apple's items to the alias
 * table by way of `normalizedMenuExtraIdentifier` and keeps a third-party identifier as it is. The
 * positional helpers work on plain numbers, so the element lookup and the move check apply the
 * same rules. Nothing is kept between calls, and an absent value means "unknown" throughout.
 */
#include "menubar/scan/AccessibilityMenuExtraService.h"

#include <cmath>
#include <set>

#include "menubar/scan/AccessibilityMenuBarScanningService.h"
#include "menubar/scan/IdentityText.h"
#include "platform/foundation/Text.h"

namespace tovelin {

namespace {

struct MenuExtraAlias {
    std::string_view key;
    std::string_view identifier;
};

// Keys must be lowercase ASCII letters and digits, because they are compared with lowercased and
// compacted text. Order counts when a text names several: "Sound Display" resolves to the display
// entry, which comes before sound.
constexpr MenuExtraAlias kAliases[] = {
    {"battery", "com.apple.menuextra.battery"},
    {"wifi", "com.apple.menuextra.wifi"},
    {"bluetooth", "com.apple.menuextra.bluetooth"},
    {"clock", "com.apple.menuextra.clock"},
    {"airdrop", "com.apple.menuextra.airdrop"},
    {"focus", "com.apple.menuextra.focusmode"},
    {"focusmode", "com.apple.menuextra.focusmode"},
    {"controlcenter", "com.apple.menuextra.controlcenter"},
    {"display", "com.apple.menuextra.display"},
    {"sound", "com.apple.menuextra.sound"},
    {"airplay", "com.apple.menuextra.airplay"},
    {"nowplaying", "com.apple.menuextra.now-playing"},
    {"siri", "com.apple.menuextra.siri"},
    {"spotlight", "com.apple.menuextra.spotlight"},
};

// Splits at whatever is not a letter or number in Unicode terms, so accented letters stay inside
// their word. Expects text already lowercased.
std::set<std::string> wordTokens(std::string_view lower) {
    std::set<std::string> tokens;
    std::u32string current;
    for (char32_t c : platform::unicodeScalars(lower)) {
        if (platform::isLetterOrNumber(c)) {
            current.push_back(c);
        } else if (!current.empty()) {
            tokens.insert(platform::fromUnicodeScalars(current));
            current.clear();
        }
    }
    // The last word has no separator after it to trigger the insert in the loop.
    if (!current.empty())
        tokens.insert(platform::fromUnicodeScalars(current));
    return tokens;
}

// ASCII only: a byte of a multi-byte UTF-8 character fails the test, as does an empty text.
bool matchesIdentifierPattern(std::string_view text) {
    if (text.empty())
        return false;
    for (char c : text) {
        bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '_' || c == ':' || c == '-';
        if (!allowed)
            return false;
    }
    return true;
}

}  // namespace

std::optional<std::string> AccessibilityMenuExtraService::normalizedMenuExtraIdentifier(
    std::string_view text) {
    std::string lower = platform::lowercased(text);
    // Dropping punctuation and spaces joins split names: "Wi-Fi" becomes "wifi" and "Control
    // Center" becomes "controlcenter".
    std::string compact;
    for (char c : lower) {
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            compact.push_back(c);
    }
    std::set<std::string> tokens = wordTokens(lower);
    for (const MenuExtraAlias& alias : kAliases) {
        // The word test catches names with extra text: "Battery, 80%" compacts to "battery80",
        // which is no key, but its word "battery" is.
        if (alias.key == lower || alias.key == compact || tokens.contains(std::string(alias.key)))
            return std::string(alias.identifier);
    }
    return std::nullopt;
}

std::optional<std::string> AccessibilityMenuExtraService::menuExtraIdentifier(
    std::string_view bundleID, const std::optional<std::string>& rawIdentifier,
    const std::optional<std::string>& label, bool allowLabelFallback, double width) {
    std::string identifier = rawIdentifier ? trimmedIdentityText(*rawIdentifier) : "";
    std::optional<std::string> trimmedLabel;
    if (label)
        trimmedLabel = trimmedIdentityText(*label);

    // Apple's items get only "com.apple.menuextra." identities, and `allowLabelFallback` has no
    // effect on them. An identifier the table does not know falls through to the label, which is
    // used only for an element with a real width.
    if (bundleID.starts_with("com.apple.")) {
        if (!identifier.empty() && identifier.starts_with("com.apple.menuextra."))
            return platform::lowercased(identifier);
        if (!identifier.empty()) {
            if (auto normalized = normalizedMenuExtraIdentifier(identifier))
                return normalized;
        }
        if (width > 0 && trimmedLabel)
            return normalizedMenuExtraIdentifier(*trimmedLabel);
        return std::nullopt;
    }
    // A third-party identifier is returned trimmed but with its case kept, so later comparisons
    // are case-sensitive.
    if (!identifier.empty())
        return identifier;
    // The bundle identifier in front keeps equal labels of different owners apart:
    // "com.example.app" with the slug "sync" gives "com.example.app.menuextra.sync". An empty slug
    // gives no identity.
    if (allowLabelFallback && width > 0 && trimmedLabel) {
        std::string slug = identitySlug(*trimmedLabel);
        if (!slug.empty())
            return std::string(bundleID) + ".menuextra." + slug;
    }
    return std::nullopt;
}

bool AccessibilityMenuExtraService::isMenuExtraLike(const std::optional<std::string>& identifier,
                                                    const std::optional<std::string>& subrole) {
    // The subrole settles the matter alone; the identifier is examined only without it.
    if (subrole && trimmedIdentityText(*subrole) == "AXMenuExtra")
        return true;
    if (!identifier)
        return false;
    std::string trimmed = trimmedIdentityText(*identifier);
    // "_NS:" marks identifiers AppKit generates itself, which say nothing about the role. They are
    // turned away first because the pattern below allows underscore and colon.
    if (trimmed.empty() || trimmed.starts_with("_NS:"))
        return false;
    if (AccessibilityMenuBarScanningService::bundleIdentifier(trimmed))
        return true;
    return trimmed.find(' ') == std::string::npos && trimmed.find('.') != std::string::npos &&
           matchesIdentifierPattern(trimmed);
}

std::optional<double> AccessibilityMenuExtraService::onScreenPreferredCenterX(
    std::optional<double> x, const std::optional<std::vector<platform::Rect>>& screenFrames,
    double tolerance) {
    // NaN must go here, since every range comparison with it would be false and it would pass
    // unchecked when no screens are given.
    if (!x || !std::isfinite(*x))
        return std::nullopt;
    if (!screenFrames || screenFrames->empty())
        return x;
    for (const platform::Rect& frame : *screenFrames) {
        // Both ends are inclusive: a screen from 0 to 1440 with a tolerance of 64 accepts -64 to
        // 1504. The value comes back unchanged, not clamped to the screen.
        if (*x >= frame.minX() - tolerance && *x <= frame.maxX() + tolerance)
            return x;
    }
    return std::nullopt;
}

std::optional<std::size_t> AccessibilityMenuExtraService::nearestCandidateIndex(
    const std::vector<double>& values, std::optional<double> target) {
    if (values.empty())
        return std::nullopt;
    if (!target || values.size() == 1)
        return 0;
    std::size_t best = 0;
    for (std::size_t i = 1; i < values.size(); ++i) {
        // The strict comparison keeps the earlier index on a tie: for 100 and 120 with target 110
        // the result stays 0.
        if (std::abs(values[i] - *target) < std::abs(values[best] - *target))
            best = i;
    }
    return best;
}

std::optional<std::string> AccessibilityMenuExtraService::observedReaction(
    const MenuExtraReactionSignals& before, const MenuExtraReactionSignals& after) {
    // The checks run in order and the first hit names the reaction. An unknown earlier state does
    // not equal false, so a menu or window that may already have been there is not credited to the
    // click.
    if (before.shownMenu == false && after.shownMenu == true)
        return "shownMenu";
    if (before.focusedWindow == false && after.focusedWindow == true)
        return "focusedWindow";
    // Only growth counts; a closing window is no reaction. Going from 2 to 3 windows gives
    // "windowCount 2->3".
    if (before.windowCount && after.windowCount && *before.windowCount < *after.windowCount)
        return "windowCount " + std::to_string(*before.windowCount) + "->" +
               std::to_string(*after.windowCount);
    if (before.windowServerWindowCount && after.windowServerWindowCount &&
        *before.windowServerWindowCount < *after.windowServerWindowCount)
        return "windowServerWindowCount " + std::to_string(*before.windowServerWindowCount) + "->" +
               std::to_string(*after.windowServerWindowCount);
    // Looser than the menu test: an unknown earlier state followed by a known true counts here,
    // and likewise for `selected` below.
    if (before.expanded != true && after.expanded == true)
        return "expanded";
    if (before.selected == true)
        return std::nullopt;
    if (after.selected == true)
        return "selected";
    return std::nullopt;
}

}  // namespace tovelin
