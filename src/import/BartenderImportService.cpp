/*
 * Turns the bytes of another menu-bar manager's preference file into a profile, then matches the
 * profile's item strings to the icons in a menu-bar snapshot. parseProfile and makeItemLookup
 * supply the two inputs, and previewPlan combines them into sorted id lists without changing any
 * settings. Matching goes through resolveItem, which returns an icon or raises a skip counter in
 * the ImportSummary it is given; callers that do not want the counts pass a throwaway one. The
 * lookup must be built before anything is resolved, and a result is only as current as that
 * snapshot. applyBehavioralSettings is separate from the matching: it changes the manager's
 * settings and may register the login item.
 */
#include "import/BartenderImportService.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>

#include "app/MenuBarManager.h"
#include "import/IceImportService.h"
#include "import/SummaryText.h"
#include "menubar/scan/AccessibilityService.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/ProcessContext.h"
#include "platform/foundation/Text.h"
#include "platform/system/LoginItem.h"

namespace tovelin {

namespace {

using Service = BartenderImportService;
using Dictionary = platform::PropertyList::Dictionary;

// Icons whose bundle id begins with this stay out of the hide-all rule, and profile entries that
// begin with it go to the preview's skipped list without being resolved. The final dot keeps an id
// such as "com.tovelinx" from matching.
constexpr std::string_view kTovelinPrefix = "com.tovelin.";
// Used in two ways: put before a lower-cased word to build an identifier, and searched for inside
// a suffix to find where an identifier starts.
constexpr std::string_view kSystemMenuExtraPrefix = "com.apple.menuextra.";

platform::Logger bartenderImportServiceLog() {
    return platform::Logger{"com.tovelin.app", "BartenderImport"};
}

// A missing key and a value that does not convert to a string array both give an empty list, so a
// profile that lacks one of its lists still parses.
std::vector<std::string> stringList(const Dictionary& profile, std::string_view key) {
    auto it = profile.find(key);
    if (it == profile.end())
        return {};
    return it->second.asStringArray().value_or(std::vector<std::string>{});
}

std::vector<std::string> uniqueSorted(std::vector<std::string> texts) {
    std::sort(texts.begin(), texts.end());
    // std::unique drops only adjacent repeats, so the sort has to come first. The sort also makes
    // the preview lists independent of the order in the file.
    texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
    return texts;
}

std::string onOff(bool value) {
    return value ? "on" : "off";
}

// Rounds for display only. An accepted delay of 0.05 is shown as "0.1", while the setting itself
// keeps 0.05.
std::string oneDecimal(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

std::optional<double> hoverDelayValue(const Dictionary& topLevel) {
    auto it = topLevel.find("MouseExitDelay");
    if (it == topLevel.end())
        return std::nullopt;
    std::optional<double> value = it->second.asDouble();
    // Both ends of the range are accepted. A value outside it is dropped, not clamped: 1.5 counts
    // as if the key were absent. Writing the test as a negated "inside the range" also rejects
    // NaN, for which both comparisons are false.
    if (!value || !(*value >= 0.05 && *value <= 1.0))
        return std::nullopt;
    return value;
}

// Keeps three states apart: on, off, and nothing usable in the file. Callers need the third so
// that an absent key leaves the current setting alone instead of turning it off.
std::optional<bool> flag(const Dictionary& topLevel, std::string_view key) {
    auto it = topLevel.find(key);
    if (it == topLevel.end())
        return std::nullopt;
    return it->second.asBool();
}

// Builds the text by which two icons are compared. A menu-extra identifier wins over an index, and
// the bare bundle form is used when neither is present. For bundle "com.example.app", index 2
// without an identifier gives "com.example.app|statusItem|2". The middle tag keeps the three forms
// from colliding.
std::string keyOf(std::string_view bundleId, const std::optional<std::string>& menuExtraId,
                  std::optional<std::int64_t> index) {
    std::string key(bundleId);
    if (menuExtraId)
        return key + "|menuExtra|" + *menuExtraId;
    if (!index)
        return key + "|bundle";
    return key + "|statusItem|" + std::to_string(*index);
}

/// The system's own hosts of menu extras (Control Center's items, Spotlight, input sources).
bool hostsSystemMenuExtras(std::string_view owner) {
    return owner == "com.apple.controlcenter" || owner == "com.apple.systemuiserver";
}

/// A system host's entry names its item by one word ("Battery", "WiFi"): the menu extra of that
/// word ("com.apple.menuextra.battery"), else the host's one item whose title begins with it
/// (the title may carry a state, "Battery 80%"). None when nothing, or more than one title,
/// matches.
const MenuBarItemPosition* systemMenuExtraNamed(
    const std::string& word, const std::vector<MenuBarItemPosition>& hostItems,
    const std::map<std::string, MenuBarItemPosition, std::less<>>& byMenuExtraId,
    const std::map<std::string, MenuBarItemPosition, std::less<>>& byMenuExtraIdLowercased) {
    // The word "WiFi" becomes "com.apple.menuextra.wifi". Only the word is folded here, so an
    // identifier the system writes with capitals is missed by the exact map and found through the
    // lower-cased one. The returned pointer refers into the caller's containers and is valid only
    // as long as they are.
    const std::string identifier = std::string(kSystemMenuExtraPrefix) + platform::lowercased(word);
    if (auto exact = byMenuExtraId.find(identifier); exact != byMenuExtraId.end())
        return &exact->second;
    if (auto folded = byMenuExtraIdLowercased.find(identifier);
        folded != byMenuExtraIdLowercased.end())
        return &folded->second;
    const std::string key = Service::normalizedNameKey(word);
    // A word without letters or numbers normalizes to an empty key. Every title starts with an
    // empty string, so going on would let such a word match a host's only item.
    if (key.empty())
        return nullptr;
    const MenuBarItemPosition* titled = nullptr;
    for (const MenuBarItemPosition& position : hostItems) {
        if (!Service::normalizedNameKey(position.app.name).starts_with(key))
            continue;
        // A second matching title makes the word ambiguous, so the search gives up instead of
        // favouring the item that was scanned first.
        if (titled != nullptr)
            return nullptr;
        titled = &position;
    }
    return titled;
}

}  // namespace

std::string Service::ResolvedItem::iconId() const {
    return menuBarItemIdentity(bundleId, menuExtraId, statusItemIndex);
}

Service::MenuBarItemLookup Service::MenuBarItemLookup::of(std::vector<MenuBarItemPosition> items) {
    MenuBarItemLookup lookup;
    lookup.items = std::move(items);
    // The maps hold copies of the positions, not pointers into items, so a lookup can be copied or
    // moved without leaving them dangling. Within a bundle the scan order is kept.
    for (const MenuBarItemPosition& position : lookup.items)
        lookup.byBundle[position.app.bundleId].push_back(position);
    for (const MenuBarItemPosition& position : lookup.items) {
        const std::optional<std::string>& identifier = position.app.menuExtraIdentifier;
        // The first icon scanned with a given identifier keeps it. Skipping repeats here also
        // stops an exact duplicate from replacing the entry in the lower-cased map below.
        if (!identifier || lookup.byMenuExtraId.contains(*identifier))
            continue;
        lookup.byMenuExtraId.emplace(*identifier, position);
        // The later of two identifiers that differ only in case holds the lower-cased key.
        lookup.byMenuExtraIdLowercased.insert_or_assign(platform::lowercased(*identifier),
                                                        position);
    }
    for (const MenuBarItemPosition& position : lookup.items) {
        std::string key = position.app.bundleId + "|" + normalizedNameKey(position.app.name);
        // try_emplace keeps the first icon when two of one bundle have names that normalize alike,
        // for example "Wi-Fi" and "WiFi".
        lookup.byBundleAndName.try_emplace(std::move(key), position);
    }
    return lookup;
}

std::string Service::ImportSummary::summaryText() const {
    std::vector<std::string> lines;
    if (!notPlaced.empty()) {
        lines.emplace_back("Not placed:");
        for (const NotPlaced& icon : notPlaced)
            lines.push_back("  " + icon.name + " (" + icon.section + "): " + icon.reason);
        lines.emplace_back();
    }
    // The counter lines are written even when they are zero, while the blocks before and after
    // them appear only when they have content.
    lines.insert(lines.end(),
                 {
                     "Hidden: " + std::to_string(movedHidden),
                     "Always Hidden: " + std::to_string(movedAlwaysHidden),
                     "Visible: " + std::to_string(movedVisible),
                     "Moved via window fallback: " + std::to_string(movedViaWindowFallback),
                     "Failed moves: " + std::to_string(failedMoves),
                     "Skipped (not running): " + std::to_string(skippedNotRunning),
                     "Skipped (ambiguous): " + std::to_string(skippedAmbiguous),
                     "Skipped (unsupported): " + std::to_string(skippedUnsupported),
                     "Skipped (duplicates): " + std::to_string(skippedDuplicates),
                 });
    if (!behavioralSettings.empty()) {
        lines.emplace_back();
        lines.emplace_back("Settings imported:");
        for (const std::string& line : behavioralSettings)
            lines.push_back("  " + line);
    }
    return joinedLines(lines);
}

std::string Service::ImportSummary::alertTitle() const {
    return isComplete() ? "Bartender Import Complete" : "Bartender Import Incomplete";
}

std::string Service::errorDescription(ImportError error) {
    switch (error) {
        case ImportError::accessibilityRequired:
            return "Enable Accessibility in System Settings to import Bartender positions.";
        case ImportError::emptyProfile:
            return "No Hide or Show entries found in the Bartender profile.";
        case ImportError::authRequired:
            return "Authentication was required to reveal hidden icons.";
    }
    // The switch has no default, so an enumerator added without a case of its own would end here
    // with an empty description.
    return {};
}

platform::Result<Service::Profile> Service::parseProfile(std::string_view bytes) {
    platform::Result<platform::PropertyList> decoded = platform::parsePropertyList(bytes);
    if (!decoded)
        return platform::fail(decoded.error());
    const Dictionary* topLevel = decoded->ifDictionary();
    if (topLevel == nullptr)
        return platform::fail(
            platform::makeError(errorDomain, 10, "Unexpected Bartender plist format."));
    const platform::PropertyList* settings = decoded->find("ProfileSettings");
    // Each step tolerates a missing parent, so a file without settings, without an active profile,
    // or with a profile that is not a dictionary reaches the checks below with a null profile.
    const platform::PropertyList* active =
        settings != nullptr ? settings->find("activeProfile") : nullptr;
    const Dictionary* profile = active != nullptr ? active->ifDictionary() : nullptr;
    // This test has to come before the general "not found" failure, which would otherwise answer
    // for this case too. It applies only when "ProfileSettings" is absent: a file that has that
    // key but no usable profile gets code 11.
    if (profile == nullptr && settings == nullptr && IceImportService::holdsIceSettings(*topLevel))
        return platform::fail(platform::makeError(
            errorDomain, 12,
            "This is an Ice preferences file, not a Bartender one. Import it with Import Ice... "
            "instead."));
    if (profile == nullptr)
        return platform::fail(platform::makeError(errorDomain, 11, "Bartender profile not found."));
    Profile result;
    result.hide = stringList(*profile, "Hide");
    result.show = stringList(*profile, "Show");
    result.alwaysHide = stringList(*profile, "AlwaysHide");
    // topLevel points into the decoded list, which ends with this function, so the dictionary is
    // copied into the result.
    result.topLevel = *topLevel;
    return result;
}

platform::Async<Service::MenuBarItemLookup> Service::makeItemLookup() {
    // The shared pointer lives in the coroutine frame, which keeps the service alive while the
    // scan is suspended.
    std::shared_ptr<AccessibilityService> service = AccessibilityService::shared();
    std::vector<MenuBarItemPosition> items = co_await service->listMenuBarItemsWithPositions();
    co_return MenuBarItemLookup::of(std::move(items));
}

std::vector<std::string> Service::normalizedItems(const std::vector<std::string>& items) {
    std::vector<std::string> cleaned;
    std::unordered_set<std::string> seen;
    for (const std::string& item : items) {
        std::string text = platform::trimmed(item);
        // Repeats are judged after trimming, so {" a", "a", ""} becomes {"a"}. The set stores its
        // own copy of the text, which is why the string can still be moved into the result
        // afterwards.
        if (text.empty() || !seen.insert(text).second)
            continue;
        cleaned.push_back(std::move(text));
    }
    return cleaned;
}

// Splits an entry into owner and suffix. Bundle ids may themselves contain dashes, so the ids in
// the snapshot decide where the owner ends, and the first dash is only a fallback.
std::optional<Service::OwnerSplit> Service::splitOwner(
    std::string_view item, const std::set<std::string, std::less<>>& known) {
    std::string text = platform::trimmed(item);
    if (text.empty())
        return std::nullopt;
    // A whole-text match comes first, so a known id that contains a dash is not cut in two.
    if (known.contains(text))
        return OwnerSplit{text, std::nullopt, true};
    const std::string* best = nullptr;
    for (const std::string& candidate : known) {
        // The longest known prefix wins. With "com.x" and "com.x-helper" both known,
        // "com.x-helper-Item-0" gives owner "com.x-helper" and suffix "Item-0", not "com.x" and
        // "helper-Item-0". Requiring a dash right after the candidate keeps "com.x" from claiming
        // "com.xyz".
        if (text.size() > candidate.size() && text.starts_with(candidate) &&
            text[candidate.size()] == '-' && (best == nullptr || candidate.size() > best->size()))
            best = &candidate;
    }
    if (best != nullptr)
        return OwnerSplit{*best, text.substr(best->size() + 1), true};
    std::size_t dash = text.find('-');
    if (dash != std::string::npos) {
        std::string suffix = text.substr(dash + 1);
        // The split at the first dash is a guess: with no known owner, "com.a-b-Item-1" gives
        // "com.a" and "b-Item-1". The false flag marks it as such, and resolveItem rejects the
        // entry on that flag.
        return OwnerSplit{text.substr(0, dash),
                          suffix.empty() ? std::nullopt : std::optional<std::string>(suffix),
                          false};
    }
    return OwnerSplit{text, std::nullopt, false};
}

std::optional<std::int64_t> Service::statusItemIndexSuffix(
    const std::optional<std::string>& suffix) {
    if (!suffix)
        return std::nullopt;
    // Searching from the end finds the last marker, so text before it does not matter:
    // "Clock-Item-3" gives 3. The 5 added below is the length of "Item-".
    std::size_t marker = suffix->rfind("Item-");
    if (marker == std::string::npos)
        return std::nullopt;
    std::string_view digits = std::string_view(*suffix).substr(marker + 5);
    if (digits.empty())
        return std::nullopt;
    for (char32_t scalar : platform::unicodeScalars(digits)) {
        // One character that is not a number rejects the whole suffix, so "Item-3b" is not read as
        // index 3 and can still be tried as a display name.
        if (!platform::isNumber(scalar))
            return std::nullopt;
    }
    return platform::decimalInteger(digits);
}

// Makes names comparable across differences in case, spacing and punctuation: "Wi-Fi 2" becomes
// "wifi2". It works on Unicode scalars instead of bytes, so letters outside ASCII are tested as
// whole characters. Both sides of a comparison must pass through it.
std::string Service::normalizedNameKey(std::string_view name) {
    std::u32string kept;
    for (char32_t scalar : platform::unicodeScalars(platform::lowercased(name))) {
        if (platform::isLetterOrNumber(scalar))
            kept.push_back(scalar);
    }
    return platform::fromUnicodeScalars(kept);
}

// Tries the most specific evidence first: an explicit index, then an identifier or name in the
// suffix, then the owner's only icon. Each path that returns nothing raises exactly one skip
// counter, which classifyPreviewItems relies on to tell the reasons apart.
std::optional<Service::ResolvedItem> Service::resolveItem(
    std::string_view item,
    const std::map<std::string, std::vector<MenuBarItemPosition>, std::less<>>& byBundle,
    const std::map<std::string, MenuBarItemPosition, std::less<>>& byMenuExtraId,
    const std::map<std::string, MenuBarItemPosition, std::less<>>& byMenuExtraIdLowercased,
    const std::map<std::string, MenuBarItemPosition, std::less<>>& byBundleAndName,
    ImportSummary& summary) {
    // This comes before the owner lookup, so these entries count as unsupported whether or not
    // their owner has icons in the snapshot. The test sees the text as passed in; only splitOwner
    // trims it.
    if (item.starts_with(Service::ownItemsKeyPrefix)) {
        ++summary.skippedUnsupported;
        return std::nullopt;
    }
    std::set<std::string, std::less<>> known;
    for (const auto& [bundleId, icons] : byBundle)
        known.insert(bundleId);
    std::optional<OwnerSplit> split = splitOwner(item, known);
    if (!split) {
        ++summary.skippedAmbiguous;
        return std::nullopt;
    }
    auto owned = byBundle.find(split->owner);
    // "Not running" here means that the owner has no icon in the snapshot.
    if (!split->ownerIsKnown || owned == byBundle.end() || owned->second.empty()) {
        ++summary.skippedNotRunning;
        return std::nullopt;
    }
    const std::string raw(item);
    // The index is taken as given and is not compared with the owner's icons. The result carries
    // no menu-extra identifier, so its matchKey has the statusItem form.
    if (std::optional<std::int64_t> index = statusItemIndexSuffix(split->suffix))
        return ResolvedItem{raw, split->owner, std::nullopt, *index};
    if (split->suffix) {
        const std::string& suffix = *split->suffix;
        const MenuBarItemPosition* hit = nullptr;
        std::size_t systemMarker = suffix.find(kSystemMenuExtraPrefix);
        // A dot marks the suffix as an identifier, not a display name. When the system prefix
        // occurs further in, the text before it is cut off: "x-com.apple.menuextra.battery" is
        // looked up as "com.apple.menuextra.battery". If that lookup fails, the name maps are not
        // tried, and control goes on to the single-icon rule below.
        if (systemMarker != std::string::npos || suffix.find('.') != std::string::npos) {
            std::string identifier =
                systemMarker != std::string::npos ? suffix.substr(systemMarker) : suffix;
            if (auto exact = byMenuExtraId.find(identifier); exact != byMenuExtraId.end())
                hit = &exact->second;
            else if (auto folded = byMenuExtraIdLowercased.find(platform::lowercased(identifier));
                     folded != byMenuExtraIdLowercased.end())
                hit = &folded->second;
        } else if (auto named =
                       byBundleAndName.find(split->owner + "|" + normalizedNameKey(suffix));
                   named != byBundleAndName.end()) {
            hit = &named->second;
        } else if (hostsSystemMenuExtras(split->owner)) {
            hit =
                systemMenuExtraNamed(suffix, owned->second, byMenuExtraId, byMenuExtraIdLowercased);
        }
        // The identity comes from the icon that was found, not from the suffix text, so an entry
        // matched by name or in another letter case gets the same id as the icon in the snapshot.
        if (hit != nullptr)
            return ResolvedItem{raw, split->owner, hit->app.menuExtraIdentifier,
                                hit->app.statusItemIndex};
    }
    // Reached both without a suffix and with one that matched nothing. An owner with a single icon
    // leaves no doubt about which is meant; with two or more, the entry counts as ambiguous.
    if (owned->second.size() == 1) {
        const RunningApp& only = owned->second.front().app;
        return ResolvedItem{raw, split->owner, only.menuExtraIdentifier, only.statusItemIndex};
    }
    ++summary.skippedAmbiguous;
    return std::nullopt;
}

std::optional<Service::ResolvedItem> Service::resolveItem(std::string_view item,
                                                          const MenuBarItemLookup& lookup,
                                                          ImportSummary& summary) {
    return resolveItem(item, lookup.byBundle, lookup.byMenuExtraId, lookup.byMenuExtraIdLowercased,
                       lookup.byBundleAndName, summary);
}

// Must build its text through keyOf, because otherItemsOutsideShowList compares it with keys made
// directly from snapshot icons.
std::string Service::matchKey(const ResolvedItem& item) {
    return keyOf(item.bundleId, item.menuExtraId, item.statusItemIndex);
}

// Works out the icons covered by the hide-all rule: the snapshot minus whatever the show list
// resolves to. Show entries that cannot be resolved protect nothing, and their counts are
// discarded. The result keeps scan order.
std::vector<Service::ResolvedItem> Service::otherItemsOutsideShowList(
    const MenuBarItemLookup& lookup, const std::vector<std::string>& show) {
    std::set<std::string, std::less<>> showKeys;
    for (const std::string& item : show) {
        ImportSummary ignored;
        if (std::optional<ResolvedItem> resolved = resolveItem(item, lookup, ignored))
            showKeys.insert(matchKey(*resolved));
    }
    std::vector<ResolvedItem> others;
    for (const MenuBarItemPosition& position : lookup.items) {
        const RunningApp& app = position.app;
        if (app.bundleId.starts_with(Service::ownItemsKeyPrefix) ||
            app.bundleId.starts_with(kTovelinPrefix))
            continue;
        if (showKeys.contains(keyOf(app.bundleId, app.menuExtraIdentifier, app.statusItemIndex)))
            continue;
        // These icons have no entry in the file, so the bundle id stands in as the raw text.
        others.push_back(
            ResolvedItem{app.bundleId, app.bundleId, app.menuExtraIdentifier, app.statusItemIndex});
    }
    return others;
}

// Entries that do not resolve are left out, so the result can be shorter than the input and
// positions do not correspond. Order and repeats are kept, unlike in classifyPreviewItems.
std::vector<std::string> Service::resolvedIconIds(const std::vector<std::string>& items,
                                                  const MenuBarItemLookup& lookup) {
    std::vector<std::string> ids;
    for (const std::string& item : items) {
        ImportSummary ignored;
        if (std::optional<ResolvedItem> resolved = resolveItem(item, lookup, ignored))
            ids.push_back(resolved->iconId());
    }
    return ids;
}

Service::PreviewClassification Service::classifyPreviewItems(const std::vector<std::string>& items,
                                                             const MenuBarItemLookup& lookup) {
    PreviewClassification result;
    for (const std::string& item : items) {
        // This entry is a rule, not an icon, so it belongs in none of the three result lists.
        if (item == Service::allOtherItemsKey)
            continue;
        if (item.starts_with(Service::ownItemsKeyPrefix) || item.starts_with(kTovelinPrefix)) {
            result.skipped.push_back(item);
            continue;
        }
        // A fresh summary for each entry means that a raised counter can only come from this
        // entry. With a shared one, the first owner without icons would make every later failure
        // look missing.
        ImportSummary attempt;
        if (std::optional<ResolvedItem> resolved = resolveItem(item, lookup, attempt))
            result.resolvedIds.push_back(resolved->iconId());
        else if (attempt.skippedNotRunning >= 1)
            result.missing.push_back(item);
        else
            result.skipped.push_back(item);
    }
    result.resolvedIds = uniqueSorted(std::move(result.resolvedIds));
    result.missing = uniqueSorted(std::move(result.missing));
    result.skipped = uniqueSorted(std::move(result.skipped));
    return result;
}

TovelinImportPreviewPlan Service::previewPlan(const Profile& profile, std::string fileName,
                                              const MenuBarItemLookup& lookup) {
    std::vector<std::string> hide = normalizedItems(profile.hide);
    std::vector<std::string> show = normalizedItems(profile.show);
    std::vector<std::string> alwaysHide = normalizedItems(profile.alwaysHide);
    auto allOther = std::find(hide.begin(), hide.end(), Service::allOtherItemsKey);
    // The answer is stored before the erase, which invalidates the iterator. Erasing one element
    // is enough because normalizedItems has already removed repeats.
    const bool hideAllOtherItems = allOther != hide.end();
    if (hideAllOtherItems)
        hide.erase(allOther);
    std::vector<std::string> otherIds;
    if (hideAllOtherItems) {
        for (const ResolvedItem& other : otherItemsOutsideShowList(lookup, show))
            otherIds.push_back(other.iconId());
    }
    PreviewClassification showResult = classifyPreviewItems(show, lookup);
    PreviewClassification hideResult = classifyPreviewItems(hide, lookup);
    PreviewClassification alwaysHideResult = classifyPreviewItems(alwaysHide, lookup);

    TovelinImportPreviewPlan plan;
    plan.sourceKind = TovelinImportPreviewPlan::SourceKind::bartender;
    plan.fileName = std::move(fileName);
    plan.showItemIds = showResult.resolvedIds;
    // An icon named in the hide list can also be covered by the hide-all rule, since only show
    // entries are subtracted there. The merged list is therefore made unique on the next line.
    otherIds.insert(otherIds.end(), hideResult.resolvedIds.begin(), hideResult.resolvedIds.end());
    plan.hideItemIds = uniqueSorted(std::move(otherIds));
    plan.alwaysHideItemIds = alwaysHideResult.resolvedIds;
    plan.hideAllOtherItems = hideAllOtherItems;
    std::vector<std::string> missing;
    std::vector<std::string> skipped;
    for (const PreviewClassification* part : {&showResult, &hideResult, &alwaysHideResult}) {
        missing.insert(missing.end(), part->missing.begin(), part->missing.end());
        skipped.insert(skipped.end(), part->skipped.begin(), part->skipped.end());
    }
    // The same entry may stand in more than one of the profile's lists, so the combined lists need
    // another pass even though each part is already unique.
    plan.missingItemIds = uniqueSorted(std::move(missing));
    plan.skippedItemIds = uniqueSorted(std::move(skipped));
    plan.behavioralSettings = behavioralSettingLines(profile.topLevel);
    plan.savedProfileCount = 0;
    plan.includesLayoutSnapshot = false;
    plan.includesCustomIconSnapshot = false;
    return plan;
}

// Lists the settings for the preview without applying them. The keys, the accepted range and the
// wording match applyBehavioralSettings, so a change to one needs the same change in the other.
// The login line depends on the file alone; whether this install may register is checked only when
// applying.
std::vector<std::string> Service::behavioralSettingLines(const Dictionary& topLevel) {
    std::vector<std::string> lines;
    if (std::optional<double> delay = hoverDelayValue(topLevel))
        lines.push_back("Hover delay: " + oneDecimal(*delay) + "s");
    if (std::optional<bool> drag = flag(topLevel, "ShowAllItemsWhenDragging"))
        lines.push_back("Show on drag: " + onOff(*drag));
    if (std::optional<bool> rehide = flag(topLevel, "HideItemsWhenShowingOthers"))
        lines.push_back("Rehide on app change: " + onOff(*rehide));
    if (flag(topLevel, "launchAtLogin.isEnabled") == true)
        lines.emplace_back("Launch at login: on");
    return lines;
}

void Service::applyBehavioralSettings(const Dictionary& topLevel, MenuBarManager& manager,
                                      ImportSummary& summary) {
    // Starting from the current settings means that keys which are absent or rejected keep the
    // user's present values.
    TovelinSettings settings = manager.settings.get();
    if (std::optional<double> delay = hoverDelayValue(topLevel)) {
        settings.hoverDelay = *delay;
        summary.behavioralSettings.push_back("Hover delay: " + oneDecimal(*delay) + "s");
    }
    if (std::optional<bool> drag = flag(topLevel, "ShowAllItemsWhenDragging")) {
        settings.showOnUserDrag = *drag;
        summary.behavioralSettings.push_back("Show on drag: " + onOff(*drag));
    }
    if (std::optional<bool> rehide = flag(topLevel, "HideItemsWhenShowingOthers")) {
        settings.rehideOnAppChange = *rehide;
        summary.behavioralSettings.push_back("Rehide on app change: " + onOff(*rehide));
    }
    // Comparing the optional with true treats absent and false alike: an import can switch launch
    // at login on, but it does not unregister an existing login item.
    if (flag(topLevel, "launchAtLogin.isEnabled") == true) {
        if (isCanonicalAppInstall()) {
            platform::Result<void> registered =
                platform::system::LoginItem::current()->registerItem();
            // A failed registration is only logged and adds no summary line. The rest of the
            // import goes on, and the other settings are still saved.
            if (registered)
                summary.behavioralSettings.emplace_back("Launch at login: on");
            else
                bartenderImportServiceLog().error("Failed to set launch at login: %s",
                                                  registered.error());
        } else {
            bartenderImportServiceLog().error(
                "Skipping launch-at-login import for non-canonical app path: %{public}s",
                platform::ProcessContext::current()->mainBundle.bundlePath);
            summary.behavioralSettings.emplace_back(
                "Launch at login: skipped (non-canonical test build)");
        }
    }
    // saveSettings takes no argument and cannot see the local copy, so the assignment must come
    // before it.
    manager.settings = std::move(settings);
    manager.saveSettings();
}

bool BartenderImportService::isCanonicalAppInstall() {
    const platform::MainBundle& bundle = platform::ProcessContext::current()->mainBundle;
    const std::string& path = bundle.bundlePath;
    const std::string& identifier = bundle.bundleIdentifier;
    bool developmentBuild = identifier.ends_with(".dev");
    // The path must begin with "/Applications/", so an Applications folder inside a home directory
    // does not qualify, and the closing slash rules out a sibling such as "/ApplicationsOld/".
    return path.starts_with("/Applications/") && path.find("/DerivedData/") == std::string::npos &&
           !developmentBuild;
}

}  // namespace tovelin
