#pragma once
// The plausible status-item health snapshots the judgement and recovery tests start from.
#include "menubar/statusitems/StatusItemHealthSnapshot.h"

namespace tovelin::test {

/// The own items on the primary 1512-point notched laptop screen, shown, both anchors live: the
/// separator at 1160, the main icon at 1300 (212 points from the right end), nothing stored.
inline StatusItemHealthSnapshot shownHealth() {
    StatusItemHealthSnapshot s;
    s.structure = StatusItemStructure::ready;
    s.windowsValid = true;
    s.hasScreens = true;
    s.separatorAnchorSource = MenuBarAnchorSource::live;
    s.mainAnchorSource = MenuBarAnchorSource::live;
    s.hidingPhase = StatusItemHidingPhase::expanded;
    s.mainItemVisible = true;
    s.separatorVisible = true;
    s.separatorOriginX = 1160;
    s.mainLeftEdgeX = 1300;
    s.mainRightGap = 212;
    s.screenWidth = 1512;
    s.notchRightEdgeX = 850;
    return s;
}

/// The same items hidden: the 10000-point separator is known from the cache only.
inline StatusItemHealthSnapshot hiddenHealth() {
    StatusItemHealthSnapshot s = shownHealth();
    s.hidingPhase = StatusItemHidingPhase::hidden;
    s.separatorAnchorSource = MenuBarAnchorSource::cached;
    s.geometryConfidence = StatusItemGeometryConfidence::cached;
    return s;
}

}  // namespace tovelin::test
