#include "app/MenuBarManager.h"

#include <cmath>

namespace tovelin {

namespace {

/// Rules 2 to 5 of the plausibility test: width, both horizontal edges, and the top edge.
bool fitsMenuBar(const platform::Rect& frame, const platform::Rect& screen) {
    return frame.width() > 0 && frame.width() < 1000 && frame.maxX() >= screen.minX() - 8 &&
           std::abs(screen.maxY() - frame.maxY()) <= 50 && frame.minX() <= screen.maxX() + 8;
}

}  // namespace

double MenuBarManager::positionValidationTiming(
    MenuBarOperationCoordinator::PositionValidationContext context, bool retry) {
    using Context = MenuBarOperationCoordinator::PositionValidationContext;
    switch (context) {
        case Context::startupFollowUp:
            return retry ? 2.0 : 1.5;
        case Context::screenParametersChanged:
        case Context::activeSpaceChanged:
        case Context::wakeResume:
            return retry ? 2.5 : 2.0;
        case Context::manualLayoutRestore:
            return retry ? 0.75 : 0.35;
    }
    return retry ? 2.5 : 2.0;
}

bool MenuBarManager::isPlausibleStatusItemFrame(const platform::Rect& frame,
                                                const std::optional<platform::Rect>& screenFrame) {
    return screenFrame && fitsMenuBar(frame, *screenFrame);
}

std::optional<platform::Rect> MenuBarManager::screenFrameContaining(
    const std::optional<platform::Rect>& preferred, const std::vector<platform::Rect>& candidates,
    const platform::Rect& windowFrame) {
    if (preferred)
        return preferred;
    for (const platform::Rect& candidate : candidates) {
        if (fitsMenuBar(windowFrame, candidate))
            return candidate;
    }
    return std::nullopt;
}

std::optional<double> MenuBarManager::separatorRightEdge(std::optional<double> candidate,
                                                         std::optional<double> separatorX) {
    std::optional<double> result;
    if (separatorX && std::isfinite(*separatorX)) {
        const double s = *separatorX;
        if (candidate && s < *candidate && *candidate <= s + 250) {
            result = candidate;
        } else {
            result = s + 20 > s ? s + 20 : s + 1;
        }
    } else {
        result = candidate;
    }
    if (result && !std::isfinite(*result))
        return std::nullopt;
    return result;
}

bool MenuBarManager::shouldBlockHiddenMoveForWideIcon(double iconWidth, double hiddenLaneWidth) {
    return std::isfinite(iconWidth) && iconWidth >= 120 && std::isfinite(hiddenLaneWidth) &&
           hiddenLaneWidth > 0 && hiddenLaneWidth < iconWidth + 18;
}

}  // namespace tovelin
