#pragma once
// Where a move's drag aims. A lane of the menu bar is bounded by the program's own items (the
// separator, the main icon, the always-hidden separator), whose positions the geometry resolver
// gives as live, cached or estimated values; right after a reveal, a re-creation or a screen
// change they may be stale. So the resolver polls in 0.05 s steps until the lane's edges are both
// known, in order and backed by a live separator frame (a Visible move of a precisely named icon
// already on screen may go on cached edges), gives up after a bounded number of attempts and says
// why. It also re-checks a Visible move whose verification was judged against a stale separator.
//
// The pure rules (acceptance, exhaustion, the hidden target from the right edge, the
// always-hidden boundary of a hidden target, the fresh-geometry recheck) are static so that they
// can be judged on their own; the operations feed them with the geometry resolver's readings.
//
// Created by the manager on first use and kept for its life; it holds the manager without owning
// it and no state. Main thread; the waits suspend the calling task and ignore its cancellation.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/geometry/Geometry.h"
#include "platform/runtime/Task.h"

namespace tovelin {

class MenuBarManager;

class MenuBarMoveTargetResolver {
  public:
    static constexpr double kAttemptPause = 0.05;

    /// The icon being moved.
    struct SourceIdentity {
        std::string bundleID;
        std::optional<std::string> menuExtraId;
        std::optional<std::int64_t> statusItemIndex;
        std::optional<double> preferredCenterX;

        /// A non-empty menu-extra identifier, or a status-item index that is not negative.
        bool isPrecise() const;
    };

    /// Toward Hidden: the separator's left edge (or the override) and the always-hidden boundary.
    /// Toward Visible: the separator's right edge and the main icon's left edge.
    struct StandardMoveTargets {
        std::optional<double> separatorX;
        std::optional<double> boundaryX;
        bool operator==(const StandardMoveTargets&) const = default;
    };

    /// Into Always Hidden: the inbound boundary. Out to Visible: the separator's right edge and
    /// the main icon's left edge.
    struct AlwaysHiddenMoveTargets {
        std::optional<double> targetX;
        std::optional<double> visibleBoundaryX;
        bool alwaysHiddenSeparatorIsLive = false;
        bool separatorIsLive = false;
        bool operator==(const AlwaysHiddenMoveTargets&) const = default;
    };

    /// One evaluation of a standard move's targets and what the attempt does with it.
    struct StandardEvaluation {
        bool toHidden = false;
        StandardMoveTargets targets;
        bool hasOverride = false;
        /// An override is given, or the separator's frame is live.
        bool live = false;
        bool alwaysHiddenSeparatorActive = false;
        bool sourcePrecise = false;
        bool sourceOnScreen = false;
    };
    enum class Acceptance {
        wait,                   // edges unusable or misordered: try again
        stale,                  // usable but not live: try again, logging why
        accept,                 // usable and live
        acceptPreciseOnScreen,  // toward Visible, a precise identity already on screen
    };
    static Acceptance standardAcceptance(const StandardEvaluation& e);
    /// What the resolution gives once its attempts are used up (`liveFrameNow` is read then).
    static StandardMoveTargets standardExhaustion(const StandardEvaluation& last,
                                                  bool liveFrameNow);

    /// The separator X of a hidden target: the override; else the origin, or the right edge
    /// minus 20 when the origin lies more than 40 points left of that (a stale origin).
    static std::optional<double> hiddenTarget(std::optional<double> separatorOverrideX,
                                              std::optional<double> origin,
                                              std::optional<double> rightEdge);
    /// The always-hidden boundary to use for a hidden target: only more than 4 points left of it.
    static std::optional<double> alwaysHiddenBoundaryFor(std::optional<double> targetX,
                                                         std::optional<double> boundary);
    /// The fresh-geometry recheck: the stale separator lay more than 12 points right of the fresh
    /// one S, the icon sat at most 160 points left of the stale one, and it now stands inside the
    /// Visible lane (S, B) inset by a quarter of its width kept within 1 to 6 points.
    static bool freshGeometryAccepts(double staleSeparatorX, double beforeMidX, double freshS,
                                     double freshB, double afterMidX);

    explicit MenuBarMoveTargetResolver(MenuBarManager& manager) : manager(manager) {}
    virtual ~MenuBarMoveTargetResolver() = default;

    platform::Async<StandardMoveTargets> resolveStandardMoveTargets(
        bool toHidden, SourceIdentity source, std::optional<double> separatorOverrideX,
        int maxAttempts);
    platform::Async<AlwaysHiddenMoveTargets> resolveAlwaysHiddenMoveTargets(bool intoAlwaysHidden,
                                                                            int maxAttempts);
    /// True when a failed move toward Visible in fact landed, judged on fresh geometry.
    platform::Async<bool> acceptVisibleMoveAfterFreshGeometryRecheck(SourceIdentity source,
                                                                     bool exactSourceMatch,
                                                                     double staleSeparatorX);

    std::optional<double> hiddenTargetFromRightEdge(std::optional<double> separatorOverrideX);
    std::optional<double> alwaysHiddenBoundaryForHiddenTarget(
        std::optional<double> targetX, std::optional<double> separatorOverrideX);
    /// The always-hidden section is on and its separator exists.
    bool isAlwaysHiddenSeparatorActive();
    /// The icon's Accessibility frame has its centre on a screen.
    bool isSourceIconOnScreen(const SourceIdentity& source);

    MenuBarManager& manager;

  private:
    StandardEvaluation evaluateStandard(bool toHidden, const SourceIdentity& source,
                                        std::optional<double> separatorOverrideX);
    AlwaysHiddenMoveTargets evaluateAlwaysHidden(bool intoAlwaysHidden);
};

}  // namespace tovelin
