/*
 * Builds the app's buttons and badges by choosing glass parameters and handing them to the shared
 * glass backgrounds. For action buttons, actionButtonGlass computes the parameters from flags,
 * state and brand colours, and VellActionButtonStyle lays out the label on top of them;
 * ActionButton merely maps its own style to those flags. The segmented choice and the accent badge
 * use fixed parameters, while the status badge and the dot are flat colour.
 */
#include "uikit/VellButtons.h"

#include <limits>

#include "uikit/VellColors.h"

namespace tovelin {

using namespace platform::ui;

namespace {

// A missing name gives an empty node, so callers can put the result in a stack without a branch.
Node symbolIfAny(const std::optional<std::string>& name) {
    return name ? Symbol(*name).font(Font::system(13, Font::Weight::semibold)) : Empty();
}

}  // namespace

// Destructive is tested before prominent, so its colours win if both flags are set. The corner
// radius is left at 0 because the capsule that draws this glass has no use for it.
VellGlassParameters actionButtonGlass(const VellActionButtonStyleFlags& flags, bool isEnabled,
                                      bool isPressed, const std::optional<Color>& accent,
                                      const std::optional<Color>& accentSoft) {
    // A disabled button does not take on the pressed look, even if a press is reported.
    bool pressed = isEnabled && isPressed;
    VellGlassParameters g;
    Color edgeBase;
    if (flags.destructive) {
        g.tint = Color::rgb(0.86, 0.28, 0.30);
        edgeBase = Color::rgb(0.98, 0.60, 0.62);
        g.tintStrength = pressed ? 0.28 : 0.24;
        g.glowOpacity = 0.10;
    } else if (flags.prominent) {
        g.tint = accent.value_or(VellColors::cyan());
        // The soft accent is preferred, then the accent, then light blue. Pressing lowers the tint
        // here from 0.58 to 0.48, whereas the destructive tint rises from 0.24 to 0.28.
        edgeBase = accentSoft ? *accentSoft : accent.value_or(VellColors::lightBlue());
        g.tintStrength = pressed ? 0.48 : 0.58;
        g.glowOpacity = 0.22;
    } else {
        // The tint stays navy whatever the brand; the accent shows just at the edge.
        g.tint = VellColors::deepNavy();
        edgeBase = accent.value_or(VellColors::cyan());
        g.tintStrength = pressed ? 0.10 : 0.14;
        g.glowOpacity = 0.08;
    }
    g.interactive = true;
    // Has to follow the colour branches, since it overrides their strengths and needs their edge
    // colour: a disabled prominent button drops from a tint of 0.58 to 0.18 and from a glow of
    // 0.22 to 0.02.
    if (!isEnabled) {
        g.edgeTint = edgeBase.opacity(0.5);
        g.tintStrength = flags.prominent ? 0.18 : 0.06;
        g.glowOpacity = 0.02;
        g.shadowOpacity = 0.04;
        g.shadowRadius = 2;
        g.shadowY = 1;
    } else {
        g.edgeTint = edgeBase;
        // A smaller, closer shadow makes the pressed button seem to sink towards the surface.
        g.shadowOpacity = pressed ? 0.12 : 0.18;
        g.shadowRadius = pressed ? 5 : 8;
        g.shadowY = pressed ? 2 : 3;
    }
    return g;
}

ButtonStyle VellActionButtonStyle(bool prominent, bool destructive, bool compact,
                                  bool expandsHorizontally) {
    VellActionButtonStyleFlags flags{prominent, destructive, compact, expandsHorizontally};
    ButtonStyle style;
    style.name = "VellActionButtonStyle";
    style.parameters = {{"prominent", prominent},
                        {"destructive", destructive},
                        {"compact", compact},
                        {"expandsHorizontally", expandsHorizontally}};
    // The flags are captured by value because the closure outlives this call.
    style.makeBody = [flags](Node label, const ButtonConfiguration& c) {
        // The label is wrapped in a component because the style callback receives no scope, and
        // the brand accents have to be read from the environment.
        return Component("StyledBody", [flags, label = std::move(label), c](Scope& s) {
            const Environment& env = s.environment();
            bool enabled = c.isEnabled;
            bool pressed = enabled && c.isPressed;
            // Copies the captured label instead of moving it, so the component can be built again
            // from the same closure.
            Node body = Node(label)
                            .font(VellTypography::bodySemibold())
                            .foreground(enabled ? VellTypography::primaryOnDark()
                                                : VellTypography::primaryOnDark().opacity(0.92))
                            .lineLimit(1)
                            .minimumScaleFactor(1.0);
            // The width is settled before the padding and background are added, so the capsule
            // spans the full row in the first case and hugs the text in the second.
            if (flags.expandsHorizontally) {
                body.frame(mod::Frame{.maxWidth = std::numeric_limits<double>::infinity(),
                                      .alignment = Alignment::leading()});
            } else {
                body.fixedSize(true, false);
            }
            body.padding(flags.compact ? EdgeInsets::symmetric(10, 6)
                                       : EdgeInsets::symmetric(14, 8));
            VellGlassParameters glass = actionButtonGlass(flags, enabled, c.isPressed,
                                                          brandAccent(env), brandAccentSoft(env));
            // The opacity and scale come after the glass and so affect the whole button. When
            // disabled, the text's own 0.92 multiplies with 0.78 to about 0.72.
            return std::move(body)
                .background(view(VellGlassCapsuleBackground{glass}))
                .overlay(Capsule(true).fill(pressed ? Color::white().opacity(0.1) : Color::clear()))
                .opacity(enabled ? 1 : 0.78)
                .scaleEffect(pressed ? 0.985 : 1, pressed ? 0.985 : 1)
                .animation(Animation::easeOut(0.12), pressed)
                .animation(Animation::easeOut(0.12), enabled);
        });
    };
    return style;
}

Node ActionButton::body(Scope&) const {
    Node label = HStack(symbolIfAny(icon), Text(title)).spacing(4).alignment(Alignment::center());
    // One style value sets at most one of the two flags, so they cannot conflict; any other style
    // gives the plain navy button.
    return Button(std::move(label), action)
        .buttonStyle(VellActionButtonStyle(style == Style::primary, style == Style::destructive));
}

Node VellSegmentedChoiceButton::body(Scope&) const {
    // Selection shows mainly in the tint strength, 0.6 against 0.1. The corner radius is 7 in both
    // cases, so the outline does not change with the selection.
    VellGlassParameters glass =
        isSelected
            ? VellGlassParameters{7,
                                  VellColors::cyan(),
                                  VellColors::lightBlue(),
                                  0.6,
                                  0.22,
                                  true,
                                  0.18,
                                  7,
                                  3}
            : VellGlassParameters{
                  7, VellColors::deepNavy(), VellColors::cyan(), 0.1, 0.06, true, 0.12, 5, 3};
    // The glass belongs to the label, so the pressable style scales and brightens it together with
    // the text.
    Node label = Text(title)
                     .font(VellTypography::bodySemibold())
                     .foreground(VellTypography::primaryOnDark())
                     .lineLimit(1)
                     .minimumScaleFactor(1.0)
                     .fixedSize(true, false)
                     .padding(EdgeInsets::symmetric(10, 7))
                     .background(view(VellGlassRoundedBackground{glass}));
    return Button(std::move(label), action)
        .buttonStyle(VellPressablePlainStyle())
        .controlSize(ControlSize::regular)
        .attribute("isSelected", isSelected);
}

// The clip follows the background so that the flat colour is cut to the capsule. The colour is
// thinned to 0.28 while the text stays fully white.
Node StatusBadge::body(Scope&) const {
    return HStack(
               symbolIfAny(icon),
               Text(text).font(VellTypography::bodySemibold()).lineLimit(1).fixedSize(true, false))
        .spacing(4)
        .alignment(Alignment::center())
        .padding(EdgeInsets::symmetric(8, 4))
        .background(Paint(color.opacity(0.28)))
        .foreground(Color::white())
        .clipShape(Shape::capsule(true))
        .fixedSize(true, false);
}

Node VellAccentBadge::body(Scope&) const {
    // The leading 0 is the corner radius, which a capsule ignores. In the light scheme glassLook
    // reduces the tint of 0.24 to 0.168.
    VellGlassParameters glass{
        0, VellColors::cyan(), VellColors::lightBlue(), 0.24, 0.1, true, 0.1, 5, 2};
    return HStack(symbolIfAny(systemImage), Text(title).font(VellTypography::bodySemibold()))
        .spacing(4)
        .alignment(Alignment::center())
        .foreground(VellTypography::primaryOnDark())
        .padding(EdgeInsets::symmetric(8, 3))
        .background(view(VellGlassCapsuleBackground{glass}));
}

// One size for both sides keeps the frame square.
Node ColorDot::body(Scope&) const {
    return Circle().fill(color).frame(size, size);
}

}  // namespace tovelin
