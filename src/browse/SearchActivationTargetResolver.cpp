// The middle stretch of an icon activation: waiting until a revealed icon is really on screen,
// finding the live item that stands for the requested icon, the point to click when the
// Accessibility path cannot be used, and one click attempt raced against its time-out.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "browse/AccessibilityClickService.h"
#include "browse/SearchService.h"
#include "menubar/scan/AccessibilityService.h"
#include "platform/runtime/TaskGroup.h"
#include "platform/runtime/Threads.h"

namespace tovelin {

namespace {

constexpr int kPollMilliseconds = 50;
/// Polls in a row without a position before the wait gives up on the icon.
constexpr int kPositionlessPolls = 3;
/// The longest a click attempt waits when a reaction must be observed.
constexpr int kObservableReactionTimeoutMs = 1800;
/// A fallback click aims this far below the top of the menu bar's screen.
constexpr double kMenuBarLineOffset = 15;

bool hasPreciseIdentity(const RunningApp& app) {
    return app.menuExtraIdentifier.has_value() || app.statusItemIndex.has_value();
}

double halfWidth(const RunningApp& app) {
    return app.width ? std::max(*app.width, 1.0) / 2 : 11.0;
}

platform::Async<SearchClickAttemptResult> timeoutChild(int milliseconds) {
    bool slept = co_await platform::sleep(platform::seconds(milliseconds / 1000.0));
    (void)slept;  // a cancelled sleep answers the same: the click answered first
    co_return SearchClickAttemptResult{false, true, "failed (timed out)"};
}

}  // namespace

platform::Async<std::string> SearchService::waitForIconOnScreen(RunningApp app, int timeoutMs) {
    auto accessibility = AccessibilityService::shared();
    const int lastPoll = timeoutMs / kPollMilliseconds;
    std::optional<double> lastX;
    int positionless = 0;
    for (int poll = 1;; ++poll) {
        // The frame read leaves the main thread: the owner may take its time to answer.
        auto read = [accessibility, app] {
            auto frame = accessibility->getMenuBarIconFrame(app.bundleId, app.menuExtraIdentifier,
                                                            app.statusItemIndex, std::nullopt);
            return frame ? std::optional<platform::Point>(frame->center()) : std::nullopt;
        };
        platform::Task<std::optional<platform::Point>> pending =
            platform::background(std::move(read));
        std::optional<platform::Point> centre = co_await pending;
        if (!centre) {
            if (accessibility->bundlesWithoutExtrasMenuBar.contains(app.bundleId)) {
                logger.debug("Skipping on-screen wait for %{private}s: AXExtrasMenuBar unavailable",
                             app.bundleId);
                co_return std::string("skipped (AXExtrasMenuBar unavailable)");
            }
            if (positionless >= kPositionlessPolls) {
                logger.debug("Skipping on-screen wait for %{private}s: icon position unavailable",
                             app.bundleId);
                co_return std::string("skipped (icon position unavailable)");
            }
            ++positionless;
        } else {
            positionless = 0;
            // Against the screens converted into the icon's top-left space, so a centre on a
            // display stacked above or below the primary is judged right.
            if (SearchServiceSupport::isOnAnyScreen(centre)) {
                if (lastX && std::abs(centre->x - *lastX) < 2) {
                    const long elapsed = static_cast<long>(poll) * kPollMilliseconds;
                    if (poll >= 3)
                        logger.info("Icon on-screen after %ldms", elapsed);
                    co_return fmt::format("stable after {}ms at x={:.1f}", elapsed, centre->x);
                }
                lastX = centre->x;
            }
        }
        bool slept = co_await platform::sleep(platform::seconds(kPollMilliseconds / 1000.0));
        (void)slept;  // the wait goes on whatever cut the pause short
        if (poll >= lastPoll) {
            logger.error("Icon did not reach stable on-screen position within %ldms",
                         static_cast<long>(timeoutMs));
            co_return fmt::format("timed out after {}ms", timeoutMs);
        }
    }
}

SearchService::TargetChoice SearchService::chooseClickTarget(
    const RunningApp& requested, const std::vector<MenuBarItemPosition>& items) {
    const std::string identity = requested.uniqueId();
    for (const auto& item : items)
        if (item.app.uniqueId() == identity)
            return {item.app, " method=uniqueId"};
    if (requested.menuExtraIdentifier) {
        for (const auto& item : items)
            if (item.app.bundleId == requested.bundleId &&
                item.app.menuExtraIdentifier == requested.menuExtraIdentifier)
                return {item.app, " method=bundle+menuExtraId"};
    }
    if (requested.statusItemIndex) {
        for (const auto& item : items)
            if (item.app.bundleId == requested.bundleId &&
                item.app.statusItemIndex == requested.statusItemIndex)
                return {item.app, " method=bundle+statusItemIndex"};
    }
    std::vector<RunningApp> sameBundle;
    std::vector<RunningApp> all;
    for (const auto& item : items) {
        all.push_back(item.app);
        if (item.app.bundleId == requested.bundleId)
            sameBundle.push_back(item.app);
    }
    // Of two or more items of the owner, a guess could click the wrong one.
    if (hasPreciseIdentity(requested) && sameBundle.size() >= 2)
        return {requested, " method=preciseIdentityLost"};
    if (!sameBundle.empty()) {
        if (!requested.xPosition)
            return {sameBundle.front(), " method=firstSameBundle"};
        const RunningApp* best = nullptr;
        double bestDistance = 0;
        for (const RunningApp& candidate : sameBundle) {
            double distance =
                candidate.xPosition ? std::abs(*candidate.xPosition - *requested.xPosition) : 0;
            if (!best || distance < bestDistance) {
                best = &candidate;
                bestDistance = distance;
            }
        }
        return {*best, " method=closestSameBundleX"};
    }
    if (auto match = SearchServiceSupport::helperFamilyMatch(requested, all))
        return {*match, " method=helperFamily"};
    return {requested, " method=originalFallback"};
}

platform::Async<std::pair<RunningApp, std::string>> SearchService::resolveClickTarget(
    RunningApp app, bool forceRefresh) {
    auto self = shared_from_this();
    auto accessibility = AccessibilityService::shared();
    std::vector<MenuBarItemPosition> items;
    if (forceRefresh)
        items = co_await accessibility->refreshMenuBarItems();
    else
        items = co_await accessibility->listMenuBarItemsWithPositions();
    const std::string resolution =
        fmt::format("forceRefresh={} items={}", forceRefresh ? "true" : "false", items.size());
    TargetChoice choice = chooseClickTarget(app, items);
    const platform::Logger& log = self->logger;
    if (choice.method == " method=uniqueId")
        log.info("Resolved click target via uniqueId (%{public}s)", resolution);
    else if (choice.method == " method=bundle+menuExtraId")
        log.info("Resolved click target via menuExtra identifier (%{public}s)", resolution);
    else if (choice.method == " method=bundle+statusItemIndex")
        log.info("Resolved click target via status item index (%{public}s)", resolution);
    else if (choice.method == " method=preciseIdentityLost")
        log.error(
            "Refusing same-bundle activation fallback after precise identity loss (%{public}s)",
            resolution);
    else if (choice.method == " method=firstSameBundle")
        log.error("Resolved click target via first same-bundle fallback (%{public}s)", resolution);
    else if (choice.method == " method=closestSameBundleX")
        log.error("Resolved click target via closest same-bundle position (%{public}s)",
                  resolution);
    else if (choice.method == " method=helperFamily")
        log.error("Resolved click target via helper-family fallback (%{public}s)", resolution);
    else
        log.error("Resolved click target fell back to original request (%{public}s)", resolution);
    co_return std::pair<RunningApp, std::string>{std::move(choice.app), resolution + choice.method};
}

std::optional<platform::Point> SearchService::spatialFallbackCenter(
    const RunningApp& target, const std::optional<RunningApp>& original,
    const std::optional<platform::Rect>& screenFrame, std::optional<double> primaryMaxY) {
    auto accepted = [&](double x) {
        return !screenFrame || (x >= screenFrame->minX() - 6 && x <= screenFrame->maxX() + 6);
    };
    // The menu bar the icons stand on: a display above the primary has its bar at negative y,
    // and 15 points down from the primary's top would press whatever stands on the primary's.
    double y = kMenuBarLineOffset;
    if (screenFrame && primaryMaxY)
        y += *primaryMaxY - screenFrame->maxY();
    if (target.xPosition && accepted(*target.xPosition))
        return platform::Point{*target.xPosition + halfWidth(target), y};
    if (original && original->xPosition && accepted(*original->xPosition))
        return platform::Point{*original->xPosition + halfWidth(*original), y};
    if (target.xPosition || (original && original->xPosition))
        platform::Logger{"com.tovelin.app", "SearchService"}.info(
            "Skipping spatial fallback for %{private}s: no on-screen fallback center survived "
            "target refresh",
            target.bundleId);
    return std::nullopt;
}

platform::Async<SearchClickAttemptResult> SearchService::performTimedClickAttempt(
    SearchClickAttemptRequest request, int timeoutMs) {
    const int effective = request.requireObservableReaction
                              ? std::max(timeoutMs, kObservableReactionTimeoutMs)
                              : timeoutMs;
    auto accessibility = AccessibilityService::shared();
    platform::TaskGroup<SearchClickAttemptResult> group;
    group.addBackground([accessibility, request] {
        AccessibilityClickService click(*accessibility);
        auto result = click.clickMenuBarItem(
            request.target.bundleId, request.target.menuExtraIdentifier,
            request.target.statusItemIndex, request.fallbackCenter, request.isRightClick,
            request.preferHardwareFirst, request.allowImmediateFallbackCenter);
        return SearchClickAttemptResult{result.success, false, result.verification};
    });
    group.add(timeoutChild, effective);
    // The first answer decides; the group still waits for the click, which does not stop early.
    std::optional<SearchClickAttemptResult> first = co_await platform::race(group);
    co_return first.value_or(SearchClickAttemptResult{false, true, "failed (timed out)"});
}

}  // namespace tovelin
