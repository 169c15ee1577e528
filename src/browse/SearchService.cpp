/*
 * Lists the menu bar's icons and sorts them into visible, hidden and always hidden by where they
 * stand against two separators. A classified refresh reads the icons until the separators have
 * settled, then classifyApps collects separator positions, pins, screen and hiding state into one
 * context for classifyItems. Separator positions come through a set of functions, so the same
 * rules run on live or supplied readings, and working them out can start a repair of the
 * separators' order. While the bar is hidden, a separate step moves further icons from hidden to
 * always hidden. Pin matching and promotion work only on their arguments.
 */
#include "browse/SearchService.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "app/MenuBarManager.h"
#include "browse/SearchWindowController.h"
#include "menubar/move/MenuBarAlwaysHiddenPinWorkflow.h"
#include "menubar/scan/AccessibilityService.h"
#include "menubar/scan/MenuBarGeometryResolver.h"
#include "menubar/scan/ZoneClassification.h"
#include "menubar/statusitems/HidingService.h"
#include "platform/appkit/Screen.h"
#include "platform/runtime/MainLoop.h"
#include "platform/runtime/Registry.h"

namespace tovelin {

namespace {

// Either field tells an icon apart from others of the same bundle; isPinnedAlwaysHidden relies on
// this when a pin names only the bundle.
bool hasExactIdentity(const RunningApp& app) {
    return app.menuExtraIdentifier.has_value() || app.statusItemIndex.has_value();
}

std::vector<RunningApp> appsOf(const std::vector<MenuBarItemPosition>& items) {
    std::vector<RunningApp> apps;
    apps.reserve(items.size());
    for (const auto& item : items)
        apps.push_back(item.app);
    return apps;
}

/// The overlap warning is logged at most once in this many seconds.
constexpr double kOverlapWarningInterval = 5.0;
/// An always-hidden boundary must lie this far left of the separator to be believed.
constexpr double kBoundaryMargin = 8.0;
/// An estimated boundary: the always-hidden separator's origin plus this.
constexpr double kEstimatedBoundaryOffset = 20.0;
/// An icon this close to a boundary belongs to the zone right of it, as the classifier has it.
constexpr double kBoundaryTolerance = 6.0;
/// How often icons read while our separators slid are read again, a settle's pause apart.
constexpr int kReadsUntilSettled = 4;
constexpr double kReadAgainPause = 0.05;

/// Whether each of our separators stands at its length. A new length slides in over the bar's
/// settle time, and the icons meanwhile stand where neither hiding state puts them: read in the
/// instant the bar is shown, every hidden icon stands far left, where the shown bar keeps only
/// Always Hidden.
bool separatorsAtTheirLengths(MenuBarManager& manager) {
    // A separator without an item, button or window counts as settled, so a bar with no
    // always-hidden separator does not hold up the reads.
    for (const auto& item : {manager.separatorItem(), manager.alwaysHiddenSeparatorItem()}) {
        auto button = item ? item->button() : nullptr;
        auto window = button ? button->window() : nullptr;
        // The window has the width on screen now and the item the length asked for; a difference
        // under 1 point passes as rounding.
        if (window && std::abs(window->frame().width() - item->length()) >= 1)
            return false;
    }
    return true;
}

/// The icons `read` finds once our separators stand at their lengths through the whole read (at
/// most `kReadsUntilSettled` reads; the last is taken as it is).
platform::Async<std::vector<MenuBarItemPosition>> readSettled(
    std::function<platform::Async<std::vector<MenuBarItemPosition>>()> read) {
    // Four reads have at most three pauses between them, so a bar that does not settle adds about
    // 0.15 seconds to the time of the reads themselves.
    for (int attempt = 1;; ++attempt) {
        // Checked before the read as well as after it: a read that began during the slide may hold
        // old positions even if the separators have arrived by its end.
        const bool settledBefore = separatorsAtTheirLengths(*MenuBarManager::shared());
        std::vector<MenuBarItemPosition> items = co_await read();
        if ((settledBefore && separatorsAtTheirLengths(*MenuBarManager::shared())) ||
            attempt == kReadsUntilSettled)
            co_return items;
        // Without this the next read could be answered from the positions just taken during the
        // slide.
        AccessibilityService::shared()->invalidateMenuBarItemPositionCache();
        (void)co_await platform::sleep(platform::seconds(kReadAgainPause));
    }
}

}  // namespace

std::shared_ptr<SearchService> SearchService::shared() {
    return platform::Registry::instance<SearchService>(
        [] { return std::make_shared<SearchService>(); });
}

SearchService::SearchService() {
    // Captures plain this because a shared pointer stored in the service's own member would keep
    // the service alive for good. A copy of this function must therefore not outlive the service.
    clickAttempt = [this](SearchClickAttemptRequest request, int timeoutMs) {
        return performTimedClickAttempt(std::move(request), timeoutMs);
    };
}

// ---- Listing -------------------------------------------------------------------------------

std::vector<RunningApp> SearchService::cachedMenuBarApps() {
    // Reads the two caches without waiting, so the answer is as old as the last refresh and
    // carries no zones.
    auto accessibility = AccessibilityService::shared();
    return SearchServiceSupport::mergingOwnerApps(appsOf(accessibility->menuBarItemCache),
                                                  accessibility->menuBarOwnersCache);
}

platform::Async<std::vector<RunningApp>> SearchService::refreshMenuBarApps() {
    auto accessibility = AccessibilityService::shared();
    std::vector<MenuBarItemPosition> items = co_await accessibility->refreshKnownOwnerPositions();
    // Read after the await, so that owners recorded while the positions were being refreshed are
    // included. Only an empty cache costs a separate scan for owners.
    std::vector<RunningApp> owners = accessibility->menuBarOwnersCache;
    if (owners.empty())
        owners = co_await accessibility->refreshMenuBarOwners();
    co_return SearchServiceSupport::mergingOwnerApps(appsOf(items), owners);
}

// ---- Classification ------------------------------------------------------------------------

SearchClassifiedApps SearchService::classifyApps(const std::vector<MenuBarItemPosition>& items,
                                                 bool allowEstimatedFallback,
                                                 bool promotePinnedAlwaysHidden) {
    auto manager = MenuBarManager::shared();
    const std::vector<RunningApp> filtered = appsOf(filterItemsForZoneClassification(items));
    SearchMenuBarZoneClassificationContext context;
    // Pins are matched among the filtered icons only, since the other icons in this list decide
    // whether a pin that names just a bundle is ambiguous. classifyItems below still receives the
    // full list.
    context.pinnedApps = pinnedAlwaysHiddenApps(filtered);
    // With no reading of the main separator the context keeps no positions at all; with one, the
    // second value may still be empty, meaning the always-hidden boundary is unknown. This call
    // can also log and start a repair.
    if (auto positions = separatorPositions(allowEstimatedFallback))
        context.positions =
            SearchMenuBarZoneClassificationContext::Positions{positions->first, positions->second};
    context.allowEstimatedFallback = allowEstimatedFallback;
    context.promotePinnedAlwaysHidden = promotePinnedAlwaysHidden;
    context.screenFrame = mainStatusItemScreenFrame();
    context.hidingState = manager->hidingService->state.get();
    context.hasAlwaysHiddenSeparator = manager->alwaysHiddenSeparatorItem() != nullptr;
    const auto& pins = manager->settings.peek().alwaysHiddenPinnedItemIds;
    context.pinnedIds = std::set<std::string>(pins.begin(), pins.end());
    context.logger = logger;
    return classifyItems(items, context);
}

// Changes nothing unless the bar is hidden, an always-hidden separator exists and a screen is
// known.
SearchClassifiedApps SearchService::alwaysHiddenToldApartWhileHidden(
    SearchClassifiedApps classified) {
    auto manager = MenuBarManager::shared();
    auto screen = mainStatusItemScreenFrame();
    if (manager->hidingService->state.get() != HidingState::hidden ||
        !manager->alwaysHiddenSeparatorItem() || !screen)
        return classified;
    HiddenStateBoundaries boundaries;
    boundaries.screenMinX = screen->minX();
    // Two boundaries are needed because recorded positions can come from two layouts: icons pushed
    // off the screen are compared with the separator where it stands now, the others with its
    // place in the shown bar.
    boundaries.hiding = alwaysHiddenBoundaryInHidingLayout();
    boundaries.shown = manager->geometryResolver().getAlwaysHiddenSeparatorBoundaryX();
    return separateAlwaysHiddenWhileHidden(std::move(classified), boundaries);
}

// Gives the right edge of the always-hidden separator's window, and only while the bar is hidden
// and that window lies wholly left of the screen. With the screen starting at 0, a window from
// -300 to -280 gives -280, while one ending at 20 gives nothing.
std::optional<double> SearchService::alwaysHiddenBoundaryInHidingLayout() {
    auto manager = MenuBarManager::shared();
    if (manager->hidingService->state.get() != HidingState::hidden)
        return std::nullopt;
    auto item = manager->alwaysHiddenSeparatorItem();
    auto button = item ? item->button() : nullptr;
    auto window = button ? button->window() : nullptr;
    auto screen = mainStatusItemScreenFrame();
    if (!window || !screen || item->length() > MenuBarGeometryResolver::kBlockingLength)
        return std::nullopt;
    const platform::Rect frame = window->frame();
    // The negated comparison also turns away a screen edge that is not a number.
    if (!std::isfinite(frame.maxX()) || !(frame.maxX() < screen->minX()))
        return std::nullopt;
    return frame.maxX();
}

// Moves icons only from hidden to always hidden, appending them in their order after those already
// there. An icon without a finite position, or whose boundary is unknown, stays hidden.
SearchClassifiedApps SearchService::separateAlwaysHiddenWhileHidden(
    SearchClassifiedApps classified, const HiddenStateBoundaries& boundaries) {
    std::vector<RunningApp> hidden;
    for (auto& app : classified.hidden) {
        // The classifier's centre: half the recorded width (at least 1 point), else 11 points.
        std::optional<double> centre;
        if (app.xPosition && std::isfinite(*app.xPosition))
            centre = *app.xPosition + (app.width ? std::max(*app.width, 1.0) / 2 : 11.0);
        std::optional<double> boundary;
        // The icon's own position tells which layout it was recorded in: a centre left of the
        // screen belongs to the hiding layout.
        if (centre)
            boundary = *centre < boundaries.screenMinX ? boundaries.hiding : boundaries.shown;
        // With a boundary of -280 the limit is -286. An icon at -310 and 24 wide has its centre at
        // -298 and moves; one at -295 has its centre at -283 and stays.
        if (boundary && std::isfinite(*boundary) && *centre < *boundary - kBoundaryTolerance)
            classified.alwaysHidden.push_back(std::move(app));
        else
            hidden.push_back(std::move(app));
    }
    classified.hidden = std::move(hidden);
    return classified;
}

platform::Async<SearchClassifiedApps> SearchService::refreshClassifiedApps() {
    // Holds the service alive across the await, as classifyApps runs on it afterwards. The service
    // must therefore be owned by a shared pointer.
    auto self = shared_from_this();
    std::vector<MenuBarItemPosition> items =
        co_await readSettled([] { return AccessibilityService::shared()->refreshMenuBarItems(); });
    co_return self->classifyApps(items, true, true);
}

platform::Async<SearchClassifiedApps> SearchService::refreshClassifiedAppsFromKnownOwners() {
    // Same path as refreshClassifiedApps, but the icons come from refreshKnownOwnerPositions, and
    // self again keeps the service alive until they arrive.
    auto self = shared_from_this();
    std::vector<MenuBarItemPosition> items = co_await readSettled(
        [] { return AccessibilityService::shared()->refreshKnownOwnerPositions(); });
    co_return self->classifyApps(items, true, true);
}

SearchService::SeparatorReadings SearchService::liveSeparatorReadings() {
    // The readings hold the manager weakly, so keeping them does not keep it alive. Each call
    // looks it up again, and once it is gone every position reads as empty.
    std::weak_ptr<MenuBarManager> weak = MenuBarManager::shared();
    auto resolver = [weak]() -> MenuBarGeometryResolver* {
        auto manager = weak.lock();
        return manager ? &manager->geometryResolver() : nullptr;
    };
    SeparatorReadings r;
    r.separatorRightEdgeX = [resolver](bool allow) -> std::optional<double> {
        auto* g = resolver();
        return g ? g->getSeparatorRightEdgeX(allow) : std::nullopt;
    };
    r.separatorOriginX = [resolver](bool allow) -> std::optional<double> {
        auto* g = resolver();
        return g ? g->getSeparatorOriginX(allow) : std::nullopt;
    };
    r.hasAlwaysHiddenSeparator = [weak] {
        auto manager = weak.lock();
        return manager && manager->alwaysHiddenSeparatorItem() != nullptr;
    };
    // True while the bar is hidden or a browse session is active. separatorPositions then wants a
    // measured boundary and does not fall back on an estimate from the origin alone.
    r.boundaryMustBeMeasured = [weak] {
        auto manager = weak.lock();
        bool hidden = manager && manager->hidingService->state.get() == HidingState::hidden;
        return hidden || SearchWindowController::shared()->isBrowseSessionActive;
    };
    r.alwaysHiddenOriginX = [resolver]() -> std::optional<double> {
        auto* g = resolver();
        return g ? g->getAlwaysHiddenSeparatorOriginX() : std::nullopt;
    };
    r.alwaysHiddenBoundaryX = [resolver]() -> std::optional<double> {
        auto* g = resolver();
        return g ? g->getAlwaysHiddenSeparatorBoundaryX() : std::nullopt;
    };
    r.repairOrder = [weak] {
        auto manager = weak.lock();
        if (!manager)
            return;
        // The repair runs as work of its own; the readings after it see what it has done so far.
        platform::spawn(
            [](std::weak_ptr<MenuBarManager> weak) -> platform::Async<void> {
                // The weak pointer arrives as a parameter because the coroutine's frame keeps
                // parameters, while a capture would end with the temporary lambda. Locking it here
                // holds the manager until the repair finishes.
                if (auto manager = weak.lock())
                    co_await manager->alwaysHiddenPinWorkflow().repairAlwaysHiddenSeparatorOrder(
                        "classification", true);
            },
            weak);
    };
    return r;
}

std::optional<SearchService::SeparatorPositions> SearchService::separatorPositions(
    bool allowEstimatedFallback) {
    return separatorPositions(allowEstimatedFallback, liveSeparatorReadings());
}

// The first value is the main separator's right edge, or its origin when no edge can be read. The
// second is the always-hidden boundary, left empty when none can be believed. Only a missing main
// separator makes the whole answer empty.
std::optional<SearchService::SeparatorPositions> SearchService::separatorPositions(
    bool allowEstimatedFallback, const SeparatorReadings& readings) {
    auto readSeparator = [&]() -> std::optional<double> {
        if (auto right = readings.separatorRightEdgeX(allowEstimatedFallback))
            return right;
        return readings.separatorOriginX(allowEstimatedFallback);
    };
    std::optional<double> separator = readSeparator();
    if (!separator)
        return std::nullopt;
    double separatorX = *separator;
    if (!readings.hasAlwaysHiddenSeparator())
        return SeparatorPositions{separatorX, std::nullopt};
    // An unknown boundary is reported as such here, before the estimate further down can stand in
    // for it.
    if (readings.boundaryMustBeMeasured() && !readings.alwaysHiddenBoundaryX())
        return SeparatorPositions{separatorX, std::nullopt};

    // Captures separatorX by reference, so the checks after a repair use the separator as read
    // again. With a separator at 500, a boundary of 491 passes and 492 does not.
    auto acceptable = [&](double x) {
        return std::isfinite(x) && x < separatorX - kBoundaryMargin;
    };
    std::optional<double> origin = readings.alwaysHiddenOriginX();
    std::optional<double> boundary = readings.alwaysHiddenBoundaryX();
    std::optional<double> candidate;
    std::optional<double> answer;
    if (boundary) {
        candidate = boundary;
        if (acceptable(*boundary)) {
            answer = boundary;
        } else {
            logger.error(
                "Dropping stale always-hidden boundary candidate (%{public}f) with "
                "separator=%{public}f",
                *boundary, separatorX);
            // The origin may still give a usable estimate: with a separator at 500, a boundary of
            // 495 is dropped, but an origin of 460 gives 480, which passes.
            if (origin && acceptable(*origin + kEstimatedBoundaryOffset))
                answer = *origin + kEstimatedBoundaryOffset;
        }
    } else {
        if (!origin)
            return SeparatorPositions{separatorX, std::nullopt};
        candidate = *origin + kEstimatedBoundaryOffset;
        if (acceptable(*candidate))
            answer = candidate;
    }

    // Tests the candidate, not the answer, so a measured boundary of 505 against a separator at
    // 500 leads to a repair even if the origin gave an acceptable estimate. A candidate of 495 is
    // too close to use but still in order, so it causes none.
    if (candidate && !(separatorX > *candidate)) {
        const platform::Date now = platform::mainLoop().wallNow();
        // Limits the log line only; the repair is asked for on every pass that finds the overlap.
        if (!lastAlwaysHiddenOrderWarningAt ||
            now.timeIntervalSince(*lastAlwaysHiddenOrderWarningAt) >= kOverlapWarningInterval) {
            logger.error(
                "Always-hidden separator boundary overlaps main separator; attempting repair");
            lastAlwaysHiddenOrderWarningAt = now;
        }
        readings.repairOrder();
        // A failed second reading keeps the earlier separator position. The boundary and origin
        // are replaced outright, since their values from before the repair are no longer to be
        // used.
        if (auto again = readSeparator())
            separatorX = *again;
        origin = readings.alwaysHiddenOriginX();
        boundary = readings.alwaysHiddenBoundaryX();
        if (boundary) {
            if (acceptable(*boundary))
                return SeparatorPositions{separatorX, boundary};
            logger.error(
                "Dropping stale repaired always-hidden boundary candidate (%{public}f) with "
                "separator=%{public}f",
                *boundary, separatorX);
        }
        if (origin && acceptable(*origin + kEstimatedBoundaryOffset))
            return SeparatorPositions{separatorX, *origin + kEstimatedBoundaryOffset};
        // Neither reading lies far enough left, so the caller gets the separator alone instead of
        // a boundary in the wrong order.
        return SeparatorPositions{separatorX, std::nullopt};
    }
    return SeparatorPositions{separatorX, answer};
}

std::vector<RunningApp> SearchService::pinnedAlwaysHiddenApps(
    const std::vector<RunningApp>& among) {
    const auto& pins = MenuBarManager::shared()->settings.peek().alwaysHiddenPinnedItemIds;
    if (pins.empty())
        return {};
    const std::set<std::string> pinnedIds(pins.begin(), pins.end());
    std::vector<RunningApp> matched;
    // The list is both the candidates and the comparison, so a bundle pin is judged against every
    // icon passed in. Matches keep the input order.
    for (const RunningApp& app : among) {
        if (isPinnedAlwaysHidden(app, among, pinnedIds))
            matched.push_back(app);
    }
    logger.debug("alwaysHidden fallback: matched %{public}ld apps from %{public}ld pinned IDs",
                 static_cast<long>(matched.size()), static_cast<long>(pins.size()));
    return matched;
}

std::optional<platform::Rect> SearchService::mainStatusItemScreenFrame() {
    // Prefers the screen that holds the main status item, which need not be the main screen when
    // several are attached. A gap anywhere in the chain falls through to the main screen.
    if (auto main = MenuBarManager::shared()->mainStatusItem()) {
        if (auto button = main->button()) {
            if (auto window = button->window()) {
                if (auto screen = window->screen())
                    return screen->frame();
            }
        }
    }
    if (auto screen = platform::appkit::Screen::main())
        return screen->frame();
    return std::nullopt;
}

// ---- Pure rules ----------------------------------------------------------------------------

bool SearchService::isPinnedAlwaysHidden(const RunningApp& app,
                                         const std::vector<RunningApp>& among,
                                         const std::set<std::string>& pinnedIds) {
    // A pin on the icon's own id settles it, however many icons its bundle has.
    if (pinnedIds.contains(app.uniqueId()))
        return true;
    if (!pinnedIds.contains(app.bundleId))
        return false;
    if (!hasExactIdentity(app))
        return true;
    // A bundle pin cannot say which of several distinct icons it means. If the bundle has two
    // icons with an identifier or index, the pin matches neither of them; with just one, it
    // matches that one.
    int precise = 0;
    for (const RunningApp& other : among) {
        if (other.bundleId == app.bundleId && hasExactIdentity(other))
            ++precise;
    }
    return precise < 2;
}

std::pair<std::vector<RunningApp>, std::vector<RunningApp>> SearchService::promotePinnedApps(
    const std::vector<RunningApp>& hidden, const std::vector<RunningApp>& alwaysHidden,
    const std::set<std::string>& pinnedIds,
    const std::optional<std::vector<RunningApp>>& pinnedApps) {
    if (pinnedIds.empty())
        return {hidden, alwaysHidden};
    std::vector<RunningApp> comparison;
    // A supplied list replaces the two zones as the comparison even when it is empty; nothing then
    // counts as a rival, and a bundle pin matches.
    if (pinnedApps) {
        comparison = *pinnedApps;
    } else {
        comparison = hidden;
        comparison.insert(comparison.end(), alwaysHidden.begin(), alwaysHidden.end());
    }
    std::vector<RunningApp> promoted;
    std::set<std::string> promotedIds;
    for (const RunningApp& app : hidden) {
        if (isPinnedAlwaysHidden(app, comparison, pinnedIds)) {
            promoted.push_back(app);
            promotedIds.insert(app.uniqueId());
        }
    }
    if (promoted.empty())
        return {hidden, alwaysHidden};

    std::vector<RunningApp> newHidden;
    // Removal goes by id, so a hidden icon that shares an id with a promoted one leaves this list
    // too.
    for (const RunningApp& app : hidden) {
        if (!promotedIds.contains(app.uniqueId()))
            newHidden.push_back(app);
    }
    std::vector<RunningApp> newAlwaysHidden = alwaysHidden;
    std::set<std::string> present;
    for (const RunningApp& app : alwaysHidden)
        present.insert(app.uniqueId());
    // The insert fails for an id that is already present, so an icon found in both zones, or
    // promoted twice, appears once. New ones follow the existing entries in their hidden order.
    for (const RunningApp& app : promoted) {
        if (present.insert(app.uniqueId()).second)
            newAlwaysHidden.push_back(app);
    }
    return {std::move(newHidden), std::move(newAlwaysHidden)};
}

// Keeps a boundary only if it lies more than the separator's width to the left of separatorX. With
// separatorX 500 and width 20, 479 is kept and 480 is dropped.
std::optional<double> SearchService::sanitizedAlwaysHiddenBoundary(std::optional<double> boundary,
                                                                   double separatorX,
                                                                   double separatorWidth) {
    if (!boundary || !std::isfinite(*boundary) || !std::isfinite(separatorX))
        return std::nullopt;
    // A width below 1 or not a number counts as 1, so the boundary must still lie strictly left of
    // the separator.
    double width = (std::isnan(separatorWidth) || separatorWidth < 1) ? 1 : separatorWidth;
    if (*boundary < separatorX - width)
        return boundary;
    return std::nullopt;
}

}  // namespace tovelin
