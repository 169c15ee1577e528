/*
 * Translates between pin text and typed pins, and edits the pin list held in the manager's
 * settings. Stored ids stay plain strings: isPinned, unpin and pinnedBundleIDs parse them on each
 * call, and entries that fail to parse are passed over. Adding goes from identity parts through
 * pinID and storablePinID into the list, while isPinned and unpin share one predicate from
 * pinsNaming, so they agree on what matches. Both edits change the settings, save them, then
 * invalidate the icon caches, and they skip all three steps when the list would not change.
 */
#include "menubar/move/MenuBarAlwaysHiddenPinWorkflow.h"

#include <algorithm>

#include "app/MenuBarManager.h"
#include "menubar/scan/AccessibilityService.h"
#include "menubar/scan/IdentityText.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/Text.h"

namespace tovelin {

namespace {

constexpr std::string_view kAxIdMarker = "::axid:";
constexpr std::string_view kStatusItemMarker = "::statusItem:";

}  // namespace

// The order of the tests decides the kind. The menu-extra prefix wins even if a marker follows,
// and the axid marker is looked for before the statusItem one. Text with neither is taken whole as
// a bundle pin. For example, "com.example.app::statusItem:2" gives the bundle "com.example.app"
// and index 2, whereas "com.example.app::statusItem:x" gives none rather than falling back to a
// bundle pin.
std::optional<TovelinAlwaysHiddenPin> MenuBarAlwaysHiddenPinWorkflow::parsePinID(
    std::string_view id) {
    std::string text = trimmedIdentityText(id);
    if (text.empty())
        return std::nullopt;
    if (text.starts_with("com.apple.menuextra."))
        return TovelinAlwaysHiddenPin::menuExtra(text);
    if (auto at = text.find(kAxIdMarker); at != std::string::npos) {
        std::string bundle = text.substr(0, at);
        std::string axId = text.substr(at + kAxIdMarker.size());
        if (bundle.empty() || axId.empty())
            return std::nullopt;
        return TovelinAlwaysHiddenPin::axId(std::move(bundle), std::move(axId));
    }
    if (auto at = text.find(kStatusItemMarker); at != std::string::npos) {
        std::string bundle = text.substr(0, at);
        auto index =
            platform::decimalInteger(std::string_view(text).substr(at + kStatusItemMarker.size()));
        if (bundle.empty() || !index)
            return std::nullopt;
        return TovelinAlwaysHiddenPin::statusItem(std::move(bundle), *index);
    }
    return TovelinAlwaysHiddenPin::bundle(text);
}

// Empty text holds no control character and so returns false here; storablePinID tests for
// emptiness itself.
bool MenuBarAlwaysHiddenPinWorkflow::isInvalidPinID(std::string_view id) {
    for (char32_t c : platform::unicodeScalars(id)) {
        if (c < 0x20 || c == 0x7F)
            return true;
    }
    return false;
}

std::optional<std::string> MenuBarAlwaysHiddenPinWorkflow::storablePinID(std::string_view id) {
    std::string text = trimmedIdentityText(id);
    // The limit counts graphemes, not bytes, so an id in a non-Latin script may take well over 500
    // bytes.
    if (text.empty() || platform::graphemeCount(text) > kMaximumPinIDLength || isInvalidPinID(text))
        return std::nullopt;
    return text;
}

std::string MenuBarAlwaysHiddenPinWorkflow::pinID(std::string_view bundleID,
                                                  const std::optional<std::string>& menuExtraId,
                                                  std::optional<std::int64_t> statusItemIndex) {
    return menuBarItemIdentity(bundleID, menuExtraId, statusItemIndex);
}

std::set<std::string> MenuBarAlwaysHiddenPinWorkflow::pinnedBundleIDs(
    const std::vector<std::string>& pinIds) {
    std::set<std::string> bundles;
    for (const std::string& id : pinIds) {
        auto pin = parsePinID(id);
        if (!pin || pin->kind() == TovelinAlwaysHiddenPin::Kind::menuExtra)
            continue;
        bundles.insert(pin->bundleId());
    }
    return bundles;
}

std::optional<MenuBarItemPosition> MenuBarAlwaysHiddenPinWorkflow::liveItem(
    const TovelinAlwaysHiddenPin& pin, const std::map<std::string, MenuBarItemPosition>& byIdentity,
    const std::map<std::string, std::vector<MenuBarItemPosition>>& byBundle) {
    // A bundle pin names no particular icon, so it skips the exact lookup and goes straight to the
    // single-icon rule below.
    if (pin.kind() != TovelinAlwaysHiddenPin::Kind::bundleId) {
        if (auto it = byIdentity.find(pin.format()); it != byIdentity.end())
            return it->second;
        if (pin.kind() == TovelinAlwaysHiddenPin::Kind::menuExtra)
            return std::nullopt;
    }
    // The fallback needs exactly one icon. If an owner shows two and the pin's exact identity is
    // gone, nothing tells which was meant, so the result is none instead of a guess.
    if (auto it = byBundle.find(pin.bundleId()); it != byBundle.end() && it->second.size() == 1)
        return it->second.front();
    return std::nullopt;
}

std::map<std::string, MenuBarItemPosition> MenuBarAlwaysHiddenPinWorkflow::itemsByIdentity(
    const std::vector<MenuBarItemPosition>& items) {
    std::map<std::string, MenuBarItemPosition> map;
    for (const auto& item : items)
        map.insert_or_assign(item.app.uniqueId(), item);
    return map;
}

std::map<std::string, std::vector<MenuBarItemPosition>>
MenuBarAlwaysHiddenPinWorkflow::itemsByBundle(const std::vector<MenuBarItemPosition>& items) {
    std::map<std::string, std::vector<MenuBarItemPosition>> map;
    for (const auto& item : items)
        map[item.app.bundleId].push_back(item);
    return map;
}

// The icon's centre is compared, not its edge. With no known width, 22 is assumed: at x = 100 the
// centre is 111 and the margin 6.6, so the icon is inside only when the boundary lies beyond
// 117.6. At width 10, 30 % would be 3, so the margin becomes 4. A reported width below 1 counts as
// 1.
bool MenuBarAlwaysHiddenPinWorkflow::isInsideAlwaysHidden(const MenuBarItemPosition& item,
                                                          double boundaryX) {
    const double width = item.app.width ? std::max(*item.app.width, 1.0) : 22.0;
    const double center = item.x + width / 2;
    const double margin = std::max(0.3 * width, 4.0);
    return center < boundaryX - margin;
}

namespace {

const platform::Logger kPinLog{"com.tovelin.app", "MenuBarAlwaysHiddenPinWorkflow"};

}  // namespace

std::set<std::string> MenuBarAlwaysHiddenPinWorkflow::pinnedBundleIDs() const {
    return pinnedBundleIDs(manager.settings.peek().alwaysHiddenPinnedItemIds);
}

void MenuBarAlwaysHiddenPinWorkflow::pin(const RunningApp& app) {
    (void)pin(app.bundleId, app.menuExtraIdentifier, app.statusItemIndex);
}

bool MenuBarAlwaysHiddenPinWorkflow::pin(const std::string& bundleID,
                                         const std::optional<std::string>& menuExtraId,
                                         std::optional<std::int64_t> statusItemIndex) {
    // Trimmed here as well as in storablePinID, because a rejected id comes back as none and the
    // log line still needs its text.
    std::string trimmed = trimmedIdentityText(pinID(bundleID, menuExtraId, statusItemIndex));
    auto storable = storablePinID(trimmed);
    if (!storable) {
        kPinLog.error("Rejecting invalid pin ID: %{private}s", trimmed);
        return false;
    }
    const std::vector<std::string>& stored = manager.settings.peek().alwaysHiddenPinnedItemIds;
    // The set both sorts the list and detects duplicates. It is a copy, so the assignment in
    // modify below does not read from the list it overwrites.
    std::set<std::string> pins(stored.begin(), stored.end());
    if (!pins.insert(*storable).second)
        return false;
    manager.settings.modify(
        [&](TovelinSettings& s) { s.alwaysHiddenPinnedItemIds.assign(pins.begin(), pins.end()); });
    manager.saveSettings();
    AccessibilityService::shared()->invalidateMenuBarItemCaches(std::nullopt);
    return true;
}

namespace {

/// Which stored pins name the identity: an identifier or index not given matches every one of
/// the owner's. None for a blank owner.
std::optional<std::function<bool(const TovelinAlwaysHiddenPin&)>> pinsNaming(
    const std::string& bundleID, const std::optional<std::string>& menuExtraId,
    std::optional<std::int64_t> statusItemIndex) {
    const std::string bundle = trimmedIdentityText(bundleID);
    if (bundle.empty())
        return std::nullopt;
    std::optional<std::string> identifier;
    // An identifier that is blank after trimming counts as not given, so it widens the match
    // instead of being compared as an empty string.
    if (menuExtraId) {
        std::string trimmed = trimmedIdentityText(*menuExtraId);
        if (!trimmed.empty())
            identifier = std::move(trimmed);
    }
    // Captures by value, since the predicate outlives this function's locals.
    return [bundle, identifier, statusItemIndex](const TovelinAlwaysHiddenPin& pin) {
        using Kind = TovelinAlwaysHiddenPin::Kind;
        switch (pin.kind()) {
            case Kind::menuExtra:
                // Menu-extra pins are compared by identifier alone, without the bundle. A call
                // that gives no identifier therefore never matches one, unlike the two kinds
                // below, where a missing part matches all of the owner's pins.
                return identifier && *identifier == pin.identifier();
            case Kind::axId:
                return pin.bundleId() == bundle &&
                       (!identifier || *identifier == pin.axIdentifier());
            case Kind::statusItem:
                return pin.bundleId() == bundle &&
                       (!statusItemIndex || *statusItemIndex == pin.index());
            case Kind::bundleId:
                // A bundle pin covers the whole owner, so the identifier and index are ignored.
                // Unpinning "com.example.app" with index 2 thus removes the plain
                // "com.example.app" pin along with "com.example.app::statusItem:2", but keeps
                // "com.example.app::statusItem:1".
                return pin.bundleId() == bundle;
        }
        return false;
    };
}

}  // namespace

bool MenuBarAlwaysHiddenPinWorkflow::isPinned(const std::string& bundleID,
                                              const std::optional<std::string>& menuExtraId,
                                              std::optional<std::int64_t> statusItemIndex) const {
    const auto names = pinsNaming(bundleID, menuExtraId, statusItemIndex);
    if (!names)
        return false;
    // Any one matching entry is enough, so a single bundle pin makes every icon of that owner
    // count as pinned.
    for (const std::string& id : manager.settings.peek().alwaysHiddenPinnedItemIds)
        if (auto pin = parsePinID(id); pin && (*names)(*pin))
            return true;
    return false;
}

bool MenuBarAlwaysHiddenPinWorkflow::unpin(const std::string& bundleID,
                                           const std::optional<std::string>& menuExtraId,
                                           std::optional<std::int64_t> statusItemIndex) {
    const auto names = pinsNaming(bundleID, menuExtraId, statusItemIndex);
    if (!names)
        return false;
    // The survivors are gathered in a separate list, in their stored order, so the settings are
    // not changed while being iterated. Ids that do not parse are kept as they are.
    std::vector<std::string> kept;
    bool removed = false;
    for (const std::string& id : manager.settings.peek().alwaysHiddenPinnedItemIds) {
        auto pin = parsePinID(id);
        if (pin && (*names)(*pin)) {
            removed = true;
            continue;
        }
        kept.push_back(id);
    }
    if (!removed)
        return false;
    manager.settings.modify([&](TovelinSettings& s) { s.alwaysHiddenPinnedItemIds = kept; });
    manager.saveSettings();
    AccessibilityService::shared()->invalidateMenuBarItemCaches(std::nullopt);
    return true;
}

}  // namespace tovelin
