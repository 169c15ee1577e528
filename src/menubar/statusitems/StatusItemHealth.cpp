/*
 * Judges a status-item health snapshot by chains of ordered early returns, where the first rule
 * that applies decides and later rules may rely on what earlier ones ruled out. The drift test is
 * the shared core: the shielding, confidence, classification and hidden-health judgements all call
 * it. Confidence is worked out from the other fields, while the anchor and hidden-health checks
 * read the confidence stored in the snapshot, so it has to be filled in before they are asked. The
 * judgements keep no state; only the flap detector remembers anything between calls.
 */
#include "menubar/statusitems/StatusItemHealth.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/Logger.h"

namespace tovelin {

using platform::isFinite;

namespace {

const platform::Logger kStatusItemHealthLog{"com.tovelin.app", "MenuBarStatusItemRecoveryWorkflow"};

/// Both edges known and finite, the separator left of the main icon.
bool edgesInOrder(const StatusItemHealthSnapshot& s) {
    return isFinite(s.separatorOriginX) && isFinite(s.mainLeftEdgeX) &&
           *s.separatorOriginX < *s.mainLeftEdgeX;
}

/// The right gap band: 18 % of the screen width, kept within 300 to 480 points.
double rightGapBand(double screenWidth) {
    // A 1440-point screen gives 259.2 and is raised to 300, 2000 gives 360 as it is, and 3000
    // gives 540 and is cut to 480.
    double band = 0.18 * screenWidth;
    if (band < 300)
        return 300;
    return band < 480 ? band : 480;
}

bool gapInBand(const StatusItemHealthSnapshot& s) {
    // The comparisons with 0 also turn down NaN, for which every ordering test is false. A gap of
    // 0 or less means the icon is not left of the screen's right edge and never counts as in band.
    return s.mainRightGap && s.screenWidth && *s.mainRightGap > 0 && *s.screenWidth > 0 &&
           *s.mainRightGap <= rightGapBand(*s.screenWidth);
}

// For log lines only. Global x can itself be negative, so a logged -1 may be a real coordinate as
// well as an absent one.
double orMinusOne(const std::optional<double>& value) {
    return value ? *value : -1.0;
}

}  // namespace

bool passesGeometryDriftTest(const StatusItemHealthSnapshot& s) {
    // A main icon right of the separator, on its screen and clear of the camera housing stands
    // where a person reaches it, whatever its stored position says: icons launched right of it
    // since (they take the places next to the system items) move it away from that position
    // without anything being wrong. Recovering it would only throw the layout away.
    if (edgesInOrder(s) && isFinite(s.mainRightGap) && isFinite(s.screenWidth) &&
        *s.mainRightGap > 0 && *s.mainRightGap <= *s.screenWidth &&
        (!isFinite(s.notchRightEdgeX) || *s.mainLeftEdgeX >= *s.notchRightEdgeX - 8))
        return true;
    const auto& persisted = s.persistedMainPosition;
    // A stored position outside 0 up to but not including 5000 is not compared with the gap at
    // all; the housing and band rules below decide instead.
    if (isFinite(persisted) && *persisted < 5000 && *persisted >= 0 && isFinite(s.mainRightGap)) {
        double drift = std::abs(*s.mainRightGap - *persisted);
        // A close match passes before the band is looked at: stored 600 and gap 620 drift by 20
        // and pass even where the band ends at 300.
        if (drift < 32)
            return true;
        if (s.screenWidth) {
            if (!gapInBand(s))
                return false;
            // Only an infinite width gets this far, since the band check rejects NaN. The clamp
            // would turn it into the widest tolerance, 320, so the narrowest is used.
            if (!std::isfinite(*s.screenWidth))
                return drift <= 160;
            // Widths of 1440, 2560 and 4000 points allow a drift of 160, 256 and 320.
            return drift <= std::clamp(0.1 * *s.screenWidth, 160.0, 320.0);
        }
        return drift <= 160;
    }
    // The housing's edge and the main icon's are both global x: a main icon left of the housing
    // (beyond the 8-point slack) has been pushed where no status item belongs, on any screen.
    if (isFinite(s.notchRightEdgeX))
        return isFinite(s.mainLeftEdgeX) && *s.mainLeftEdgeX >= *s.notchRightEdgeX - 8;
    if (s.mainRightGap && s.screenWidth)
        return gapInBand(s);
    // With no comparable stored position, no housing and no gap and width pair, nothing speaks
    // against the geometry, so it passes.
    return true;
}

bool isShieldedGeometry(const StatusItemHealthSnapshot& s, HidingState hidingState,
                        bool geometryFailed) {
    if (hidingState != HidingState::hidden)
        return false;
    // A live separator counts whatever the structure says; a cached one needs ready items with
    // valid windows, and an estimated or missing one never counts.
    bool separatorKnown = s.separatorAnchorSource == MenuBarAnchorSource::live ||
                          (s.separatorAnchorSource == MenuBarAnchorSource::cached &&
                           s.structure == StatusItemStructure::ready && s.windowsValid);
    if (!separatorKnown || s.mainAnchorSource == MenuBarAnchorSource::missing || !edgesInOrder(s))
        return false;
    // A caller that already saw the geometry fail passes true, which skips the drift test. The
    // edge order was still required above, so a reversed pair is never shielded.
    return geometryFailed || passesGeometryDriftTest(s);
}

StatusItemGeometryConfidence geometryConfidence(const StatusItemHealthSnapshot& s,
                                                HidingState hidingState,
                                                bool alwaysHiddenMisordered) {
    using Confidence = StatusItemGeometryConfidence;
    switch (s.structure) {
        case StatusItemStructure::missingItems:
        case StatusItemStructure::invisibleItems:
            return Confidence::missing;
        case StatusItemStructure::unattachedWindows:
            return Confidence::stale;
        case StatusItemStructure::ready:
            break;
    }
    if (!s.separatorOriginX || !s.mainLeftEdgeX)
        return Confidence::missing;
    if (alwaysHiddenMisordered)
        return Confidence::stale;
    // Edges that are present but not finite skip this rule and are judged by their sources below.
    // Of the failures caught here, only drift can become shielded, and only while hidden; a
    // reversed order always ends as stale.
    if (isFinite(s.separatorOriginX) && isFinite(s.mainLeftEdgeX) &&
        (*s.separatorOriginX >= *s.mainLeftEdgeX || !passesGeometryDriftTest(s)))
        return isShieldedGeometry(s, hidingState, true) ? Confidence::shielded : Confidence::stale;
    // A cached separator beside a sound main icon is normal while hidden and gives cached; the
    // same snapshot while expanded gives stale.
    if (s.separatorAnchorSource != MenuBarAnchorSource::live)
        return isShieldedGeometry(s, hidingState, false) ? Confidence::cached : Confidence::stale;
    switch (s.mainAnchorSource) {
        case MenuBarAnchorSource::live:
            return Confidence::live;
        case MenuBarAnchorSource::missing:
            return Confidence::missing;
        case MenuBarAnchorSource::cached:
        case MenuBarAnchorSource::estimated:
            return Confidence::cached;
    }
    return Confidence::missing;
}

bool isAlwaysHiddenSeparatorMisordered(const StatusItemHealthSnapshot& s,
                                       std::optional<double> separatorLeftEdge,
                                       std::optional<double> alwaysHiddenRightEdge) {
    if (s.structure != StatusItemStructure::ready || !s.windowsValid ||
        !s.hasAlwaysHiddenSeparator || s.hidingPhase == StatusItemHidingPhase::transitioning ||
        s.separatorAnchorSource != MenuBarAnchorSource::live ||
        s.mainAnchorSource == MenuBarAnchorSource::missing || !isFinite(separatorLeftEdge) ||
        !isFinite(alwaysHiddenRightEdge))
        return false;
    // Touching counts as misordered: with the always-hidden right edge at 900, a separator
    // starting at 900 is wrong and one at 901 is right.
    return *separatorLeftEdge <= *alwaysHiddenRightEdge;
}

bool hasUsableAnchors(const StatusItemHealthSnapshot& s) {
    if (s.structure != StatusItemStructure::ready || !s.windowsValid ||
        s.mainAnchorSource != MenuBarAnchorSource::live)
        return false;
    if (s.separatorAnchorSource == MenuBarAnchorSource::live)
        return true;
    return s.separatorAnchorSource == MenuBarAnchorSource::cached &&
           s.hidingPhase == StatusItemHidingPhase::hidden &&
           s.geometryConfidence == StatusItemGeometryConfidence::cached && s.separatorOriginX &&
           s.mainLeftEdgeX;
}

StatusItemGeometryClass classifyStatusItemGeometry(const StatusItemHealthSnapshot& s) {
    if (s.structure != StatusItemStructure::ready)
        return StatusItemGeometryClass::invalidStatusItems;
    if (s.separatorAnchorSource != MenuBarAnchorSource::live ||
        s.mainAnchorSource != MenuBarAnchorSource::live || !s.separatorOriginX || !s.mainLeftEdgeX)
        return StatusItemGeometryClass::missingCoordinates;
    // Infinite or NaN edges have no meaningful order, so they are not reported as invalid
    // geometry.
    if (!std::isfinite(*s.separatorOriginX) || !std::isfinite(*s.mainLeftEdgeX))
        return StatusItemGeometryClass::none;
    if (*s.separatorOriginX >= *s.mainLeftEdgeX)
        return StatusItemGeometryClass::invalidGeometry;
    return passesGeometryDriftTest(s) ? StatusItemGeometryClass::none
                                      : StatusItemGeometryClass::invalidGeometry;
}

bool isHiddenCachedHealthy(const StatusItemHealthSnapshot& s) {
    return s.structure == StatusItemStructure::ready && s.windowsValid &&
           s.hidingPhase == StatusItemHidingPhase::hidden &&
           s.mainAnchorSource == MenuBarAnchorSource::live &&
           s.separatorAnchorSource == MenuBarAnchorSource::cached && edgesInOrder(s) &&
           passesGeometryDriftTest(s) &&
           s.geometryConfidence == StatusItemGeometryConfidence::cached;
}

BootstrapResolution resolveBootstrapPhase(MenuBarBootstrapPhase current,
                                          StatusItemStructure structure,
                                          MenuBarAnchorSource separatorSource,
                                          MenuBarAnchorSource mainSource) {
    // Tested first so that anchors lost later cannot reopen the bootstrap. A caller that stores
    // the returned phase therefore sees resolvedNow true once per wait.
    if (current == MenuBarBootstrapPhase::steady)
        return {MenuBarBootstrapPhase::steady, false};
    if (structure != StatusItemStructure::ready || separatorSource != MenuBarAnchorSource::live ||
        mainSource != MenuBarAnchorSource::live)
        return {MenuBarBootstrapPhase::awaitingAnchor, false};
    return {MenuBarBootstrapPhase::steady, true};
}

void MenuBarVisibilityFlapDetector::record(bool healthy, platform::Date at) {
    // Healthy, healthy, unhealthy, healthy adds two timestamps, one for each change.
    if (lastObservedHealthy && *lastObservedHealthy != healthy)
        transitionTimestamps.push_back(at);
    lastObservedHealthy = healthy;
}

bool MenuBarVisibilityFlapDetector::isFlapping(platform::Date now, int minTransitions,
                                               double window) const {
    // The whole list is scanned because old entries stay in it. An age equal to the window still
    // counts.
    auto recent =
        std::count_if(transitionTimestamps.begin(), transitionTimestamps.end(),
                      [&](platform::Date at) { return now.timeIntervalSince(at) <= window; });
    return recent >= minTransitions;
}

void logGeometryClass(StatusItemGeometryClass geometryClass, const StatusItemHealthSnapshot& s,
                      const std::string& context) {
    switch (geometryClass) {
        case StatusItemGeometryClass::invalidStatusItems:
            kStatusItemHealthLog.error("%{public}s: status-item windows are invalid", context);
            break;
        case StatusItemGeometryClass::missingCoordinates:
            kStatusItemHealthLog.error("%{public}s: live coordinates are still missing", context);
            break;
        case StatusItemGeometryClass::invalidGeometry:
            kStatusItemHealthLog.error(
                "%{public}s: geometry drift detected (separator=%{public}f, main=%{public}f, "
                "rightGap=%{public}f, width=%{public}f)",
                context, orMinusOne(s.separatorOriginX), orMinusOne(s.mainLeftEdgeX),
                orMinusOne(s.mainRightGap), orMinusOne(s.screenWidth));
            break;
        case StatusItemGeometryClass::none:
            break;
    }
}

void logAlwaysHiddenMisorder(const StatusItemHealthSnapshot& s, const std::string& context) {
    // The right edge logged is the snapshot's own field, not the edge handed to the misorder test,
    // so it shows -1 if the snapshot was not given one.
    kStatusItemHealthLog.error(
        "%{public}s: always-hidden separator misordered (ahRight=%{public}f, sep=%{public}f)",
        context, orMinusOne(s.alwaysHiddenRightEdgeX), orMinusOne(s.separatorOriginX));
}

}  // namespace tovelin
