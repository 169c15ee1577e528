// Window content sync: the fit test's tolerances, the first fit and the re-centring, the standard
// chrome that only grows, and the anchor that fits once per view, also when the view joins its
// window only after it was first updated.
#include <gtest/gtest.h>

#include <limits>

#include "../UikitTestSupport.h"
#include "platform/appkit/Screen.h"
#include "platform/ui/HostingView.h"
#include "uikit/system/VellWindowContentSync.h"

namespace tovelin {
namespace {

namespace appkit = platform::appkit;
namespace ui = platform::ui;
using platform::Rect;
using platform::Size;

// Windows start centred on the main screen's visible area, so a size check is not mixed up with a
// move; tests that need an offset set the origin themselves afterwards.
class WindowContentSyncTest : public test::UikitTest {
  protected:
    /// A titled window with a plain hosting view of `content` size, centred as the sync would.
    std::shared_ptr<appkit::Window> makeWindow(Size content) {
        auto window =
            appkit::Window::make({0, 0, content.width, content.height},
                                 appkit::WindowStyle::titled | appkit::WindowStyle::closable |
                                     appkit::WindowStyle::fullSizeContentView);
        window->setContentView(std::make_shared<ui::HostingView>(ui::Text("content")));
        placeCentred(*window);
        return window;
    }
    static Rect area() { return appkit::Screen::main()->visibleFrame(); }
    static void placeCentred(appkit::Window& window, double dx = 0) {
        const Rect f = window.frame();
        // The origin is the window's left and bottom edge, hence half the frame is subtracted:
        // with a centre at 720 and a width of 700, x becomes 370.
        window.setFrameOrigin({area().midX() - f.width() / 2 + dx, area().midY() - f.height() / 2});
    }
};

// The limits are lopsided: a shortfall of 8 still fits and 9 does not, while an excess of 79 fits
// and 80 does not. Each axis is judged alone, so one bad side is enough even when the other
// matches exactly.
TEST_F(WindowContentSyncTest, FitTestAllowsSmallShortfallsAndModestExcess) {
    struct Row {
        const char* name;
        Size current;
        bool needsResize;
    };
    const Size target{700, 520};
    for (const Row& row : {Row{"exact", {700, 520}, false}, Row{"5 narrower", {695, 520}, false},
                           Row{"8 lower", {700, 512}, false}, Row{"9 narrower", {691, 520}, true},
                           Row{"9 lower", {700, 511}, true}, Row{"79 wider", {779, 520}, false},
                           Row{"80 wider", {780, 520}, true}, Row{"80 taller", {700, 600}, true}}) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(VellWindowContentSync::needsResize(row.current, target), row.needsResize);
    }
    // The differences are 10 in width and 30 in height; the larger absolute one counts, not their
    // sum.
    EXPECT_EQ(VellWindowContentSync::largestDelta({700, 520}, {690, 550}), 30);
    EXPECT_EQ(VellWindowContentSync::sizeTolerance, 8);
}

TEST_F(WindowContentSyncTest, FirstFitSetsChromeAndResizesOnlyWhatDoesNotFit) {
    struct Row {
        const char* name;
        Size start;
        Size expected;
    };
    const Size wanted{700, 520};
    // A window that fits keeps its exact size and is not snapped to the wanted one: 695 by 515
    // stays, whereas 691 by 520 becomes 700 by 520.
    for (const Row& row : {Row{"5 smaller stays", {695, 515}, {695, 515}},
                           Row{"9 smaller grows", {691, 520}, wanted},
                           Row{"79 larger stays", {779, 520}, {779, 520}},
                           Row{"80 larger shrinks", {780, 520}, wanted}}) {
        SCOPED_TRACE(row.name);
        auto window = makeWindow(row.start);
        VellWindowContentSync::fitInitialCanvas(window, wanted);
        EXPECT_EQ(window->contentSize(), row.expected);
        EXPECT_EQ(window->backgroundColor(), ui::Color::rgb(0.04, 0.08, 0.18, 1));
        EXPECT_TRUE(window->isOpaque());
        // `makeWindow` already sets this style, so the check here is that fitting keeps it; the
        // hugging anchor test starts without it.
        EXPECT_TRUE(window->styleMask() & appkit::WindowStyle::fullSizeContentView);
        EXPECT_EQ(window->titleVisibility(), appkit::TitleVisibility::hidden);
        EXPECT_TRUE(window->titlebarAppearsTransparent());
        EXPECT_TRUE(window->isMovableByWindowBackground());
        EXPECT_FALSE(window->isRestorable());
        // The minimum is the wanted size in every row, even the first, where the content stays at
        // 695 by 515.
        EXPECT_EQ(window->minSize(), wanted);
        EXPECT_EQ(window->maxSize().width, std::numeric_limits<double>::max());
    }
    VellWindowContentSync::fitInitialCanvas(nullptr, wanted);  // nothing to fit, nothing happens
}

TEST_F(WindowContentSyncTest, AResizedWindowIsCentredOnlyWhenMoreThanTheToleranceOff) {
    // The two offsets sit on either side of the tolerance, which is inclusive: 8 leaves the window
    // in place, 9 moves it.
    for (double off : {8.0, 9.0}) {
        SCOPED_TRACE(off);
        auto window = makeWindow({600, 400});
        // Growing the width keeps the left edge: place it where the wider window is `off` points
        // right of centre.
        const double x = area().midX() - 350 + off;
        const double y = area().midY() - window->frame().height() / 2;
        window->setFrameOrigin({x, y});
        // Only the width changes, from 600 to 700, so the window stays centred vertically and the
        // horizontal offset alone decides.
        VellWindowContentSync::fitInitialCanvas(window, {700, 400});
        EXPECT_EQ(window->contentSize(), (Size{700, 400}));
        if (off <= VellWindowContentSync::sizeTolerance) {
            // Exact equality, because an origin within the tolerance must not be touched at all.
            EXPECT_EQ(window->frame().origin, (platform::Point{x, y}));
        } else {
            EXPECT_DOUBLE_EQ(window->frame().midX(), area().midX());
            EXPECT_DOUBLE_EQ(window->frame().midY(), area().midY());
        }
    }
}

TEST_F(WindowContentSyncTest, StandardChromeCapsTheMinimumAndNeverShrinks) {
    auto window = makeWindow({1200, 800});
    // The window is 200 wider than wanted, which `fitInitialCanvas` would shrink; `apply` must
    // leave the width at 1200. It also has to clear the full-size content style that `makeWindow`
    // set.
    VellWindowContentSync::apply(window, Size{1000, 700});
    EXPECT_FALSE(window->styleMask() & appkit::WindowStyle::fullSizeContentView);
    EXPECT_EQ(window->titleVisibility(), appkit::TitleVisibility::visible);
    EXPECT_FALSE(window->titlebarAppearsTransparent());
    EXPECT_FALSE(window->isMovableByWindowBackground());
    EXPECT_TRUE(window->isRestorable());  // left alone
    // The cap works per axis: 1000 is cut to 800 and 700 to 500. For the small window below, 700
    // is under the cap and stays, while 520 is cut to 500.
    EXPECT_EQ(window->minSize(), (Size{800, 500}));
    EXPECT_EQ(window->contentSize().width, 1200);

    auto small = makeWindow({500, 400});
    VellWindowContentSync::apply(small, Size{700, 520});
    EXPECT_EQ(small->contentSize(), (Size{700, 520}));
    EXPECT_EQ(small->minSize(), (Size{700, 500}));
}

TEST_F(WindowContentSyncTest, HuggingAnchorFitsOncePerViewEvenWhenItJoinsItsWindowLater) {
    // Shared with the component's body, which reads it afresh on each render, so the test can
    // change the wanted size between updates.
    auto wanted = std::make_shared<Size>(Size{700, 520});
    auto root = ui::Component("Canvas", [wanted](ui::Scope& s) {
        auto tick = s.state("tick", 0);
        return vellWindowContentSize(
            ui::Button("Grow " + std::to_string(*tick), [tick] { tick.set(*tick + 1); }), *wanted,
            true);
    });
    auto hosting = std::make_shared<ui::HostingView>(root);
    hosting->host()->renderIfNeeded();  // the first update: in no window yet

    auto window = appkit::Window::make({0, 0, 400, 300}, appkit::WindowStyle::titled);
    window->setContentView(hosting);
    // Joining the window does not resize it at once; the fit waits for the queue to run.
    EXPECT_EQ(window->contentSize(), (Size{400, 300}));
    desktop.runUntilIdle();  // the queued try finds the window
    EXPECT_EQ(window->contentSize(), (Size{700, 520}));
    EXPECT_TRUE(window->styleMask() & appkit::WindowStyle::fullSizeContentView);

    // A later update with another wanted size moves the minimum but not the window.
    *wanted = Size{900, 600};
    window->setContentSize({700, 520});
    // The press raises `tick`, which renders the body again and so hands the anchor the new 900 by
    // 600.
    ASSERT_TRUE(hosting->inspector().find(ui::by::text("Grow 0")).press());
    desktop.runUntilIdle();
    // Proves the update took place; otherwise the unchanged window size below would show nothing.
    EXPECT_TRUE(hosting->inspector().exists(ui::by::text("Grow 1")));
    // 700 is 200 short of the new width, far beyond the tolerance, so a second fit would have been
    // visible here.
    EXPECT_EQ(window->contentSize(), (Size{700, 520}));
    EXPECT_EQ(window->minSize(), (Size{900, 600}));
    window->close();
}

// With the last argument false the anchor takes the standard chrome route: the window grows from
// 500 by 400 to the wanted size, and its title stays visible where the hugging fit would hide it.
TEST_F(WindowContentSyncTest, AnchorWithoutHuggingGrowsToTheWantedSizeAtEveryUpdate) {
    auto hosting = std::make_shared<ui::HostingView>(
        vellWindowContentSize(ui::Text("Settings"), Size{720, 560}, false));
    auto window = appkit::Window::make({0, 0, 500, 400}, appkit::WindowStyle::titled);
    window->setContentView(hosting);
    // The size is read only after the queue has drained, since the anchor may do its work there.
    desktop.runUntilIdle();
    EXPECT_EQ(window->contentSize(), (Size{720, 560}));
    EXPECT_EQ(window->titleVisibility(), appkit::TitleVisibility::visible);
    window->close();
}

}  // namespace
}  // namespace tovelin
