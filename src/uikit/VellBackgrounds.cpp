/*
 * Builds the window gradient and the glass surfaces in two stages: functions without a scope
 * choose colours, points and opacities, and the body methods turn those values into stacked nodes.
 * The bodies read the colour scheme, and where needed the reduce-motion setting and system
 * version, and pass them on as plain arguments. For the gradient, gradientLook picks the kind of
 * drawing, while meshPoints and meshColors supply two arrays paired by index. The three glass
 * bodies share glassBackground, which resolves the given parameters through glassLook before
 * layering them.
 */
#include "uikit/VellBackgrounds.h"

#include <fmt/format.h>
#include <cmath>

#include "platform/foundation/ProcessContext.h"
#include "uikit/VellColors.h"

namespace tovelin {

using namespace platform::ui;

namespace {

// Read on each body pass and handed to the look functions as a number, so those can be called for
// a system other than the running one.
int osMajorVersion() {
    return platform::ProcessContext::current()->operatingSystemVersion.majorVersion;
}

bool isDark(const Scope& s) {
    return s.environment().colorScheme == ColorScheme::dark;
}

// The name travels with the components because meshNode writes colours out by name.
Color backgroundSrgb(const char* name, double r, double g, double b) {
    return Color::named(name, r, g, b);
}

}  // namespace

// MARK: - Blur

Node VisualEffectBlur::body(Scope&) const {
    // The material is the one setting that reaches the paint; blending mode, state and emphasis
    // are carried solely as attributes.
    return Fill(Paint::material(material))
        .attribute("visualEffect.material", material)
        .attribute("visualEffect.blendingMode", blendingMode)
        .attribute("visualEffect.state", state)
        .attribute("visualEffect.isEmphasized", isEmphasized);
}

// MARK: - Palette

#define VELL_PALETTE(member, r, g, b)                            \
    const Color& VellPalette::member() {                         \
        static const Color c = backgroundSrgb(#member, r, g, b); \
        return c;                                                \
    }
// Each line defines one accessor and uses the member's own name as the colour name. The colour is
// a function-local static, built at the first call under the language's thread-safe
// initialisation, and the returned reference stays good until static destruction at exit. An
// accessor declared in the header needs a line here, or its uses fail to link.
VELL_PALETTE(dark0, 0.02, 0.04, 0.12)
VELL_PALETTE(dark1, 0.04, 0.08, 0.18)
VELL_PALETTE(dark2, 0.03, 0.06, 0.16)
VELL_PALETTE(dark3, 0.04, 0.12, 0.22)
VELL_PALETTE(dark4, 0.06, 0.22, 0.30)
VELL_PALETTE(dark5, 0.08, 0.28, 0.34)
VELL_PALETTE(dark6, 0.03, 0.14, 0.20)
VELL_PALETTE(dark7, 0.05, 0.18, 0.25)
VELL_PALETTE(dark8, 0.055, 0.20, 0.28)
VELL_PALETTE(dark9, 0.072, 0.245, 0.305)
VELL_PALETTE(dark10, 0.045, 0.165, 0.225)
VELL_PALETTE(light0, 0.94, 0.97, 0.99)
VELL_PALETTE(light1, 0.89, 0.95, 0.97)
VELL_PALETTE(light2, 0.91, 0.94, 0.98)
VELL_PALETTE(light3, 0.86, 0.94, 0.97)
VELL_PALETTE(light4, 0.84, 0.93, 0.96)
VELL_PALETTE(light5, 0.93, 0.96, 0.99)
VELL_PALETTE(light6, 0.92, 0.96, 0.98)
VELL_PALETTE(light7, 0.90, 0.95, 0.98)
VELL_PALETTE(light8, 0.88, 0.945, 0.968)
VELL_PALETTE(light9, 0.855, 0.935, 0.958)
VELL_PALETTE(light10, 0.90, 0.952, 0.972)
#undef VELL_PALETTE

Color VellPalette::dark1NSColor() {
    // Repeats the components of dark1 without its name; change the two together.
    return Color::rgb(0.04, 0.08, 0.18, 1);
}
// Repeats the components of dark0 in the same way.
Color VellPalette::dark0NSColor() {
    return Color::rgb(0.02, 0.04, 0.12, 1);
}

// MARK: - Gradient background

std::array<MeshPoint, 16> meshPoints(std::optional<double> t) {
    // Stored row by row, so the index is row × 4 + column. Border points have a coordinate of 0 or
    // 1, which keeps the mesh filling its rectangle; the four inner points are 5, 6, 9 and 10.
    std::array<MeshPoint, 16> p = {{{0, 0},
                                    {0.33f, 0},
                                    {0.66f, 0},
                                    {1, 0},
                                    {0, 0.33f},
                                    {0.35f, 0.30f},
                                    {0.68f, 0.32f},
                                    {1, 0.33f},
                                    {0, 0.66f},
                                    {0.32f, 0.65f},
                                    {0.65f, 0.68f},
                                    {1, 0.66f},
                                    {0, 1},
                                    {0.33f, 1},
                                    {0.66f, 1},
                                    {1, 1}}};
    // No time is different from time zero: at t = 0 the cosine is 1, so c is 0.02 and point 6 sits
    // at y = 0.34 instead of the still 0.32.
    if (!t)
        return p;
    // The sines in double precision, each product in single precision.
    float a = static_cast<float>(0.025 * std::sin(*t / 9));
    // Divisors of 9, 7 and 14 give periods of about 57, 44 and 88 seconds, so the combined motion
    // repeats only after about 792 seconds.
    float c = static_cast<float>(0.02 * std::cos(*t / 7));
    float s = static_cast<float>(0.035 * std::sin(*t / 14));
    // Only inner points move, by at most 0.035 on an axis. Point 5 stays within x = 0.315 to 0.385
    // and point 6 within 0.655 to 0.705, so neighbours cannot cross and fold the mesh. Larger
    // amplitudes need this checked again.
    p[5] = {0.35f + s, 0.30f - a};
    p[6] = {0.68f - a, 0.32f + c};
    p[9] = {0.32f - c, 0.65f + s};
    p[10] = {0.65f + a, 0.68f - s};
    return p;
}

// Entry i colours point i of meshPoints, so both arrays must keep the same row order. The style
// changes just the four inner entries; the twelve on the border depend on the scheme alone.
std::array<Color, 16> meshColors(ColorScheme scheme, VellGradientBackgroundStyle style) {
    using P = VellPalette;
    bool panel = style == VellGradientBackgroundStyle::panel;
    if (scheme == ColorScheme::dark) {
        // These land at indices 5, 6, 9 and 10. The second and third share a colour in either
        // style, which makes the inner square symmetric about its diagonal.
        const Color& i11 = panel ? P::dark8() : P::dark4();
        const Color& i12 = panel ? P::dark10() : P::dark7();
        const Color& i21 = panel ? P::dark10() : P::dark7();
        const Color& i22 = panel ? P::dark9() : P::dark5();
        return {P::dark0(), P::dark1(), P::dark2(), P::dark0(),  //
                P::dark1(), i11,        i12,        P::dark3(),  //
                P::dark3(), i21,        i22,        P::dark6(),  //
                P::dark0(), P::dark2(), P::dark6(), P::dark0()};
    }
    const Color& i11 = panel ? P::light8() : P::light3();
    const Color& i12 = panel ? P::light9() : P::light4();
    const Color& i21 = panel ? P::light9() : P::light4();
    const Color& i22 = panel ? P::light10() : P::light1();
    return {P::light0(), P::light5(), P::light2(), P::light0(),  //
            P::light2(), i11,         i12,         P::light6(),  //
            P::light6(), i21,         i22,         P::light7(),  //
            P::light5(), P::light2(), P::light7(), P::light0()};
}

// Decides what to draw without building a node. The vibrancy flag counts only in the dark scheme,
// and the motion only where a mesh is available: on system 14 an animated request still gives the
// linear gradient.
GradientLook gradientLook(VellGradientBackgroundStyle style, VellGradientBackgroundMotion motion,
                          bool useSystemVibrancy, bool dark, bool reduceMotion, int osMajor) {
    using P = VellPalette;
    bool panel = style == VellGradientBackgroundStyle::panel;
    GradientLook look;
    // In the light scheme the base stays none, so the gradient is the sole layer.
    if (dark)
        look.base = useSystemVibrancy ? GradientLook::Base::blur : GradientLook::Base::solid;
    if (osMajor >= 15) {
        // Reduced motion overrides a request for animation and falls back to the still mesh.
        look.gradient = motion == VellGradientBackgroundMotion::animated && !reduceMotion
                            ? GradientLook::Gradient::animatedMesh
                            : GradientLook::Gradient::staticMesh;
    } else {
        look.gradient = GradientLook::Gradient::linear;
        // The stops are filled on this branch alone; for either mesh the vector stays empty.
        look.linearStops =
            dark ? std::vector<Color>{P::dark1(), panel ? P::dark8() : P::dark6(), P::dark0()}
                 : std::vector<Color>{P::light0(), panel ? P::light8() : P::light3(), P::light5()};
    }
    // The body applies this to base and gradient together, so a panel lets a tenth of what lies
    // behind show through even over the solid base.
    look.opacity = panel ? 0.9 : 1.0;
    return look;
}

namespace {

// Writes the mesh as text attributes: the still points begin "0,0 0.33,0 0.66,0 1,0" and the dark
// colours "dark0 dark1 dark2 dark0". Colours are identified by name alone, so an unnamed colour
// could not be told apart here.
Node meshNode(const std::array<MeshPoint, 16>& points, const std::array<Color, 16>& colors) {
    std::string pointText, colorText;
    // One index walks both arrays, and the width and height of 4 recorded below must multiply to
    // their size of 16.
    for (std::size_t i = 0; i < points.size(); ++i) {
        pointText += fmt::format("{}{:.4g},{:.4g}", i == 0 ? "" : " ", points[i].x, points[i].y);
        colorText += (i == 0 ? "" : " ") + colors[i].name;
    }
    // The paint holds just a style name; the geometry and colours are in the attributes.
    return Fill(Paint::namedStyle("meshGradient"))
        .attribute("mesh.width", 4.0)
        .attribute("mesh.height", 4.0)
        .attribute("mesh.points", pointText)
        .attribute("mesh.colors", colorText);
}

}  // namespace

// Lays the gradient over the optional base. The scheme and reduced-motion setting come from the
// environment, so the same view can resolve to different layers in different windows.
Node VellGradientBackground::body(Scope& s) const {
    bool dark = isDark(s);
    GradientLook look = gradientLook(style, motion, useSystemVibrancy, dark,
                                     s.environment().accessibilityReduceMotion, osMajorVersion());
    Node base;
    switch (look.base) {
        case GradientLook::Base::blur:
            // Blends with what is behind the window, since this surface is the window's own
            // backdrop; the glass surfaces blend within the window instead.
            base = view(VisualEffectBlur{"hudWindow", "behindWindow", "active", false});
            break;
        case GradientLook::Base::solid:
            base = Fill(VellPalette::dark0());
            break;
        case GradientLook::Base::none:
            break;
    }
    auto scheme = dark ? ColorScheme::dark : ColorScheme::light;
    Node gradient;
    switch (look.gradient) {
        case GradientLook::Gradient::animatedMesh:
            // The colours are computed once and captured by value, because the closure runs after
            // this body has returned. Each tick recomputes just the points, from the timeline's
            // date.
            gradient =
                TimelineView(TimelineSchedule::animation(platform::seconds(1.0 / 12)),
                             [colors = meshColors(scheme, style)](const TimelineContext& t) {
                                 return meshNode(meshPoints(t.date.sinceReferenceDate), colors);
                             });
            break;
        case GradientLook::Gradient::staticMesh:
            // Passing no time selects the resting positions.
            gradient = meshNode(meshPoints(std::nullopt), meshColors(scheme, style));
            break;
        case GradientLook::Gradient::linear:
            gradient = Fill(Paint::linearGradient(look.linearStops, UnitPoint::topLeading(),
                                                  UnitPoint::bottomTrailing()));
            break;
    }
    return ZStack(std::move(base), std::move(gradient))
        .opacity(look.opacity)
        .ignoresSafeArea(Edges::all);
}

// MARK: - Glass

GlassLook glassLook(GlassShape shape, const VellGlassParameters& p, bool dark, int osMajor) {
    // Values common to the shapes are set first, and the switch then adds to them or replaces
    // them, so it has to stay last. Fields a case leaves alone keep the header's defaults, such as
    // clipped being false for the rounded shape.
    GlassLook g;
    g.platformGlass = osMajor >= 26;
    // Before system 26 a request for interactive glass has no effect on the drawing; it survives
    // only as a recorded attribute.
    g.interactiveGlass = g.platformGlass && p.interactive;
    // Colours both the far end of the stroke and the glow, so a surface without an edge tint gets
    // both in its main tint.
    g.edge = p.edgeTint.value_or(p.tint);
    g.sheenOpacity = dark ? 0.18 : 0.10;
    // Light surfaces use weaker shadows and glows: a shadow of 0.24 becomes 0.132, and a glow of
    // 0.12 becomes 0.054.
    g.shadowOpacity = dark ? p.shadowOpacity : p.shadowOpacity * 0.55;
    g.shadowRadius = p.shadowRadius;
    g.shadowY = p.shadowY;
    g.glowOpacity = dark ? p.glowOpacity : p.glowOpacity * 0.45;
    g.glowRadius = p.shadowRadius;
    switch (shape) {
        case GlassShape::rounded:
            g.shape = Shape::roundedRectangle(p.cornerRadius, true);
            g.blurOpacity = 1;
            // Added where a blur stands in for the platform's glass, to tint it slightly.
            g.extraLayer = !g.platformGlass;
            g.extraLayerColor =
                dark ? VellPalette::dark1().opacity(0.1) : Color::white().opacity(0.18);
            // The rounded surface takes about a third of the given strength: 0.18 becomes 0.063 in
            // dark and 0.054 in light.
            g.tintStopOpacity = p.tintStrength * (dark ? 0.35 : 0.30);
            g.royalStopOpacity = p.tintStrength * (dark ? 0.18 : 0.12);
            g.strokeWhiteOpacity = dark ? 0.28 : 0.16;
            g.strokeEdgeOpacity = dark ? 0.45 : 0.28;
            break;
        case GlassShape::capsule:
            g.shape = Shape::capsule(true);
            g.blurOpacity = dark ? 0.9 : 0.76;
            g.clipped = true;
            // The capsule uses the strength whole in dark and at 0.7 in light, so 0.58 becomes
            // 0.406 there. The same strength therefore looks much heavier here than on the rounded
            // surface.
            g.tintStopOpacity = dark ? p.tintStrength : p.tintStrength * 0.7;
            g.royalStopOpacity = p.tintStrength * (dark ? 0.48 : 0.28);
            g.strokeWhiteOpacity = dark ? 0.32 : 0.18;
            g.strokeEdgeOpacity = dark ? 0.5 : 0.3;
            break;
        case GlassShape::circle:
            g.shape = Shape::circle();
            g.blurOpacity = dark ? 0.9 : 0.76;
            g.clipped = true;
            g.tintStopOpacity = dark ? p.tintStrength : p.tintStrength * 0.7;
            g.royalStopOpacity = p.tintStrength * (dark ? 0.42 : 0.24);
            g.strokeWhiteOpacity = dark ? 0.30 : 0.18;
            g.strokeEdgeOpacity = dark ? 0.48 : 0.28;
            // The circle's shadows are its own, whatever it is given.
            g.shadowOpacity = dark ? 0.16 : 0.08;
            g.shadowRadius = 7;
            g.shadowY = 3;
            // Set again because the glow radius was copied from the parameters above. The glow's
            // opacity still comes from the caller.
            g.glowRadius = 7;
            break;
    }
    return g;
}

namespace {

// Here p is what the caller asked for and g is what gets drawn after the scheme, shape and system
// are taken into account.
Node glassBackground(GlassShape kind, const VellGlassParameters& p, bool dark) {
    GlassLook g = glassLook(kind, p, dark, osMajorVersion());
    // Filling one shared shape keeps the sheen, extra layer and wash on the same outline.
    auto layer = [&](Paint paint) { return ShapeView(g.shape).fill(std::move(paint)); };

    Node base;
    if (g.platformGlass) {
        // For the circle just the glass layer uses this very round rectangle; the other layers and
        // the clip below use the real circle.
        Shape glassShape =
            kind == GlassShape::circle ? Shape::roundedRectangle(999, true) : g.shape;
        Node glass =
            ShapeView(glassShape)
                .fill(Paint::namedStyle(g.interactiveGlass ? "glassEffect.regular.interactive"
                                                           : "glassEffect.regular"));
        // The rounded surface puts a thin material under the glass; the other two use the glass
        // alone.
        base = kind == GlassShape::rounded
                   ? ZStack(layer(Paint::material("ultraThin")), std::move(glass))
                   : std::move(glass);
    } else {
        base = view(VisualEffectBlur{"hudWindow", "withinWindow", "active", false});
        // The rounded blur is clipped here because glassLook leaves clipped unset for that shape.
        // The capsule and circle fade their blur instead and are clipped later with the whole
        // stack.
        base = kind == GlassShape::rounded ? std::move(base).clipShape(g.shape)
                                           : std::move(base).opacity(g.blurOpacity);
    }
    // The white fades to clear at the centre, so the sheen covers just the upper half.
    Node sheen =
        layer(Paint::linearGradient({Color::white().opacity(g.sheenOpacity), Color::clear()},
                                    UnitPoint::top(), UnitPoint::center()));
    Node extra = g.extraLayer ? layer(g.extraLayerColor) : Empty();
    Node wash = layer(Paint::linearGradient(
        {p.tint.opacity(g.tintStopOpacity), VellColors::royalBlue().opacity(g.royalStopOpacity)},
        UnitPoint::topLeading(), UnitPoint::bottomTrailing()));

    // The order is back to front: the wash comes last so that it tints everything beneath it.
    Node stack = ZStack(std::move(base), std::move(sheen), std::move(extra), std::move(wash));
    // Clipping comes before the stroke and shadows are attached; done after them, it would cut off
    // the shadows, which fall outside the shape.
    if (g.clipped)
        stack.clipShape(g.shape);
    Node stroke = ShapeView(g.shape).stroke(
        Paint::linearGradient(
            {Color::white().opacity(g.strokeWhiteOpacity), g.edge.opacity(g.strokeEdgeOpacity)},
            UnitPoint::topLeading(), UnitPoint::bottomTrailing()),
        1);
    // The first shadow is the dark drop shadow, the second the coloured glow. Apart from the
    // resolved edge colour, the attributes record the requested parameters, not the drawn values:
    // a circle given a shadow radius of 5 records 5 but draws 7.
    return std::move(stack)
        .overlay(std::move(stroke))
        .shadow(Color::black().opacity(g.shadowOpacity), g.shadowRadius, 0, g.shadowY)
        .shadow(g.edge.opacity(g.glowOpacity), g.glowRadius, 0, 1)
        .attribute("glass.tint", p.tint.describe())
        .attribute("glass.edge", g.edge.describe())
        .attribute("glass.tintStrength", p.tintStrength)
        .attribute("glass.glowOpacity", p.glowOpacity)
        .attribute("glass.interactive", p.interactive)
        .attribute("glass.shadowOpacity", p.shadowOpacity)
        .attribute("glass.shadowRadius", p.shadowRadius)
        .attribute("glass.shadowY", p.shadowY);
}

}  // namespace

// The corner radius is recorded here alone, as the other two shapes do not use it.
Node VellGlassRoundedBackground::body(Scope& s) const {
    return glassBackground(GlassShape::rounded, parameters, isDark(s))
        .attribute("glass.cornerRadius", parameters.cornerRadius);
}
Node VellGlassCapsuleBackground::body(Scope& s) const {
    return glassBackground(GlassShape::capsule, parameters, isDark(s));
}
Node VellGlassCircleBackground::body(Scope& s) const {
    return glassBackground(GlassShape::circle, parameters, isDark(s));
}

// MARK: - Pressable style and group box

ButtonStyle VellPressablePlainStyle() {
    ButtonStyle style;
    style.name = "VellPressablePlainStyle";
    // Each modifier is applied in both states, with neutral values such as 1 and 0 at rest, so
    // pressing changes numbers and not the structure, and the spring can animate between them.
    style.makeBody = [](Node label, const ButtonConfiguration& c) {
        bool pressed = c.isPressed;
        double scale = pressed ? 0.955 : 1;
        return std::move(label)
            .scaleEffect(scale, scale)
            .attribute("brightness", pressed ? 0.08 : 0.0)
            .attribute("saturation", pressed ? 1.18 : 1.0)
            .attribute("contrast", pressed ? 1.06 : 1.0)
            .offset(0, pressed ? 1 : 0)
            .animation(Animation::spring(0.18, 0.74, 0), pressed);
    };
    return style;
}

Node GlassGroupBox(Node label, Node content) {
    // The values are positional, so reordering the fields of VellGlassParameters would silently
    // change this card. With no edge tint, the stroke and glow use the slate blue.
    VellGlassParameters card{14, VellColors::slateBlue(), std::nullopt, 0.18, 0.12, false, 0.24, 14,
                             5};
    // The font and colour are set on the label alone, so the content keeps its own styling.
    return VStack(std::move(label)
                      .font(VellTypography::bodySemibold())
                      .foreground(VellTypography::primaryOnDark()),
                  std::move(content))
        .alignment(Alignment::leading())
        .spacing(8)
        .padding(16)
        .background(view(VellGlassRoundedBackground{card}))
        .attribute("groupBoxStyle", std::string(GlassGroupBoxStyle));
}

}  // namespace tovelin
