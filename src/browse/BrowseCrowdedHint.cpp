/*
 * Turns a notification into a typed event, waits, finds the moved icon among the currently visible
 * ones and adds up estimated icon widths to decide whether to call `show`. The evaluation does not
 * consult the version gate, which only compares a stored string and writes nothing. Both timed
 * steps are coroutines that check for cancellation after their sleep, before they touch any
 * callback.
 */
#include "browse/BrowseCrowdedHint.h"

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>

namespace tovelin {

namespace {

constexpr double kEvaluationDelay = 0.7;
constexpr double kDismissDelay = 8;
constexpr double kWidthFloor = 18;
constexpr double kGap = 4;
/// The width an icon without one is taken to have; its gap is added like every icon's.
constexpr double kAssumedWidth = 26;

std::string infoText(const platform::appkit::Bundle& bundle, const char* key,
                     const char* fallback) {
    return bundle.infoString(key).value_or(fallback);
}

}  // namespace

std::optional<BrowseVisibleLaneCrowdingEvent> BrowseVisibleLaneCrowdingEvent::fromNotification(
    const platform::Notification& notification) {
    const nlohmann::json& info = *notification.userInfo;
    if (!info.is_object())
        return std::nullopt;
    auto bundle = info.find("bundleID");
    auto separator = info.find("separatorRightEdgeX");
    auto boundary = info.find("visibleBoundaryX");
    if (bundle == info.end() || !bundle->is_string() || separator == info.end() ||
        !separator->is_number() || boundary == info.end() || !boundary->is_number())
        return std::nullopt;
    BrowseVisibleLaneCrowdingEvent event;
    event.bundleID = bundle->get<std::string>();
    event.separatorRightEdgeX = separator->get<double>();
    event.visibleBoundaryX = boundary->get<double>();
    // The two identity fields are optional: a wrong type leaves them empty instead of rejecting
    // the event, and the evaluation then matches by what remains.
    if (auto extra = info.find("menuExtraID"); extra != info.end() && extra->is_string())
        event.menuExtraID = extra->get<std::string>();
    if (auto index = info.find("statusItemIndex");
        index != info.end() && index->is_number_integer())
        event.statusItemIndex = index->get<std::int64_t>();
    return event;
}

std::string crowdedHintVersionKey(const platform::appkit::Bundle& bundle) {
    return infoText(bundle, "CFBundleShortVersionString", "unknown") + "-" +
           infoText(bundle, "CFBundleVersion", "0");
}

bool shouldOfferCrowdedHint(const platform::UserDefaults& defaults,
                            const platform::appkit::Bundle& bundle) {
    auto stored = defaults.string(kCrowdedVisibleHintVersionKey);
    // Any difference counts, so a new build of the same short version, or a return to an older
    // one, offers the hint again.
    return !stored || *stored != crowdedHintVersionKey(bundle);
}

bool visibleLaneCrowdingCount(const std::vector<RunningApp>& visible, const RunningApp& moved,
                              double separatorRightEdgeX, double visibleBoundaryX, double reserve,
                              double ratio) {
    const double s = separatorRightEdgeX, b = visibleBoundaryX;
    // Written as a negation so that a NaN edge also fails; past this point the lane is positive
    // and can be divided by.
    if (!(s > 0 && s < b))
        return false;
    const double lane = b - s;
    // Keyed by identity, so the moved icon counts once even when the visible list already holds
    // it.
    std::map<std::string, const RunningApp*> collected;
    for (const RunningApp& app : visible)
        if (!app.isUnmovableSystemItem())
            collected[app.uniqueId()] = &app;
    collected[moved.uniqueId()] = &moved;
    double occupied = 0;
    for (const auto& [id, app] : collected)
        occupied += (app->width ? std::max(*app->width, kWidthFloor) : kAssumedWidth) + kGap;
    // The reserve decides in lanes under 150 points, the ratio in wider ones: with the defaults a
    // 100-point lane is crowded from 82 occupied points, a 200-point lane from 176.
    return occupied >= lane - reserve || occupied / lane >= ratio;
}

platform::Async<void> evaluateCrowdedVisibleHint(BrowsePanelCrowdingHintContext context,
                                                 BrowseVisibleLaneCrowdingEvent event) {
    bool slept = co_await platform::sleep(platform::seconds(kEvaluationDelay));
    (void)slept;
    if (platform::isCancelled())
        co_return;
    if (context.useSecondMenuBar && context.useSecondMenuBar())
        co_return;
    // Read after the delay, so the list reflects the menu bar at that moment; `moved` points into
    // this local copy.
    const std::vector<RunningApp> visible = context.visibleApps();
    const RunningApp* moved = nullptr;
    for (const RunningApp& app : visible) {
        if (app.bundleId != event.bundleID)
            continue;
        // The menu-extra identifier takes precedence over the index. An event with neither matches
        // only an icon that also has neither, not just any icon of the same bundle.
        const bool matches = event.menuExtraID ? app.menuExtraIdentifier == event.menuExtraID
                             : event.statusItemIndex
                                 ? app.statusItemIndex == event.statusItemIndex
                                 : !app.menuExtraIdentifier && !app.statusItemIndex;
        if (matches) {
            moved = &app;
            break;
        }
    }
    // The icon may no longer be visible after the wait; then there is nothing to measure.
    if (!moved)
        co_return;
    if (visibleLaneCrowdingCount(visible, *moved, event.separatorRightEdgeX,
                                 event.visibleBoundaryX))
        context.show();
}

platform::Async<void> scheduleCrowdedVisibleHintDismissal(std::function<void()> dismiss) {
    bool slept = co_await platform::sleep(platform::seconds(kDismissDelay));
    (void)slept;
    // A cancelled dismissal leaves the toast untouched.
    if (!platform::isCancelled())
        dismiss();
}

}  // namespace tovelin
