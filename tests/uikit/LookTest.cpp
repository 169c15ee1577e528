// The library's look: colour constants and their aliases, the adaptive colours and brand accents
// of the environment, the help modifier and inline help, and what the gradient and glass
// backgrounds draw for each appearance and system.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UikitTestSupport.h"
#include "platform/foundation/ProcessContext.h"
#include "uikit/VellBackgrounds.h"
#include "uikit/VellColors.h"
#include "uikit/VellHelp.h"

namespace tovelin {
namespace {

using namespace platform::ui;
using test::UikitTest;

// Compares colour constants and the results of gradientLook, meshPoints and glassLook as plain
// values, then mounts some of the matching views with show() and reads modifiers, attributes and
// frames from the rendered tree. The look functions take appearance and system version as
// arguments, so those cases need no host. A new show() tears down the host before it, so elements
// must be looked up again after it. Changes made after show() need a flush before the tree
// reflects them.
class LookTest : public UikitTest {};

TEST_F(LookTest, AliasesAreTheSameColoursAndAdaptiveColoursDefaultToDark) {
    EXPECT_EQ(VellColors::highlight(), VellColors::accentBlue());
    EXPECT_EQ(VellColors::surfaceDark(), VellColors::deepNavy());
    EXPECT_EQ(VellColors::glow(), VellColors::cyan());
    EXPECT_EQ(VellColors::accent(), VellColors::brandTeal());
    // The comparison is exact, so the alpha must be the very double 0.1; a float or a rounded
    // product would not match.
    EXPECT_EQ(VellColors::slateBlueWash().a, 0.1);
    EXPECT_EQ(color(VellSettingsIconSemantic::rules),
              Color::named("settings.rules", 1.0, 176 / 255.0, 66 / 255.0));

    // A default environment carries no brand accent, so both lookups are empty, and the adaptive
    // colours built from it take the dark values.
    Environment none;
    EXPECT_EQ(brandAccent(none), std::nullopt);
    EXPECT_EQ(brandAccentSoft(none), std::nullopt);
    AdaptiveColors dark = adaptiveColors(none);
    EXPECT_EQ(dark.surface(), Color::white().opacity(0.08));
    EXPECT_EQ(dark.border(), Color::white().opacity(0.12));
    EXPECT_EQ(dark.shadow(), Color::black().opacity(0.15));
    EXPECT_EQ(dark.shadowRadius(), 8);
    // Built from the scheme directly, without an environment. Light uses opaque white where dark
    // uses white at 0.08, and a shadow radius of 6 instead of 8.
    AdaptiveColors light{ColorScheme::light};
    EXPECT_EQ(light.surface(), Color::white());
    EXPECT_EQ(light.shadowRadius(), 6);
}

TEST_F(LookTest, BrandAccentReachesTheEnvironmentAndTheTint) {
    // Turns what the environment holds at its place in the tree into text, such as "orange/none",
    // so the test can find it by label.
    struct Probe {
        Node body(Scope& s) const {
            auto accent = brandAccent(s.environment());
            auto soft = brandAccentSoft(s.environment());
            return Text(std::string(accent ? accent->name : "none") + "/" +
                        (soft ? soft->name : "none"));
        }
    };
    // One probe sits inside the accent wrapper and one beside it. The second must still read
    // "none/none", which shows that the accent reaches only the wrapped subtree.
    show(VStack(vellBrandAccent(view(Probe{}), Color::orange(), std::nullopt), view(Probe{})));
    EXPECT_TRUE(ui().find("orange/none"));
    EXPECT_TRUE(ui().find("none/none"));
    EXPECT_EQ(ui().find("orange/none").node().resolved.tint(), Paint(Color::orange()));
}

TEST_F(LookTest, HelpIsTooltipAndHintAndInlineHelpWrapsWithoutTruncating) {
    std::string longText(400, 'x');
    // Puts a space at indices 9, 19 and so on up to 399, giving forty nine-letter words. Without
    // these break points the string would be one long word.
    for (std::size_t i = 9; i < longText.size(); i += 10)
        longText[i] = ' ';
    show(VStack(vellHelp(Button("Repair", [] {}), "Fix the layout"), view(VellInlineHelp{longText}),
                view(VellInlineHelp{""}))
             .frame(mod::Frame{.width = 300}));
    auto button = ui().find(by::tooltip("Fix the layout"));
    ASSERT_TRUE(button);
    EXPECT_EQ(button.node().modifier<mod::Accessibility>()->hint, "Fix the layout");

    auto helps = ui().findAll(by::type("VellInlineHelp"));
    // The empty help must still produce a view, so two are expected, and helps[1] below is the
    // empty one.
    ASSERT_EQ(helps.size(), 2u);
    auto text = helps[0].find(by::kind(NodeKind::text));
    EXPECT_GT(text.frame().size.height, 3 * 13 * 1.2);  // several lines, all of them shown
    EXPECT_EQ(text.label(), longText);
    // A line limit on the node could cut the text while its label stayed complete, so its absence
    // is checked separately.
    EXPECT_EQ(text.node().modifier<mod::LineLimit>(), nullptr);
    EXPECT_GE(helps[1].frame().size.height, 4);  // the bottom padding stays
}

TEST_F(LookTest, GradientBackgroundByAppearanceMotionAndSystem) {
    using Base = GradientLook::Base;
    using G = GradientLook::Gradient;
    // The rows below fill these fields by position. The three neighbouring bools would still
    // compile if swapped, so keep the order vibrancy, dark, reduceMotion.
    struct Row {
        const char* name;
        VellGradientBackgroundStyle style;
        VellGradientBackgroundMotion motion;
        bool vibrancy, dark, reduceMotion;
        int os;
        Base base;
        G gradient;
        double opacity;
    };
    using S = VellGradientBackgroundStyle;
    using M = VellGradientBackgroundMotion;
    // The first two rows differ only in reduceMotion, which alone turns the animated mesh into the
    // static one. The two panel rows expect opacity 0.9 and the standard rows 1.0. The light row
    // asks for vibrancy and still expects no base.
    const std::vector<Row> rows = {
        {"dark panel, animated", S::panel, M::animated, true, true, false, 15, Base::blur,
         G::animatedMesh, 0.9},
        {"reduce motion shows the still mesh", S::panel, M::animated, true, true, true, 15,
         Base::blur, G::staticMesh, 0.9},
        {"macOS 14 draws a linear gradient", S::standard, M::animated, true, true, false, 14,
         Base::blur, G::linear, 1.0},
        {"light has no base even with vibrancy", S::standard, M::static_, true, false, false, 15,
         Base::none, G::staticMesh, 1.0},
        {"dark without vibrancy is solid", S::standard, M::static_, false, true, false, 15,
         Base::solid, G::staticMesh, 1.0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        auto look = gradientLook(r.style, r.motion, r.vibrancy, r.dark, r.reduceMotion, r.os);
        EXPECT_EQ(look.base, r.base);
        EXPECT_EQ(look.gradient, r.gradient);
        EXPECT_EQ(look.opacity, r.opacity);
    }
    // Without a time the mesh is at rest. The indices checked fit the inner points of a grid four
    // wide, stored row by row: 5 is row 1, column 1, and 10 is row 2, column 2.
    auto still = meshPoints(std::nullopt);
    EXPECT_EQ(still[5], (MeshPoint{0.35f, 0.30f}));
    EXPECT_EQ(still[6], (MeshPoint{0.68f, 0.32f}));
    EXPECT_EQ(still[9], (MeshPoint{0.32f, 0.65f}));
    EXPECT_EQ(still[10], (MeshPoint{0.65f, 0.68f}));
    auto moved = meshPoints(1000.0);
    // Point 0 stays put while the inner point 5 drifts. Its x may leave 0.35 by at most 0.035, so
    // it stays between 0.315 and 0.385; the extra 1e-6 absorbs float rounding.
    EXPECT_EQ(moved[0], still[0]);
    EXPECT_NE(moved[5], still[5]);
    EXPECT_LE(std::abs(moved[5].x - still[5].x), 0.035f + 1e-6f);
    EXPECT_EQ(meshColors(ColorScheme::dark, S::panel)[5].name, "dark8");
    EXPECT_EQ(meshColors(ColorScheme::light, S::standard)[10].name, "light1");

    // Drawn: the dark panel's vibrancy base and its still mesh under reduced motion.
    show(view(VellGradientBackground{S::panel, M::animated, true}).environment([](Environment& e) {
        e.accessibilityReduceMotion = true;
    }));
    EXPECT_TRUE(ui().find(by::type("VisualEffectBlur")));
    // Picks the fill by its position inside the background, so adding or reordering fills changes
    // which one is found. The mesh.points attribute confirms that it is the mesh.
    auto mesh =
        ui().find(by::kind(NodeKind::fill).within(by::type("VellGradientBackground")).nth(1));
    ASSERT_TRUE(mesh.attribute("mesh.points"));
    EXPECT_FALSE(ui().find(by::kind(NodeKind::timeline)));

    // Animated: a timeline twelve times a second whose mesh moves with the clock.
    show(view(VellGradientBackground{S::panel, M::animated, true}));
    auto timeline = ui().find(by::kind(NodeKind::timeline));
    ASSERT_TRUE(timeline);
    EXPECT_NEAR(timeline.node().schedule.interval.count(), 1.0 / 12, 1e-12);
    // Searches the tree again on each call, so the second reading comes from what was rendered
    // after the clock moved.
    auto points = [&] {
        return ui()
            .find(by::kind(NodeKind::fill).within(by::kind(NodeKind::timeline)))
            .attribute("mesh.points");
    };
    auto before = points();
    // Five seconds on the virtual clock cover sixty timeline intervals. The flush then renders the
    // result for points() to read.
    desktop.runFor(5);
    ui().flush();
    EXPECT_NE(points(), before);
}

TEST_F(LookTest, GlassLookByShapeAppearanceAndSystem) {
    // The checks below show where the values go: the empty one is the edge tint, 0.5 scales the
    // two gradient stops, 0.2 the glow, and 0.3 and 12 are the shadow's opacity and radius.
    VellGlassParameters p{10, Color::named("tint", 1, 0, 0), std::nullopt, 0.5, 0.2, true, 0.3, 12,
                          4};
    auto rounded = glassLook(GlassShape::rounded, p, /*dark=*/true, 15);
    EXPECT_EQ(rounded.edge, p.tint);  // no edge tint: strokes and glows in the tint
    EXPECT_FALSE(rounded.platformGlass);
    EXPECT_FALSE(rounded.interactiveGlass);  // before macOS 26 interactive changes nothing
    EXPECT_TRUE(rounded.extraLayer);
    EXPECT_DOUBLE_EQ(rounded.tintStopOpacity, 0.5 * 0.35);
    EXPECT_DOUBLE_EQ(rounded.royalStopOpacity, 0.5 * 0.18);
    EXPECT_EQ(rounded.shadowRadius, 12);

    // The same parameters in light on system 26: the tint stop doubles from 0.175 to 0.35, the
    // shadow opacity falls from 0.3 to 0.165 and the glow from 0.2 to 0.09.
    auto capsuleLight = glassLook(GlassShape::capsule, p, /*dark=*/false, 26);
    EXPECT_TRUE(capsuleLight.interactiveGlass);
    EXPECT_TRUE(capsuleLight.clipped);
    EXPECT_DOUBLE_EQ(capsuleLight.tintStopOpacity, 0.5 * 0.7);
    EXPECT_DOUBLE_EQ(capsuleLight.shadowOpacity, 0.3 * 0.55);
    EXPECT_DOUBLE_EQ(capsuleLight.glowOpacity, 0.2 * 0.45);

    // The circle has its own shadow values here: the parameters that gave the rounded shape a
    // radius of 12 yield 7.
    auto circle = glassLook(GlassShape::circle, p, /*dark=*/true, 15);
    EXPECT_EQ(circle.shadowRadius, 7);
    EXPECT_EQ(circle.shadowY, 3);
    EXPECT_EQ(circle.glowRadius, 7);
    EXPECT_DOUBLE_EQ(circle.shadowOpacity, 0.16);

    show(view(VellGlassCircleBackground{p}).frame(40, 40));
    auto drawn = ui().find(by::type("VellGlassCircleBackground"));
    // The first child carries both shadows. The first must match the computed look, with radius 7
    // and y 3; the second lies closer, at y 1.
    auto shadows = drawn.children().at(0).node().allModifiers<mod::Shadow>();
    ASSERT_EQ(shadows.size(), 2u);
    EXPECT_EQ(shadows[0]->radius, 7);
    EXPECT_EQ(shadows[0]->y, 3);
    EXPECT_EQ(shadows[1]->y, 1);
}

TEST_F(LookTest, PressablePlainStyleShrinksAndBrightensWhilePressed) {
    int presses = 0;
    show(Button("Chip", [&presses] { ++presses; }).buttonStyle(VellPressablePlainStyle()));
    auto label = [this] { return ui().find(by::kind(NodeKind::text).withText("Chip")); };
    EXPECT_EQ(label().attribute("brightness"), AttributeValue(0.0));
    // Holds the button down without releasing it, so the pressed style can be rendered and read.
    // The action is counted after release(), and the whole press must run it once.
    EXPECT_OK(ui().find(by::kind(NodeKind::button)).pressDown());
    ui().flush();
    EXPECT_EQ(label().modifier<mod::ScaleEffect>()->x, 0.955);
    EXPECT_EQ(label().attribute("saturation"), AttributeValue(1.18));
    EXPECT_EQ(label().modifier<mod::Offset>()->y, 1);
    EXPECT_OK(host->release());
    EXPECT_EQ(presses, 1);
}

}  // namespace
}  // namespace tovelin
