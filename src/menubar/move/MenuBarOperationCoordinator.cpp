#include "menubar/move/MenuBarOperationCoordinator.h"

#include <algorithm>
#include <cmath>

namespace tovelin {

namespace {

bool isFinite(const std::optional<double>& value) {
    return value && std::isfinite(*value);
}

/// The right gap band: 18 % of the screen width, kept within 300 to 480 points.
double rightGapBand(double screenWidth) {
    double band = 0.18 * screenWidth;
    if (band < 300)
        return 300;
    return band < 480 ? band : 480;
}

}  // namespace

bool passesGeometryDriftTest(const StatusItemHealthSnapshot& s) {
    auto gapInBand = [&] {
        return s.mainRightGap && s.screenWidth && *s.mainRightGap > 0 && *s.screenWidth > 0 &&
               *s.mainRightGap <= rightGapBand(*s.screenWidth);
    };
    const auto& persisted = s.persistedMainPosition;
    if (isFinite(persisted) && *persisted < 5000 && *persisted >= 0 && isFinite(s.mainRightGap)) {
        double drift = std::abs(*s.mainRightGap - *persisted);
        if (drift < 32)
            return true;
        if (s.screenWidth) {
            if (!gapInBand())
                return false;
            double tolerance = std::clamp(0.1 * *s.screenWidth, 160.0, 320.0);
            return drift <= tolerance;
        }
        return drift <= 160;
    }
    if (s.notchRightEdgeX && *s.notchRightEdgeX > 0)
        return s.mainLeftEdgeX && *s.mainLeftEdgeX > 0 &&
               *s.mainLeftEdgeX >= *s.notchRightEdgeX - 8;
    if (s.mainRightGap && s.screenWidth)
        return gapInBand();
    return true;
}

StatusItemGeometryClass classifyStatusItemGeometry(const StatusItemHealthSnapshot& s) {
    if (s.structure != StatusItemStructure::ready)
        return StatusItemGeometryClass::invalidStatusItems;
    if (s.separatorAnchorSource != MenuBarAnchorSource::live ||
        s.mainAnchorSource != MenuBarAnchorSource::live || !s.separatorOriginX || !s.mainLeftEdgeX)
        return StatusItemGeometryClass::missingCoordinates;
    if (!std::isfinite(*s.separatorOriginX) || !std::isfinite(*s.mainLeftEdgeX))
        return StatusItemGeometryClass::none;
    if (*s.separatorOriginX >= *s.mainLeftEdgeX)
        return StatusItemGeometryClass::invalidGeometry;
    return passesGeometryDriftTest(s) ? StatusItemGeometryClass::none
                                      : StatusItemGeometryClass::invalidGeometry;
}

}  // namespace tovelin
