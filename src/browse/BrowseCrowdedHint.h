#pragma once
// The crowded Visible lane hint: after the move engine moves an icon toward Visible it announces
// the moved icon and the lane's bounds ("MenuBarManager.visibleLaneCrowdingNotification"); the
// open Icon Panel answers, 0.7 s later, by checking whether the lane is crowded and, once per
// application version, shows a toast that suggests the second menu bar and goes away after 8 s.
// This holds the announcement's reading, the once-per-version gate, the crowding test and the two
// timed steps; the root view owns the toast. Main thread.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "menubar/scan/RunningApp.h"
#include "platform/appkit/Bundle.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/runtime/NotificationCenter.h"
#include "platform/runtime/Task.h"

namespace tovelin {

/// The user-defaults key of the version at which the toast was last shown.
inline constexpr const char* kCrowdedVisibleHintVersionKey =
    "MenuBarSearchView.crowdedVisibleHintVersion";

struct BrowseVisibleLaneCrowdingEvent {
    std::string bundleID;
    std::optional<std::string> menuExtraID;
    std::optional<std::int64_t> statusItemIndex;
    double separatorRightEdgeX = 0;
    double visibleBoundaryX = 0;

    /// None without user info or with a required key missing or of the wrong type.
    static std::optional<BrowseVisibleLaneCrowdingEvent> fromNotification(
        const platform::Notification& notification);
};

struct BrowsePanelCrowdingHintContext {
    bool isSecondMenuBar = false;
    std::function<bool()> useSecondMenuBar;
    bool isShowing = false;
    std::function<std::vector<RunningApp>()> visibleApps;
    std::function<void()> show;
};

/// "2.1-300": the short version ("unknown") and the build ("0").
std::string crowdedHintVersionKey(const platform::appkit::Bundle& bundle);
bool shouldOfferCrowdedHint(const platform::UserDefaults& defaults,
                            const platform::appkit::Bundle& bundle);
/// Whether the lane from the separator's right edge to the visible boundary is crowded with the
/// visible icons and the moved one (each at least 18 points wide plus 4 of gap, 26 + 4 for one
/// without a width).
bool visibleLaneCrowdingCount(const std::vector<RunningApp>& visible, const RunningApp& moved,
                              double separatorRightEdgeX, double visibleBoundaryX,
                              double reserve = 18, double ratio = 0.88);
/// 0.7 s, then the crowding test; may call `show` once.
platform::Async<void> evaluateCrowdedVisibleHint(BrowsePanelCrowdingHintContext context,
                                                 BrowseVisibleLaneCrowdingEvent event);
/// 8 s, then `dismiss` unless cancelled.
platform::Async<void> scheduleCrowdedVisibleHintDismissal(std::function<void()> dismiss);

}  // namespace tovelin
