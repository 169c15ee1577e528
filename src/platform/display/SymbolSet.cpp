/*
 * Looks symbols up in the embedded icon table and turns an icon's SVG text into runs of cubic
 * curves. parseIconSvg scans the text tag by tag, takes attribute values as views into it and
 * hands path data to parsePathData, while circles and rectangles are built from their numbers.
 * Lines, quadratic curves and arcs are converted on the way, so a reader of the outline meets a
 * single segment type. PathReader keeps one moving cursor, so numbers and flags have to be asked
 * for in the order they are written. Unreadable path data or an unreadable viewBox ends the read
 * with an error Result.
 */
#include "platform/display/SymbolSet.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <numbers>

#include "platform/display/DisplayAssets.h"

namespace tovelin::platform::display {

namespace {

// Bounds the work for one path: parsePathData counts each command and each repeated group of
// numbers against it. An arc counts once although it may add up to four segments.
constexpr std::size_t kMaximumSegments = 100000;

Error svgError(std::string message) {
    return makeError("SymbolSet", 1, std::move(message));
}

// Binary search, so the table has to be sorted by symbol in string_view order; an entry out of
// order could be missed. Null means the name is not mapped.
const assets::SymbolIcon* findIcon(std::string_view symbol) {
    auto icons = assets::symbolIcons();
    auto it = std::lower_bound(
        icons.begin(), icons.end(), symbol,
        [](const assets::SymbolIcon& i, std::string_view s) { return i.symbol < s; });
    // lower_bound gives the first entry not less than the name, which for an unmapped name is a
    // neighbour or the end.
    if (it == icons.end() || it->symbol != symbol)
        return nullptr;
    return &*it;
}

// Control points at one and two thirds make the cubic run evenly along the line: from x 0 to x 9
// they lie at 3 and 6.
Contour::Cubic line(Point from, Point to) {
    return {{from.x + (to.x - from.x) / 3, from.y + (to.y - from.y) / 3},
            {from.x + 2 * (to.x - from.x) / 3, from.y + 2 * (to.y - from.y) / 3},
            to};
}

/// SVG's elliptical arc from `p0` to `p1`, as cubic segments of at most a quarter turn each.
void appendArc(Contour& c, Point p0, double rx, double ry, double phiDegrees, bool largeArc,
               bool sweep, Point p1) {
    // An arc that ends where it starts draws nothing, so a full ellipse needs two calls, as in
    // ellipseContour.
    if (p0 == p1)
        return;
    rx = std::abs(rx);
    ry = std::abs(ry);
    // A zero radius degenerates to a straight line, and the divisions by rx and ry below rely on
    // this return.
    if (rx == 0 || ry == 0) {
        c.segments.push_back(line(p0, p1));
        return;
    }
    double phi = phiDegrees * std::numbers::pi / 180, cs = std::cos(phi), sn = std::sin(phi);
    double dx2 = (p0.x - p1.x) / 2, dy2 = (p0.y - p1.y) / 2;
    // Half the chord, turned into the ellipse's own axes. In this frame, centred on the chord's
    // middle, the ends are (x1, y1) and (-x1, -y1).
    double x1 = cs * dx2 + sn * dy2, y1 = -sn * dx2 + cs * dy2;
    double lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
    // Above 1 the radii are too small to span the chord, so both grow by one factor until they
    // just do. From (0,0) to (10,0) with radii of 1, x1 is -5, lambda is 25 and the radii become
    // 5.
    if (lambda > 1) {
        rx *= std::sqrt(lambda);
        ry *= std::sqrt(lambda);
    }
    double num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
    double den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
    // After the scaling above num is zero in theory and may come out slightly negative, so it is
    // clamped before the root.
    double coef = den > 0 ? std::sqrt(std::max(0.0, num / den)) : 0;
    // Two ellipses of this size pass through both ends; the sign picks the centre that fits the
    // pair of flags.
    if (largeArc == sweep)
        coef = -coef;
    double cxp = coef * rx * y1 / ry, cyp = -coef * ry * x1 / rx;
    double cx = cs * cxp - sn * cyp + (p0.x + p1.x) / 2;
    double cy = sn * cxp + cs * cyp + (p0.y + p1.y) / 2;
    auto angle = [](double ux, double uy, double vx, double vy) {
        return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
    };
    double theta = angle(1, 0, (x1 - cxp) / rx, (y1 - cyp) / ry);
    double delta = angle((x1 - cxp) / rx, (y1 - cyp) / ry, (-x1 - cxp) / rx, (-y1 - cyp) / ry);
    // The signed angle is the shorter way round; a full turn is added or taken off when the sweep
    // flag asks for the other direction. With sweep set, -90° becomes 270°.
    if (!sweep && delta > 0)
        delta -= 2 * std::numbers::pi;
    else if (sweep && delta < 0)
        delta += 2 * std::numbers::pi;
    // One cubic per quarter turn or part of it. The small slack keeps rounding from splitting an
    // exact half turn, ratio 2, into three pieces.
    int n =
        std::max(1, static_cast<int>(std::ceil(std::abs(delta) / (std::numbers::pi / 2) - 1e-9)));
    // t scales the tangents to the handle length with which a cubic follows the arc closely, about
    // 0.552 for a quarter turn. It takes the sign of step, so the handles point along the path in
    // both directions.
    double step = delta / n, t = 4.0 / 3.0 * std::tan(step / 4);
    auto at = [&](double a) {
        return Point{cx + rx * std::cos(a) * cs - ry * std::sin(a) * sn,
                     cy + rx * std::cos(a) * sn + ry * std::sin(a) * cs};
    };
    auto tangent = [&](double a) {
        return Point{-rx * std::sin(a) * cs - ry * std::cos(a) * sn,
                     -rx * std::sin(a) * sn + ry * std::cos(a) * cs};
    };
    for (int i = 0; i < n; ++i) {
        double a1 = theta + i * step, a2 = a1 + step;
        // The last piece ends on p1 itself, not on a computed point, so rounding leaves no gap
        // before the next segment.
        Point e1 = at(a1), e2 = i == n - 1 ? p1 : at(a2), d1 = tangent(a1), d2 = tangent(a2);
        c.segments.push_back(
            {{e1.x + t * d1.x, e1.y + t * d1.y}, {e2.x - t * d2.x, e2.y - t * d2.y}, e2});
    }
}

/// Reads path data: numbers with SVG's compact separators ("-.5.5" is two numbers) and arc
/// flags written as single digits.
class PathReader {
  public:
    explicit PathReader(std::string_view d) : d_(d) {}

    void skipSeparators() {
        while (i_ < d_.size() &&
               (std::isspace(static_cast<unsigned char>(d_[i_])) || d_[i_] == ','))
            ++i_;
    }
    bool atEnd() {
        skipSeparators();
        return i_ >= d_.size();
    }
    bool atNumber() {
        skipSeparators();
        if (i_ >= d_.size())
            return false;
        char c = d_[i_];
        return std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == '.';
    }
    std::optional<char> command() {
        skipSeparators();
        if (i_ < d_.size() && std::isalpha(static_cast<unsigned char>(d_[i_])))
            return d_[i_++];
        return std::nullopt;
    }
    // Finds the extent of the number by hand, then lets from_chars convert it. Without a single
    // digit the cursor goes back to where the number would have started.
    std::optional<double> number() {
        skipSeparators();
        std::size_t start = i_;
        if (i_ < d_.size() && (d_[i_] == '-' || d_[i_] == '+'))
            ++i_;
        bool digits = false, dot = false;
        while (i_ < d_.size()) {
            char c = d_[i_];
            if (std::isdigit(static_cast<unsigned char>(c))) {
                digits = true;
            } else if (c == '.' && !dot) {
                // A second dot ends the number: "1.5.5" gives 1.5 and leaves ".5" for the next
                // call.
                dot = true;
            } else {
                break;
            }
            ++i_;
        }
        if (digits && i_ < d_.size() && (d_[i_] == 'e' || d_[i_] == 'E')) {
            std::size_t e = i_ + 1;
            if (e < d_.size() && (d_[e] == '-' || d_[e] == '+'))
                ++e;
            // The e belongs to the number only when digits follow; otherwise it stays unread and
            // parsePathData meets it as a command.
            if (e < d_.size() && std::isdigit(static_cast<unsigned char>(d_[e]))) {
                i_ = e;
                while (i_ < d_.size() && std::isdigit(static_cast<unsigned char>(d_[i_])))
                    ++i_;
            }
        }
        if (!digits) {
            i_ = start;
            return std::nullopt;
        }
        std::string text(d_.substr(start, i_ - start));
        // from_chars accepts a leading minus but no plus.
        if (text.front() == '+')
            text.erase(0, 1);
        double v = 0;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
        if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v))
            return std::nullopt;
        return v;
    }
    // Takes exactly one character, because flags may be written against the next number: in "015
    // 5" the flags are 0 and 1 and the point is 5, 5.
    std::optional<bool> flag() {
        skipSeparators();
        if (i_ < d_.size() && (d_[i_] == '0' || d_[i_] == '1'))
            return d_[i_++] == '1';
        return std::nullopt;
    }

  private:
    std::string_view d_;
    std::size_t i_ = 0;
};

// The leading space in the key keeps x from matching inside cx or rx, and d inside id. The value
// must be in double quotes; the result is a view into the caller's text.
std::optional<std::string_view> attribute(std::string_view tag, std::string_view name) {
    std::string key = " " + std::string(name) + "=\"";
    auto at = tag.find(key);
    if (at == std::string_view::npos)
        return std::nullopt;
    auto start = at + key.size();
    auto end = tag.find('"', start);
    if (end == std::string_view::npos)
        return std::nullopt;
    return tag.substr(start, end - start);
}

// Reads the leading number and ignores what follows, so "16px" gives 16. Missing and unreadable
// values both give nullopt.
std::optional<double> numberAttribute(std::string_view tag, std::string_view name) {
    auto text = attribute(tag, name);
    if (!text)
        return std::nullopt;
    PathReader r(*text);
    return r.number();
}

Contour ellipseContour(double cx, double cy, double rx, double ry) {
    Contour c;
    c.start = {cx + rx, cy};
    appendArc(c, c.start, rx, ry, 0, false, true, {cx - rx, cy});
    appendArc(c, {cx - rx, cy}, rx, ry, 0, false, true, c.start);
    return c;
}

Contour rectContour(double x, double y, double w, double h, double r) {
    Contour c;
    // Opposite corners may meet but not overlap: 10 by 4 with radius 3 gets radius 2. std::clamp
    // needs an upper bound not below the lower, so w and h must not be negative.
    r = std::clamp(r, 0.0, std::min(w, h) / 2);
    c.start = {x + r, y};
    auto lineTo = [&c](Point p) {
        Point from = c.segments.empty() ? c.start : c.segments.back().to;
        c.segments.push_back(line(from, p));
    };
    // Continues from the last segment's end, so an edge has to be added before the first corner.
    auto arcTo = [&c, r](Point p) {
        Point from = c.segments.back().to;
        appendArc(c, from, r, r, 0, false, true, p);
    };
    lineTo({x + w - r, y});
    if (r > 0)
        arcTo({x + w, y + r});
    lineTo({x + w, y + h - r});
    if (r > 0)
        arcTo({x + w - r, y + h});
    lineTo({x + r, y + h});
    if (r > 0)
        arcTo({x, y + h - r});
    lineTo({x, y + r});
    if (r > 0)
        arcTo({x + r, y});
    return c;
}

}  // namespace

std::optional<std::string_view> iconForSymbol(std::string_view symbol) {
    if (auto* icon = findIcon(symbol))
        return icon->icon;
    return std::nullopt;
}

std::optional<std::string_view> symbolSvg(std::string_view symbol) {
    if (auto* icon = findIcon(symbol))
        return icon->svg;
    return std::nullopt;
}

std::vector<std::string> mappedSymbols() {
    std::vector<std::string> out;
    for (const auto& icon : assets::symbolIcons())
        out.emplace_back(icon.symbol);
    return out;
}

// One pass, one command or repeated number group per turn. current is the pen, subpathStart the
// place a close returns to; previous and lastControl let S and T continue a curve. An error drops
// the contours read so far.
Result<std::vector<Contour>> parsePathData(std::string_view data) {
    PathReader r(data);
    std::vector<Contour> contours;
    Point current, subpathStart, lastControl;
    char previous = 0;
    std::size_t segments = 0;
    auto open = [&]() -> Contour& {
        if (contours.empty()) {
            contours.push_back({current, {}});
        }
        return contours.back();
    };
    char cmd = 0;
    while (!r.atEnd()) {
        if (auto c = r.command()) {
            if (cmd == 0 && *c != 'M' && *c != 'm')
                return fail(svgError("path data does not start with a move"));
            // cmd stays in force until the next letter, so "L1 2 3 4" draws two lines.
            cmd = *c;
        } else if (cmd == 0) {
            return fail(svgError("path data does not start with a command"));
        } else if (cmd == 'M') {
            cmd = 'L';  // coordinates after a move are lines
        } else if (cmd == 'm') {
            cmd = 'l';
        } else if (cmd == 'Z' || cmd == 'z') {
            // A close consumes no numbers, so repeating it would spin on the same text until the
            // segment limit.
            return fail(svgError("numbers after a close command"));
        }
        bool relative = std::islower(static_cast<unsigned char>(cmd)) != 0;
        char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(cmd)));
        auto num = [&]() -> std::optional<double> { return r.number(); };
        // Relative points are measured from current, which moves only once a segment is complete,
        // so all three points of a c command share one origin.
        auto point = [&]() -> std::optional<Point> {
            auto x = num();
            auto y = x ? num() : std::nullopt;
            if (!y)
                return std::nullopt;
            return relative ? Point{current.x + *x, current.y + *y} : Point{*x, *y};
        };
        auto missing = [&] {
            return fail(svgError(std::string("missing numbers after command ") + cmd));
        };
        if (++segments > kMaximumSegments)
            return fail(svgError("path data too long"));
        switch (upper) {
            case 'M': {
                auto p = point();
                if (!p)
                    return missing();
                current = subpathStart = *p;
                contours.push_back({current, {}});
                break;
            }
            case 'L':
            case 'H':
            case 'V': {
                Point p = current;
                if (upper == 'L') {
                    auto q = point();
                    if (!q)
                        return missing();
                    p = *q;
                } else {
                    auto v = num();
                    if (!v)
                        return missing();
                    if (upper == 'H')
                        p.x = relative ? current.x + *v : *v;
                    else
                        p.y = relative ? current.y + *v : *v;
                }
                open().segments.push_back(line(current, p));
                current = p;
                break;
            }
            case 'C':
            case 'S': {
                Point c1;
                if (upper == 'C') {
                    auto q = point();
                    if (!q)
                        return missing();
                    c1 = *q;
                } else {
                    // S mirrors the previous cubic's second control point through current: with
                    // current (10,0) and control (8,3) the new one is (12,-3). After any other
                    // command current itself serves.
                    bool follows = previous == 'C' || previous == 'S';
                    c1 = follows
                             ? Point{2 * current.x - lastControl.x, 2 * current.y - lastControl.y}
                             : current;
                }
                auto c2 = point();
                auto to = c2 ? point() : std::nullopt;
                if (!to)
                    return missing();
                open().segments.push_back({c1, *c2, *to});
                lastControl = *c2;
                current = *to;
                break;
            }
            case 'Q':
            case 'T': {
                Point q;
                if (upper == 'Q') {
                    auto p = point();
                    if (!p)
                        return missing();
                    q = *p;
                } else {
                    // Only a quadratic's control point may be mirrored here; after C or S
                    // lastControl belongs to a cubic.
                    bool follows = previous == 'Q' || previous == 'T';
                    q = follows
                            ? Point{2 * current.x - lastControl.x, 2 * current.y - lastControl.y}
                            : current;
                }
                auto to = point();
                if (!to)
                    return missing();
                // The equal cubic has its control points two thirds of the way from each end to q.
                // From (0,0) to (6,0) with q at (3,3) they are (2,2) and (4,2).
                open().segments.push_back(
                    {{current.x + 2 * (q.x - current.x) / 3, current.y + 2 * (q.y - current.y) / 3},
                     {to->x + 2 * (q.x - to->x) / 3, to->y + 2 * (q.y - to->y) / 3},
                     *to});
                lastControl = q;
                current = *to;
                break;
            }
            case 'A': {
                auto rx = num();
                auto ry = rx ? num() : std::nullopt;
                auto phi = ry ? num() : std::nullopt;
                auto large = phi ? r.flag() : std::nullopt;
                auto sweep = large ? r.flag() : std::nullopt;
                auto to = sweep ? point() : std::nullopt;
                // Each read above runs only if the one before succeeded, so testing the last value
                // vouches for all of them.
                if (!to)
                    return missing();
                appendArc(open(), current, *rx, *ry, *phi, *large, *sweep, *to);
                current = *to;
                break;
            }
            case 'Z': {
                Contour& c = open();
                if (current != c.start)
                    c.segments.push_back(line(current, c.start));
                current = subpathStart;
                // A command after a close starts from the subpath's start, in a new contour.
                contours.push_back({current, {}});
                break;
            }
            default:
                return fail(svgError(std::string("unknown path command ") + cmd));
        }
        previous = upper;
    }
    // Moves that draw nothing and the contour opened after each close leave empty entries: "M0 0L1
    // 0L1 1Z" makes two contours, and the second goes here.
    std::erase_if(contours, [](const Contour& c) { return c.segments.empty(); });
    return contours;
}

Result<IconOutline> parseIconSvg(std::string_view svg) {
    IconOutline outline;
    // Without a viewBox the outline keeps its default size.
    if (auto box = attribute(svg, "viewBox")) {
        PathReader r(*box);
        // The initialisers run from left to right, which the reader's moving cursor depends on.
        auto x = r.number(), y = r.number(), w = r.number(), h = r.number();
        if (!x || !y || !w || !h || *w <= 0 || *h <= 0)
            return fail(svgError("unreadable viewBox"));
        outline.viewBox = {*w, *h};
    }
    std::size_t at = 0;
    while ((at = svg.find('<', at)) != std::string_view::npos) {
        auto end = svg.find('>', at);
        if (end == std::string_view::npos)
            return fail(svgError("unterminated element"));
        std::string_view tag = svg.substr(at, end - at);
        at = end;
        IconShape shape;
        // A missing attribute compares unequal to the text, so evenOdd stays false.
        shape.evenOdd = attribute(tag, "fill-rule") == std::string_view("evenodd");
        if (tag.starts_with("<path")) {
            auto d = attribute(tag, "d");
            if (!d)
                return fail(svgError("a path without data"));
            auto contours = parsePathData(*d);
            if (!contours)
                return fail(contours.error());
            shape.contours = std::move(*contours);
        } else if (tag.starts_with("<circle")) {
            auto cx = numberAttribute(tag, "cx").value_or(0),
                 cy = numberAttribute(tag, "cy").value_or(0);
            // Missing or unreadable numbers count as 0, so a circle without a usable radius adds
            // no contour and its shape is dropped below.
            auto radius = numberAttribute(tag, "r").value_or(0);
            if (radius > 0)
                shape.contours.push_back(ellipseContour(cx, cy, radius, radius));
        } else if (tag.starts_with("<rect")) {
            auto w = numberAttribute(tag, "width").value_or(0),
                 h = numberAttribute(tag, "height").value_or(0);
            if (w > 0 && h > 0)
                shape.contours.push_back(rectContour(numberAttribute(tag, "x").value_or(0),
                                                     numberAttribute(tag, "y").value_or(0), w, h,
                                                     numberAttribute(tag, "rx").value_or(0)));
        } else {
            // Other elements, the svg tag and closing tags among them, add nothing and are no
            // error.
            continue;
        }
        if (!shape.contours.empty())
            outline.shapes.push_back(std::move(shape));
    }
    return outline;
}

}  // namespace tovelin::platform::display
