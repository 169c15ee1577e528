// The welcome window's shared look: its colours, the primary button at rest and pressed, and the
// background's three layers.
#include <gtest/gtest.h>

#include "OnboardingTestSupport.h"
#include "onboarding/OnboardingLook.h"
#include "uikit/VellColors.h"

namespace tovelin {
namespace {

using namespace platform::ui;

// Renders a small view through the fixture's host and reads the finished node tree, so the values
// compared are the ones the renderer holds. The palette test needs no rendering and compares
// colours directly. The other two call show() first, because ui() dereferences an inspector that
// only show() creates, and then read modifiers, paints and attributes from the nodes.
class OnboardingLookTest : public test::OnboardingTest {};

TEST_F(OnboardingLookTest, PaletteIsBuiltOnceFromTheSharedColours) {
    // Comparing addresses rather than values shows that both calls return the same object; an
    // equal copy built on each call would fail here.
    EXPECT_EQ(&OnboardingPalette::surface(), &OnboardingPalette::surface());
    EXPECT_EQ(&OnboardingPalette::accentGradient(), &OnboardingPalette::accentGradient());
    const Color& surface = OnboardingPalette::surface();
    EXPECT_EQ((std::vector<double>{surface.r, surface.g, surface.b, surface.a}),
              (std::vector<double>{0.08, 0.10, 0.18, 1}));
    const Color& deep = OnboardingPalette::surfaceDeep();
    EXPECT_EQ((std::vector<double>{deep.r, deep.g, deep.b, deep.a}),
              (std::vector<double>{0.06, 0.08, 0.16, 1}));
    EXPECT_EQ(OnboardingPalette::tealDeep(), VellColors::deepTeal());
    EXPECT_EQ(OnboardingPalette::teal(), VellColors::brandTeal());
    EXPECT_EQ(OnboardingPalette::cyan(), VellColors::skyCyan());
    const Paint& accent = OnboardingPalette::accentGradient();
    EXPECT_EQ(accent.kind, Paint::Kind::linearGradient);
    EXPECT_EQ(accent.stops, (std::vector<Color>{VellColors::skyCyan(), VellColors::brandTeal()}));
    EXPECT_EQ(accent.start, UnitPoint::leading());
    EXPECT_EQ(accent.end, UnitPoint::trailing());
}

TEST_F(OnboardingLookTest, PressedPrimaryButtonShrinksAndTightensItsShadow) {
    bool pressedOnce = false;
    // The three style arguments come back further down: 9 as the glass corner radius, 16 and 8 as
    // the symmetric padding insets.
    show(Button("Next", [&] {
             pressedOnce = true;
         }).buttonStyle(OnboardingPrimaryButtonStyle{9, 16, 8}));
    auto button = ui().find(by::kind(NodeKind::button));
    // Looks the button up again on each call, so the numbers come from the latest render. The list
    // holds scale, shadow radius, shadow y and shadow alpha. The shadow colour is compared by
    // name, which leaves its alpha to be checked on its own, as it differs between rest and press.
    auto look = [&] {
        const Node& n = ui().find(by::kind(NodeKind::button)).node();
        EXPECT_TRUE(n.styledBody);
        const Node& body = n.children.at(0);
        auto* scale = body.modifier<mod::ScaleEffect>();
        auto* shadow = body.modifier<mod::Shadow>();
        auto* animation = body.modifier<mod::AnimationMod>();
        EXPECT_TRUE(scale && shadow && animation);
        EXPECT_EQ(animation->animation, Animation::easeInOut(0.14));
        EXPECT_EQ(shadow->color.name, VellColors::deepTeal().name);
        return std::vector<double>{scale->x, shadow->radius, shadow->y, shadow->color.a};
    };
    EXPECT_EQ(look(), (std::vector<double>{1, 8, 3, 0.3}));
    const Node& body = button.node().children.at(0);
    auto* padding = body.modifier<mod::Padding>();
    ASSERT_TRUE(padding);
    EXPECT_EQ(padding->insets, EdgeInsets::symmetric(16, 8));
    EXPECT_EQ(body.modifier<mod::Foreground>()->paint, Paint(Color::white()));

    // Press and release are sent as two steps so that the held state can be rendered and measured
    // between them. Each needs a flush before look() can see its effect.
    ASSERT_TRUE(button.pressDown());
    ui().flush();
    EXPECT_EQ(look(), (std::vector<double>{0.99, 3, 1, 0.2}));
    ASSERT_TRUE(button.release());
    ui().flush();
    EXPECT_EQ(look(), (std::vector<double>{1, 8, 3, 0.3}));
    EXPECT_TRUE(pressedOnce);
    auto glass = ui().find(by::type("VellGlassRoundedBackground"));
    ASSERT_TRUE(glass);
    auto layers = glass.find(by::kind(NodeKind::zstack));
    const std::vector<std::pair<std::string, AttributeValue>> expected = {
        {"glass.cornerRadius", 9.0},
        {"glass.tint", std::string("cyan")},
        {"glass.edge", std::string("lightBlue")},
        {"glass.tintStrength", 0.6},
        {"glass.glowOpacity", 0.22},
        {"glass.interactive", true},
        {"glass.shadowOpacity", 0.18},
        {"glass.shadowRadius", 7.0},
        {"glass.shadowY", 3.0}};
    // EXPECT lets the loop go on after a mismatch, so the key is printed to tell which attribute
    // differed.
    for (const auto& [key, value] : expected)
        EXPECT_EQ(layers.attribute(key), value) << key;
}

TEST_F(OnboardingLookTest, BackgroundLayersBlurGlowAndWash) {
    show(view(OnboardingBackground{}));
    auto blur = ui().find(by::type("VisualEffectBlur"));
    ASSERT_TRUE(blur);
    EXPECT_EQ(blur.find(by::kind(NodeKind::fill)).attribute("visualEffect.material"),
              AttributeValue(std::string("sidebar")));
    EXPECT_EQ(blur.find(by::kind(NodeKind::fill)).attribute("visualEffect.isEmphasized"),
              AttributeValue(true));
    // The indexes below rely on the order in which the fills are found: the blur's own fill is 0,
    // the glow 1 and the wash 2. The size assertion stops the test before an index could run past
    // the end.
    auto fills = ui().findAll(by::kind(NodeKind::fill));
    ASSERT_EQ(fills.size(), 3u);
    const Paint& glow = fills[1].node().paint;
    EXPECT_EQ(glow.kind, Paint::Kind::radialGradient);
    EXPECT_EQ(glow.start, UnitPoint::top());
    EXPECT_EQ(glow.startRadius, 50);
    EXPECT_EQ(glow.endRadius, 400);
    // Only the first stop of the glow and the first two alphas of the wash are fixed here; their
    // last stops can change without failing this test.
    EXPECT_EQ(glow.stops.front(), VellColors::deepTeal().opacity(0.14));
    const Paint& wash = fills[2].node().paint;
    EXPECT_EQ(wash.stops.size(), 3u);
    EXPECT_EQ(wash.stops[0].a, 0.06);
    EXPECT_EQ(wash.stops[1].a, 0.04);
    EXPECT_EQ(wash.start, UnitPoint::topLeading());
    EXPECT_EQ(wash.end, UnitPoint::bottomTrailing());
    EXPECT_EQ(fills[2].frame().size, (Size{700, 460}));  // it fills the view
}

}  // namespace
}  // namespace tovelin
