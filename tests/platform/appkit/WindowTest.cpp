// Windows and panels on the simulated desktop: the window-list entry, the screen, content sizes,
// key and main status, closing, and a hosted root view.
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "platform/appkit/Application.h"
#include "platform/appkit/Panel.h"
#include "platform/appkit/Screen.h"
#include "platform/appkit/Window.h"
#include "platform/events/Event.h"
#include "platform/ui/HostingView.h"
#include "support/TestDesktop.h"

namespace tovelin::platform::appkit {
namespace {

using tovelin::test::TestDesktop;

// Logs callbacks by name in the order they arrive, so that a test can compare the whole sequence
// at once. An extra, missing or reordered call then fails the comparison as surely as a wrong one.
struct RecordingDelegate : WindowDelegate {
    std::vector<std::string> events;
    // The answer handed back when a close is requested. The request is logged before this is
    // returned, so a refused close still leaves "shouldClose" in the log, with no "willClose"
    // after it.
    bool allowClose = true;
    bool windowShouldClose(Window&) override {
        events.push_back("shouldClose");
        return allowClose;
    }
    void windowWillClose(Window&) override { events.push_back("willClose"); }
    void windowDidBecomeKey(Window&) override { events.push_back("becameKey"); }
    void windowDidResignKey(Window&) override { events.push_back("resignedKey"); }
};

class WindowTest : public ::testing::Test {
  protected:
    // GoogleTest runs this after the fixture's members are built and runs TearDown before they are
    // destroyed, so both resets happen while the desktop exists. Without them the shared
    // application, and the windows it lists, would carry over from one test to the next.
    void SetUp() override { Application::resetShared(); }
    void TearDown() override { Application::resetShared(); }

    // Returns a copy of the window's list entry as it is now. An empty result means that the list
    // has no such window, while a hidden window still has an entry, with onScreen false. Because
    // it is a copy, a test has to call this again after each change.
    std::optional<desktop::WindowInfo> entry(desktop::WindowNumber n) {
        for (auto& w : d.desktop().windowList(false, true)) {
            if (w.number == n)
                return w;
        }
        return std::nullopt;
    }

    // A fixture member, so it outlives the windows that the test bodies hold in local variables.
    TestDesktop d;
};

TEST_F(WindowTest, WindowIsInTheWindowListAndOnItsScreen) {
    // The rectangle describes the content, not the whole window. The title bar is added above it
    // and the lower-left corner stays put, so a height of 600 becomes a frame height of 628.
    auto w = Window::make({100, 200, 720, 600}, WindowStyle::titled | WindowStyle::closable);
    w->setTitle("Tovelin Settings");
    w->setLevel(WindowLevel::floating);
    EXPECT_EQ(w->frame(), (Rect{100, 200, 720, 600 + Window::titleBarHeight}));
    w->makeKeyAndOrderFront();
    ASSERT_TRUE(w->isVisible());
    auto e = entry(w->windowNumber());
    ASSERT_TRUE(e);
    EXPECT_EQ(e->ownerPid, d.desktop().selfPid());
    EXPECT_EQ(e->layer, WindowLevel::floating);
    EXPECT_TRUE(e->onScreen);
    // The list gives bounds in event coordinates: the top edge measured from the primary's top.
    double top = d.desktop().primaryMaxY();
    // Screen y grows upward and event y grows downward, so the frame's top edge, 200 + 628 = 828,
    // is subtracted from the primary's top. On a primary 1000 high the entry would start at y =
    // 172. The x value is the same in both systems.
    EXPECT_EQ(e->bounds, (Rect{100, top - (200 + 628), 720, 628}));
    ASSERT_TRUE(w->screen());
    EXPECT_EQ(w->screen()->frame(), Screen::screens().front().frame());

    // Changes after the window is shown reach its entry too.
    w->setTitle("Tovelin");
    w->setLevel(WindowLevel::normal);
    w->setAlphaValue(0.5);
    // The earlier entry is a snapshot and would still show the old title and level, so it is
    // fetched again.
    e = entry(w->windowNumber());
    EXPECT_EQ(e->name, "Tovelin");
    EXPECT_EQ(e->layer, WindowLevel::normal);
    EXPECT_EQ(e->alpha, 0.5);

    w->orderOut();
    // Ordering out hides the window but keeps its entry, which is why the result can be
    // dereferenced here.
    EXPECT_FALSE(entry(w->windowNumber())->onScreen);
    // The window is already hidden, so an empty screen() after this move comes from where the
    // frame lies and not from visibility.
    w->setFrameOrigin({-5000, -5000});
    EXPECT_FALSE(w->screen());
}

TEST_F(WindowTest, ContentSizeStaysWithinItsBoundsAndKeepsTheTopLeftCorner) {
    auto w = Window::make({0, 0, 720, 600}, WindowStyle::titled | WindowStyle::resizable);
    // These limits apply to the content. The frame's own minimum adds the title bar, which is why
    // minSize() is expected to be 28 higher than the 400 given here.
    w->setContentMinSize({640, 400});
    w->setContentMaxSize({1200, 900});
    w->setFrameOrigin({50, 100});
    // The top edge is 100 + 628 = 728. To hold it there, a resize has to move the origin: with
    // content 500 high the frame is 528 high and its origin rises from y = 100 to y = 200.
    double top = w->frame().maxY();
    struct Case {
        Size asked, got;
    };
    // One size within the limits, one below both minimums and one above both maximums. The last
    // two are clamped in each direction, not refused.
    for (Case c : {Case{{800, 500}, {800, 500}}, Case{{100, 100}, {640, 400}},
                   Case{{5000, 5000}, {1200, 900}}}) {
        SCOPED_TRACE(c.asked.width);
        w->setContentSize(c.asked);
        EXPECT_EQ(w->contentSize(), c.got);
        EXPECT_DOUBLE_EQ(w->frame().maxY(), top);
        EXPECT_DOUBLE_EQ(w->frame().minX(), 50);
    }
    EXPECT_EQ(w->minSize(), (Size{640, 400 + Window::titleBarHeight}));
    // With this style the content also covers the strip under the title bar, so content size and
    // frame size become the same.
    w->setStyleMask(w->styleMask() | WindowStyle::fullSizeContentView);
    EXPECT_EQ(w->contentSize(), w->frame().size);

    w->center();
    Rect visible = Screen::main()->visibleFrame();
    EXPECT_DOUBLE_EQ(w->frame().midX(), visible.midX());
    // Centring is exact across but not up and down: the gap below is twice the gap above. With 300
    // points of free height, 200 go below the window and 100 above it.
    EXPECT_DOUBLE_EQ(w->frame().minY() - visible.minY(), 2 * (visible.maxY() - w->frame().maxY()));
}

TEST_F(WindowTest, KeyStatusMovesBetweenWindowsAndPanels) {
    auto delegateA = std::make_shared<RecordingDelegate>();
    auto a = Window::make({0, 0, 300, 200}, WindowStyle::titled);
    a->setDelegate(delegateA);
    a->makeKeyAndOrderFront();
    EXPECT_TRUE(a->isKeyWindow());
    EXPECT_TRUE(a->isMainWindow());

    // A borderless panel cannot become key; one that says it can does.
    auto strip = Panel::make({0, 0, 300, 40}, WindowStyle::borderless);
    // The call still asks for key status, but a borderless panel refuses it by default, so the
    // first window keeps it and its delegate logs nothing.
    strip->makeKeyAndOrderFront();
    EXPECT_TRUE(a->isKeyWindow());
    auto keyable = Panel::make({0, 0, 300, 40}, WindowStyle::borderless);
    keyable->setCanBecomeKey(true);
    keyable->makeKeyAndOrderFront();
    EXPECT_TRUE(keyable->isKeyWindow());
    EXPECT_TRUE(a->isMainWindow());  // a panel never becomes main
    // One event from showing the window and one from the keyable panel taking over. The refused
    // strip left no trace in the log.
    EXPECT_EQ(delegateA->events, (std::vector<std::string>{"becameKey", "resignedKey"}));
    // Defaults of a panel. A plain window differs on the second: it is released on closing unless
    // told otherwise, as the closing test shows.
    EXPECT_TRUE(keyable->hidesOnDeactivate());
    EXPECT_FALSE(keyable->isReleasedWhenClosed());

    // The panel closes and leaves no key window: a click on the other window makes it key
    // again (the keys typed next go to it), as a click does on a Mac.
    a->setContentViewController(std::make_shared<ui::HostingController>(
        ui::Component("Field", [](ui::Scope&) { return ui::Text("Shortcut"); })));
    keyable->orderOut();
    // Key status does not fall back to the other window by itself. Were it to do so, the check
    // after the click would pass without the click having done anything.
    ASSERT_FALSE(a->isKeyWindow());
    (void)a->mouseDown({20, 20});
    EXPECT_TRUE(a->isKeyWindow());
    // A panel that becomes key only if needed stays as it is.
    auto strip2 = Panel::make({0, 0, 300, 40}, WindowStyle::titled);
    // This panel is titled, unlike the borderless strip above, so what keeps it from becoming key
    // is this setting and not its style.
    strip2->setBecomesKeyOnlyIfNeeded(true);
    strip2->setContentViewController(std::make_shared<ui::HostingController>(
        ui::Component("Strip", [](ui::Scope&) { return ui::Text("Strip"); })));
    strip2->orderFront();
    (void)strip2->mouseDown({20, 20});
    EXPECT_TRUE(a->isKeyWindow());
}

TEST(WindowScreens, TheKeyWindowsScreenBecomesTheMainOneAndTakesTheActiveMenuBar) {
    Application::resetShared();
    struct Row {
        const char* name;
        // Left empty, the scenario carries no setting at all, and the displays then behave as
        // having a Space each.
        std::optional<bool> spansDisplays;
        std::uint32_t statusScreenAfter;
    } rows[] = {
        {"a Space per display", std::nullopt, 2},
        {"one Space across the displays", true, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The second screen starts at x = 1512, where the laptop's ends, and gets display ID 2. A
        // window at x = 2000 is therefore on the external screen and one at x = 200 on the
        // laptop's.
        desktop::Scenario s = test::ScenarioBuilder()
                                  .laptop()
                                  .screen(Rect{1512, 0, 1920, 1080})
                                  .app("com.example.sync")
                                  .item("sync.status", 26)
                                  .build();
        s.spansDisplays = row.spansDisplays;
        TestDesktop d(s, {.inMemoryPreferences = true});
        auto onExternal = Window::make({2000, 300, 400, 300}, WindowStyle::titled);
        auto onLaptop = Window::make({200, 300, 400, 300}, WindowStyle::titled);
        // Both windows exist by now but neither has been shown, so making a window on the external
        // screen does not change the main screen.
        EXPECT_EQ(Screen::main()->displayID(), 1u);

        onExternal->makeKeyAndOrderFront();
        EXPECT_EQ(Screen::main()->displayID(), 2u);
        // The main screen follows the key window in both rows. The status items follow it only
        // when each display has its own Space; with one Space across the displays they stay on
        // screen 1.
        EXPECT_EQ(d.desktop().statusItemScreen()->spec.displayID, row.statusScreenAfter);

        onLaptop->makeKeyAndOrderFront();
        EXPECT_EQ(Screen::main()->displayID(), 1u);
        EXPECT_EQ(d.desktop().statusItemScreen()->spec.displayID, 1u);
        // The next row builds another desktop, so the shared application tied to this one is
        // dropped first.
        Application::resetShared();
    }
}

TEST_F(WindowTest, ClosingTellsTheDelegateAndReleasesOnlyWhenAsked) {
    auto delegate = std::make_shared<RecordingDelegate>();
    auto kept = Window::make({0, 0, 300, 200}, WindowStyle::titled | WindowStyle::closable);
    // Needed because closing releases a window by default, and this one is shown again later.
    kept->setReleasedWhenClosed(false);
    kept->setDelegate(delegate);
    kept->makeKeyAndOrderFront();
    auto number = kept->windowNumber();

    delegate->allowClose = false;
    kept->performClose();
    EXPECT_TRUE(kept->isVisible());
    delegate->allowClose = true;
    kept->performClose();
    EXPECT_FALSE(kept->isVisible());
    EXPECT_FALSE(kept->isReleased());
    // The first "shouldClose" is the refused attempt and has no consequence. The accepted one is
    // followed by "willClose" while the window is still key, and only then does it resign.
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"becameKey", "shouldClose", "shouldClose",
                                                          "willClose", "resignedKey"}));
    kept->makeKeyAndOrderFront();  // a kept window comes back as it was
    EXPECT_TRUE(entry(number)->onScreen);

    auto released = Window::make({0, 0, 300, 200}, WindowStyle::titled | WindowStyle::closable);
    released->orderFront();
    // Read before closing, since the number is needed afterwards to show that the list entry is
    // gone.
    auto releasedNumber = released->windowNumber();
    released->close();
    // Released is a state of the window, not the end of the C++ object: the shared pointer held
    // here keeps the object alive, so it can still be asked.
    EXPECT_TRUE(released->isReleased());
    EXPECT_FALSE(entry(releasedNumber));
    auto windows = Application::shared()->windows();
    EXPECT_EQ(std::count(windows.begin(), windows.end(), released), 0);

    // orderOut only hides: the delegate hears nothing.
    delegate->events.clear();
    kept->orderOut();
    // The kept window was still key, because orderFront on the other one does not take key status.
    // Hiding it therefore logs the loss of key status, but neither "shouldClose" nor "willClose".
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"resignedKey"}));
}

TEST_F(WindowTest, HostedViewSizesTheWindowAndClosesIt) {
    int closes = 0;
    auto controller =
        std::make_shared<ui::HostingController>(ui::Component("Notice", [](ui::Scope& s) {
            using namespace ui;
            // The frame fixes the width at 500 and leaves the height to the content, which is why
            // the fitting width below is exactly 500. The second text shows which colour scheme
            // reached the view.
            return VStack(Text("Menu bar icons are managed by the system now."),
                          Text(s.environment().colorScheme == ColorScheme::dark ? "dark" : "light"),
                          Button("Quit Tovelin", s.dismiss()))
                .alignment(Alignment::leading())
                .padding(24)
                .frame(500, std::nullopt, Alignment::leading());
        }));
    struct CloseCounter : WindowDelegate {
        // Points at the test's local counter, which is declared before the delegate and so
        // outlives it.
        int* closes;
        explicit CloseCounter(int* c) : closes(c) {}
        void windowWillClose(Window&) override { ++*closes; }
    };
    auto delegate = std::make_shared<CloseCounter>(&closes);
    auto w = Window::make({0, 0, 100, 100}, WindowStyle::titled | WindowStyle::closable);
    w->setReleasedWhenClosed(false);
    w->setDelegate(delegate);
    w->setAppearance(AppearanceName::darkAqua);
    w->setContentViewController(controller);
    EXPECT_EQ(controller->sizingOptions(), ui::SizingOptions::standardBounds);
    // With no sizing options left, the test gives the window its size by hand from the fitting
    // size.
    controller->setSizingOptions(0);
    EXPECT_TRUE(controller->respondsTo("setSizingOptions:"));

    Size fitting = controller->view()->fittingSize();
    EXPECT_DOUBLE_EQ(fitting.width, 500);
    w->setContentSize(fitting);
    w->center();
    w->makeKeyAndOrderFront();
    // Centring and showing must not disturb the content size that was just set.
    EXPECT_NEAR(w->contentSize().height, fitting.height, 1e-9);

    auto ui = ui::inspect(*w);
    ASSERT_TRUE(ui);
    EXPECT_TRUE(ui->find("dark"));
    EXPECT_NEAR(ui->root().frame().size.height, fitting.height, 1e-9);
    // The button's action is the scope's dismiss, which closes the hosting window. That path runs
    // through the delegate, so the counter rises by one.
    auto quit = ui->find("Quit Tovelin").press();
    EXPECT_TRUE(quit.has_value());
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(w->isVisible());
}

// Content that runs under a title bar stays below it, as a Mac's safe area keeps it: only a view
// that ignores the top safe area (a background) reaches the window's top edge.
TEST_F(WindowTest, ContentUnderATitleBarStartsBelowIt) {
    struct Row {
        const char* name;
        std::uint64_t style;
        std::optional<double> rootHeight;  // fixed, or none to fill the window
        // Distances from the top of the content area, growing downward.
        double headingTop, backgroundTop, passiveTop;
    };
    const std::uint64_t fullSize = WindowStyle::titled | WindowStyle::fullSizeContentView;
    // The title bar is 28 high. Full-size content in a window 200 high is left 172 points below
    // it, so a root 200 tall is 28 too tall and hangs over by 14 at each end: its top lies at 28 -
    // 14 = 14.
    for (const Row& row : {
             Row{"a title bar above the content", WindowStyle::titled, std::nullopt, 0, 0, 0},
             Row{"full-size content fills the rest", fullSize, std::nullopt, 28, 0, 28},
             Row{"a root as tall as the window overhangs evenly", fullSize, 200, 14, 0, 14},
             Row{"no title bar, nothing to keep clear of", WindowStyle::fullSizeContentView,
                 std::nullopt, 0, 0, 0},
         }) {
        SCOPED_TRACE(row.name);
        auto controller = std::make_shared<ui::HostingController>(
            ui::Component("Page", [height = row.rootHeight](ui::Scope&) {
                using namespace ui;
                // The spacer pushes the heading to the top, so the heading's position shows where
                // the root starts. Without a fixed height, the infinite maximum lets the frame
                // fill what it is offered. The overlay does not ignore the safe area and serves as
                // the comparison for the background.
                return VStack(Text("Heading"), Spacer())
                    .frame(mod::Frame{
                        .width = 300,
                        .height = height,
                        .maxHeight = height ? height
                                            : std::optional<double>(
                                                  std::numeric_limits<double>::infinity())})
                    .background(Fill(Color::black()).ignoresSafeArea(Edges::all).testId("under"))
                    .overlay(Fill(Color::clear()).testId("passive"));
            }));
        auto w = Window::make({0, 0, 300, 200}, row.style);
        w->setContentViewController(controller);
        w->makeKeyAndOrderFront();
        auto ui = ui::inspect(*w);
        ASSERT_TRUE(ui);
        EXPECT_NEAR(ui->find("Heading").frame().minY(), row.headingTop, 1e-9);
        Rect under = ui->find(ui::by::id("under")).frame();
        Rect passive = ui->find(ui::by::id("passive")).frame();
        EXPECT_NEAR(under.minY(), row.backgroundTop, 1e-9);
        EXPECT_NEAR(passive.minY(), row.passiveTop, 1e-9);
        EXPECT_NEAR(under.maxY(), passive.maxY(), 1e-9);  // it grows upward only
        w->close();
    }
}

TEST_F(WindowTest, TheWindowServersEventsReachTheViewUnderThePointer) {
    std::vector<std::string> log;
    int ticks = 0;
    auto controller =
        std::make_shared<ui::HostingController>(ui::Component("Panel", [&log, &ticks](ui::Scope&) {
            using namespace ui;
            return VStack(Button("Save",
                                 [&log] {
                                     // The current event tells whether the action ran while the
                                     // mouse-up was being handled. It is empty outside event
                                     // handling, hence the check before its type is read.
                                     auto e = Event::current();
                                     log.push_back(e && e->type == EventType::leftMouseUp
                                                       ? "save at the up"
                                                       : "save");
                                 }),
                          TimelineView(TimelineSchedule::animation(seconds(0.5)),
                                       [&ticks](const TimelineContext&) {
                                           // Counts how often the timeline's content is built,
                                           // which is how the test sees it advance.
                                           ++ticks;
                                           return Text("now");
                                       }))
                .frame(200, 100);
        }));
    auto w = Window::make({100, 100, 200, 100}, WindowStyle::titled);
    w->setContentViewController(controller);
    w->makeKeyAndOrderFront();
    auto ui = ui::inspect(*w);
    ASSERT_TRUE(ui);
    int seen = 0;
    auto token = Event::addLocalMonitorForEvents(EventType::leftMouseDown | EventType::leftMouseUp,
                                                 [&seen](const Event& e) -> std::optional<Event> {
                                                     // The event is returned unchanged so that it goes on
                                                     // to the window after being counted.
                                                     ++seen;
                                                     return e;
                                                 });

    // A click where the button stands on screen, posted as a person's would be.
    Point inContent = ui->find("Save").frame().center();
    Rect content = w->contentRectForFrameRect(w->frame());
    // The view's y runs down from the top of the content, while screen y runs up. With content
    // from y = 100 to 200, a point 50 below the top is at screen y = 150. The next line flips it
    // once more for the event.
    Point onScreen{content.minX() + inContent.x, content.maxY() - inContent.y};
    Point eventPoint{onScreen.x, d.desktop().primaryMaxY() - onScreen.y};
    auto source = events::createEventSource(events::EventSourceState::hidSystemState);
    for (auto type : {events::EventType::leftMouseDown, events::EventType::leftMouseUp}) {
        events::post(
            events::EventTapLocation::hid,
            *events::createMouseEvent(source, type, eventPoint, events::MouseButton::left));
    }
    // Posting only queues the events; the run loop has to turn before the button sees them.
    d.runUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"save at the up"}));
    EXPECT_EQ(seen, 2);
    // A click beside the window reaches the monitors only.
    events::post(
        events::EventTapLocation::hid,
        *events::createMouseEvent(source, events::EventType::leftMouseDown,
                                  {eventPoint.x + 400, eventPoint.y}, events::MouseButton::left));
    d.runUntilIdle();
    EXPECT_EQ(log.size(), 1u);
    // The monitor writes to a local variable, so it is removed before that variable goes away.
    Event::removeMonitor(*token);

    // The timeline advances while the window is on screen, and not while it is ordered out.
    ticks = 0;
    d.runFor(2);
    EXPECT_EQ(ticks, 4);
    w->orderOut();
    d.runFor(2);
    EXPECT_EQ(ticks, 4);
    w->orderFront();
    d.runFor(1);
    EXPECT_EQ(ticks, 7);  // once on showing, then every half second
}

}  // namespace
}  // namespace tovelin::platform::appkit
