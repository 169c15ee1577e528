#pragma once
// The shared UI library's surfaces: the full-window gradient background behind every
// settings-style window and panel, the three glass backgrounds (rounded rectangle, capsule,
// circle) behind cards, buttons, badges and tiles, the visual-effect blur they are made of, a
// plain button style with pressed feedback, and a group box drawn on glass.
//
// A view counts as dark when the environment's colour scheme is dark. Which base a surface gets
// depends on the operating system of the process context: the platform's glass effect from
// macOS 26, a visual-effect blur before; a mesh gradient from macOS 15, a linear one before.
// The animated mesh is a timeline view of the animation schedule at most twelve times a second:
// it is built again from the timeline's date at each entry while its window is on screen.
//
// The parameters each surface draws with are computed by pure functions (`glassLook`,
// `gradientLook`, `meshPoints`) so they can be checked without a tree; the views lay them out as
// layers and record the values as attributes ("glass.tintStrength", …). Main thread for the
// views; the palette may be read from any thread.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "platform/runtime/Time.h"
#include "platform/ui/Node.h"
#include "platform/ui/State.h"

namespace tovelin {

namespace ui = platform::ui;

/// An AppKit visual-effect view inside a view hierarchy: a material fill that records its
/// settings.
struct VisualEffectBlur {
    std::string material = "hudWindow";
    std::string blendingMode = "behindWindow";  // or "withinWindow"
    std::string state = "active";
    bool isEmphasized = false;
    ui::Node body(ui::Scope&) const;
};

/// The gradient colours.
struct VellPalette {
    static const ui::Color& dark0();
    static const ui::Color& dark1();
    static const ui::Color& dark2();
    static const ui::Color& dark3();
    static const ui::Color& dark4();
    static const ui::Color& dark5();
    static const ui::Color& dark6();
    static const ui::Color& dark7();
    static const ui::Color& dark8();
    static const ui::Color& dark9();
    static const ui::Color& dark10();
    /// AppKit colours, made afresh on each read.
    static ui::Color dark1NSColor();
    static ui::Color dark0NSColor();
    static const ui::Color& light0();
    static const ui::Color& light1();
    static const ui::Color& light2();
    static const ui::Color& light3();
    static const ui::Color& light4();
    static const ui::Color& light5();
    static const ui::Color& light6();
    static const ui::Color& light7();
    static const ui::Color& light8();
    static const ui::Color& light9();
    static const ui::Color& light10();
};

enum class VellGradientBackgroundStyle { standard, panel };
/// `static_` is the still mesh (`static` is a C++ keyword).
enum class VellGradientBackgroundMotion { static_, animated };

struct MeshPoint {
    float x = 0, y = 0;
    bool operator==(const MeshPoint&) const = default;
};
/// The 4 × 4 mesh, rows from the top, points from the leading edge. Still, or at calendar time
/// `t` (seconds since 2001).
std::array<MeshPoint, 16> meshPoints(std::optional<double> t);
std::array<ui::Color, 16> meshColors(ui::ColorScheme scheme, VellGradientBackgroundStyle style);

/// What the gradient background draws for an environment and an operating system.
struct GradientLook {
    enum class Base { none, blur, solid };
    enum class Gradient { animatedMesh, staticMesh, linear };
    Base base = Base::none;
    Gradient gradient = Gradient::staticMesh;
    std::vector<ui::Color> linearStops;  // the linear gradient's three colours
    double opacity = 1;
};
GradientLook gradientLook(VellGradientBackgroundStyle style, VellGradientBackgroundMotion motion,
                          bool useSystemVibrancy, bool dark, bool reduceMotion, int osMajor);

struct VellGradientBackground {
    VellGradientBackgroundStyle style = VellGradientBackgroundStyle::standard;
    VellGradientBackgroundMotion motion = VellGradientBackgroundMotion::static_;
    bool useSystemVibrancy = false;
    ui::Node body(ui::Scope&) const;
};

/// The values a glass background is given (the circle ignores the corner radius and shadows).
struct VellGlassParameters {
    double cornerRadius = 0;
    ui::Color tint;
    std::optional<ui::Color> edgeTint;
    double tintStrength = 0;
    double glowOpacity = 0;
    bool interactive = false;
    double shadowOpacity = 0;
    double shadowRadius = 0;
    double shadowY = 0;
};

enum class GlassShape { rounded, capsule, circle };

/// What a glass background draws, from its shape, its values, the appearance and the system.
struct GlassLook {
    ui::Shape shape;
    bool platformGlass = false;  // macOS 26 and later; otherwise a blur
    bool interactiveGlass = false;
    double blurOpacity = 1;
    bool extraLayer = false;  // the rounded one before macOS 26
    ui::Color extraLayerColor;
    bool clipped = false;
    ui::Color edge;
    double tintStopOpacity = 0;
    double royalStopOpacity = 0;
    double sheenOpacity = 0;
    double strokeWhiteOpacity = 0;
    double strokeEdgeOpacity = 0;
    double shadowOpacity = 0;
    double shadowRadius = 0;
    double shadowY = 0;
    double glowOpacity = 0;
    double glowRadius = 0;
};
GlassLook glassLook(GlassShape shape, const VellGlassParameters& p, bool dark, int osMajor);

struct VellGlassRoundedBackground {
    VellGlassParameters parameters;
    ui::Node body(ui::Scope&) const;
};
struct VellGlassCapsuleBackground {
    VellGlassParameters parameters;
    ui::Node body(ui::Scope&) const;
};
struct VellGlassCircleBackground {
    VellGlassParameters parameters;
    ui::Node body(ui::Scope&) const;
};

/// A plain button style that shrinks, brightens and nudges its label while pressed.
ui::ButtonStyle VellPressablePlainStyle();

/// A group box on glass (`GlassGroupBoxStyle`): the label over the content on a slate card.
ui::Node GlassGroupBox(ui::Node label, ui::Node content);
/// The style name a container records for the group boxes inside it.
inline constexpr const char* GlassGroupBoxStyle = "GlassGroupBoxStyle";

}  // namespace tovelin
