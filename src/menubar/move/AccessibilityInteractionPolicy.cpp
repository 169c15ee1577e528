/*
 * Decides where synthesized drags of menu-bar icons start, aim and land, and whether a frame ended
 * up in its lane. Screen frames come in with y up and are flipped about the primary screen's top
 * before they meet icon frames or event points; x is the same in both conventions, so the lane
 * rules work on x alone. The helpers hold what several rules share: the stale-reference check, the
 * band margins and the housing lookup. A drop x is computed from the separators first and can then
 * be moved clear of the camera housing. Nothing is kept between calls.
 */
#include "menubar/move/AccessibilityInteractionPolicy.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace tovelin {

using platform::Point;
using platform::Rect;
using Lane = AccessibilityInteractionPolicy::MoveTargetLane;

namespace {

Rect grown(const Rect& r, double by) {
    return r.insetBy(-by, -by);
}
Rect localRect(const Rect& r) {
    return {0, 0, r.width(), r.height()};
}
// With lo above hi this yields hi, a case std::clamp leaves undefined.
double clamp(double v, double lo, double hi) {
    return std::min(std::max(v, lo), hi);
}

/// The menu-bar line a synthesized event aims at: 15 points below a screen's top edge.
constexpr double kMenuBarLineOffset = 15;

/// The reference screen, while the displays still have it. A move keeps the frame of the screen
/// its bar stood on when it began; once that display is unplugged, or moved because another was
/// made primary, the frame names no screen, and a point read against it (as local to it) would
/// be shifted by the old origin, off every screen, or to the place another screen now has.
std::optional<Rect> attachedReference(const std::optional<Rect>& reference,
                                      const ScreenSnapshot& screens) {
    if (!reference)
        return std::nullopt;
    // The match is exact on all of the frame, so a screen that was only resized also loses its
    // reference; callers then go on as if none had been given.
    for (const auto& screen : screens.screens)
        if (screen.frame == *reference)
            return reference;
    return std::nullopt;
}

// All frames are flipped about the one primary top, whichever screen they belong to, and keep the
// system order.
std::vector<Rect> eventFrames(const ScreenSnapshot& screens) {
    std::vector<Rect> frames;
    const double top = screens.primaryMaxY();
    for (const auto& screen : screens.screens)
        frames.push_back(platform::toEventRect(screen.frame, top));
    return frames;
}

// Infinite when there are no frames, so two readings would tie; eventPoint handles that case on
// its own.
double distanceToNearestLine(double y, const std::vector<Rect>& eventScreenFrames) {
    double best = std::numeric_limits<double>::infinity();
    for (const Rect& frame : eventScreenFrames)
        best = std::min(best, std::abs(y - (frame.minY() + kMenuBarLineOffset)));
    return best;
}

// A quarter of the gap, at least 1 and at most `cap`: with a cap of 6, a gap of 12 gives 3 and a
// gap of 100 gives 6.
double margin(double gap, double cap) {
    if (cap < 1)
        return cap;
    return std::min(std::max(gap * 0.25, 1.0), cap);
}

// The margins shrink with the band so that a narrow lane can still be hit. When they leave no
// room, any point strictly inside counts: between 100 and 102 both limits fall on 101, so the test
// becomes 100 < mid < 102.
bool inBand(double mid, double left, double right, double cap) {
    double m = margin(right - left, cap);
    double lo = left + m, hi = right - m;
    if (lo < hi)
        return lo <= mid && mid <= hi;
    return left < mid && mid < right;
}

// The camera housing's span on the reference screen (else on the screen whose band holds x):
// between the band's parts left and right of it. None on a screen without a housing.
std::optional<std::pair<double, double>> housingSpan(double x, const std::optional<Rect>& reference,
                                                     const std::vector<ScreenGeometry>& screens) {
    for (const auto& screen : screens) {
        // With a reference, x plays no part, and a reference that matches no screen gives none.
        // Without one, the right edge is excluded, so two screens side by side never both claim
        // their shared edge; the first match in order answers.
        if (reference ? screen.frame == *reference
                      : screen.frame.minX() <= x && x < screen.frame.maxX()) {
            if (!screen.auxiliaryTopLeftArea || !screen.auxiliaryTopRightArea)
                return std::nullopt;
            return std::pair{screen.auxiliaryTopLeftArea->maxX(),
                             screen.auxiliaryTopRightArea->minX()};
        }
    }
    return std::nullopt;
}

}  // namespace

std::vector<Rect> ScreenSnapshot::frames() const {
    std::vector<Rect> out;
    for (const auto& screen : screens)
        out.push_back(screen.frame);
    return out;
}

double ScreenSnapshot::primaryMaxY() const {
    if (!screens.empty())
        return screens.front().frame.maxY();
    if (mainScreenFrame)
        return mainScreenFrame->maxY();
    return 0;
}

Point AccessibilityInteractionPolicy::resolveScreenPoint(const std::vector<Rect>& frames,
                                                         const std::optional<Rect>& reference,
                                                         Point point, double tolerance) {
    if (frames.empty())
        return point;
    if (reference) {
        // On a reference spanning x 1440 to 3360, x 100 is read as local and becomes 1540, while x
        // 2000 is too large to be local and falls to the plain test below. An x that fits both
        // readings is taken as local.
        if (grown(localRect(*reference), tolerance).contains(point)) {
            Point shifted{point.x + reference->minX(), point.y};
            // Only x was shifted, so the result is tested again: a reference that sits higher or
            // lower than the primary may not hold this y.
            if (grown(*reference, tolerance).contains(shifted))
                return shifted;
        }
        if (grown(*reference, tolerance).contains(point))
            return point;
    }
    for (const Rect& frame : frames) {
        if (grown(frame, tolerance).contains(point))
            return point;
    }
    // Reached only by a point on no frame. Of the frames that could hold it as a local point, the
    // one needing the smallest x shift wins, the earlier on a tie. If none fits, the point comes
    // back unchanged, so a caller cannot take the result as proof that it is on a screen.
    std::optional<double> best;
    for (const Rect& frame : frames) {
        if (!grown(localRect(frame), tolerance).contains(point))
            continue;
        double candidate = point.x + frame.minX();
        if (!best || std::abs(candidate - point.x) < std::abs(*best - point.x))
            best = candidate;
    }
    return best ? Point{*best, point.y} : point;
}

bool AccessibilityInteractionPolicy::isPointOnScreen(Point point, const ScreenSnapshot& screens,
                                                     const std::optional<Rect>& reference) {
    std::vector<Rect> frames = eventFrames(screens);
    if (frames.empty())
        return false;
    // The reference arrives as an AppKit frame and must be converted before it is compared with
    // the point. A detached one is dropped, and the point is then judged against the attached
    // screens alone.
    std::optional<Rect> eventReference;
    if (auto attached = attachedReference(reference, screens))
        eventReference = platform::toEventRect(*attached, screens.primaryMaxY());
    Point resolved = resolveScreenPoint(frames, eventReference, point, 2);
    for (const Rect& frame : frames) {
        if (grown(frame, 2).contains(resolved))
            return true;
    }
    return false;
}

Point AccessibilityInteractionPolicy::eventPoint(const std::optional<Rect>& reference, Point point,
                                                 const ScreenSnapshot& screens) {
    const double top = screens.primaryMaxY();
    std::vector<Rect> frames = eventFrames(screens);

    // Which convention the point came in: the reading that puts it nearer a menu-bar line.
    double y = point.y;
    if (frames.empty()) {
        // Without screens the menu-bar line is taken as y 15. With a top of 900, y 885 is 870 away
        // as it stands but exact once flipped, so it becomes 15; a tie keeps y.
        if (std::abs(y - kMenuBarLineOffset) > std::abs((top - y) - kMenuBarLineOffset))
            y = top - y;
    } else if (distanceToNearestLine(y, frames) > distanceToNearestLine(top - y, frames)) {
        y = top - y;
    }

    // x is resolved after y is settled, because the frames are tested with the point in event
    // coordinates.
    double x = point.x;
    if (!frames.empty()) {
        std::optional<Rect> eventReference;
        if (auto attached = attachedReference(reference, screens))
            eventReference = platform::toEventRect(*attached, top);
        x = resolveScreenPoint(frames, eventReference, {point.x, y}, 2).x;
    }

    // The limits enclose all screens together, not just the one holding x, so y can be negative
    // when a screen stands above the primary.
    double lowest = 0, highest = top;
    if (!frames.empty()) {
        lowest = std::numeric_limits<double>::infinity();
        highest = -std::numeric_limits<double>::infinity();
        for (const Rect& frame : frames) {
            lowest = std::min(lowest, frame.minY());
            highest = std::max(highest, frame.maxY());
        }
    }
    y = std::max(y, lowest + 1);
    // The inner max keeps the upper limit from dropping below the lower one: with no screen at
    // all, both are 1 and y becomes 1.
    y = std::min(y, std::max(highest - 1, lowest + 1));
    return {x, y};
}

std::optional<Point> AccessibilityInteractionPolicy::notchSafeDragSource(
    const std::optional<Rect>& reference, const std::vector<ScreenGeometry>& screens,
    const Rect& iconFrame) {
    const Point center = iconFrame.center();
    // The primary screen has to be first in `screens`, since its top is the axis of every
    // conversion here.
    const double top = screens.empty() ? 0 : screens.front().frame.maxY();
    const ScreenGeometry* screen = nullptr;
    for (const auto& candidate : screens) {
        bool isReference = reference && candidate.frame == *reference;
        bool holdsIcon = grown(platform::toEventRect(candidate.frame, top), 2).contains(center);
        // Either condition is enough and the first screen to meet one is taken, so the order of
        // `screens` decides when the reference and the screen holding the icon differ.
        if (isReference || holdsIcon) {
            screen = &candidate;
            break;
        }
    }
    if (!screen || !screen->auxiliaryTopRightArea)
        return center;
    const Rect& aux = *screen->auxiliaryTopRightArea;

    // The top band: the icon's centre or top edge at most `threshold` below the screen's top.
    // The frame is read in both vertical conventions. Read as an Accessibility frame it lies on
    // this screen (that is how the screen was found); read as an AppKit frame it is first
    // converted, and that reading counts only where it puts the icon's centre on this screen.
    const double threshold = std::max(screen->safeAreaTop + 24, 72.0);
    const Rect eventScreen = platform::toEventRect(screen->frame, top);
    const auto inTopBandOf = [&](const Rect& eventFrame) {
        return eventFrame.midY() - eventScreen.minY() <= threshold ||
               eventFrame.minY() - eventScreen.minY() <= threshold;
    };
    const Rect readAsAppKit = platform::toEventRect(iconFrame, top);
    const bool inTopBand =
        inTopBandOf(iconFrame) ||
        (grown(eventScreen, 2).contains(readAsAppKit.center()) && inTopBandOf(readAsAppKit));
    if (!inTopBand)
        return center;

    // The start must be 8 points right of the housing and 2 points inside the icon. With the right
    // part at 800 to 1440, an icon at 790 to 820 allows 808 to 818; its centre 805 is outside, so
    // the drag starts at 813. An icon at 780 to 805 allows nothing and gives none.
    const double lo = std::max(aux.minX() + 8, iconFrame.minX() + 2);
    const double hi = std::min(aux.maxX() - 2, iconFrame.maxX() - 2);
    if (lo > hi)
        return std::nullopt;
    const double x = (lo <= center.x && center.x <= hi) ? center.x : (lo + hi) / 2;
    return Point{x, center.y};
}

bool AccessibilityInteractionPolicy::isUnderCameraHousing(
    double x, const std::optional<Rect>& reference, const std::vector<ScreenGeometry>& screens) {
    const auto span = housingSpan(x, reference, screens);
    // Both ends are excluded: an x exactly on the housing's edge is not under it.
    return span && x > span->first && x < span->second;
}

std::optional<std::pair<double, double>> AccessibilityInteractionPolicy::cameraHousingSpan(
    double x, const std::optional<Rect>& reference, const std::vector<ScreenGeometry>& screens) {
    return housingSpan(x, reference, screens);
}

AccessibilityInteractionPolicy::HousingStand AccessibilityInteractionPolicy::housingStand(
    const std::optional<Rect>& reference, const std::vector<ScreenGeometry>& screens,
    const Rect& iconFrame) {
    // Overlap is tested first because an icon partly under the housing can still have a notch-safe
    // point, and would otherwise be reported as clear.
    if (overlapsCameraHousing(iconFrame.minX(), iconFrame.width(), reference, screens))
        return HousingStand::under;
    if (notchSafeDragSource(reference, screens, iconFrame))
        return HousingStand::clear;
    return HousingStand::leftOf;
}

bool AccessibilityInteractionPolicy::overlapsCameraHousing(
    double minX, double width, const std::optional<Rect>& reference,
    const std::vector<ScreenGeometry>& screens) {
    // The icon's centre picks the screen when no reference is given. A width of zero or less never
    // overlaps, and neither does an icon that merely touches the housing.
    const auto span = housingSpan(minX + std::max(width, 0.0) / 2, reference, screens);
    return span && width > 0 && minX + width > span->first && minX < span->second;
}

// `separatorX` is the lane's edge on the separator side and `boundaryX` the opposite one; the
// frame is judged by its midpoint, not its whole width.
bool AccessibilityInteractionPolicy::isFrameInLane(MoveTargetLane lane,
                                                   std::optional<double> boundaryX,
                                                   const Rect& frame, double separatorX,
                                                   double marginCap) {
    const double mid = frame.midX();
    const double s = separatorX;
    const bool boundaryUsable = boundaryX && std::isfinite(*boundaryX);
    switch (lane) {
        case Lane::alwaysHidden:
            return mid < s - marginCap;
        case Lane::hidden:
            // Without a usable boundary the lane is open to the left, and its limit meets that of
            // the visible lane: with the separator at 500 and a cap of 6, 493 is hidden and 494
            // visible.
            if (!boundaryUsable || *boundaryX >= s)
                return mid < s - marginCap;
            return inBand(mid, *boundaryX, s, marginCap);
        case Lane::hiddenFromAlwaysHidden:
            // Here a missing boundary means no. Left of the separator alone would also be true of
            // an icon still in the always-hidden part.
            if (!boundaryUsable || !std::isfinite(s) || *boundaryX >= s)
                return false;
            return inBand(mid, *boundaryX, s, marginCap);
        case Lane::visible:
        case Lane::visibleFromAlwaysHidden:
            if (!boundaryUsable || !std::isfinite(s) || *boundaryX <= s)
                return mid >= s - marginCap;
            return inBand(mid, s, *boundaryX, marginCap);
    }
    return false;
}

double AccessibilityInteractionPolicy::dropTargetX(MoveTargetLane lane,
                                                   std::optional<double> boundaryX, double w,
                                                   double s) {
    switch (lane) {
        case Lane::alwaysHidden:
            // Wide icons are released further out: a width of 30 drops 50 points left of the
            // separator, a width of 60 drops 100.
            return w >= 56 ? s - (w + 40) : s - std::max(w + 20, 30.0);
        case Lane::visible:
        case Lane::visibleFromAlwaysHidden: {
            const double inset = clamp(0.35 * w, 8, 24);
            if (!boundaryX)
                return s + 1;
            const double gap = *boundaryX - s;
            if (gap <= 1)
                return s + 1;
            const double lo = s + clamp(0.35 * gap, 1, inset);
            const double far = *boundaryX - std::max(w / 2 + 8, inset);
            const double mid = s + gap / 2;
            // The midpoint is preferred, held half an icon clear of the boundary, but `lo` has the
            // last word so the drop stays right of the separator. For a width of 30 and a
            // separator at 500, a boundary at 600 gives 550 and one at 520 gives 507.
            return std::max(lo, std::min(far, mid));
        }
        case Lane::hidden:
        case Lane::hiddenFromAlwaysHidden: {
            const bool fromAlwaysHidden = lane == Lane::hiddenFromAlwaysHidden;
            const double fallback = s - std::max(w + 60, 80.0);
            if (!boundaryX) {
                if (fromAlwaysHidden || w < 56)
                    return fallback;
                return s - std::max(3 * w + 30, 180.0);
            }
            const double B = *boundaryX;
            const double gap = s - B;
            if (gap <= 0)
                return fallback;
            const double mid = B + gap / 2;
            const double m = clamp(gap * 0.25, 1, 6);
            const double lo = B + m;
            const double edge = std::max(w / 2 + 12, 20.0);
            const double right = s - std::min(std::max(m, 0.45 * gap), edge);
            // A gap too small for half the icon plus clearance takes the midpoint. The lane
            // entered from always-hidden skips this and goes on to the limits below.
            if (!fromAlwaysHidden && gap <= std::max(w / 2 + 12, 24.0))
                return mid;
            // Happens only for gaps under 2 points, where the minimum margins cross.
            if (lo > right)
                return mid;
            // A wide icon aims at the fallback distance, held between the limits: for a width of
            // 60 and a separator at 500, a boundary at 200 gives 380 and one at 400 gives 406.
            if (!fromAlwaysHidden && w >= 56)
                return std::min(right, std::max(lo, fallback));
            // Otherwise the drop stays near the separator: boundary 400, separator 500 and width
            // 24 put `right` at 476 and the drop at 465.2.
            return std::min(right, std::max(lo, right - clamp(0.45 * w, 6, 20)));
        }
    }
    return s;
}

// The views refer to string literals, so they stay valid for the whole run.
std::string_view moveTargetLaneName(Lane lane) {
    switch (lane) {
        case Lane::hidden:
            return "hidden";
        case Lane::hiddenFromAlwaysHidden:
            return "hiddenFromAlwaysHidden";
        case Lane::alwaysHidden:
            return "alwaysHidden";
        case Lane::visible:
            return "visible";
        case Lane::visibleFromAlwaysHidden:
            return "visibleFromAlwaysHidden";
    }
    return "hidden";
}

std::optional<double> AccessibilityInteractionPolicy::housingClearDropX(
    MoveTargetLane lane, std::optional<double> boundaryX, double iconWidth, double separatorX,
    double x, const std::optional<Rect>& reference, const std::vector<ScreenGeometry>& screens) {
    if (lane != MoveTargetLane::hidden && lane != MoveTargetLane::hiddenFromAlwaysHidden &&
        lane != MoveTargetLane::alwaysHidden)
        return x;
    const auto span = housingSpan(x, reference, screens);
    if (!span)
        return x;
    const auto [housingMin, housingMax] = *span;
    // Unlike isUnderCameraHousing, the left edge counts as under here, so a drop aimed exactly at
    // it is moved too.
    if (!(housingMin < housingMax) || x < housingMin || x >= housingMax)
        return x;
    // Half the icon plus 4 points, at least 8, and so always left of `x`: a housing starting at
    // 640 and a width of 30 give 621.
    const double clear = housingMin - std::max(iconWidth / 2 + 4, 8.0);
    if (lane == MoveTargetLane::alwaysHidden)
        return clear < separatorX ? std::optional<double>(clear) : std::nullopt;
    // The Hidden lanes end at their boundary (the always-hidden separator) on the left.
    const bool bounded = boundaryX && std::isfinite(*boundaryX) && *boundaryX < separatorX;
    // The icon's left edge must clear the boundary, not just its centre: at 621 with a width of 30
    // it reaches 606, so a boundary at 610 gives none.
    if (bounded && clear - iconWidth / 2 <= *boundaryX)
        return std::nullopt;
    return clear;
}

}  // namespace tovelin
