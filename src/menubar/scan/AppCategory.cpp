/*
 * Sorts an owning application into a category, and names and draws the system's own menu extras.
 * The category takes up to two stages: text tests on the bundle identifier and the lower-cased
 * name, then, when these decide nothing and a bundle location is given, the category text that
 * bundle declares. Apple identifiers have tests of their own and never reach the second stage.
 * Menu extras are found by exact identifier in one table that serves both names and symbols, with
 * fallbacks for unknown ones. The tables and the two rule indexes stay unchanged once built.
 */
#include "menubar/scan/AppCategory.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <iterator>
#include <vector>

#include "menubar/scan/IdentityText.h"
#include "platform/appkit/Bundle.h"
#include "platform/foundation/Symbol.h"
#include "platform/foundation/Text.h"

namespace tovelin {

namespace {

// The match is byte by byte, so case counts and the parts must be spelled in the case of the
// tested text.
bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

bool containsAny(std::string_view text, std::initializer_list<std::string_view> parts) {
    for (std::string_view part : parts) {
        if (contains(text, part))
            return true;
    }
    return false;
}

// The groups are tried from top to bottom and the first match wins: "com.apple.dt.Xcode" passes
// five groups and ends in developerTools. An identifier that no group names counts as system, so
// there is always an answer.
AppCategory appleCategory(std::string_view id) {
    // Both spellings of the preferences identifier are listed because the search does not fold
    // case.
    if (containsAny(id, {"controlcenter", "SystemPreferences", "Finder", "systempreferences",
                         "Spotlight", "SystemUIServer", "dock", "loginwindow"}))
        return AppCategory::system;
    if (containsAny(id, {"Music", "iTunes", "Photos", "GarageBand", "iMovie", "FinalCut"}))
        return AppCategory::creativity;
    if (containsAny(id, {"Safari", "Mail", "Calendar", "Notes", "Reminders", "Pages", "Numbers",
                         "Keynote"}))
        return AppCategory::productivity;
    if (containsAny(id, {"Messages", "FaceTime"}))
        return AppCategory::social;
    if (containsAny(id, {"News", "Weather", "Books", "Stocks"}))
        return AppCategory::infoAndReading;
    if (containsAny(id, {"Xcode", "Terminal", "Instruments", "FileMerge"}))
        return AppCategory::developerTools;
    return AppCategory::system;
}

/// One row of the identity tests: what is tested, the texts, the category.
struct IdentityRule {
    // True tests the lower-cased application name, false the bundle identifier.
    bool testsName;
    // No text here may be empty: the index files each one under its first byte.
    std::initializer_list<std::string_view> parts;
    AppCategory category;
};

// The order matters: "figma" must win over "fig", the tool names over the generic words.
const IdentityRule kIdentityRules[] = {
    {false,
     {"github", "gitlab", "docker", "iterm", "vscode", "jetbrains", "sublime", "tower", "cursor"},
     AppCategory::developerTools},
    {false, {"figma"}, AppCategory::creativity},
    {false, {"fig"}, AppCategory::developerTools},
    {true, {"xcode", "terminal"}, AppCategory::developerTools},
    {false,
     {"1password",   "bitwarden", "lastpass",  "dashlane",    "dropbox",     "google.drive",
      "onedrive",    "icloud",    "alfred",    "raycast",     "bartender",   "cleanmymac",
      "amphetamine", "caffeine",  "rectangle", "magnet",      "clipboard",   "paste",
      "vpn",         "mullvad",   "wireguard", "tunnelblick", "littlesnitch"},
     AppCategory::utilities},
    {true, {"vpn"}, AppCategory::utilities},
    {false,
     {"notion", "obsidian", "todoist", "things", "omnifocus", "fantastical", "spark", "airmail"},
     AppCategory::productivity},
    {false,
     {"slack", "discord", "zoom", "teams", "skype", "telegram", "whatsapp", "signal", "messenger"},
     AppCategory::social},
    {true, {"chat"}, AppCategory::social},
    {false,
     {"spotify", "soundcloud", "audiohijack", "airfoil", "adobe", "sketch", "affinity"},
     AppCategory::creativity},
    {true, {"music", "audio"}, AppCategory::creativity},
    {false, {"coinbase", "exodus", "ledger", "crypto"}, AppCategory::finance},
    {true, {"wallet", "bitcoin", "trading", "stock"}, AppCategory::finance},
    {false, {"strava", "fitness", "workout"}, AppCategory::healthAndFitness},
    {true, {"health"}, AppCategory::healthAndFitness},
};

// Doubles as the "no rule matched" value, since it is one past the last valid index and loses
// every std::min against a real match.
constexpr std::size_t kIdentityRuleCount = std::size(kIdentityRules);

/// The identity rules' texts by their first byte, for one of the two tested texts: the rules are
/// tested in one pass over the text instead of one search per part. Every application that no
/// rule names (most of a crowd) goes through all of them whenever the metadata cache has let its
/// owner go, which a crowd larger than the cache does at every scan.
class IdentityIndex {
  public:
    // Keeps the rule's position in the table next to each text, because that position is its
    // priority when several texts match.
    explicit IdentityIndex(bool testsName) {
        for (std::size_t rule = 0; rule < kIdentityRuleCount; ++rule) {
            if (kIdentityRules[rule].testsName != testsName)
                continue;
            for (std::string_view part : kIdentityRules[rule].parts)
                byFirst_[static_cast<unsigned char>(part.front())].push_back({part, rule});
        }
    }

    /// The first rule (in the table's order) with a text inside `text`; the count when none.
    std::size_t firstRule(std::string_view text) const {
        // Starts above every real index, so the first match is always accepted and later ones only
        // if their rule stands earlier in the table.
        std::size_t first = kIdentityRuleCount;
        // The whole text is walked even after a match, since a later position can still hold an
        // earlier rule. For "com.figma.app", "figma" (rule 1) and "fig" (rule 2) both match at the
        // same place, and 1 remains.
        for (std::size_t at = 0; at < text.size(); ++at) {
            const std::string_view rest = text.substr(at);
            for (const Entry& entry : byFirst_[static_cast<unsigned char>(text[at])]) {
                // Most parts that share a first byte differ at the second: tested in place before
                // the whole part is compared.
                if (entry.rule < first && rest.size() >= entry.part.size() &&
                    (entry.part.size() < 2 || rest[1] == entry.part[1]) &&
                    rest.starts_with(entry.part))
                    first = entry.rule;
            }
        }
        return first;
    }

  private:
    // The view points into the rule table's string literals, which live as long as the program, so
    // nothing is copied.
    struct Entry {
        std::string_view part;
        std::size_t rule;
    };
    // One slot for each byte value; the cast to unsigned char at both uses keeps bytes from 0x80
    // up from becoming negative indexes.
    std::array<std::vector<Entry>, 256> byFirst_;
};

// Declared ahead because inferCategory needs it as its default reader, while the body stands at
// the end of the file.
DeclaredCategory readDeclaredCategory(const std::string& location);

}  // namespace

std::optional<AppCategory> inferCategoryFromIdentity(std::string_view bundleId,
                                                     std::string_view lowercasedName) {
    // The closing dot matters: "com.applesauce.tool" is not taken for an Apple identifier and goes
    // on to the rule table.
    if (bundleId.starts_with("com.apple."))
        return appleCategory(bundleId);
    // Built on the first call that gets here and kept for the life of the program; initialisation
    // of local statics is thread-safe.
    static const IdentityIndex byBundle(false);
    static const IdentityIndex byName(true);
    // Both texts compete by table position, not by which is tested first: an identifier with
    // "spotify" (rule 9) and a name with "vpn" (rule 5) give rule 5, utilities.
    const std::size_t rule =
        std::min(byBundle.firstRule(bundleId), byName.firstRule(lowercasedName));
    if (rule == kIdentityRuleCount)
        return std::nullopt;
    return kIdentityRules[rule].category;
}

AppCategory inferCategory(std::string_view bundleId, std::string_view lowercasedName,
                          const std::optional<std::string>& bundleLocation,
                          const DeclaredCategoryReader& reader) {
    // Comes first because it needs no file access; the bundle is read only when no identity test
    // decides.
    if (auto decided = inferCategoryFromIdentity(bundleId, lowercasedName))
        return *decided;
    if (!bundleLocation)
        return AppCategory::other;
    DeclaredCategory declared =
        reader ? reader(*bundleLocation) : readDeclaredCategory(*bundleLocation);
    // A bundle that did not open and one without a category text end alike, in `other`.
    if (!declared.bundleOpened || !declared.value)
        return AppCategory::other;
    return categoryForDeclaredType(declared.value);
}

AppCategory categoryForDeclaredType(const std::optional<std::string>& declared) {
    if (!declared)
        return AppCategory::other;
    // The parts below are all lower case, so the declared text has to be lowered before the
    // search.
    std::string text = platform::lowercased(*declared);
    struct Row {
        std::initializer_list<std::string_view> parts;
        AppCategory category;
    };
    // Earlier rows win when a text fits several: "public.app-category.music-games" meets "music"
    // before "game" and becomes creativity. Parts may be word stems, as "photo" also covers
    // "photography".
    static const Row rows[] = {
        {{"productivity", "business"}, AppCategory::productivity},
        {{"social"}, AppCategory::social},
        {{"utilities"}, AppCategory::utilities},
        {{"graphics", "design", "photo", "video", "music"}, AppCategory::creativity},
        {{"entertainment", "lifestyle"}, AppCategory::entertainment},
        {{"news", "reference", "education", "weather", "book"}, AppCategory::infoAndReading},
        {{"finance"}, AppCategory::finance},
        {{"shopping"}, AppCategory::shopping},
        {{"health", "fitness"}, AppCategory::healthAndFitness},
        {{"travel", "navigation"}, AppCategory::travel},
        {{"game"}, AppCategory::games},
        {{"food", "drink"}, AppCategory::foodAndDrinks},
        {{"developer"}, AppCategory::developerTools},
    };
    for (const Row& row : rows) {
        if (containsAny(text, row.parts))
            return row.category;
    }
    return AppCategory::other;
}

namespace {

struct SystemMenuExtra {
    std::string_view identifier;
    std::string_view displayName;
    std::string_view symbol;
};

constexpr SystemMenuExtra kSystemMenuExtras[] = {
    {"com.apple.menuextra.battery", "Battery", "battery.100"},
    {"com.apple.menuextra.wifi", "Wi-Fi", "wifi"},
    {"com.apple.menuextra.bluetooth", "Bluetooth", "bluetooth"},
    {"com.apple.menuextra.clock", "Clock", "clock"},
    {"com.apple.menuextra.airdrop", "AirDrop", "airdrop"},
    {"com.apple.menuextra.focusmode", "Focus", "moon.fill"},
    {"com.apple.menuextra.controlcenter", "Control Center", "switch.2"},
    {"com.apple.menuextra.display", "Display", "display"},
    {"com.apple.menuextra.sound", "Sound", "speaker.wave.2"},
    {"com.apple.menuextra.airplay", "AirPlay", "airplayvideo"},
    {"com.apple.menuextra.now-playing", "Now Playing", "music.note"},
    {"com.apple.menuextra.siri", "Siri", "sparkles"},
    {"com.apple.menuextra.spotlight", "Spotlight", "magnifyingglass"},
};

// Only the complete identifier matches, case included. The pointer leads into the constant table,
// so it stays valid and callers need not free it.
const SystemMenuExtra* findSystemMenuExtra(std::string_view identifier) {
    for (const SystemMenuExtra& extra : kSystemMenuExtras) {
        if (extra.identifier == identifier)
            return &extra;
    }
    return nullptr;
}

// Covers the C0 controls, DEL with the C1 controls, and the three Unicode private-use ranges. Tabs
// and line breaks are among them, so inside a label they vanish without leaving a space.
bool isDroppedLabelScalar(char32_t c) {
    return c <= 0x1F || (c >= 0x7F && c <= 0x9F) || (c >= 0xE000 && c <= 0xF8FF) ||
           (c >= 0xF0000 && c <= 0xFFFFD) || (c >= 0x100000 && c <= 0x10FFFD);
}

}  // namespace

std::optional<std::string> systemMenuExtraDisplayName(std::string_view identifier) {
    if (const SystemMenuExtra* extra = findSystemMenuExtra(identifier))
        return std::string(extra->displayName);
    return std::nullopt;
}

std::string systemMenuExtraSymbolName(std::string_view identifier) {
    if (const SystemMenuExtra* extra = findSystemMenuExtra(identifier))
        return std::string(extra->symbol);
    return "circle.grid.2x2";
}

std::optional<std::string> sanitizedMenuExtraLabel(std::string_view label) {
    std::string text = platform::trimmed(label);
    if (text.empty())
        return std::nullopt;
    // Trimmed a second time because removing a glyph can expose white space: a private-use icon
    // followed by " 42%" leaves " 42%", which becomes "42%".
    text = platform::trimmed(platform::removingScalars(text, isDroppedLabelScalar));
    if (text.empty())
        return std::nullopt;
    return text;
}

std::string systemMenuExtraName(std::string_view identifier,
                                const std::optional<std::string>& label) {
    if (auto name = systemMenuExtraDisplayName(identifier))
        return *name;
    // "Unknown" replaces only a missing label. A label that is present but blank cleans to nothing
    // and falls through to the identifier, so "com.example.sync" then gives "sync".
    if (auto cleaned = sanitizedMenuExtraLabel(label ? *label : "Unknown"))
        return *cleaned;
    // Fails only for an identifier that is empty or made of dots alone, which leaves the fixed
    // text below.
    if (auto last = lastDotComponent(identifier))
        return *last;
    return "Menu Extra";
}

std::optional<platform::Image> systemMenuExtraIcon(std::string_view identifier,
                                                   const std::string& name) {
    auto registry = platform::SymbolRegistry::current();
    // An unknown identifier still asks for a symbol here, the default grid, so "gearshape" appears
    // only when making or configuring the symbol fails.
    if (auto symbol = registry->image(systemMenuExtraSymbolName(identifier), name)) {
        if (auto configured = registry->configured(
                *symbol, platform::SymbolConfiguration{16, platform::SymbolWeight::medium})) {
            return configured;
        }
    }
    return registry->image("gearshape", name);
}

namespace {

DeclaredCategory readDeclaredCategory(const std::string& location) {
    auto declared =
        platform::appkit::Bundle::infoStringOfBundle(location, "LSApplicationCategoryType");
    // No result is reported as a bundle that did not open, which inferCategory turns into `other`.
    if (!declared)
        return {};
    return {true, std::move(*declared)};
}

}  // namespace

}  // namespace tovelin
