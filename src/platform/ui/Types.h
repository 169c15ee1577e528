#pragma once
// The plain values views are described with: colours and fills, fonts, insets and alignments,
// shapes, animations and transitions, key equivalents and shortcuts, and the small enumerations of
// the controls. They carry no behaviour; the layout pass and the inspector read them, and every one
// can describe itself as text for the inspector's dump.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/appkit/Event.h"
#include "platform/geometry/Geometry.h"

namespace tovelin::platform::ui {

using platform::Point;
using platform::Rect;
using platform::Size;

// MARK: - Colours and fills

/// An sRGB colour with alpha. A named colour (a system or palette colour such as "accentBlue")
/// keeps its name so that tests can check which colour a view asked for.
struct Color {
    double r = 0, g = 0, b = 0, a = 1;
    std::string name;  // empty for a plain component colour

    static Color rgb(double r, double g, double b, double a = 1) { return {r, g, b, a, {}}; }
    static Color named(std::string name, double r, double g, double b, double a = 1) {
        return {r, g, b, a, std::move(name)};
    }
    static Color white() { return named("white", 1, 1, 1); }
    static Color black() { return named("black", 0, 0, 0); }
    static Color clear() { return named("clear", 0, 0, 0, 0); }
    static Color gray() { return named("gray", 0.56, 0.56, 0.58); }
    static Color red() { return named("red", 1, 0.23, 0.19); }
    static Color orange() { return named("orange", 1, 0.58, 0); }
    static Color yellow() { return named("yellow", 1, 0.8, 0); }
    static Color green() { return named("green", 0.2, 0.78, 0.35); }
    static Color teal() { return named("teal", 0.19, 0.69, 0.78); }
    static Color cyan() { return named("cyan", 0.2, 0.68, 0.9); }
    static Color blue() { return named("blue", 0, 0.48, 1); }
    static Color purple() { return named("purple", 0.69, 0.32, 0.87); }
    static Color accentColor() { return named("accentColor", 0, 0.48, 1); }
    static Color primary() { return named("primary", 1, 1, 1); }
    static Color secondary() { return named("secondary", 1, 1, 1, 0.55); }
    static Color windowBackground() { return named("windowBackground", 0.12, 0.12, 0.12); }
    static Color controlBackground() { return named("controlBackground", 0.16, 0.16, 0.16); }

    /// The same colour with its alpha multiplied by `amount`.
    Color opacity(double amount) const {
        Color c = *this;
        c.a *= amount;
        return c;
    }
    std::string describe() const;
    bool operator==(const Color&) const = default;
};

/// A point in a unit square (0,0 top-leading … 1,1 bottom-trailing), for gradients and anchors.
struct UnitPoint {
    double x = 0.5, y = 0.5;
    static UnitPoint topLeading() { return {0, 0}; }
    static UnitPoint top() { return {0.5, 0}; }
    static UnitPoint topTrailing() { return {1, 0}; }
    static UnitPoint leading() { return {0, 0.5}; }
    static UnitPoint center() { return {0.5, 0.5}; }
    static UnitPoint trailing() { return {1, 0.5}; }
    static UnitPoint bottomLeading() { return {0, 1}; }
    static UnitPoint bottom() { return {0.5, 1}; }
    static UnitPoint bottomTrailing() { return {1, 1}; }
    bool operator==(const UnitPoint&) const = default;
};

/// What a shape, a background or a text is filled with: a colour, a linear or radial gradient, a
/// material (the system's translucent backgrounds) or a named style of the shared library.
struct Paint {
    enum class Kind { color, linearGradient, radialGradient, material, named };
    Kind kind = Kind::color;
    Color color;
    std::vector<Color> stops;  // linear gradient colours, evenly spaced
    UnitPoint start = UnitPoint::top(), end = UnitPoint::bottom();  // radial: `start` is the centre
    double startRadius = 0, endRadius = 0;                          // radial, in points
    std::string name;  // material ("ultraThin", "regular", "hudWindow") or a named style

    Paint() = default;
    Paint(Color c) : color(std::move(c)) {}  // NOLINT: a colour is a paint
    static Paint linearGradient(std::vector<Color> colors, UnitPoint start, UnitPoint end);
    static Paint radialGradient(std::vector<Color> colors, UnitPoint center, double startRadius,
                                double endRadius);
    static Paint material(std::string name);
    static Paint namedStyle(std::string name);

    /// The paint with every colour's alpha multiplied by `amount`.
    Paint opacity(double amount) const;
    std::string describe() const;
    bool operator==(const Paint&) const = default;
};

// MARK: - Fonts

struct Font {
    enum class Weight { ultraLight, thin, light, regular, medium, semibold, bold, heavy, black };
    enum class Design { standard, rounded, serif, monospaced };
    double size = 13;
    Weight weight = Weight::regular;
    Design design = Design::standard;
    std::string textStyle;  // "body", "headline", … when made from a text style; empty otherwise
    bool italic = false;
    bool monospacedDigit = false;

    static Font system(double size, Weight weight = Weight::regular,
                       Design design = Design::standard);
    static Font largeTitle();
    static Font title();
    static Font title2();
    static Font title3();
    static Font headline();
    static Font subheadline();
    static Font body();
    static Font callout();
    static Font footnote();
    static Font caption();
    static Font caption2();

    Font weighted(Weight w) const {
        Font f = *this;
        f.weight = w;
        return f;
    }
    Font bold() const { return weighted(Weight::bold); }
    Font designed(Design d) const {
        Font f = *this;
        f.design = d;
        return f;
    }
    Font monospaced() const { return designed(Design::monospaced); }
    std::string describe() const;
    bool operator==(const Font&) const = default;
};

// MARK: - Geometry of views

struct EdgeInsets {
    double top = 0, leading = 0, bottom = 0, trailing = 0;
    static EdgeInsets all(double v) { return {v, v, v, v}; }
    static EdgeInsets symmetric(double horizontal, double vertical) {
        return {vertical, horizontal, vertical, horizontal};
    }
    double horizontal() const { return leading + trailing; }
    double vertical() const { return top + bottom; }
    bool operator==(const EdgeInsets&) const = default;
};

/// A set of edges, for paddings and safe-area rules.
enum class Edges : std::uint8_t {
    top = 1,
    leading = 2,
    bottom = 4,
    trailing = 8,
    horizontal = 2 | 8,
    vertical = 1 | 4,
    all = 15,
};
constexpr Edges operator|(Edges a, Edges b) {
    return static_cast<Edges>(static_cast<std::uint8_t>(a) | static_cast<std::uint8_t>(b));
}
constexpr bool contains(Edges set, Edges e) {
    return (static_cast<std::uint8_t>(set) & static_cast<std::uint8_t>(e)) != 0;
}

/// One edge, for popover arrows and move transitions.
enum class Edge { top, leading, bottom, trailing };
const char* edgeName(Edge e);

enum class Axis { horizontal, vertical };
/// A set of axes (first-that-fits checks its candidates along them).
enum class Axes : std::uint8_t { horizontal = 1, vertical = 2, both = 3 };
constexpr bool contains(Axes set, Axis a) {
    return (static_cast<std::uint8_t>(set) & (a == Axis::horizontal ? 1 : 2)) != 0;
}

enum class HAlign { leading, center, trailing };
enum class VAlign { top, center, bottom };
struct Alignment {
    HAlign horizontal = HAlign::center;
    VAlign vertical = VAlign::center;
    static Alignment center() { return {}; }
    static Alignment leading() { return {HAlign::leading, VAlign::center}; }
    static Alignment trailing() { return {HAlign::trailing, VAlign::center}; }
    static Alignment top() { return {HAlign::center, VAlign::top}; }
    static Alignment bottom() { return {HAlign::center, VAlign::bottom}; }
    static Alignment topLeading() { return {HAlign::leading, VAlign::top}; }
    static Alignment topTrailing() { return {HAlign::trailing, VAlign::top}; }
    static Alignment bottomLeading() { return {HAlign::leading, VAlign::bottom}; }
    static Alignment bottomTrailing() { return {HAlign::trailing, VAlign::bottom}; }
    std::string describe() const;
    bool operator==(const Alignment&) const = default;
};

/// The shapes views draw and clip with.
struct Shape {
    enum class Kind {
        rectangle,
        roundedRectangle,
        capsule,
        circle,
        ellipse,
        custom,
        unevenRoundedRectangle
    };
    Kind kind = Kind::rectangle;
    double cornerRadius = 0;
    bool continuous = false;  // continuous ("squircle") corners
    std::string name;         // a custom shape's name
    /// An uneven rounded rectangle's radii: top-leading, top-trailing, bottom-trailing,
    /// bottom-leading.
    std::array<double, 4> cornerRadii{};

    static Shape rectangle() { return {}; }
    static Shape roundedRectangle(double radius, bool continuous = false) {
        return {Kind::roundedRectangle, radius, continuous, {}};
    }
    static Shape capsule(bool continuous = false) { return {Kind::capsule, 0, continuous, {}}; }
    static Shape circle() { return {Kind::circle, 0, false, {}}; }
    static Shape ellipse() { return {Kind::ellipse, 0, false, {}}; }
    static Shape custom(std::string name) { return {Kind::custom, 0, false, std::move(name)}; }
    static Shape unevenRoundedRectangle(double topLeading, double bottomLeading,
                                        double bottomTrailing, double topTrailing,
                                        bool continuous = false) {
        return {Kind::unevenRoundedRectangle,
                0,
                continuous,
                {},
                {topLeading, topTrailing, bottomTrailing, bottomLeading}};
    }
    std::string describe() const;
    bool operator==(const Shape&) const = default;
};

// MARK: - Animations and transitions (recorded, never played)

struct Animation {
    enum class Kind { standard, linear, easeIn, easeOut, easeInOut, spring };
    Kind kind = Kind::standard;
    double duration = 0.35;
    double response = 0, dampingFraction = 0, blendDuration = 0;  // springs

    static Animation standard() { return {}; }
    static Animation linear(double d) { return {Kind::linear, d, 0, 0, 0}; }
    static Animation easeIn(double d) { return {Kind::easeIn, d, 0, 0, 0}; }
    static Animation easeOut(double d) { return {Kind::easeOut, d, 0, 0, 0}; }
    static Animation easeInOut(double d) { return {Kind::easeInOut, d, 0, 0, 0}; }
    static Animation spring(double response, double dampingFraction, double blendDuration = 0) {
        return {Kind::spring, response, response, dampingFraction, blendDuration};
    }
    std::string describe() const;
    bool operator==(const Animation&) const = default;
};

/// How a view enters and leaves the tree. Combined transitions apply together; an asymmetric one
/// has its own insertion and removal.
struct Transition {
    enum class Kind { identity, opacity, move, slide, scale, push, combined, asymmetric };
    Kind kind = Kind::identity;
    Edge edge = Edge::bottom;
    std::vector<Transition> parts;  // combined: every part; asymmetric: {insertion, removal}

    static Transition identity() { return {}; }
    static Transition opacity() { return {Kind::opacity, Edge::bottom, {}}; }
    static Transition move(Edge e) { return {Kind::move, e, {}}; }
    static Transition slide() { return {Kind::slide, Edge::leading, {}}; }
    static Transition scale() { return {Kind::scale, Edge::bottom, {}}; }
    static Transition push(Edge from) { return {Kind::push, from, {}}; }
    static Transition asymmetric(Transition insertion, Transition removal) {
        return {Kind::asymmetric, Edge::bottom, {std::move(insertion), std::move(removal)}};
    }
    Transition combined(Transition other) const;
    /// The transition that applies when the view is inserted (true) or removed (false).
    Transition forInsertion(bool inserted) const;
    std::string describe() const;
    bool operator==(const Transition&) const = default;
};

// MARK: - Timelines

/// When a timeline view rebuilds its content, on the runtime's clock. A periodic schedule has an
/// entry at `start` and every `interval` after it; an animation schedule has one every
/// `interval` (its minimum interval) from when the view appeared, and none while paused. Either
/// way nothing is rebuilt while the window is hidden.
struct TimelineSchedule {
    enum class Kind { periodic, animation };
    Kind kind = Kind::animation;
    Date start;
    Duration interval{1.0 / 60};
    bool paused = false;

    static TimelineSchedule periodic(Date start, Duration interval) {
        return {Kind::periodic, start, interval, false};
    }
    static TimelineSchedule animation(Duration minimumInterval = Duration(1.0 / 60),
                                      bool paused = false) {
        return {Kind::animation, Date{}, minimumInterval, paused};
    }
    /// The date of the entry in force at `now`: a periodic schedule's last entry not after it
    /// (its start before that); an animation schedule's `now` itself.
    Date entryAt(Date now) const;
    /// The date of the first entry after `now`; none when paused.
    std::optional<Date> nextEntryAfter(Date now) const;
    std::string describe() const;
    bool operator==(const TimelineSchedule&) const = default;
};

// MARK: - Keys

/// Modifier flags: the events' own (AppKit's bit values).
using KeyModifiers = appkit::ModifierFlags;
using appkit::deviceIndependent;
using appkit::has;

/// A key as shortcuts and key-press handlers name it: a character ("q", ",", "1") or one of the
/// named keys below.
struct KeyEquivalent {
    std::string key;

    static KeyEquivalent character(std::string c) { return {std::move(c)}; }
    static KeyEquivalent returnKey() { return {"return"}; }
    static KeyEquivalent escape() { return {"escape"}; }
    static KeyEquivalent tab() { return {"tab"}; }
    static KeyEquivalent space() { return {"space"}; }
    static KeyEquivalent deleteKey() { return {"delete"}; }
    static KeyEquivalent upArrow() { return {"upArrow"}; }
    static KeyEquivalent downArrow() { return {"downArrow"}; }
    static KeyEquivalent leftArrow() { return {"leftArrow"}; }
    static KeyEquivalent rightArrow() { return {"rightArrow"}; }

    /// The macOS virtual key code of the key (Return 36, Escape 53, "q" 12, …), or -1.
    int keyCode() const;
    /// The key a virtual key code and the characters it produced name.
    static KeyEquivalent fromEvent(int keyCode, const std::string& charactersIgnoringModifiers);
    bool operator==(const KeyEquivalent&) const = default;
};

/// A keyboard shortcut of a button or menu item. `defaultAction` is Return, `cancelAction` is
/// Escape, both without modifiers.
struct Shortcut {
    KeyEquivalent key;
    KeyModifiers modifiers = KeyModifiers::command;

    static Shortcut defaultAction() { return {KeyEquivalent::returnKey(), KeyModifiers::none}; }
    static Shortcut cancelAction() { return {KeyEquivalent::escape(), KeyModifiers::none}; }
    bool matches(const KeyEquivalent& k, KeyModifiers m) const {
        return key == k && deviceIndependent(modifiers) == deviceIndependent(m);
    }
    std::string describe() const;
    bool operator==(const Shortcut&) const = default;
};

enum class KeyPhase { down, repeat, up };

/// One key press as key-press handlers see it.
struct KeyPress {
    KeyEquivalent key;
    std::string characters;  // what the key produced, modifiers applied
    KeyModifiers modifiers = KeyModifiers::none;
    KeyPhase phase = KeyPhase::down;
};

/// A key-press handler's answer: handled consumes the press, ignored lets it go on.
enum class KeyPressResult { handled, ignored };

// MARK: - Small enumerations of controls

enum class ColorScheme { light, dark };
enum class ControlSize { mini, small, regular, large };
enum class ButtonRole { none, cancel, destructive };
enum class TruncationMode { head, middle, tail };
enum class TextAlignment { leading, center, trailing };
const char* colorSchemeName(ColorScheme s);
const char* controlSizeName(ControlSize s);
const char* buttonRoleName(ButtonRole r);

}  // namespace tovelin::platform::ui
