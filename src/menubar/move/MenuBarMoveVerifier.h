#pragma once
// The fresh look a move gets when its drags all reported failure: the owner's cached icons, a
// scan of just those owners, the zone classification the browse views use, and whether the icon
// stands in the zone it was sent to. Shared by the standard move's classification fallback and the
// Always Hidden moves' confirmation.
//
// Every look is classified by the search service, as the browse views classify (the looks of a
// move use neither estimates nor pin promotion). Main thread.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "browse/SearchClassifiedApps.h"
#include "menubar/scan/MenuBarItemPosition.h"
#include "menubar/scan/RunningApp.h"
#include "platform/runtime/Task.h"

namespace tovelin {

class MenuBarManager;

class MenuBarMoveVerifier {
  public:
    enum class Zone { visible, hidden, alwaysHidden };

    struct Identity {
        std::string bundleID;
        std::optional<std::string> menuExtraId;
        std::optional<std::int64_t> statusItemIndex;
    };

    /// The cached icons of one owner: the owner cache, else the item cache, else a refreshed
    /// owner list; may be empty.
    static platform::Async<std::vector<RunningApp>> cachedItemsForBundle(std::string bundleID);
    /// An icon of the zone's list with the identity's bundle and, where the identity has them,
    /// the same menu-extra identifier and status-item index.
    static bool isInZoneList(const SearchClassifiedApps& apps, const Identity& identity, Zone zone);
    static bool matches(const RunningApp& app, const Identity& identity);

    /// One look at the whole menu bar (the item cache while it is fresh): whether the icon stands
    /// in the zone now. What a move that may not reveal anything does instead of dragging.
    static platform::Async<bool> isInZoneNow(std::weak_ptr<MenuBarManager> manager,
                                             Identity identity, Zone zone);
    /// Up to four scoped looks 0.15 s apart, then one at the whole menu bar: whether the icon was
    /// found in the zone. Classified with neither estimates nor pin promotion.
    static platform::Async<bool> confirmZone(std::weak_ptr<MenuBarManager> manager,
                                             Identity identity, Zone zone);
};

}  // namespace tovelin
