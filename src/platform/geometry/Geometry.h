#pragma once
// Points, sizes and rectangles, with the platform's edge rules, and the one pair of conversions
// between its two global coordinate conventions. A plain header below everything else of the
// platform: the simulated desktop, the facades and the system's code all use it, and it includes
// nothing of them (it lives in platform/geometry for that reason, not in platform/desktop).
//
// AppKit coordinates (screen and window frames): origin at the bottom-left corner of the primary
// screen, y growing upwards. Event coordinates (Accessibility positions, synthesized mouse events,
// window-list bounds): origin at the top-left corner of the primary screen, y growing downwards.
// They are related through the primary screen's top edge alone:
//     y_event = primary.maxY - y_appkit
// for a point, and for a rectangle the top edge becomes the origin. Nothing else in the platform
// flips a coordinate.
//
// Rectangles follow the platform: containment is half-open (min edges in, max edges out); the
// mouse-in-rectangle test of an unflipped view takes the top edge in and the bottom edge out.
// Plain values; use from any thread.
#include <algorithm>
#include <cmath>
#include <optional>

namespace tovelin::platform {

/// True when a coordinate read that can fail (an Accessibility value, a cached edge) gave a number
/// a frame can be built from.
inline bool isFinite(const std::optional<double>& value) {
    return value && std::isfinite(*value);
}

struct Point {
    double x = 0;
    double y = 0;
    constexpr bool operator==(const Point&) const = default;
};

struct Size {
    double width = 0;
    double height = 0;
    constexpr bool operator==(const Size&) const = default;
};

struct Rect {
    Point origin;
    Size size;

    constexpr Rect() = default;
    constexpr Rect(Point o, Size s) : origin(o), size(s) {}
    constexpr Rect(double x, double y, double width, double height)
        : origin{x, y}, size{width, height} {}

    constexpr double minX() const { return std::min(origin.x, origin.x + size.width); }
    constexpr double maxX() const { return std::max(origin.x, origin.x + size.width); }
    constexpr double minY() const { return std::min(origin.y, origin.y + size.height); }
    constexpr double maxY() const { return std::max(origin.y, origin.y + size.height); }
    constexpr double midX() const { return origin.x + size.width / 2; }
    constexpr double midY() const { return origin.y + size.height / 2; }
    constexpr double width() const { return size.width < 0 ? -size.width : size.width; }
    constexpr double height() const { return size.height < 0 ? -size.height : size.height; }
    constexpr Point center() const { return {midX(), midY()}; }

    /// True when the rectangle covers no area.
    constexpr bool isEmpty() const { return size.width == 0 || size.height == 0; }
    bool isFinite() const {
        return std::isfinite(origin.x) && std::isfinite(origin.y) && std::isfinite(size.width) &&
               std::isfinite(size.height);
    }

    /// The same rectangle with a non-negative width and height.
    constexpr Rect standardized() const { return {minX(), minY(), width(), height()}; }
    /// The smallest rectangle with integral edges that holds this one.
    Rect integral() const {
        Rect s = standardized();
        if (s.isEmpty())
            return s;
        double x0 = std::floor(s.minX()), y0 = std::floor(s.minY());
        return {x0, y0, std::ceil(s.maxX()) - x0, std::ceil(s.maxY()) - y0};
    }
    /// Shrinks by dx on the left and right and dy at the top and bottom (negative values grow).
    constexpr Rect insetBy(double dx, double dy) const {
        Rect s = standardized();
        return {s.origin.x + dx, s.origin.y + dy, s.size.width - 2 * dx, s.size.height - 2 * dy};
    }
    constexpr Rect offsetBy(double dx, double dy) const {
        return {origin.x + dx, origin.y + dy, size.width, size.height};
    }
    /// The smallest rectangle holding both; an empty rectangle adds nothing.
    constexpr Rect unionWith(const Rect& other) const {
        if (isEmpty())
            return other.standardized();
        if (other.isEmpty())
            return standardized();
        double x0 = std::min(minX(), other.minX()), y0 = std::min(minY(), other.minY());
        return {x0, y0, std::max(maxX(), other.maxX()) - x0, std::max(maxY(), other.maxY()) - y0};
    }
    /// The common part, or nullopt when the rectangles share no area.
    constexpr std::optional<Rect> intersection(const Rect& other) const {
        double x0 = std::max(minX(), other.minX()), x1 = std::min(maxX(), other.maxX());
        double y0 = std::max(minY(), other.minY()), y1 = std::min(maxY(), other.maxY());
        if (x1 <= x0 || y1 <= y0)
            return std::nullopt;
        return Rect{x0, y0, x1 - x0, y1 - y0};
    }
    constexpr bool intersects(const Rect& other) const { return intersection(other).has_value(); }

    /// Half-open containment: the min edges belong to the rectangle, the max edges do not.
    constexpr bool contains(Point p) const {
        return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
    }
    constexpr bool contains(const Rect& r) const {
        return !r.isEmpty() && r.minX() >= minX() && r.maxX() <= maxX() && r.minY() >= minY() &&
               r.maxY() <= maxY();
    }

    constexpr bool operator==(const Rect&) const = default;
};

/// The platform's mouse-in-rectangle test. Unflipped (AppKit's screen space): minX ≤ x < maxX and
/// minY < y ≤ maxY, so a pointer on a screen's top edge is on that screen. Flipped: minY ≤ y <
/// maxY.
constexpr bool mouseInRect(Point p, const Rect& r, bool flipped = false) {
    if (p.x < r.minX() || p.x >= r.maxX())
        return false;
    return flipped ? (p.y >= r.minY() && p.y < r.maxY()) : (p.y > r.minY() && p.y <= r.maxY());
}

/// AppKit point to event point, given the primary screen's top edge (its frame's maxY).
constexpr Point toEventPoint(Point appKit, double primaryMaxY) {
    return {appKit.x, primaryMaxY - appKit.y};
}
/// Event point to AppKit point, given the primary screen's top edge.
constexpr Point toAppKitPoint(Point event, double primaryMaxY) {
    return {event.x, primaryMaxY - event.y};
}
/// AppKit rectangle to event rectangle: its top edge becomes the origin's y.
constexpr Rect toEventRect(const Rect& appKit, double primaryMaxY) {
    Rect s = appKit.standardized();
    return {s.minX(), primaryMaxY - s.maxY(), s.width(), s.height()};
}
/// Event rectangle to AppKit rectangle.
constexpr Rect toAppKitRect(const Rect& event, double primaryMaxY) {
    Rect s = event.standardized();
    return {s.minX(), primaryMaxY - s.maxY(), s.width(), s.height()};
}

}  // namespace tovelin::platform
