// The settings shell (sidebar and detail, internal or external selection, the first reveal) and
// the settings window class: the sizing table, the paste routing, the resize grip and the
// standalone configurator.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../UikitTestSupport.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/Pasteboard.h"
#include "platform/runtime/MainLoop.h"
#include "platform/ui/HostingView.h"
#include "uikit/VellColors.h"
#include "uikit/settings/VellSettingsContainer.h"
#include "uikit/settings/VellSettingsWindow.h"

namespace tovelin {

// The tabs are numbered without gaps from 0, because the traits and the row helpers turn a tab
// into its number and back with a cast. Twelve of them are enough to overflow a low sidebar, which
// the reveal test depends on.
enum class DemoTab { t0, t1, t2, t3, t4, t5, t6, t7, t8, t9, t10, t11 };

// What the container asks about a tab type. The specialization has to stand before the first use
// of VellSettingsContainer<DemoTab>, or that use would be compiled without it.
template <>
struct VellSettingsTabTraits<DemoTab> {
    static std::vector<DemoTab> allCases() {
        std::vector<DemoTab> all;
        // The bound repeats the number of the last enumerator, so a tab added to the enum also
        // needs a change here and in the loop over all rows further down.
        for (int i = 0; i <= 11; ++i)
            all.push_back(static_cast<DemoTab>(i));
        return all;
    }
    // Doubles as the explicit identifier of the sidebar row: t10 gives "tab10", which is what
    // row(10) looks up. Two tabs with the same raw value could not be told apart.
    static std::string rawValue(DemoTab t) { return "tab" + std::to_string(static_cast<int>(t)); }
    static std::string title(DemoTab t) { return "Tab " + std::to_string(static_cast<int>(t)); }
    static std::string icon(DemoTab) { return "gearshape"; }
    static platform::ui::Color iconColor(DemoTab) {
        return color(VellSettingsIconSemantic::general);
    }
};

namespace {

using namespace platform::ui;
using platform::Rect;
using platform::Size;
using test::UikitTest;
namespace appkit = platform::appkit;

// Puts the tab's title into the detail text, so a test can tell from the text on screen which tab
// the shell is showing.
Node detailFor(const DemoTab& tab) {
    return Text("Detail of " + VellSettingsTabTraits<DemoTab>::title(tab));
}

class SettingsShellTest : public UikitTest {
  protected:
    NodeRef row(int i) { return ui().find(by::explicitId("tab" + std::to_string(i))); }
    // Reads the selected state from the shape behind the row and not from the detail side. The two
    // are checked separately because they can differ: an emptied selection shows a detail but
    // highlights no row.
    bool highlighted(int i) {
        return row(i).find(by::kind(NodeKind::shape)).attribute("isSelected") ==
               AttributeValue(true);
    }
};

TEST_F(SettingsShellTest, InternalSelectionShowsTheDefaultTabAndRevealsItsRowOnce) {
    // With no binding given, the container keeps the selection itself. The height of 300 is too
    // low for twelve rows, so row 10 can only come into view by scrolling.
    show(view(VellSettingsContainer<DemoTab>{
             DemoTab::t10, std::nullopt, VellSettingsWindowSizingBehavior::embedded, detailFor}),
         Size{720, 300});
    settle();
    EXPECT_TRUE(ui().find("Detail of Tab 10"));
    EXPECT_TRUE(highlighted(10));
    EXPECT_FALSE(highlighted(0));
    auto sidebar = ui().find(by::kind(NodeKind::scroll));
    double revealed = sidebar.node().scrollOffset.y;
    EXPECT_GT(revealed, 0);  // a row near the end is brought to the centre
    EXPECT_EQ(row(10).tooltip(), "Tab 10");
    EXPECT_EQ(row(10).label(), "Tab 10");

    EXPECT_OK(row(10).press());  // the row already selected: nothing changes
    settle();
    EXPECT_TRUE(ui().find("Detail of Tab 10"));
    EXPECT_OK(row(1).press());
    settle();
    EXPECT_TRUE(ui().find("Detail of Tab 1"));
    EXPECT_TRUE(highlighted(1));
    EXPECT_FALSE(highlighted(10));
    // No brand accent: the selected fill and the tint are accent blue.
    EXPECT_EQ(row(1).find(by::kind(NodeKind::shape)).node().modifier<mod::FillMod>()->paint,
              Paint(VellColors::accentBlue().opacity(0.4)));
    EXPECT_EQ(ui().find("Detail of Tab 1").node().resolved.tint(), Paint(VellColors::accentBlue()));
}

TEST_F(SettingsShellTest, ExternalSelectionIsFilledOnAppearAndMayBeEmptiedLater) {
    std::optional<DemoTab> selected;
    auto binding = Binding<std::optional<DemoTab>>::to(&selected);
    show(view(VellSettingsContainer<DemoTab>{
        DemoTab::t2, binding, VellSettingsWindowSizingBehavior::embedded, detailFor}));
    settle();
    EXPECT_EQ(selected, DemoTab::t2);  // filled when the shell came on screen
    EXPECT_OK(row(3).press());
    EXPECT_EQ(selected, DemoTab::t3);

    // Taken before the selection is emptied and compared at the end: falling back to the default
    // tab's detail must not scroll the sidebar again.
    double offset = ui().find(by::kind(NodeKind::scroll)).node().scrollOffset.y;
    selected.reset();  // the caller empties its selection
    // The binding points at a plain variable, which announces nothing when it is assigned, so the
    // render has to be asked for.
    host->invalidate();
    settle();
    EXPECT_TRUE(ui().find("Detail of Tab 2"));
    // Tab 2 supplies the detail, yet its row must stay unmarked like the others, because the
    // caller's selection is really empty.
    for (int i = 0; i < 12; ++i)
        EXPECT_FALSE(highlighted(i)) << i;
    EXPECT_EQ(ui().find(by::kind(NodeKind::scroll)).node().scrollOffset.y, offset);
}

// MARK: - Window

std::shared_ptr<VellSettingsWindow> makeSettingsWindow(Node root = Empty()) {
    // Builds the window the way the tests need it: hosted content, with the hosting controller's
    // sizing options cleared before it is attached, so that the content's own size does not
    // compete with the sizes set by a test. The window is not released on close, which leaves its
    // lifetime to the shared pointer returned here.
    auto window = VellSettingsWindow::make(
        {0, 0, 720, 600},
        appkit::WindowStyle::titled | appkit::WindowStyle::closable |
            appkit::WindowStyle::miniaturizable | appkit::WindowStyle::resizable,
        appkit::BackingStore::buffered);
    auto controller = std::make_shared<HostingController>(std::move(root));
    VellSettingsWindowDefaults::clearHostingSizingOptions(*controller);
    window->setContentViewController(controller);
    window->setReleasedWhenClosed(false);
    return window;
}

// Width and height are limited separately, to 640 to 960 and 400 to 760. A size of 1000 by 500
// becomes 960 by 500, with the height untouched, while 960.3 stays as it is because a correction
// of 0.3 pt is too small to be worth a resize. With reset set, the old size does not count and the
// result is 720 by 600.
TEST_F(SettingsShellTest, ApplyBringsTheContentWithinTheLimitsUnlessTheChangeIsTiny) {
    struct Row {
        const char* name;
        Size before;
        bool reset;
        Size after;
    };
    const std::vector<Row> rows = {
        {"a new window gets the default size", {300, 200}, true, {720, 600}},
        {"too wide is brought to the maximum", {1000, 500}, false, {960, 500}},
        {"0.3 pt over is left alone", {960.3, 500}, false, {960.3, 500}},
        {"0.2 pt under is left alone", {639.8, 500}, false, {639.8, 500}},
        {"too small is brought to the minimum", {500, 300}, false, {640, 400}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // A new window for each row, since apply also sets the minimum and maximum content size
        // and these would carry over into the next row.
        auto window = makeSettingsWindow();
        window->setContentSize(r.before);
        VellSettingsWindowDefaults::apply(*window, r.reset);
        EXPECT_EQ(window->contentSize(), r.after);
        EXPECT_EQ(window->contentMinSize(), (Size{640, 400}));
        EXPECT_EQ(window->contentMaxSize(), (Size{960, 760}));
        // The options must still be zero after apply. The cast relies on makeSettingsWindow having
        // installed a HostingController.
        auto* controller = dynamic_cast<HostingController*>(window->contentViewController().get());
        EXPECT_EQ(controller->sizingOptions(), 0u);
        EXPECT_TRUE(window->canBecomeKey());
        EXPECT_TRUE(window->canBecomeMain());
    }
}

TEST_F(SettingsShellTest, CommandVPastesThroughTheResponderChain) {
    using appkit::ModifierFlags;
    // A text field that starts out focused, so that there is a responder to take the paste as soon
    // as the window is key. The test identifier lets the inspector find it again after each event.
    struct Field {
        Node body(Scope& s) const {
            auto text = s.state<std::string>("text", "");
            auto focused = s.state("focused", true);
            return TextField("Name", text).focused(focused).testId("field");
        }
    };
    auto window = makeSettingsWindow(view(Field{}));
    window->makeKeyAndOrderFront();
    appkit::Pasteboard::general()->clearContents();
    // Every accepted row adds one more "x", so the field grows from row to row. That is why the
    // expected text is built from what the field held just before the event, not from a fixed
    // string.
    appkit::Pasteboard::general()->setString("x");
    auto inspector = *inspect(*window);
    inspector.flush();
    desktop.runUntilIdle();
    struct Row {
        const char* name;
        int keyCode;
        std::string characters;
        ModifierFlags flags;
        bool pastes;
    };
    // Either the V key's code, 9, or the character "v" is enough, which is why code 47 pastes with
    // "v" but not with empty characters. Command is required and Shift is tolerated, while Option
    // turns the same key into a different shortcut.
    const std::vector<Row> rows = {
        {"Command-V", 9, "v", ModifierFlags::command, true},
        {"with Shift too", 9, "V", ModifierFlags::command | ModifierFlags::shift, true},
        {"another layout's V key by its character", 47, "v", ModifierFlags::command, true},
        {"Command-Option-V", 9, "v", ModifierFlags::command | ModifierFlags::option, false},
        {"no characters on another key", 47, "", ModifierFlags::command, false},
        {"V alone", 9, "v", ModifierFlags::none, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        auto event =
            appkit::Event::key(appkit::EventType::keyDown, r.keyCode, r.characters, r.flags);
        EXPECT_EQ(VellSettingsWindow::isPasteKey(event), r.pastes);
        std::string before = inspector.find(by::id("field")).textValue();
        // The return value tells whether the window consumed the event. Where it is false, the
        // text must be unchanged as well.
        EXPECT_EQ(window->performKeyEquivalent(event), r.pastes);
        inspector.flush();
        EXPECT_EQ(inspector.find(by::id("field")).textValue(), before + (r.pastes ? "x" : ""));
    }

    // Nothing takes the paste: Command-V goes on to the window's own handling (the main menu).
    int menuPastes = 0;
    auto menu = appkit::Menu::make();
    menu->addItem(
        "Paste", [&menuPastes](appkit::MenuItem&) { ++menuPastes; }, "v");
    appkit::Application::shared()->setMainMenu(menu);
    // This window holds only plain text, so no responder accepts the paste. The key event must
    // then still reach the menu item whose key equivalent is "v", and run it exactly once.
    auto bare = makeSettingsWindow(Text("no field"));
    bare->makeKeyAndOrderFront();
    EXPECT_TRUE(bare->keyDown(
        appkit::Event::key(appkit::EventType::keyDown, 9, "v", ModifierFlags::command)));
    EXPECT_EQ(menuPastes, 1);
}

// Screen coordinates grow upwards, so dragging down makes the window taller. To keep the top left
// corner in place the frame's origin must move down as the height grows, which is why the checks
// compare maxY and not origin.y.
TEST_F(SettingsShellTest, GripKeepsTheTopLeftCornerAndStopsAtTheMinimum) {
    auto window = makeSettingsWindow();
    VellSettingsWindowDefaults::apply(*window, true);
    Rect start = window->frame();
    VellSettingsResizeGripView grip(window);
    grip.mouseDragged({0, 0});  // no mouse down yet: nothing
    EXPECT_EQ(window->frame(), start);

    grip.mouseDown({500, 500});
    // The pointer moves 400 left and 400 up, which would leave a content size of 320 by 200. Both
    // sides stop at the minimum of 640 by 400.
    grip.mouseDragged({100, 900});  // far left and up
    // The limits are given for the content, but the grip changes the frame, so the minimum is
    // converted to include the title bar.
    Size minimum = window->frameRectForContentRect({0, 0, 640, 400}).size;
    EXPECT_EQ(window->frame().size, minimum);
    EXPECT_EQ(window->frame().origin.x, start.origin.x);
    EXPECT_EQ(window->frame().maxY(), start.maxY());

    // Measured from the mouse down point at (500, 500) and the frame at that moment, not from the
    // previous drag: 500 wider and 400 taller than the start, although the window was at its
    // minimum in between.
    grip.mouseDragged({1000, 100});  // right and down: not limited by the grip
    EXPECT_EQ(window->frame().size.width, start.size.width + 500);
    EXPECT_EQ(window->frame().size.height, start.size.height + 400);
    EXPECT_EQ(window->frame().maxY(), start.maxY());
    // The drag left a content size of 1220 by 1000, above the maximum on both sides, so apply
    // without a reset brings it to 960 by 760.
    VellSettingsWindowDefaults::apply(*window, false);  // the next reopening brings it back
    EXPECT_EQ(window->contentSize(), (Size{960, 760}));

    grip.setBounds({0, 0, 16, 16});
    auto strokes = grip.strokes();
    ASSERT_EQ(strokes.size(), 3u);
    EXPECT_EQ(strokes[0].first, (platform::Point{11, 4}));
    EXPECT_EQ(strokes[0].second, (platform::Point{12, 5}));
    EXPECT_STREQ(VellSettingsResizeGripView::accessibilityLabel, "Resize Settings window");
}

// The standalone behaviour lets the shell configure the window that hosts it, once it is on
// screen. The odd starting size of 300 by 300 shows that the default size really was applied.
TEST_F(SettingsShellTest, StandaloneConfiguratorSetsUpItsWindowAndResizesItOnce) {
    auto window = makeSettingsWindow(view(VellSettingsContainer<DemoTab>{
        DemoTab::t0, std::nullopt, VellSettingsWindowSizingBehavior::standalone, detailFor}));
    window->setContentSize({300, 300});
    window->makeKeyAndOrderFront();
    // Lets a short stretch of time pass, so that work the shell puts off until after its first
    // appearance is done too.
    desktop.runFor(0.1);
    EXPECT_TRUE(window->styleMask() & appkit::WindowStyle::fullSizeContentView);
    EXPECT_EQ(window->titleVisibility(), appkit::TitleVisibility::hidden);
    EXPECT_TRUE(window->titlebarAppearsTransparent());
    EXPECT_TRUE(window->isMovableByWindowBackground());
    EXPECT_EQ(window->toolbarStyle(), appkit::ToolbarStyle::unifiedCompact);
    EXPECT_EQ(window->contentSize(), (Size{720, 600}));

    // Lies within the limits on purpose: mere limiting would leave it alone, so only a second
    // reset to 720 by 600 could change it.
    window->setContentSize({800, 500});  // the user's size
    window->orderOut();
    window->makeKeyAndOrderFront();
    // Showing the window again may not render anything by itself. The forced render gives the
    // configurator a real chance to run a second time.
    inspect(*window)->host().invalidate();
    desktop.runFor(0.2);
    EXPECT_EQ(window->contentSize(), (Size{800, 500}));  // not resized a second time
}

}  // namespace
}  // namespace tovelin
