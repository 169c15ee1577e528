/*
 * Turns geometry readings into the X positions a drag aims between. Each polling round takes one
 * evaluation, judges it by rules that read no state of their own, and either returns its targets
 * or sleeps and measures again, so the targets returned come from a single evaluation. When the
 * rounds run out, a standard move gets a last look at liveness that may still let the final
 * evaluation through, whereas a move across the always-hidden separator gets empty targets. An
 * empty target is the failure answer. The recheck at the end works after the drag: it compares the
 * icon's place before and after a short wait with newly read edges.
 */
#include "menubar/move/MenuBarMoveTargetResolver.h"

#include <algorithm>
#include <cmath>

#include "app/MenuBarManager.h"
#include "menubar/move/AccessibilityInteractionPolicy.h"
#include "menubar/scan/AccessibilityService.h"
#include "menubar/scan/MenuBarGeometryResolver.h"
#include "platform/foundation/Logger.h"

namespace tovelin {

using platform::isFinite;

namespace {

const platform::Logger kMenuBarMoveTargetResolverLog{"com.tovelin.app",
                                                     "MenuBarMoveTargetResolver"};

// A nominal figure for the log: the factor 50 mirrors kAttemptPause (0.05 s) in milliseconds, so
// the two have to change together. Attempt 3 is reported as 150.
long milliseconds(int attempt) {
    return static_cast<long>(attempt) * 50;
}

std::optional<platform::Rect> sourceFrame(const MenuBarMoveTargetResolver::SourceIdentity& source) {
    return AccessibilityService::shared()->getMenuBarIconFrame(
        source.bundleID, source.menuExtraId, source.statusItemIndex, source.preferredCenterX);
}

platform::Async<void> pause() {
    bool slept =
        co_await platform::sleep(platform::seconds(MenuBarMoveTargetResolver::kAttemptPause));
    (void)slept;  // a cancelled pause ends early; the resolution goes on
}

}  // namespace

// An empty identifier counts as none and leaves the decision to the index, where 0 is a valid
// position.
bool MenuBarMoveTargetResolver::SourceIdentity::isPrecise() const {
    if (menuExtraId && !menuExtraId->empty())
        return true;
    return statusItemIndex && *statusItemIndex >= 0;
}

// ---- Pure rules ---------------------------------------------------------------------------------

MenuBarMoveTargetResolver::Acceptance MenuBarMoveTargetResolver::standardAcceptance(
    const StandardEvaluation& e) {
    // The dereferences below rely on isFinite being false for an empty optional, so each
    // finiteness test has to stay ahead of the comparison that uses the value.
    const auto& s = e.targets.separatorX;
    const auto& b = e.targets.boundaryX;
    if (!isFinite(s))
        return Acceptance::wait;
    if (e.toHidden) {
        // The Hidden lane needs its left edge only while an always-hidden separator bounds it. An
        // override is exempt because evaluateStandard gives no boundary alongside one, and asking
        // for it would wait until the attempts ran out.
        if (!e.hasOverride && e.alwaysHiddenSeparatorActive && !(isFinite(b) && *s > *b))
            return Acceptance::wait;
        return e.live ? Acceptance::accept : Acceptance::stale;
    }
    // Both Visible edges must be known and in order whatever the icon's identity: with the
    // separator at 900 and the main icon at 1000 the move may go on, with 1000 and 900 it waits.
    if (!(isFinite(b) && *s < *b))
        return Acceptance::wait;
    // Tested before liveness, so this answer can also come back while the separator frame is live;
    // it does not by itself mean the edges were cached.
    if (e.sourcePrecise && e.sourceOnScreen)
        return Acceptance::acceptPreciseOnScreen;
    return e.live ? Acceptance::accept : Acceptance::stale;
}

MenuBarMoveTargetResolver::StandardMoveTargets MenuBarMoveTargetResolver::standardExhaustion(
    const StandardEvaluation& last, bool liveFrameNow) {
    // The live frame is read after the last pause, so a separator that became live only then still
    // lets the last evaluation's targets through.
    if (!last.toHidden) {
        if (!liveFrameNow) {
            kMenuBarMoveTargetResolverLog.error(
                "Visible move target resolution failed without live separator geometry");
            return {};
        }
        return last.targets;
    }
    if (last.hasOverride)
        return last.targets;
    const auto& s = last.targets.separatorX;
    const auto& b = last.targets.boundaryX;
    // The same demand as in standardAcceptance: with an active always-hidden separator, a hidden
    // target without a boundary left of it is refused even if the separator frame is live by now.
    if (last.alwaysHiddenSeparatorActive && !(isFinite(s) && isFinite(b) && *b < *s)) {
        kMenuBarMoveTargetResolverLog.error(
            "Regular hidden move target resolution failed without separator or always-hidden "
            "boundary");
        return {};
    }
    if (!liveFrameNow) {
        kMenuBarMoveTargetResolverLog.error(
            "Hidden move target resolution failed without live separator geometry");
        return {};
    }
    return last.targets;
}

std::optional<double> MenuBarMoveTargetResolver::hiddenTarget(
    std::optional<double> separatorOverrideX, std::optional<double> origin,
    std::optional<double> rightEdge) {
    if (separatorOverrideX)
        return separatorOverrideX;
    // Without a usable right edge there is nothing to check the origin against, so it is returned
    // as it is, possibly empty; standardAcceptance then waits.
    if (!isFinite(rightEdge))
        return origin;
    const double candidate = *rightEdge - 20;
    if (!origin)
        return candidate;
    // Only an origin too far left is replaced. With a right edge of 900 the candidate is 880: an
    // origin of 700 gives 880, while 850 is kept because 880 does not exceed 890. A gap of exactly
    // 40 keeps the origin.
    if (candidate > *origin + 40) {
        kMenuBarMoveTargetResolverLog.error(
            "Hidden move target corrected from stale origin %f to right-edge-derived %f", *origin,
            candidate);
        return candidate;
    }
    return origin;
}

std::optional<double> MenuBarMoveTargetResolver::alwaysHiddenBoundaryFor(
    std::optional<double> targetX, std::optional<double> boundary) {
    if (!isFinite(boundary) || !isFinite(targetX))
        return std::nullopt;
    // The margin is strict: for a target of 800 a boundary of 795 is used and one of 796 is
    // dropped. A dropped boundary comes back empty, which keeps standardAcceptance waiting while
    // the always-hidden separator is active.
    if (*boundary < *targetX - 4) {
        kMenuBarMoveTargetResolverLog.info("AH separator boundary for hidden target: %f",
                                           *boundary);
        return boundary;
    }
    kMenuBarMoveTargetResolverLog.error(
        "Ignoring AH boundary >= separator during hidden move target resolution (ah=%f, sep=%f)",
        *boundary, *targetX);
    return std::nullopt;
}

bool MenuBarMoveTargetResolver::freshGeometryAccepts(double staleSeparatorX, double beforeMidX,
                                                     double freshS, double freshB,
                                                     double afterMidX) {
    // Example: stale separator 1000, icon before at 900, fresh lane 850 to 950. The distance 100
    // is within 160 and 1000 lies beyond 862, so the lane test decides. An icon at or right of the
    // stale separator gives a distance of zero or less and is refused.
    const double d = staleSeparatorX - beforeMidX;
    if (!(d > 0 && d <= 160) || !(staleSeparatorX > freshS + 12))
        return false;
    // A lane 100 points wide would give 25, capped at 6, so the centre must lie from 856 to 944 in
    // a lane from 850 to 950.
    const double inset = std::clamp((freshB - freshS) * 0.25, 1.0, 6.0);
    // Reached only by lanes at most 2 points wide, where the minimum inset of 1 on both sides
    // leaves no room; the bare edges then decide, themselves excluded.
    if (freshB - inset <= freshS + inset)
        return freshS < afterMidX && afterMidX < freshB;
    return freshS + inset <= afterMidX && afterMidX <= freshB - inset;
}

// ---- Readings -----------------------------------------------------------------------------------

std::optional<double> MenuBarMoveTargetResolver::hiddenTargetFromRightEdge(
    std::optional<double> separatorOverrideX) {
    // Answering here spares both geometry readings, which is why hiddenTarget is given no override
    // below.
    if (separatorOverrideX)
        return separatorOverrideX;
    MenuBarGeometryResolver& geometry = manager.geometryResolver();
    std::optional<double> origin = geometry.getSeparatorOriginX(true);
    std::optional<double> rightEdge = geometry.getSeparatorRightEdgeX(true);
    return hiddenTarget(std::nullopt, origin, rightEdge);
}

std::optional<double> MenuBarMoveTargetResolver::alwaysHiddenBoundaryForHiddenTarget(
    std::optional<double> targetX, std::optional<double> separatorOverrideX) {
    // A boundary is judged only against a measured separator; an override stands alone, and
    // standardAcceptance does not ask for a boundary with it.
    if (separatorOverrideX || !targetX)
        return std::nullopt;
    return alwaysHiddenBoundaryFor(targetX,
                                   manager.geometryResolver().getAlwaysHiddenSeparatorBoundaryX());
}

bool MenuBarMoveTargetResolver::isAlwaysHiddenSeparatorActive() {
    return manager.settings.peek().alwaysHiddenSectionEnabled &&
           manager.alwaysHiddenSeparatorItem() != nullptr;
}

bool MenuBarMoveTargetResolver::isSourceIconOnScreen(const SourceIdentity& source) {
    // An icon whose frame cannot be read counts as off screen, which closes the cached-edge
    // shortcut to it.
    auto frame = sourceFrame(source);
    return frame && AccessibilityInteractionPolicy::isPointOnScreen(frame->center());
}

MenuBarMoveTargetResolver::StandardEvaluation MenuBarMoveTargetResolver::evaluateStandard(
    bool toHidden, const SourceIdentity& source, std::optional<double> separatorOverrideX) {
    StandardEvaluation e;
    e.toHidden = toHidden;
    e.hasOverride = separatorOverrideX.has_value();
    e.sourcePrecise = source.isPrecise();
    e.alwaysHiddenSeparatorActive = isAlwaysHiddenSeparatorActive();
    MenuBarGeometryResolver& geometry = manager.geometryResolver();
    if (toHidden) {
        e.targets.separatorX = hiddenTargetFromRightEdge(separatorOverrideX);
        // The separator has to be settled first, since the boundary is accepted or dropped by its
        // distance from it.
        e.targets.boundaryX =
            alwaysHiddenBoundaryForHiddenTarget(e.targets.separatorX, separatorOverrideX);
    } else {
        e.targets.separatorX = geometry.getSeparatorRightEdgeX(true);
        e.targets.boundaryX = geometry.getMainStatusItemLeftEdgeX();
        // Read for Visible moves only; toward Hidden the flag stays false and no rule looks at it.
        e.sourceOnScreen = isSourceIconOnScreen(source);
    }
    e.live = e.hasOverride || geometry.liveSeparatorFrame().has_value();
    return e;
}

MenuBarMoveTargetResolver::AlwaysHiddenMoveTargets MenuBarMoveTargetResolver::evaluateAlwaysHidden(
    bool intoAlwaysHidden) {
    MenuBarGeometryResolver& geometry = manager.geometryResolver();
    AlwaysHiddenMoveTargets t;
    if (intoAlwaysHidden) {
        // Where the always-hidden separator really stands: a seeded boundary elsewhere would
        // drop the icon where the sections do not meet (and judge it by the seed).
        const std::optional<double> standing = geometry.liveAlwaysHiddenSeparatorBoundaryX(false);
        // The fallback fills in a position but leaves both live flags false, so
        // resolveAlwaysHiddenMoveTargets keeps polling and does not hand it out.
        t.targetX = standing ? standing : geometry.inboundAlwaysHiddenBoundaryX(false);
        t.alwaysHiddenSeparatorIsLive = isFinite(standing);
        // The regular separator plays no part in this direction, so its flag just follows the
        // always-hidden one.
        t.separatorIsLive = t.alwaysHiddenSeparatorIsLive;
        return t;
    }
    t.targetX = geometry.getSeparatorRightEdgeX(true);
    t.visibleBoundaryX = geometry.getMainStatusItemLeftEdgeX();
    t.alwaysHiddenSeparatorIsLive = geometry.liveAlwaysHiddenSeparatorFrame().has_value();
    t.separatorIsLive = geometry.liveSeparatorFrame().has_value();
    return t;
}

// ---- Resolutions --------------------------------------------------------------------------------

platform::Async<MenuBarMoveTargetResolver::StandardMoveTargets>
MenuBarMoveTargetResolver::resolveStandardMoveTargets(bool toHidden, SourceIdentity source,
                                                      std::optional<double> separatorOverrideX,
                                                      int maxAttempts) {
    // Keeps the manager, and with it this resolver, alive across the suspensions below.
    // shared_from_this requires that a shared_ptr already owns the manager. The source is taken by
    // value for a like reason: a reference could outlive the caller's object while the coroutine
    // sleeps.
    std::shared_ptr<MenuBarManager> owner = manager.shared_from_this();
    if (toHidden) {
        co_await owner->geometryResolver().warmSeparatorCache(16);
        // Without an always-hidden separator the warm-up could only wait out its attempts.
        if (isAlwaysHiddenSeparatorActive())
            co_await owner->geometryResolver().warmAlwaysHiddenSeparatorCache(16);
    }
    // A zero or negative limit still gives one attempt, so the exhaustion rule always judges a
    // real evaluation and not a default one.
    const int attempts = std::max(maxAttempts, 1);
    StandardEvaluation last;
    for (int n = 1; n <= attempts; ++n) {
        last = evaluateStandard(toHidden, source, separatorOverrideX);
        const Acceptance acceptance = standardAcceptance(last);
        if (acceptance == Acceptance::accept || acceptance == Acceptance::acceptPreciseOnScreen) {
            if (n > 1)
                kMenuBarMoveTargetResolverLog.info("Resolved separator target after %ldms",
                                                   milliseconds(n));
            if (acceptance == Acceptance::acceptPreciseOnScreen)
                kMenuBarMoveTargetResolverLog.info(
                    "Accepting cached visible move target because source icon is already "
                    "on-screen with a precise identity");
            co_return last.targets;
        }
        // Logs on attempts 1, 5, 10 and so on, to keep a long wait from filling the log.
        if (acceptance == Acceptance::stale && (n == 1 || n % 5 == 0)) {
            kMenuBarMoveTargetResolverLog.debug(
                "Cached separator target available after %ldms but live frame is still stale",
                milliseconds(n));
            kMenuBarMoveTargetResolverLog.debug(
                "Waiting for live separator frame or an on-screen precise source icon before "
                "accepting cached move target");
        }
        // The last attempt pauses too, so 20 attempts take about a second before giving up. In a
        // cancelled task the pauses end early and the remaining attempts run through quickly.
        co_await pause();
    }
    co_return standardExhaustion(last, owner->geometryResolver().liveSeparatorFrame().has_value());
}

platform::Async<MenuBarMoveTargetResolver::AlwaysHiddenMoveTargets>
MenuBarMoveTargetResolver::resolveAlwaysHiddenMoveTargets(bool intoAlwaysHidden, int maxAttempts) {
    std::shared_ptr<MenuBarManager> owner = manager.shared_from_this();
    const int attempts = std::max(maxAttempts, 1);
    for (int n = 1; n <= attempts; ++n) {
        AlwaysHiddenMoveTargets t = evaluateAlwaysHidden(intoAlwaysHidden);
        if (isFinite(t.targetX)) {
            bool accepted = false;
            bool ordered = true;
            if (intoAlwaysHidden) {
                accepted = t.alwaysHiddenSeparatorIsLive;
            } else {
                // Leaving Always Hidden crosses both separators, so both must be live and the
                // Visible lane in order; there is no shortcut here for a precise icon already on
                // screen.
                ordered = isFinite(t.visibleBoundaryX) && *t.targetX < *t.visibleBoundaryX;
                accepted = ordered && t.alwaysHiddenSeparatorIsLive && t.separatorIsLive;
            }
            if (accepted) {
                if (n > 1)
                    kMenuBarMoveTargetResolverLog.info(
                        "Resolved always-hidden move targets after %ldms", milliseconds(n));
                co_return t;
            }
            // Misordered edges are retried silently, because the message speaks only of missing
            // live frames.
            if (ordered && (n == 1 || n % 5 == 0))
                kMenuBarMoveTargetResolverLog.debug(
                    "Waiting for live always-hidden separator geometry before move target "
                    "acceptance");
        }
        co_await pause();
    }
    kMenuBarMoveTargetResolverLog.error(
        "Always-hidden move target resolution failed without live separator geometry");
    // No cached position survives a failure here: the caller receives an empty target and both
    // flags false.
    co_return AlwaysHiddenMoveTargets{};
}

platform::Async<bool> MenuBarMoveTargetResolver::acceptVisibleMoveAfterFreshGeometryRecheck(
    SourceIdentity source, bool exactSourceMatch, double staleSeparatorX) {
    // The two frames are compared as places of one icon, which holds only if the identity matched
    // exactly.
    if (!exactSourceMatch || !std::isfinite(staleSeparatorX))
        co_return false;
    std::shared_ptr<MenuBarManager> owner = manager.shared_from_this();
    // Has to be read before the wait: the rule measures how far this place lay from the stale
    // separator.
    std::optional<platform::Rect> before = sourceFrame(source);
    if (!before)
        co_return false;
    bool slept = co_await platform::sleep(platform::seconds(0.12));
    (void)slept;
    // The cache is warmed after the wait, so that the edges read next can differ from the stale
    // one the move was judged by.
    co_await owner->geometryResolver().warmSeparatorCache(16);
    std::optional<double> freshS = owner->geometryResolver().getSeparatorRightEdgeX(true);
    std::optional<double> freshB = owner->geometryResolver().getMainStatusItemLeftEdgeX();
    // Establishes the finite, ordered lane that freshGeometryAccepts takes for granted when it
    // computes its inset.
    if (!isFinite(freshS) || !isFinite(freshB) || !(*freshS < *freshB))
        co_return false;
    std::optional<platform::Rect> after = sourceFrame(source);
    if (!after)
        co_return false;
    if (!freshGeometryAccepts(staleSeparatorX, before->midX(), *freshS, *freshB, after->midX()))
        co_return false;
    kMenuBarMoveTargetResolverLog.info(
        "Visible move accepted after fresh geometry recheck (staleSeparatorX=%{public}f, "
        "freshSeparatorX=%{public}f, freshVisibleBoundaryX=%{public}f, afterMidX=%{public}f)",
        staleSeparatorX, *freshS, *freshB, after->midX());
    co_return true;
}

}  // namespace tovelin
