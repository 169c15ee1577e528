#pragma once
// The fresh look a move gets when its drags all reported failure: the owner's cached icons, a
// scan of just those owners, the zone classification the browse views use, and whether the icon
// stands in the zone it was sent to. Shared by the standard move's classification fallback and the
// Always Hidden moves' confirmation.
//
// `classifyApps` sorts measured icons into the three zones from the separators' positions and the
// hiding state, as the search service does for browsing (its separator positions read the same
// resolver values; the overlap repair of a misordered always-hidden separator is the browsing
// side's and is not run from here). Main thread.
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

    /// The separator x and the always-hidden boundary the classification goes by; none without a
    /// separator position.
    static std::optional<std::pair<double, std::optional<double>>> separatorPositions(
        MenuBarManager& manager, bool allowEstimatedFallback);
    static SearchClassifiedApps classifyApps(MenuBarManager& manager,
                                             const std::vector<MenuBarItemPosition>& positions,
                                             bool allowEstimatedFallback,
                                             bool promotePinnedAlwaysHidden);
    /// The known owners rescanned and classified with estimates and pin promotion.
    static platform::Async<SearchClassifiedApps> refreshKnownOwnersAndClassify(
        std::weak_ptr<MenuBarManager> manager);

    /// Up to four scoped looks 0.15 s apart, then one at the whole menu bar: whether the icon was
    /// found in the zone. Classified with neither estimates nor pin promotion.
    static platform::Async<bool> confirmZone(std::weak_ptr<MenuBarManager> manager,
                                             Identity identity, Zone zone);
};

}  // namespace tovelin
