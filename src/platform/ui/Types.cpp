/*
 * Builds the values views are described with and turns them into short text, and computes the few
 * things they need: timeline entries, the transition for one direction, and key codes. The methods
 * return new values and leave the object they are called on unchanged, so there is no shared state
 * and no required order of calls. Text is composed from the inside out: a paint asks its colours,
 * a transition asks its parts, and numbers pass through one formatter. Keys go from an event to a
 * named key and are then compared as strings, so the names here must stay spelled as in the
 * factories in Types.h.
 */
#include "platform/ui/Types.h"

#include <fmt/format.h>

#include <cmath>

namespace tovelin::platform::ui {

namespace {
std::string number(double v) {
    return fmt::format("{:g}", v);
}
}  // namespace

Date TimelineSchedule::entryAt(Date now) const {
    // An interval of zero or less has no grid to round to, and zero would be a divisor below, so
    // `now` is its own entry.
    if (kind == Kind::animation || interval.count() <= 0)
        return now;
    double since = now.timeIntervalSince(start);
    if (since <= 0)
        return start;
    // Rounds down to a whole number of intervals. The small addition keeps a tick that has just
    // been reached from being lost to floating point: 0.3 / 0.1 comes out slightly below 3, and a
    // plain floor would give entry 2 instead of 3.
    return start + interval * std::floor(since / interval.count() + 1e-9);
}

std::optional<Date> TimelineSchedule::nextEntryAfter(Date now) const {
    // Without a positive interval the next entry would not lie after `now`, and a caller waiting
    // for it would never move on.
    if (paused || interval.count() <= 0)
        return std::nullopt;
    // Counted from `now` rather than from a fixed grid; `start` plays no part for an animation.
    if (kind == Kind::animation)
        return now + interval;
    // Before the start, entryAt() already answers `start`, so adding an interval to it would skip
    // the first entry. With a start at 0 and an interval of 60, `now` = -5 gives 0, 0 gives 60 and
    // 150 gives 120 + 60 = 180.
    if (now < start)
        return start;
    return entryAt(now) + interval;
}

std::string TimelineSchedule::describe() const {
    if (kind == Kind::periodic)
        return fmt::format("periodic(every {}s)", number(interval.count()));
    return fmt::format("animation(every {}s{})", number(interval.count()),
                       paused ? ", paused" : "");
}

std::string Color::describe() const {
    std::string base =
        name.empty() ? fmt::format("rgb({},{},{})", number(r), number(g), number(b)) : name;
    if (name.empty() ? a != 1 : a != 1)
        base += fmt::format("@{}", number(a));
    return base;
}

Paint Paint::linearGradient(std::vector<Color> colors, UnitPoint start, UnitPoint end) {
    Paint p;
    p.kind = Kind::linearGradient;
    p.stops = std::move(colors);
    p.start = start;
    p.end = end;
    return p;
}
Paint Paint::radialGradient(std::vector<Color> colors, UnitPoint center, double startRadius,
                            double endRadius) {
    Paint p;
    p.kind = Kind::radialGradient;
    p.stops = std::move(colors);
    p.start = center;
    // A radial gradient has just one point, its centre. Setting `end` as well replaces the default
    // bottom point, which would otherwise take part in comparisons.
    p.end = center;
    p.startRadius = startRadius;
    p.endRadius = endRadius;
    return p;
}
Paint Paint::material(std::string name) {
    Paint p;
    p.kind = Kind::material;
    p.name = std::move(name);
    return p;
}
Paint Paint::namedStyle(std::string name) {
    Paint p;
    p.kind = Kind::named;
    p.name = std::move(name);
    return p;
}
// The factor multiplies the present alpha, so calls compound: 0.5 applied twice leaves 0.25. Both
// `color` and the stops are scaled whatever the kind. A material or named style made by its
// factory has no stops, so only its `color` changes, which describe() doesn't print for those
// kinds.
Paint Paint::opacity(double amount) const {
    Paint p = *this;
    p.color = p.color.opacity(amount);
    for (auto& c : p.stops)
        c = c.opacity(amount);
    return p;
}
std::string Paint::describe() const {
    switch (kind) {
        case Kind::color:
            return color.describe();
        case Kind::linearGradient:
        case Kind::radialGradient: {
            // Gives "gradient(red,blue)" or "radialGradient(0-40;red,blue)". The points are left
            // out, so linear gradients that differ only in direction have the same text though
            // they compare unequal.
            std::string s =
                kind == Kind::radialGradient
                    ? fmt::format("radialGradient({}-{};", number(startRadius), number(endRadius))
                    : std::string("gradient(");
            for (std::size_t i = 0; i < stops.size(); ++i) {
                if (i)
                    s += ",";
                s += stops[i].describe();
            }
            return s + ")";
        }
        case Kind::material:
            return "material(" + name + ")";
        case Kind::named:
            return name;
    }
    return "paint";
}

Font Font::system(double size, Weight weight, Design design) {
    Font f;
    f.size = size;
    f.weight = weight;
    f.design = design;
    return f;
}
namespace {
// The style name is set on top of a plain system font. It stays when the font is later changed
// through weighted() or designed(), so a bold body font still describes itself as "body(13,bold)".
Font styled(const char* style, double size, Font::Weight weight = Font::Weight::regular) {
    Font f = Font::system(size, weight);
    f.textStyle = style;
    return f;
}
// The switch has no default label, so a compiler that checks switches over enumerations can point
// out a missing enumerator. The return after it is reached only by a value outside the
// enumeration.
const char* weightName(Font::Weight w) {
    switch (w) {
        case Font::Weight::ultraLight:
            return "ultraLight";
        case Font::Weight::thin:
            return "thin";
        case Font::Weight::light:
            return "light";
        case Font::Weight::regular:
            return "regular";
        case Font::Weight::medium:
            return "medium";
        case Font::Weight::semibold:
            return "semibold";
        case Font::Weight::bold:
            return "bold";
        case Font::Weight::heavy:
            return "heavy";
        case Font::Weight::black:
            return "black";
    }
    return "regular";
}
const char* designName(Font::Design d) {
    switch (d) {
        case Font::Design::standard:
            return "default";
        case Font::Design::rounded:
            return "rounded";
        case Font::Design::serif:
            return "serif";
        case Font::Design::monospaced:
            return "monospaced";
    }
    return "default";
}
}  // namespace
// The macOS sizes of the text styles.
Font Font::largeTitle() {
    return styled("largeTitle", 26);
}
Font Font::title() {
    return styled("title", 22);
}
Font Font::title2() {
    return styled("title2", 17);
}
Font Font::title3() {
    return styled("title3", 15);
}
// The same size as body; the weight sets it apart, and it is the one style here that isn't
// regular.
Font Font::headline() {
    return styled("headline", 13, Weight::bold);
}
Font Font::subheadline() {
    return styled("subheadline", 11);
}
Font Font::body() {
    return styled("body", 13);
}
Font Font::callout() {
    return styled("callout", 12);
}
// Footnote, caption and caption2 share size and weight. Only the style name tells them apart, in
// comparisons as well as in descriptions.
Font Font::footnote() {
    return styled("footnote", 10);
}
Font Font::caption() {
    return styled("caption", 10);
}
Font Font::caption2() {
    return styled("caption2", 10);
}

// The size is always printed, the other traits only where they differ from the defaults, in a
// fixed order: "system(13,semibold,rounded,italic)".
std::string Font::describe() const {
    std::string s = textStyle.empty() ? fmt::format("system({}", number(size))
                                      : fmt::format("{}({}", textStyle, number(size));
    if (weight != Weight::regular)
        s += std::string(",") + weightName(weight);
    if (design != Design::standard)
        s += std::string(",") + designName(design);
    if (italic)
        s += ",italic";
    if (monospacedDigit)
        s += ",monospacedDigit";
    return s + ")";
}

const char* edgeName(Edge e) {
    switch (e) {
        case Edge::top:
            return "top";
        case Edge::leading:
            return "leading";
        case Edge::bottom:
            return "bottom";
        case Edge::trailing:
            return "trailing";
    }
    return "edge";
}

std::string Alignment::describe() const {
    // Both tables are indexed by the enumerators' values, so their order must follow HAlign and
    // VAlign in Types.h.
    static constexpr const char* h[] = {"leading", "center", "trailing"};
    static constexpr const char* v[] = {"top", "center", "bottom"};
    if (horizontal == HAlign::center && vertical == VAlign::center)
        return "center";
    if (vertical == VAlign::center)
        return h[static_cast<int>(horizontal)];
    if (horizontal == HAlign::center)
        return v[static_cast<int>(vertical)];
    // Neither axis is centred here, so both names are joined in camel case: top and leading become
    // "topLeading". The capital is made by ASCII arithmetic, which relies on the table's names
    // starting with a lowercase letter.
    std::string hs = h[static_cast<int>(horizontal)];
    hs[0] = static_cast<char>(hs[0] - 'a' + 'A');
    return std::string(v[static_cast<int>(vertical)]) + hs;
}

std::string Shape::describe() const {
    switch (kind) {
        case Kind::rectangle:
            return "rectangle";
        case Kind::roundedRectangle:
            return fmt::format("roundedRectangle({}{})", number(cornerRadius),
                               continuous ? ",continuous" : "");
        case Kind::capsule:
            return continuous ? "capsule(continuous)" : "capsule";
        case Kind::circle:
            return "circle";
        case Kind::ellipse:
            return "ellipse";
        case Kind::custom:
            return "shape(" + name + ")";
        case Kind::unevenRoundedRectangle:
            // Printed in the order they are stored, clockwise from top-leading, which isn't the
            // order of the factory's arguments: unevenRoundedRectangle(1, 2, 3, 4) reads
            // "unevenRoundedRectangle(1,4,3,2)".
            return fmt::format("unevenRoundedRectangle({},{},{},{}{})", number(cornerRadii[0]),
                               number(cornerRadii[1]), number(cornerRadii[2]),
                               number(cornerRadii[3]), continuous ? ",continuous" : "");
    }
    return "shape";
}

std::string Animation::describe() const {
    switch (kind) {
        case Kind::standard:
            return "default";
        case Kind::linear:
            return fmt::format("linear({})", number(duration));
        case Kind::easeIn:
            return fmt::format("easeIn({})", number(duration));
        case Kind::easeOut:
            return fmt::format("easeOut({})", number(duration));
        case Kind::easeInOut:
            return fmt::format("easeInOut({})", number(duration));
        case Kind::spring:
            return fmt::format("spring({},{},{})", number(response), number(dampingFraction),
                               number(blendDuration));
    }
    return "animation";
}

// Parts of an already combined transition are taken over one by one, so chaining a, b and c gives
// one flat list of three, equal however the calls were grouped. An asymmetric transition is added
// whole and resolved later by forInsertion().
Transition Transition::combined(Transition other) const {
    Transition t;
    t.kind = Kind::combined;
    auto addParts = [&t](const Transition& x) {
        if (x.kind == Kind::combined) {
            t.parts.insert(t.parts.end(), x.parts.begin(), x.parts.end());
        } else {
            t.parts.push_back(x);
        }
    };
    addParts(*this);
    addParts(other);
    return t;
}

Transition Transition::forInsertion(bool inserted) const {
    switch (kind) {
        case Kind::asymmetric:
            // The chosen side is resolved in turn, since it may itself be a slide or a
            // combination. Without exactly two parts there is no side to choose, and the
            // transition is returned as it is.
            return parts.size() == 2 ? parts[inserted ? 0 : 1].forInsertion(inserted) : *this;
        case Kind::combined: {
            Transition t;
            t.kind = Kind::combined;
            // Each part is resolved for the same direction: an asymmetric opacity/scale combined
            // with a slide becomes "opacity+move(leading)" on insertion and "scale+move(trailing)"
            // on removal.
            for (auto& p : parts)
                t.parts.push_back(p.forInsertion(inserted));
            return t;
        }
        case Kind::slide:
            // A slide comes in from the leading edge and leaves towards the trailing one.
            return move(inserted ? Edge::leading : Edge::trailing);
        default:
            return *this;
    }
}

std::string Transition::describe() const {
    switch (kind) {
        case Kind::identity:
            return "identity";
        case Kind::opacity:
            return "opacity";
        case Kind::move:
            return std::string("move(") + edgeName(edge) + ")";
        case Kind::slide:
            return "slide";
        case Kind::scale:
            return "scale";
        case Kind::push:
            return std::string("push(") + edgeName(edge) + ")";
        case Kind::combined: {
            std::string s;
            for (auto& p : parts) {
                if (!s.empty())
                    s += "+";
                s += p.describe();
            }
            return s;
        }
        case Kind::asymmetric:
            return parts.size() == 2
                       ? "asymmetric(" + parts[0].describe() + "," + parts[1].describe() + ")"
                       : "asymmetric";
    }
    return "transition";
}

// The named keys are all longer than one character, so they can't collide with the
// single-character case. An empty key, an unknown name or a character of several UTF-8 bytes gives
// -1.
int KeyEquivalent::keyCode() const {
    if (key == "return")
        return appkit::keycode::returnKey;
    if (key == "escape")
        return appkit::keycode::escape;
    if (key == "tab")
        return appkit::keycode::tab;
    if (key == "space")
        return appkit::keycode::space;
    if (key == "delete")
        return appkit::keycode::deleteKey;
    if (key == "upArrow")
        return appkit::keycode::upArrow;
    if (key == "downArrow")
        return appkit::keycode::downArrow;
    if (key == "leftArrow")
        return appkit::keycode::leftArrow;
    if (key == "rightArrow")
        return appkit::keycode::rightArrow;
    // The cast keeps a byte above 127 from turning negative where char is signed.
    if (key.size() == 1)
        return appkit::keycode::forCharacter(static_cast<unsigned char>(key[0]));
    return -1;
}

// The key code decides first, so these keys are recognised whatever characters came with them. The
// characters count only for other codes.
KeyEquivalent KeyEquivalent::fromEvent(int code, const std::string& chars) {
    switch (code) {
        case appkit::keycode::returnKey:
            return returnKey();
        case appkit::keycode::escape:
            return escape();
        case appkit::keycode::tab:
            return tab();
        case appkit::keycode::space:
            return space();
        case appkit::keycode::deleteKey:
            return deleteKey();
        case appkit::keycode::upArrow:
            return upArrow();
        case appkit::keycode::downArrow:
            return downArrow();
        case appkit::keycode::leftArrow:
            return leftArrow();
        case appkit::keycode::rightArrow:
            return rightArrow();
        default:
            break;
    }
    // A carriage return or escape character from another key code still maps to the named key, so
    // it matches the same shortcuts.
    if (chars == "\r")
        return returnKey();
    if (chars == "\x1b")
        return escape();
    // Shortcuts compare keys as exact strings, so "Q" has to become "q" to match; Shift is
    // compared separately through the modifiers. Only ASCII letters are lowered, and bytes of
    // other characters pass through unchanged.
    std::string lower = chars;
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return character(lower);
}

std::string Shortcut::describe() const {
    return appkit::describeModifierFlags(modifiers) + key.key;
}

const char* colorSchemeName(ColorScheme s) {
    return s == ColorScheme::dark ? "dark" : "light";
}
const char* controlSizeName(ControlSize s) {
    switch (s) {
        case ControlSize::mini:
            return "mini";
        case ControlSize::small:
            return "small";
        case ControlSize::regular:
            return "regular";
        case ControlSize::large:
            return "large";
    }
    return "regular";
}
const char* buttonRoleName(ButtonRole r) {
    switch (r) {
        case ButtonRole::none:
            return "none";
        case ButtonRole::cancel:
            return "cancel";
        case ButtonRole::destructive:
            return "destructive";
    }
    return "none";
}

}  // namespace tovelin::platform::ui
