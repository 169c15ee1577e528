// The always-hidden separator's edges and the inbound boundary of the Always Hidden zone.
#include <cmath>

#include "menubar/scan/MenuBarGeometryResolver.h"
#include "menubar/statusitems/StatusBarController.h"
#include "menubar/statusitems/StatusItemScreenResolver.h"
#include "platform/foundation/Logger.h"

namespace tovelin {

using platform::isFinite;

using platform::Rect;

namespace {

// Uses the same category as the separator's logger, so messages from both halves of the resolver
// appear together.
const platform::Logger kMenuBarGeometryResolverAlwaysHiddenLog{"com.tovelin.app",
                                                               "MenuBarGeometryResolver"};

/// A right edge R of an always-hidden separator at origin O: kept only within (O, O + 250],
/// else O + 20; untouched without a finite origin.
std::optional<double> widthRule(std::optional<double> right, std::optional<double> origin) {
    // With an origin of 900, a right edge of 1150 is kept, while 1151, 900 or a missing one
    // becomes 920.
    if (!isFinite(origin))
        return right;
    if (right && *right > *origin && *right <= *origin + MenuBarGeometryResolver::kWidthWindow)
        return right;
    return *origin + MenuBarGeometryResolver::kDefaultSeparatorWidth;
}

// The comparison is strict: against a separator at 1200, 1191 is accepted and 1192 is not. A
// missing or non-finite value on either side is a rejection, so callers may dereference the right
// edge after a true result.
bool accepted(std::optional<double> right, std::optional<double> main) {
    return isFinite(main) && isFinite(right) &&
           *right < *main - MenuBarGeometryResolver::kAlwaysHiddenSeparation;
}

}  // namespace

// Stores the end without comparing it with the main separator; getAlwaysHiddenSeparatorBoundaryX
// makes that test when it reads the entries back. A cached pair of 900 and 924 with an end at 950
// becomes 926 and 950.
bool MenuBarGeometryResolver::refillFromHidingAlwaysHiddenSeparator() {
    const std::optional<double> end = hidingEndOnMenuBar(manager.alwaysHiddenSeparatorItem());
    if (!end)
        return false;
    double width = kDefaultSeparatorWidth;
    auto origin = cache->alwaysHiddenSeparatorX();
    auto cachedRight = cache->alwaysHiddenSeparatorRightEdgeX();
    if (isFinite(origin) && isFinite(cachedRight) && *cachedRight > *origin &&
        *cachedRight - *origin <= kWidthWindow)
        width = *cachedRight - *origin;
    cache->setAlwaysHiddenSeparatorX(*end - width);
    cache->setAlwaysHiddenSeparatorRightEdgeX(*end);
    return true;
}

// Without an item the answer is empty even if the cache holds a position, whereas
// getAlwaysHiddenSeparatorBoundaryX still consults the cache then. The origin is not checked
// against the main separator.
std::optional<double> MenuBarGeometryResolver::getAlwaysHiddenSeparatorOriginX() {
    auto item = manager.alwaysHiddenSeparatorItem();
    if (!item)
        return std::nullopt;
    // While the other icons are shown the always-hidden separator hides its own at the blocking
    // length, its window's right end still on the menu bar: a cleared cache is refilled from
    // there, as the separator's is, not read as a boundary lost.
    if (item->length() > kBlockingLength) {
        (void)refillFromHidingAlwaysHiddenSeparator();
        return cache->alwaysHiddenSeparatorX();
    }
    Observed observed = observe(item);
    // A missing window and a stale frame are treated alike: neither overwrites the cache, and the
    // stored origin answers for both.
    if (observed.plausible) {
        cache->setAlwaysHiddenSeparatorX(observed.frame.minX());
        cache->setAlwaysHiddenSeparatorRightEdgeX(observed.frame.maxX());
        return observed.frame.minX();
    }
    return cache->alwaysHiddenSeparatorX();
}

// Estimates are allowed, so a boundary can be judged even while the main separator has no usable
// frame. The getters called here may refresh the separator's and the icon's cache entries.
std::optional<double> MenuBarGeometryResolver::mainBoundary() {
    if (auto right = getSeparatorRightEdgeX(true))
        return right;
    return getSeparatorOriginX(true);
}

// A rejected edge leaves the cache as it was. With an origin of 900, no cached right edge and a
// main boundary of 1200, the result is 920, which is then stored.
std::optional<double> MenuBarGeometryResolver::cachedAlwaysHiddenBoundary(
    std::optional<double> origin, std::optional<double> main) {
    std::optional<double> right = widthRule(cache->alwaysHiddenSeparatorRightEdgeX(), origin);
    if (!accepted(right, main))
        return std::nullopt;
    cache->setAlwaysHiddenSeparatorRightEdgeX(right);
    return right;
}

std::optional<double> MenuBarGeometryResolver::getAlwaysHiddenSeparatorBoundaryX() {
    const std::optional<double> main = mainBoundary();
    auto item = manager.alwaysHiddenSeparatorItem();
    if (!item)
        return cachedAlwaysHiddenBoundary(cache->alwaysHiddenSeparatorX(), main);
    // The stored origin comes first, and a new reading is taken when there is none under the
    // current screen configuration.
    const auto cachedOrigin = [&] {
        if (auto origin = cache->alwaysHiddenSeparatorX())
            return origin;
        return getAlwaysHiddenSeparatorOriginX();
    };
    // The refill has to precede the cached read, so that the origin and right edge come from the
    // window's present end when that end is usable.
    if (item->length() > kBlockingLength) {
        (void)refillFromHidingAlwaysHiddenSeparator();
        return cachedAlwaysHiddenBoundary(cachedOrigin(), main);
    }
    Observed observed = observe(item);
    if (observed.plausible) {
        const double origin = observed.frame.minX();
        std::optional<double> right = widthRule(observed.frame.maxX(), origin);
        // The origin is stored before the right edge is judged. If the edge is then rejected, the
        // cached path below combines this fresh origin with the older right edge: with a live
        // frame from 1170 to 1195 and a main boundary of 1200, a cached 1188 can still be
        // accepted.
        cache->setAlwaysHiddenSeparatorX(origin);
        if (accepted(right, main)) {
            cache->setAlwaysHiddenSeparatorRightEdgeX(right);
            return right;
        }
    }
    return cachedAlwaysHiddenBoundary(cachedOrigin(), main);
}

// There is no length test here, unlike in liveSeparatorFrame; the plausibility test alone decides.
std::optional<Rect> MenuBarGeometryResolver::liveAlwaysHiddenSeparatorFrame() {
    Observed observed = observe(manager.alwaysHiddenSeparatorItem());
    if (!observed.plausible)
        return std::nullopt;
    return observed.frame;
}

// The always-hidden frame must be live in either case; allowFallback concerns the main separator
// it is compared with. Even then that edge is requested without estimates based on the main icon.
std::optional<double> MenuBarGeometryResolver::liveAlwaysHiddenSeparatorBoundaryX(
    bool allowFallback) {
    auto frame = liveAlwaysHiddenSeparatorFrame();
    if (!frame)
        return std::nullopt;
    std::optional<double> main;
    if (auto separator = liveSeparatorFrame())
        main = separator->maxX();
    else if (allowFallback)
        main = getSeparatorRightEdgeX(false);
    if (!main)
        return std::nullopt;
    std::optional<double> right = widthRule(frame->maxX(), frame->minX());
    if (!accepted(right, main))
        return std::nullopt;
    // Both edges are written after acceptance, so a frame too close to the main separator does not
    // disturb the cached pair.
    cache->setAlwaysHiddenSeparatorX(frame->minX());
    cache->setAlwaysHiddenSeparatorRightEdgeX(right);
    return right;
}

// Neither the cache nor an estimate is consulted, so an empty result means the edge cannot be seen
// now. A separator from 1200 to 1220 gives 1210; a hiding one gives its right end.
std::optional<double> MenuBarGeometryResolver::sectionEdgeX() {
    if (auto separator = liveSeparatorFrame())
        return separator->midX();
    return hidingEndOnMenuBar(manager.separatorItem());
}

// Passing false demands live frames of both separators. While the main separator is hiding, this
// first step fails and the window's end is used instead.
std::optional<double> MenuBarGeometryResolver::alwaysHiddenSectionEdgeX(double sectionEdge) {
    if (auto live = liveAlwaysHiddenSeparatorBoundaryX(false))
        return live;
    // Outside a showAll the always-hidden separator stands at the blocking length: a section
    // read then (a reorder, or a move's last look after its drop) is judged from its end.
    std::optional<double> end = hidingEndOnMenuBar(manager.alwaysHiddenSeparatorItem());
    // The test is written in the negative so that a NaN sectionEdge is refused as well. An end
    // exactly on the section edge is refused too; the 8-point gap is not required here.
    if (!end || !(*end < sectionEdge))
        return std::nullopt;
    return end;
}

std::optional<double> MenuBarGeometryResolver::inboundAlwaysHiddenBoundaryX(bool allowFallback) {
    auto screen = manager.statusItemScreenResolver().resolveScreen(manager.mainStatusItem(),
                                                                   manager.separatorItem());
    // 1. The live boundary, wherever it stands: it is where the sections meet, and the camera
    // housing beside it is the drop's to avoid (a seed aimed elsewhere would drop the icon
    // where the separator is not).
    if (auto live = liveAlwaysHiddenSeparatorBoundaryX(allowFallback))
        return live;

    // 2. Seed the boundary from the stored preferred position.
    auto item = manager.alwaysHiddenSeparatorItem();
    // A seed needs the item as well as a screen to measure from. Both are checked after the live
    // attempt, which can succeed without a resolved screen.
    if (!item) {
        kMenuBarGeometryResolverAlwaysHiddenLog.error(
            "Cannot seed inbound AH separator boundary: AH separator item is missing");
        return std::nullopt;
    }
    if (!screen) {
        kMenuBarGeometryResolverAlwaysHiddenLog.error(
            "Cannot seed inbound AH separator boundary: reference screen is missing");
        return std::nullopt;
    }
    const auto [applicationValue, hostValue] = StatusBarController::preferredPositionValues(
        StatusBarController::alwaysHiddenSeparatorAutosaveName());
    // The application's value takes precedence, then the host's, then the controller's computed
    // seed, so preferred holds a value from here on.
    std::optional<double> preferred = StatusBarController::positionValue(applicationValue);
    if (!preferred)
        preferred = StatusBarController::positionValue(hostValue);
    if (!preferred)
        preferred = StatusBarController::alwaysHiddenSeparatorSeedPosition(screen);
    // NaN, infinities and values of 9000 or more are refused before they can become a coordinate.
    if (!std::isfinite(*preferred) || !(*preferred < kPositionLimit)) {
        kMenuBarGeometryResolverAlwaysHiddenLog.error(
            "Cannot seed inbound AH separator boundary: preferred position %{public}f is "
            "not a finite screen-relative position",
            *preferred);
        return std::nullopt;
    }
    // The preferred position counts leftwards from the screen's right side: on a screen ending at
    // 1440, a position of 300 gives a boundary at 1140.
    const double seeded = screen->frame().maxX() - *preferred;

    std::optional<double> main;
    if (auto separator = liveSeparatorFrame())
        main = separator->maxX();
    else if (allowFallback)
        main = getSeparatorRightEdgeX(false);
    // Without a main boundary, or with one the seed does not clear by more than 8 points, a strict
    // caller gets nothing. With allowFallback the seed is used regardless: 1140 is returned even
    // against a main boundary of 1145.
    if (!main) {
        if (!allowFallback || !std::isfinite(seeded))
            return std::nullopt;
        kMenuBarGeometryResolverAlwaysHiddenLog.error(
            "Using seeded AH separator boundary without a live/cached main separator "
            "boundary for inbound move");
    } else if (!accepted(seeded, main)) {
        if (!allowFallback || !std::isfinite(seeded))
            return std::nullopt;
        kMenuBarGeometryResolverAlwaysHiddenLog.error(
            "Using seeded AH separator boundary after rejecting stale main separator "
            "boundary %{public}f for inbound move",
            *main);
    }
    // The seed is the right edge, so the origin is put one default width to its left: 1140 is
    // stored with 1120. Later cached reads then find a pair that passes the width rule.
    cache->setAlwaysHiddenSeparatorX(seeded - kDefaultSeparatorWidth);
    cache->setAlwaysHiddenSeparatorRightEdgeX(seeded);
    kMenuBarGeometryResolverAlwaysHiddenLog.error(
        "Using seeded AH separator boundary %{public}f for inbound move while live AH frame "
        "is unavailable; item length %{public}f",
        seeded, item->length());
    return seeded;
}

// A cached pair counts as warm when its origin lies left of its right edge, without a comparison
// with the main separator. Failure shows up just as a debug message, so callers must be ready for
// an empty boundary.
platform::Async<void> MenuBarGeometryResolver::warmAlwaysHiddenSeparatorCache(int maxAttempts) {
    for (int attempt = 1; attempt <= maxAttempts; ++attempt) {
        bool warmed = false;
        if (auto frame = liveAlwaysHiddenSeparatorFrame()) {
            cache->setAlwaysHiddenSeparatorX(frame->minX());
            cache->setAlwaysHiddenSeparatorRightEdgeX(frame->maxX());
            warmed = true;
        } else {
            auto origin = cache->alwaysHiddenSeparatorX();
            auto right = cache->alwaysHiddenSeparatorRightEdgeX();
            warmed = origin && right && *origin < *right;
        }
        if (warmed) {
            if (attempt >= 2)
                kMenuBarGeometryResolverAlwaysHiddenLog.info(
                    "Warmed always-hidden separator cache after %ld attempts",
                    static_cast<long>(attempt));
            co_return;
        }
        // Yields the main loop between attempts, which gives AppKit time to place the window
        // before the frame is read again.
        bool paused = co_await platform::sleep(platform::seconds(kWarmupPause));
        (void)paused;
    }
    kMenuBarGeometryResolverAlwaysHiddenLog.debug(
        "Unable to warm always-hidden separator cache before move");
}

}  // namespace tovelin
