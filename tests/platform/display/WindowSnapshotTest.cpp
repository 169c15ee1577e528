// Window snapshots from a small fixed view: the PNG has the window's size at the scale asked,
// and the view tree's pixels stand where the layout pass's frames say, under the title bar.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "platform/appkit/Application.h"
#include "platform/appkit/Window.h"
#include "platform/display/ViewPainter.h"
#include "platform/display/WindowSnapshot.h"
#include "platform/ui/HostingView.h"
#include "platform/ui/Inspector.h"
#include "support/TestDesktop.h"

namespace tovelin::platform::display {
namespace {

using namespace platform::ui;
using Pixel = std::array<std::uint8_t, 4>;

class WindowSnapshotTest : public ::testing::Test {
  protected:
    void SetUp() override { appkit::Application::resetShared(); }
    void TearDown() override {
        if (window)
            window->close();
        appkit::Application::resetShared();
    }

    /// A titled window of 200 × 120 points of content showing `root`, shown and rendered.
    void show(Node root) {
        window = appkit::Window::make({100, 100, 200, 120},
                                      appkit::WindowStyle::titled | appkit::WindowStyle::closable);
        window->setTitle("Fixed");
        window->setAppearance(std::string(appkit::AppearanceName::aqua));
        window->setContentViewController(std::make_shared<HostingController>(std::move(root)));
        window->makeKeyAndOrderFront();
        d.runUntilIdle();
        ASSERT_TRUE(hostOf(*window));
    }
    /// A node's frame in the snapshot (window coordinates, points).
    Rect frameOf(const Query& q) {
        auto found = inspect(*window)->find(q);
        EXPECT_TRUE(found.exists()) << q.describe();
        return found.frame().offsetBy(0, contentTop(*window));
    }
    static Pixel at(const Bitmap& b, Point p, double scale) {
        return b.pixel(static_cast<int>(p.x * scale), static_cast<int>(p.y * scale));
    }

    test::TestDesktop d;
    std::shared_ptr<appkit::Window> window;
    SnapshotRenderer renderer;
};

TEST_F(WindowSnapshotTest, PixelsStandWhereTheFramesSay) {
    show(VStack(Rectangle().fill(Color::red()).frame(60, 30).testId("swatch"),
                Text("Snapshot").testId("caption"))
             .spacing(10));
    auto png = snapshotWindow(*window, renderer, 2);
    ASSERT_TRUE(png.has_value()) << png.error().message;
    auto image = Image::fromPNG(*png);
    ASSERT_TRUE(image.has_value());
    const Bitmap& b = image->bitmap();
    EXPECT_EQ(b.width, 400);
    EXPECT_EQ(b.height, static_cast<int>((120 + appkit::Window::titleBarHeight) * 2));

    Rect swatch = frameOf(by::id("swatch"));
    EXPECT_EQ(swatch.size, (Size{60, 30}));
    EXPECT_GE(swatch.minY(), appkit::Window::titleBarHeight);
    EXPECT_EQ(at(b, swatch.center(), 2), (Pixel{255, 59, 48, 255}));
    EXPECT_NE(at(b, {swatch.minX() - 2, swatch.midY()}, 2), (Pixel{255, 59, 48, 255}));

    // The caption's ink lies inside its frame; the window's background around it.
    Rect caption = frameOf(by::id("caption"));
    int ink = 0;
    for (int y = static_cast<int>(caption.minY() * 2); y < static_cast<int>(caption.maxY() * 2);
         ++y)
        for (int x = static_cast<int>(caption.minX() * 2); x < static_cast<int>(caption.maxX() * 2);
             ++x)
            if (b.pixel(x, y)[0] < 100)
                ++ink;
    EXPECT_GT(ink, 50);
    EXPECT_EQ(at(b, {5, 140}, 2), (Pixel{237, 237, 237, 255}));

    // The title bar: the close button is red on the key window, its corner rounded off.
    EXPECT_EQ(at(b, {14, 14}, 2)[0], 255);
    EXPECT_EQ(at(b, {0.2, 0.2}, 2)[3], 0);
}

TEST_F(WindowSnapshotTest, ControlsDrawTheirStateAndTheCloseButtonIsTagged) {
    auto on = std::make_shared<bool>(true);
    Binding<bool> binding([on] { return *on; }, [on](bool v) { *on = v; });
    show(VStack(Toggle("Hide", binding).toggleStyle(ToggleStyle::switchStyle()).testId("switch"),
                Button("Save", [] {}).buttonStyle(ButtonStyle::borderedProminent()).testId("save"))
             .padding(10));
    DrawList list = paintWindow(*window);
    bool tagged = false;
    for (const auto& op : list.ops())
        tagged = tagged || op.tag == "window.close";
    EXPECT_TRUE(tagged);

    auto bitmap = renderer.render(list, 1);
    ASSERT_TRUE(bitmap.has_value());
    Rect toggle = frameOf(by::id("switch"));
    // A switch that is on shows the accent colour near its trailing end.
    auto p = bitmap->pixel(static_cast<int>(toggle.maxX() - 26), static_cast<int>(toggle.midY()));
    EXPECT_LT(p[0], 40);
    EXPECT_GT(p[2], 200);
    Rect save = frameOf(by::id("save"));
    auto fill = bitmap->pixel(static_cast<int>(save.minX() + 3), static_cast<int>(save.midY()));
    EXPECT_GT(fill[2], 200);
    EXPECT_LT(fill[0], 40);
}

// A tooltip's region covers its whole view, a view inside comes after the one around it (the
// page takes the last region under the pointer), and a snapshot draws nothing of either.
TEST_F(WindowSnapshotTest, TooltipsArePaintedAsRegionsOfTheirViewsInnermostLast) {
    show(VStack(Button("Save", [] {}).help("Saves the layout").testId("save"), Text("Plain"))
             .padding(10)
             .help("The whole stack")
             .testId("stack"));
    std::vector<std::pair<std::string, Rect>> regions;
    const DrawList painted = paintWindow(*window);
    for (const auto& op : painted.ops())
        if (op.kind == DrawOp::Kind::help)
            regions.emplace_back(op.text, op.rect);
    EXPECT_EQ(regions, (std::vector<std::pair<std::string, Rect>>{
                           {"The whole stack", frameOf(by::id("stack"))},
                           {"Saves the layout", frameOf(by::id("save"))}}));

    window->close();
    show(VStack(Button("Save", [] {}), Text("Plain")).padding(10));
    auto without = renderer.render(paintWindow(*window), 1);
    window->close();
    show(VStack(Button("Save", [] {}).help("Saves the layout"), Text("Plain"))
             .padding(10)
             .help("The whole stack"));
    auto with = renderer.render(paintWindow(*window), 1);
    ASSERT_TRUE(without && with);
    EXPECT_EQ(without->rgba, with->rgba);
}

TEST_F(WindowSnapshotTest, TheFocusedFieldOfTheKeyWindowDrawsItsInsertionPointAfterItsText) {
    auto text = std::make_shared<std::string>("snap");
    auto focused = std::make_shared<bool>(true);
    Binding<std::string> binding([text] { return *text; }, [text](std::string v) { *text = v; });
    Binding<bool> focus([focused] { return *focused; }, [focused](bool v) { *focused = v; });
    show(VStack(TextField("Filter", binding).focused(focus).frame(160, 22).testId("field"),
                TextField("Other", Binding<std::string>::constant("")).frame(160, 22))
             .padding(10));
    auto carets = [&] {
        std::vector<Rect> found;
        const DrawList list = paintWindow(*window);
        for (const auto& op : list.ops())
            if (op.tag == "insertion-point")
                found.push_back(op.rect);
        return found;
    };
    auto shown = carets();
    ASSERT_EQ(shown.size(), 1u);
    Rect field = frameOf(by::id("field"));
    EXPECT_GT(shown[0].minX(), field.minX() + 10);  // after "snap", not at the field's start
    EXPECT_LT(shown[0].maxX(), field.maxX());
    EXPECT_GE(shown[0].minY(), field.minY());
    EXPECT_LE(shown[0].maxY(), field.maxY());

    // Typing lands after the text: the insertion point moves on with it.
    *text = "snapzz";
    hostOf(*window)->invalidate();
    auto moved = carets();
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_GT(moved[0].minX(), shown[0].minX());

    // Another window taking the keys takes the insertion point with it.
    auto other = appkit::Window::make({400, 100, 100, 100}, appkit::WindowStyle::titled);
    other->makeKeyAndOrderFront();
    d.runUntilIdle();
    EXPECT_TRUE(carets().empty());
    other->close();
}

}  // namespace
}  // namespace tovelin::platform::display
