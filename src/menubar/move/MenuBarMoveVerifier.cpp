#include "menubar/move/MenuBarMoveVerifier.h"

#include "app/MenuBarManager.h"
#include "browse/SearchService.h"
#include "menubar/scan/AccessibilityService.h"

namespace tovelin {

namespace {

std::vector<RunningApp> ofBundle(const std::vector<RunningApp>& apps, const std::string& bundle) {
    std::vector<RunningApp> out;
    for (const auto& app : apps) {
        if (app.bundleId == bundle)
            out.push_back(app);
    }
    return out;
}

}  // namespace

platform::Async<std::vector<RunningApp>> MenuBarMoveVerifier::cachedItemsForBundle(
    std::string bundleID) {
    std::shared_ptr<AccessibilityService> service = AccessibilityService::shared();
    std::vector<RunningApp> owners = ofBundle(service->menuBarOwnersCache, bundleID);
    if (!owners.empty())
        co_return owners;
    std::vector<RunningApp> cached;
    for (const auto& item : service->menuBarItemCache)
        cached.push_back(item.app);
    cached = ofBundle(cached, bundleID);
    if (!cached.empty())
        co_return cached;
    std::vector<RunningApp> refreshed = co_await service->refreshMenuBarOwners();
    co_return ofBundle(refreshed, bundleID);
}

bool MenuBarMoveVerifier::matches(const RunningApp& app, const Identity& identity) {
    if (app.bundleId != identity.bundleID)
        return false;
    if (identity.menuExtraId && app.menuExtraIdentifier != identity.menuExtraId)
        return false;
    return !identity.statusItemIndex || app.statusItemIndex == identity.statusItemIndex;
}

bool MenuBarMoveVerifier::isInZoneList(const SearchClassifiedApps& apps, const Identity& identity,
                                       Zone zone) {
    const std::vector<RunningApp>& list = zone == Zone::visible  ? apps.visible
                                          : zone == Zone::hidden ? apps.hidden
                                                                 : apps.alwaysHidden;
    for (const auto& app : list) {
        if (matches(app, identity))
            return true;
    }
    return false;
}

platform::Async<bool> MenuBarMoveVerifier::isInZoneNow(std::weak_ptr<MenuBarManager> weak,
                                                       Identity identity, Zone zone) {
    std::shared_ptr<AccessibilityService> service = AccessibilityService::shared();
    std::vector<MenuBarItemPosition> positions = co_await service->refreshMenuBarItems();
    auto manager = weak.lock();
    if (!manager)
        co_return false;
    co_return isInZoneList(SearchService::shared()->classifyApps(positions, false, false), identity,
                           zone);
}

platform::Async<bool> MenuBarMoveVerifier::confirmZone(std::weak_ptr<MenuBarManager> weak,
                                                       Identity identity, Zone zone) {
    std::shared_ptr<AccessibilityService> service = AccessibilityService::shared();
    for (int attempt = 1; attempt <= 4; ++attempt) {
        std::vector<RunningApp> items = co_await cachedItemsForBundle(identity.bundleID);
        if (!items.empty()) {
            std::vector<MenuBarItemPosition> positions =
                co_await service->scopedMenuBarItemsWithPositions(items);
            auto manager = weak.lock();
            if (!manager)
                co_return false;
            if (!positions.empty() &&
                isInZoneList(SearchService::shared()->classifyApps(positions, false, false),
                             identity, zone))
                co_return true;
        }
        if (attempt < 4) {
            bool slept = co_await platform::sleep(platform::seconds(0.15));
            (void)slept;  // a cancelled wait counts the same
        }
    }
    std::vector<MenuBarItemPosition> positions = co_await service->refreshMenuBarItems();
    auto manager = weak.lock();
    if (!manager)
        co_return false;
    co_return isInZoneList(SearchService::shared()->classifyApps(positions, false, false), identity,
                           zone);
}

}  // namespace tovelin
