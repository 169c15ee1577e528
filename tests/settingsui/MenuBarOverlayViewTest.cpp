/*
 * Checks the overlay at two levels: the view model's colour, opacity and change notices on their
 * own, and the node tree that the view draws from the model. show() puts settings into the shared
 * model, makes the host on first use, flushes the inspector and returns the root of the tree. The
 * tests then search that tree by the attributes "overlay.fill" and "overlay.border" or by
 * modifiers. The system version in the test desktop matters too, since it decides whether glass
 * can be used.
 */
#include <gtest/gtest.h>

#include <functional>

#include "platform/ui/Host.h"
#include "platform/ui/Inspector.h"
#include "settingsui/MenuBarOverlayView.h"
#include "support/TestDesktop.h"

namespace tovelin::test {
namespace {

namespace ui = platform::ui;

// Searches depth first: the node itself, then what hangs on its overlay and background modifiers,
// then its children. Without the middle step a node drawn inside an overlay would not be found,
// since it is no child.
const ui::Node* findNode(const ui::Node& n, const std::function<bool(const ui::Node&)>& pred) {
    if (pred(n))
        return &n;
    for (const auto& m : n.modifiers) {
        const std::shared_ptr<ui::Node>* content = nullptr;
        if (auto* o = std::get_if<ui::mod::Overlay>(&m))
            content = &o->content;
        if (auto* b = std::get_if<ui::mod::Background>(&m))
            content = &b->content;
        // Both checks are needed: the pointer is null for other modifiers, and the shared pointer
        // behind it may be empty.
        if (content && *content) {
            if (auto* hit = findNode(**content, pred))
                return hit;
        }
    }
    for (const auto& c : n.children) {
        if (auto* hit = findNode(c, pred))
            return hit;
    }
    return nullptr;
}

const ui::Node* withAttribute(const ui::Node& root, const std::string& key) {
    return findNode(root, [&](const ui::Node& n) { return n.attributeValue(key).has_value(); });
}

class MenuBarOverlayViewTest : public ::testing::Test {
  protected:
    // Starts on a system version that has glass. The one test of the older look lowers it itself.
    MenuBarOverlayViewTest() { setSystem(26); }
    // The host exists only if the test called show(), hence the check.
    ~MenuBarOverlayViewTest() override {
        if (host)
            host->teardown();
    }

    void setSystem(int major) { desktop.context().operatingSystemVersion.majorVersion = major; }

    const ui::Node& show(MenuBarAppearanceSettings settings) {
        // The settings go in before the host is made, so even the first drawing shows them. Later
        // calls keep the same host and so exercise an update, not a fresh build.
        model->settings.set(settings);
        if (!host) {
            host = ui::Host::make(ui::view(MenuBarOverlayView{model}));
            host->setProposedSize(platform::Size{1512, 33});
            inspector = std::make_unique<ui::Inspector>(host);
        }
        inspector->flush();
        return inspector->root().node();
    }
    // Gives an empty text if no node carries the attribute, so a missing fill fails a comparison
    // instead of dereferencing null.
    std::string fillKind(const ui::Node& root) {
        const auto* fill = withAttribute(root, "overlay.fill");
        return fill ? std::get<std::string>(*fill->attributeValue("overlay.fill")) : "";
    }

    // Declared first, so it is built before the model and the host and destroyed after them.
    TestDesktop desktop;
    std::shared_ptr<MenuBarOverlayViewModel> model =
        std::make_shared<MenuBarOverlayViewModel>(false, false);
    std::shared_ptr<ui::Host> host;
    std::unique_ptr<ui::Inspector> inspector;
};

TEST_F(MenuBarOverlayViewTest, TintFollowsTheAppearanceAndReduceTransparency) {
    struct Case {
        bool dark, reduce;
        double lightOpacity, darkOpacity;
        std::string text;
        double opacity;
    };
    // Reduced transparency raises the opacity to at least 0.5 and never lowers it: 0.15 becomes
    // 0.5, while 0.8 stays. The last row has different values for light and dark, so a mix-up of
    // the two would show 0.9.
    const std::vector<Case> cases = {
        {true, false, 0.15, 0.15, "#FFFFFF", 0.15}, {true, true, 0.15, 0.15, "#FFFFFF", 0.5},
        {false, true, 0.8, 0.15, "#000000", 0.8},   {false, true, 0.5, 0.15, "#000000", 0.5},
        {false, false, 0.3, 0.9, "#000000", 0.3},
    };
    for (const auto& c : cases) {
        MenuBarOverlayViewModel m(c.reduce, c.dark);
        MenuBarAppearanceSettings s;
        s.tintOpacity = c.lightOpacity;
        s.tintOpacityDark = c.darkOpacity;
        m.settings.set(s);
        EXPECT_EQ(m.tintText(), c.text);
        EXPECT_DOUBLE_EQ(m.tintOpacity(), c.opacity);
        EXPECT_DOUBLE_EQ(m.tintColor().a, c.opacity);
    }
}

TEST_F(MenuBarOverlayViewTest, OnlyRealChangesNotify) {
    int changes = 0;
    auto sub = model->objectWillChange().subscribe([&] { ++changes; });
    // These three calls set values equal to those already held, so none of them may notify.
    model->settings.set(MenuBarAppearanceSettings{}.normalized());
    model->reduceTransparency.set(false);
    model->isDarkAppearance.set(false);
    EXPECT_EQ(changes, 0);
    MenuBarAppearanceSettings s;
    s.isEnabled = true;
    model->settings.set(s);
    model->isDarkAppearance.set(true);
    EXPECT_EQ(changes, 2);
}

TEST_F(MenuBarOverlayViewTest, GlassOnlyWithTheSystemsGlassAndTransparency) {
    MenuBarAppearanceSettings s;
    s.isEnabled = true;
    EXPECT_EQ(fillKind(show(s)), "glass");
    // The attribute is only a label on the node. This looks for the paint itself, so that the
    // label cannot pass without the glass being drawn.
    const auto* glass = findNode(show(s), [](const ui::Node& n) {
        auto* f = n.modifier<ui::mod::FillMod>();
        return f && f->paint.kind == ui::Paint::Kind::named &&
               f->paint.name == "glassEffect.regular";
    });
    EXPECT_NE(glass, nullptr);

    model->reduceTransparency.set(true);
    EXPECT_EQ(fillKind(show(s)), "tint");
    model->reduceTransparency.set(false);
    s.useLiquidGlass = false;
    EXPECT_EQ(fillKind(show(s)), "tint");

    // The setting goes back to true below, so only the older system version can rule out the glass
    // now.
    setSystem(15);
    s.useLiquidGlass = true;
    EXPECT_FALSE(model->usesGlass());
    EXPECT_EQ(fillKind(show(s)), "tint");
}

TEST_F(MenuBarOverlayViewTest, BorderCornersAndShadow) {
    MenuBarAppearanceSettings s;
    s.isEnabled = true;
    const ui::Node& plain = show(s);
    EXPECT_EQ(withAttribute(plain, "overlay.border"), nullptr);
    const auto* clipped = findNode(
        plain, [](const ui::Node& n) { return n.modifier<ui::mod::ClipShape>() != nullptr; });
    ASSERT_NE(clipped, nullptr);
    EXPECT_EQ(clipped->modifier<ui::mod::ClipShape>()->shape, ui::Shape::rectangle());
    // The shadow modifier is there even when the shadow is off, with radius 0 and a clear colour,
    // so its absence would be a failure here.
    const auto* shadow = clipped->modifier<ui::mod::Shadow>();
    ASSERT_NE(shadow, nullptr);
    EXPECT_EQ(shadow->radius, 0);
    EXPECT_EQ(shadow->color.a, 0);

    // Width, radius and shadow opacity are left at their defaults of 1, 8 and 0.3, which are the
    // numbers expected below.
    s.hasBorder = true;
    s.borderColor = "#FF0000";
    s.hasRoundedCorners = true;
    s.hasShadow = true;
    const ui::Node& styled = show(s);
    const auto* border = withAttribute(styled, "overlay.border");
    ASSERT_NE(border, nullptr);
    // A one-point line along the bottom edge, at full width, over the fill.
    EXPECT_DOUBLE_EQ(border->rect.height(), 1);
    EXPECT_DOUBLE_EQ(border->rect.width(), 1512);
    EXPECT_DOUBLE_EQ(border->rect.maxY(), 33);
    EXPECT_EQ(border->modifier<ui::mod::FillMod>()->paint.color, ui::Color::rgb(1, 0, 0));
    // Searched again, because the earlier pointer came from the tree drawn before the settings
    // changed.
    clipped = findNode(
        styled, [](const ui::Node& n) { return n.modifier<ui::mod::ClipShape>() != nullptr; });
    EXPECT_EQ(clipped->modifier<ui::mod::ClipShape>()->shape,
              ui::Shape::unevenRoundedRectangle(0, 8, 8, 0, true));
    shadow = clipped->modifier<ui::mod::Shadow>();
    EXPECT_EQ(shadow->radius, 4);
    EXPECT_EQ(shadow->y, 2);
    EXPECT_DOUBLE_EQ(shadow->color.a, 0.3);
}

// The first point lies over the fill. The second, at y = 32.5, lies within the border line, which
// runs from 32 to 33 at the bottom edge.
TEST_F(MenuBarOverlayViewTest, NoPointHitsTheOverlay) {
    MenuBarAppearanceSettings s;
    s.isEnabled = true;
    s.hasBorder = true;
    show(s);
    // Points reach the hosting view's own frame at most, never a part of the drawing.
    for (platform::Point p : {platform::Point{10, 10}, platform::Point{756, 32.5}}) {
        const ui::Node* hit = host->hitTest(p);
        ASSERT_NE(hit, nullptr);
        EXPECT_TRUE(hit->kind == ui::NodeKind::component ||
                    hit->kind == ui::NodeKind::geometryReader)
            << hit->identity;
    }
}

}  // namespace
}  // namespace tovelin::test
