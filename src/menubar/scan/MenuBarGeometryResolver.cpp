// The separator's and the main icon's edges: live, cached or estimated.
#include "menubar/scan/MenuBarGeometryResolver.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "app/MenuBarManager.h"
#include "menubar/statusitems/StatusItemScreenResolver.h"
#include "platform/appkit/Screen.h"
#include "platform/foundation/Logger.h"

namespace tovelin {

using platform::isFinite;

using platform::Rect;

namespace {

const platform::Logger kMenuBarGeometryResolverLog{"com.tovelin.app", "MenuBarGeometryResolver"};

std::string frameText(const Rect& frame) {
    return fmt::format("({}, {}, {}, {})", frame.minX(), frame.minY(), frame.width(),
                       frame.height());
}

}  // namespace

// The list is rebuilt on each call, so a display change shows up at the next question. It is empty
// when no screen resolves and none is attached.
std::vector<Rect> MenuBarGeometryResolver::referenceScreenFrames() {
    std::vector<Rect> frames;
    if (auto screen = manager.statusItemScreenResolver().resolveScreen(manager.mainStatusItem(),
                                                                       manager.separatorItem()))
        frames.push_back(screen->frame());
    for (const auto& screen : platform::appkit::Screen::screens()) {
        const Rect frame = screen.frame();
        // Screens are compared by frame, so the resolved screen is not added again when the
        // attached list holds it, and two screens with equal frames give one entry.
        if (std::find(frames.begin(), frames.end(), frame) == frames.end())
            frames.push_back(frame);
    }
    return frames;
}

// Takes one reading of an item without touching the cache. A missing item, button or window leaves
// every field at its default, so plausible implies hasWindow and callers may test plausible alone.
// A window with an untrustworthy frame comes back with hasWindow set and plausible false, which
// lets callers tell a stale frame from no window.
MenuBarGeometryResolver::Observed MenuBarGeometryResolver::observe(
    const std::shared_ptr<platform::appkit::StatusItem>& item) {
    Observed observed;
    if (!item)
        return observed;
    auto button = item->button();
    if (!button)
        return observed;
    auto window = button->window();
    if (!window)
        return observed;
    observed.hasWindow = true;
    observed.frame = window->frame();
    // Stays empty when the window reports no screen; the choice then rests on the reference frames
    // and the item's own frame.
    std::optional<Rect> preferred;
    if (auto screen = window->screen())
        preferred = screen->frame();
    auto screenFrame =
        MenuBarManager::screenFrameContaining(preferred, referenceScreenFrames(), observed.frame);
    observed.plausible = MenuBarManager::isPlausibleStatusItemFrame(observed.frame, screenFrame);
    return observed;
}

// Uses just the right end, because the left one lies far outside the screen: a window 10000 points
// long that ends at 1200 starts at -8800. An item of normal length gives nothing here, so this and
// liveSeparatorFrame cannot both answer for the same separator length.
std::optional<double> MenuBarGeometryResolver::hidingEndOnMenuBar(
    const std::shared_ptr<platform::appkit::StatusItem>& item) {
    if (!item || item->length() <= kBlockingLength)
        return std::nullopt;
    auto button = item->button();
    auto window = button ? button->window() : nullptr;
    if (!window)
        return std::nullopt;
    const Rect frame = window->frame();
    const double right = frame.maxX();
    if (!std::isfinite(right) || !std::isfinite(frame.maxY()))
        return std::nullopt;
    // The end must stand on a menu bar: within 8 points of a screen's sides, the window's top
    // within 50 points of that screen's top (the status-item frame rule, for the end alone).
    auto endsOn = [&](const Rect& screen) {
        // For a screen from 0 to 1440 with its top at 900, an end at 1446 passes and one at 1450
        // fails; a window top at 860 passes and one at 840 fails.
        return right >= screen.minX() - 8 && right <= screen.maxX() + 8 &&
               std::abs(screen.maxY() - frame.maxY()) <= 50;
    };
    if (auto screen = window->screen(); screen && endsOn(screen->frame()))
        return right;
    // The window may report no screen, or one its end does not stand on, so the other frames are
    // tried before giving up.
    for (const Rect& screen : referenceScreenFrames())
        if (endsOn(screen))
            return right;
    return std::nullopt;
}

// Both edges are rebuilt from the one trustworthy end. With a cached pair of 1180 and 1204 and an
// end at 1300, the width of 24 is kept and 1276 and 1300 are stored. Without a usable pair, as
// after a change of screen configuration, the width is 20 and the origin becomes 1280.
bool MenuBarGeometryResolver::refillFromHidingSeparator() {
    const std::optional<double> end = hidingEndOnMenuBar(manager.separatorItem());
    if (!end)
        return false;
    const double right = *end;
    double width = kDefaultSeparatorWidth;
    auto origin = cache->separatorX();
    auto cachedRight = cache->separatorRightEdgeX();
    // Both old edges must be read before either is written, or the width would mix an old edge
    // with a new one. A width of zero, below zero or above 250 is not carried over.
    if (isFinite(origin) && isFinite(cachedRight) && *cachedRight > *origin &&
        *cachedRight - *origin <= kWidthWindow)
        width = *cachedRight - *origin;
    cache->setSeparatorX(right - width);
    cache->setSeparatorRightEdgeX(right);
    return true;
}

// The length is tested before the frame is read, so a hiding separator's stretched window cannot
// reach the cache through this method. It stores nothing itself; callers that want the frame
// remembered write the edges.
std::optional<Rect> MenuBarGeometryResolver::liveSeparatorFrame() {
    auto separator = manager.separatorItem();
    if (!separator || separator->length() > kBlockingLength)
        return std::nullopt;
    Observed observed = observe(separator);
    if (!observed.plausible)
        return std::nullopt;
    return observed.frame;
}

// Without an item or a window the cache alone answers, even when estimates are allowed. The
// estimate is reserved for a hiding separator or a stale frame with an empty cache, and it is not
// stored, so a later read cannot mistake it for a measured position.
std::optional<double> MenuBarGeometryResolver::getSeparatorOriginX(bool allowEstimatedFallback) {
    auto separator = manager.separatorItem();
    if (!separator)
        return cache->separatorX();
    if (const double length = separator->length(); length > kBlockingLength) {
        (void)refillFromHidingSeparator();
        // Read after the refill attempt whatever its result: a successful refill has just replaced
        // the entry, and a failed one leaves the earlier position to answer.
        if (auto cached = cache->separatorX()) {
            kMenuBarGeometryResolverLog.debug(
                "getSeparatorOriginX: blocking mode (length=%f), using cached %f", length, *cached);
            return cached;
        }
        if (allowEstimatedFallback) {
            // With the main icon at 1300 the estimate is 1280. Asking for the icon cannot loop
            // back here, because its own fallback reads the separator's frame and cache directly
            // and not through this getter.
            if (auto left = getMainStatusItemLeftEdgeX(); isFinite(left)) {
                kMenuBarGeometryResolverLog.error(
                    "getSeparatorOriginX: blocking mode with empty cache, using estimated %f",
                    *left - kEstimateOffset);
                return *left - kEstimateOffset;
            }
        }
        kMenuBarGeometryResolverLog.debug(
            "getSeparatorOriginX: blocking mode (length=%f), using cached %f", length, -1.0);
        return std::nullopt;
    }
    Observed observed = observe(separator);
    if (!observed.hasWindow)
        return cache->separatorX();
    // Both edges are stored together so that the cached pair comes from the same frame. This is
    // the raw right edge; getSeparatorRightEdgeX stores one corrected against the main icon.
    if (observed.plausible) {
        cache->setSeparatorX(observed.frame.minX());
        cache->setSeparatorRightEdgeX(observed.frame.maxX());
        return observed.frame.minX();
    }
    if (auto cached = cache->separatorX())
        return cached;
    if (allowEstimatedFallback) {
        if (auto left = getMainStatusItemLeftEdgeX(); isFinite(left)) {
            kMenuBarGeometryResolverLog.error(
                "getSeparatorOriginX: stale/off-screen frame with empty cache, using estimated %f",
                *left - kEstimateOffset);
            return *left - kEstimateOffset;
        }
    }
    return std::nullopt;
}

// Repairs the cached pair for the caller without writing the repaired edge back. The order of
// corrections matters: first a believable width, then clearance from the main icon, and last a
// minimum width, which therefore wins when the two conflict.
std::optional<double> MenuBarGeometryResolver::cachedSeparatorRightEdgeX(
    bool allowEstimatedFallback) {
    std::optional<double> right = cache->separatorRightEdgeX();
    std::optional<double> origin = cache->separatorX();
    if (!isFinite(origin))
        origin.reset();
    if (origin) {
        // With an origin of 1200, a right edge up to 1450 is kept; 1500, 1190 or a missing one
        // becomes 1220.
        if (!(right && *right > *origin && *right <= *origin + kWidthWindow))
            right = *origin + kDefaultSeparatorWidth;
    } else if (!right && allowEstimatedFallback) {
        // For an icon at 1300 this gives 1300, the icon's own edge, and the clearance step below
        // then turns it into 1298.
        if (auto left = getMainStatusItemLeftEdgeX(); isFinite(left))
            right = (*left - kEstimateOffset) + kDefaultSeparatorWidth;
    }
    if (right) {
        // A separator edge on or past the icon would put the icon in the wrong zone. With the icon
        // at 1222, a right edge of 1224 becomes 1220; if the origin is 1221, the next step lifts
        // it to 1222 so that the right edge stays beyond the origin.
        if (auto left = getMainStatusItemLeftEdgeX(); isFinite(left) && *right >= *left)
            right = *left - kMainIconClearance;
        if (origin && *right <= *origin)
            right = *origin + kMinimumWidth;
    }
    if (!isFinite(right))
        return std::nullopt;
    return right;
}

// The live frame is used when it has a width and is plausible; the other paths go through
// cachedSeparatorRightEdgeX. The live path applies the same three corrections and, unlike the
// cached one, stores the result.
std::optional<double> MenuBarGeometryResolver::getSeparatorRightEdgeX(bool allowEstimatedFallback) {
    auto separator = manager.separatorItem();
    if (!separator) {
        kMenuBarGeometryResolverLog.error("getSeparatorRightEdgeX: separatorItem is nil");
        return cachedSeparatorRightEdgeX(allowEstimatedFallback);
    }
    if (const double length = separator->length(); length > kBlockingLength) {
        (void)refillFromHidingSeparator();
        if (auto cached = cachedSeparatorRightEdgeX(allowEstimatedFallback); isFinite(cached)) {
            kMenuBarGeometryResolverLog.debug(
                "getSeparatorRightEdgeX: blocking mode (length=%f), using cached %f", length,
                *cached);
            return cached;
        }
        kMenuBarGeometryResolverLog.debug(
            "getSeparatorRightEdgeX: blocking mode (length=%f), no cached right edge "
            "available",
            length);
        return std::nullopt;
    }
    Observed observed = observe(separator);
    if (!observed.hasWindow) {
        kMenuBarGeometryResolverLog.error("getSeparatorRightEdgeX: button or window is nil");
        return cachedSeparatorRightEdgeX(allowEstimatedFallback);
    }
    const Rect frame = observed.frame;
    kMenuBarGeometryResolverLog.debug("getSeparatorRightEdgeX: window.frame = %s",
                                      frameText(frame));
    // Tested before plausibility, so an empty frame goes to the cache without changing the
    // stale-log flag.
    if (frame.width() <= 0) {
        kMenuBarGeometryResolverLog.error("getSeparatorRightEdgeX: frame.width is 0");
        return cachedSeparatorRightEdgeX(allowEstimatedFallback);
    }
    if (!observed.plausible) {
        // The flag is read before it is set, otherwise the first stale reading would silence its
        // own message. Further stale readings stay quiet until a plausible frame resets the flag.
        const bool log = !cache->hasLoggedStaleSeparatorRightEdgeFallback;
        cache->hasLoggedStaleSeparatorRightEdgeFallback = true;
        if (auto cached = cachedSeparatorRightEdgeX(allowEstimatedFallback)) {
            if (log)
                kMenuBarGeometryResolverLog.error(
                    "getSeparatorRightEdgeX: stale frame (w=%f, x=%f), using cached %f",
                    frame.width(), frame.minX(), *cached);
            return cached;
        }
        if (allowEstimatedFallback) {
            if (auto left = getMainStatusItemLeftEdgeX(); isFinite(left)) {
                const double estimate = (*left - kEstimateOffset) + kDefaultSeparatorWidth;
                if (log)
                    kMenuBarGeometryResolverLog.error(
                        "getSeparatorRightEdgeX: stale frame with empty cache, using "
                        "estimated %f",
                        estimate);
                return estimate;
            }
        }
        if (log)
            kMenuBarGeometryResolverLog.error(
                "getSeparatorRightEdgeX: stale frame and no fallback available");
        return std::nullopt;
    }
    cache->hasLoggedStaleSeparatorRightEdgeFallback = false;
    const double origin = frame.minX();
    cache->setSeparatorX(origin);
    double right = origin + frame.width();
    // This call may write the separator's right edge too, when the icon has neither a plausible
    // frame nor a cached position. The corrected edge is therefore stored after it, at the end.
    const std::optional<double> left = getMainStatusItemLeftEdgeX();
    // A live frame at 1200 that is 300 wide would end at 1500, past the limit of 1450, so 1220 is
    // taken. An icon at 1215 then pulls the edge back to 1213.
    if (std::isfinite(origin) && !(right > origin && right <= origin + kWidthWindow))
        right = origin + kDefaultSeparatorWidth;
    if (isFinite(left) && right >= *left)
        right = *left - kMainIconClearance;
    if (std::isfinite(origin) && right <= origin)
        right = origin + kMinimumWidth;
    if (!std::isfinite(right))
        right = origin + frame.width();
    cache->setSeparatorRightEdgeX(right);
    kMenuBarGeometryResolverLog.debug("getSeparatorRightEdgeX: returning %f", right);
    return right;
}

// Tries the live frame, then the cached position, then the separator. A position borrowed from the
// separator is returned but not stored as the icon's, so the cache keeps just positions measured
// on the icon itself.
std::optional<double> MenuBarGeometryResolver::getMainStatusItemLeftEdgeX() {
    Observed observed = observe(manager.mainStatusItem());
    if (observed.hasWindow) {
        const Rect frame = observed.frame;
        kMenuBarGeometryResolverLog.debug("getMainStatusItemLeftEdgeX: window.frame = %s",
                                          frameText(frame));
        if (observed.plausible) {
            cache->hasLoggedStaleMainStatusItemFallback = false;
            cache->setMainStatusItemX(frame.minX());
            return frame.minX();
        }
        // Same once-per-stale-spell logging as for the separator, with a flag of its own. Without
        // a window the flag is neither read nor changed, and each call logs.
        const bool log = !cache->hasLoggedStaleMainStatusItemFallback;
        cache->hasLoggedStaleMainStatusItemFallback = true;
        if (auto cached = cache->mainStatusItemX()) {
            if (log)
                kMenuBarGeometryResolverLog.error(
                    "getMainStatusItemLeftEdgeX: stale frame (w=%f, x=%f), using cached %f",
                    frame.width(), frame.minX(), *cached);
            return cached;
        }
        if (auto fallback = mainStatusItemFallbackFromSeparator()) {
            if (log)
                kMenuBarGeometryResolverLog.error(
                    "getMainStatusItemLeftEdgeX: stale frame (w=%f, x=%f), using separator "
                    "fallback %f",
                    frame.width(), frame.minX(), *fallback);
            return fallback;
        }
        if (log)
            kMenuBarGeometryResolverLog.error(
                "getMainStatusItemLeftEdgeX: stale frame and no fallback available");
        return std::nullopt;
    }
    if (auto cached = cache->mainStatusItemX()) {
        kMenuBarGeometryResolverLog.error(
            "getMainStatusItemLeftEdgeX: mainStatusItem or window is nil, using cached %f",
            *cached);
        return cached;
    }
    if (auto fallback = mainStatusItemFallbackFromSeparator()) {
        kMenuBarGeometryResolverLog.error(
            "getMainStatusItemLeftEdgeX: mainStatusItem or window is nil, using separator "
            "fallback %f",
            *fallback);
        return fallback;
    }
    kMenuBarGeometryResolverLog.error(
        "getMainStatusItemLeftEdgeX: mainStatusItem or window is nil");
    return std::nullopt;
}

// Takes the separator's right edge as the icon's left edge. While the separator is hiding icons it
// gives nothing, not even from the cache, so an estimate of the separator cannot be built on the
// separator's own cached position.
std::optional<double> MenuBarGeometryResolver::mainStatusItemFallbackFromSeparator() {
    auto separator = manager.separatorItem();
    if (!separator || separator->length() > kBlockingLength)
        return std::nullopt;
    if (auto frame = liveSeparatorFrame()) {
        cache->setSeparatorX(frame->minX());
        // When the helper yields no edge for this pair, the frame's raw right edge is used, so a
        // live separator gives an answer here in either case.
        double right = MenuBarManager::separatorRightEdge(frame->maxX(), frame->minX())
                           .value_or(frame->maxX());
        cache->setSeparatorRightEdgeX(right);
        return right;
    }
    return MenuBarManager::separatorRightEdge(cache->separatorRightEdgeX(), cache->separatorX());
}

// Classifies the position and also refreshes the cache on the way, so a getter called next finds
// the edges this answer was based on.
MenuBarAnchorSource MenuBarGeometryResolver::separatorAnchorSource() {
    auto separator = manager.separatorItem();
    if (separator && separator->length() <= kBlockingLength) {
        if (auto frame = liveSeparatorFrame()) {
            cache->setSeparatorX(frame->minX());
            cache->setSeparatorRightEdgeX(frame->maxX());
            return MenuBarAnchorSource::live;
        }
    }
    (void)refillFromHidingSeparator();
    // The refill must come before this test, or a hiding separator with a cleared cache would be
    // reported as estimated or missing. The origin alone decides; the right edge can be derived
    // from it.
    if (cache->separatorX())
        return MenuBarAnchorSource::cached;
    if (isFinite(getMainStatusItemLeftEdgeX()))
        return MenuBarAnchorSource::estimated;
    return MenuBarAnchorSource::missing;
}

// A plausible frame refreshes the cached position, but the log flag is left alone. Unlike
// getMainStatusItemLeftEdgeX, this writes no log line about the source.
MenuBarAnchorSource MenuBarGeometryResolver::mainStatusItemAnchorSource() {
    Observed observed = observe(manager.mainStatusItem());
    if (observed.plausible) {
        cache->setMainStatusItemX(observed.frame.minX());
        return MenuBarAnchorSource::live;
    }
    if (cache->mainStatusItemX())
        return MenuBarAnchorSource::cached;
    if (mainStatusItemFallbackFromSeparator())
        return MenuBarAnchorSource::estimated;
    return MenuBarAnchorSource::missing;
}

// An attempt succeeds on a live frame or on a cached pair in the right order, so it can finish
// without any pause. The always-hidden separator is refreshed in both branches, but its result
// does not count towards success. Callers get no result and must still expect an empty cache.
platform::Async<void> MenuBarGeometryResolver::warmSeparatorCache(int maxAttempts) {
    for (int attempt = 1; attempt <= maxAttempts; ++attempt) {
        bool warmed = false;
        if (auto frame = liveSeparatorFrame()) {
            cache->setSeparatorX(frame->minX());
            cache->setSeparatorRightEdgeX(frame->maxX());
            (void)getAlwaysHiddenSeparatorOriginX();
            warmed = true;
        } else {
            (void)getAlwaysHiddenSeparatorOriginX();
            (void)refillFromHidingSeparator();
            auto origin = cache->separatorX();
            auto right = cache->separatorRightEdgeX();
            warmed = origin && right && *origin < *right;
        }
        if (warmed) {
            if (attempt >= 2)
                kMenuBarGeometryResolverLog.info("Warmed separator cache after %ld attempts",
                                                 static_cast<long>(attempt));
            co_return;
        }
        // The pause also follows the last failed attempt: three failures take about 0.15 seconds
        // before the method gives up.
        bool paused = co_await platform::sleep(platform::seconds(kWarmupPause));
        (void)paused;
    }
    kMenuBarGeometryResolverLog.debug(
        "Unable to warm separator cache before hide (will use runtime fallbacks)");
}

}  // namespace tovelin
