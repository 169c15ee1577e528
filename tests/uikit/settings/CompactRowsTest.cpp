// Settings rows, toggles, dividers, sections and pages: one grid, one accessibility element per
// toggle row, a tap anywhere in a toggle row flips it, and a page scrolls.
#include <gtest/gtest.h>

#include <string>

#include "../UikitTestSupport.h"
#include "platform/ui/Layout.h"
#include "uikit/VellColors.h"
#include "uikit/settings/CompactRows.h"

namespace tovelin {
namespace {

using namespace platform::ui;
using test::UikitTest;

class CompactRowsTest : public UikitTest {};

TEST_F(CompactRowsTest, RowsStartAtTheInsetWithoutAnIconAndKeepTheControlsWidth) {
    std::string longLabel = "A label much too long to fit beside its control in a narrow row";
    show(VStack(view(CompactRow{"Plain", std::nullopt, Color::white(), Text("value")}),
                view(CompactRow{"With icon", "gearshape", VellColors::cyan(), Text("value")}),
                view(CompactRow{longLabel, std::nullopt, Color::white(), Text("Control")}))
             .frame(mod::Frame{.width = 260}));
    double left = ui().root().frame().origin.x;
    EXPECT_EQ(ui().find("Plain").frame().origin.x - left, 14);
    EXPECT_EQ(ui().find("With icon").frame().origin.x - left, 14 + 24 + 10);
    auto icon = ui().find(by::symbol("gearshape"));
    EXPECT_EQ(icon.foreground()->color, VellColors::cyan());
    auto label = ui().find(longLabel);
    EXPECT_EQ(label.node().resolved.lineLimit(), 2);
    EXPECT_LE(label.frame().size.height, 2 * 13 * 1.2 + 0.01);
    // The control keeps its ideal width; the label gives way.
    auto control = ui().find("Control");
    EXPECT_DOUBLE_EQ(control.frame().size.width,
                     textmetrics::width("Control", control.node().resolved.font()));
    EXPECT_EQ(control.frame().maxX() - left, 260 - 14);
}

TEST_F(CompactRowsTest, ToggleRowIsOneElementAndATapAnywhereFlipsIt) {
    bool on = false;
    show(VStack(view(CompactToggle{"Auto-rehide", std::nullopt, Color::white(),
                                   Binding<bool>::to(&on)}))
             .frame(mod::Frame{.width = 400}));
    auto row = [this] { return ui().find(by::kind(NodeKind::toggle)); };
    EXPECT_EQ(row().label(), "Auto-rehide");
    EXPECT_EQ(row().accessibilityValue(), "Off");
    std::vector<std::string> traits;
    bool ignoresChildren = false;
    for (auto* a : row().node().allModifiers<mod::Accessibility>()) {
        traits.insert(traits.end(), a->traits.begin(), a->traits.end());
        ignoresChildren = ignoresChildren || a->ignoresChildren;
    }
    EXPECT_EQ(traits, (std::vector<std::string>{"button"}));
    EXPECT_TRUE(ignoresChildren);
    EXPECT_TRUE(ui().find(by::kind(NodeKind::zstack).within(by::type("CompactToggle")))
                    .node()
                    .modifier<mod::Accessibility>()
                    ->hidden.value_or(false));  // the switch is not its own element

    EXPECT_OK(ui().find(by::kind(NodeKind::text).withText("Auto-rehide")).press());
    EXPECT_TRUE(on);
    host->invalidate();  // the plain variable behind the binding does not announce changes
    settle();
    EXPECT_EQ(row().accessibilityValue(), "On");
    // A click in the empty space between the label and the switch.
    Rect frame = row().frame();
    Point empty{frame.origin.x + frame.size.width / 2, frame.center().y};
    EXPECT_TRUE(host->mouseDown(empty));
    EXPECT_TRUE(host->mouseUp(empty));
    EXPECT_FALSE(on);

    // Changed elsewhere: the knob moves to the other end at the next render.
    on = true;
    host->invalidate();
    settle();
    auto knobSwitch = ui().find(by::kind(NodeKind::zstack).within(by::type("CompactToggle")));
    EXPECT_EQ(knobSwitch.attribute("switch.isOn"), AttributeValue(true));
    EXPECT_EQ(knobSwitch.node().modifier<mod::AnimationMod>(), nullptr);
}

TEST_F(CompactRowsTest, SectionsAndPages) {
    std::vector<Node> sections;
    for (int i = 0; i < 8; ++i) {
        sections.push_back(view(
            CompactSection{"Section " + std::to_string(i),
                           i == 0 ? std::optional<std::string>("eye") : std::nullopt,
                           Color::white(),
                           {view(CompactRow{"Row", std::nullopt, Color::white(), Text("v")}),
                            view(CompactDivider{}),
                            view(CompactRow{"Row 2", std::nullopt, Color::white(), Text("v")})}}));
    }
    show(view(VellSettingsPage{sections}), platform::Size{500, 400});
    auto first = ui().find("Section 0");
    auto second = ui().find("Section 1");
    EXPECT_EQ(first.frame().origin.x, ui().find(by::symbol("eye")).frame().maxX() + 8);
    EXPECT_EQ(second.frame().origin.x, 20 + 2);  // no icon: the title starts at the inset
    auto scroll = ui().find(by::kind(NodeKind::scroll));
    EXPECT_FALSE(scroll.node().showsIndicators);
    EXPECT_EQ(scroll.frame().size, (platform::Size{500, 400}));
    auto divider = ui().find(by::kind(NodeKind::divider));
    EXPECT_EQ(divider.contentFrame().origin.x, ui().find("Row").frame().origin.x);
    EXPECT_TRUE(
        ui().find(by::type("VellGlassRoundedBackground").within(by::type("CompactSection"))));
}

}  // namespace
}  // namespace tovelin
