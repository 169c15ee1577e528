// The welcome gate's window: one per process, brought forward by a second show, the activation
// policy lent and given back, and the caller's completion that runs once, after the close.
#include <gtest/gtest.h>

#include "WelcomeGateTestSupport.h"
#include "platform/appkit/Application.h"
#include "platform/ui/HostingView.h"
#include "uikit/onboarding/WelcomeWindow.h"

namespace tovelin {
namespace {

using namespace platform::ui;
using namespace vellui;
namespace appkit = platform::appkit;
using appkit::ApplicationActivationPolicy;
using test::WelcomeGateTest;

// Each test drives the window through the static calls of WelcomeWindow, so the state under test
// belongs to the process and not to this object. The fixture adds the completion count, and
// because the completion and the close steps run from the main queue, a test has to run the
// desktop until idle before it reads their results.
class WelcomeWindowGateTest : public WelcomeGateTest {
  protected:
    int completions = 0;
    // Always passes two features, unlike the three that gate() uses by default, and drains the
    // queue so that the window is on screen when this returns.
    void open(const std::string& name = "Tovelin", int page = 0) {
        WelcomeWindow::show(name, "menubar.rectangle", features(2), std::nullopt, page, nullptr,
                            [this] { ++completions; });
        desktop.runUntilIdle();
    }
    // Makes a new inspector from the current window on every call, so it never looks at a window
    // that was closed earlier. A window must be open, since the pointer is dereferenced unchecked.
    Inspector windowUI() {
        auto inspector = inspect(*WelcomeWindow::window()).value();
        inspector.flush();
        return inspector;
    }
    // The window would otherwise outlive the test, and its completion captures this fixture.
    // Closing and draining first lets that completion run while the counter still exists; only
    // then does the base class tear down.
    void TearDown() override {
        WelcomeWindow::close();
        desktop.runUntilIdle();
        WelcomeGateTest::TearDown();
    }
};

TEST_F(WelcomeWindowGateTest, OpensOneDarkFixedWindowAndBringsItForward) {
    open("My App");
    auto window = WelcomeWindow::window();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->title(), "Welcome to My App");
    EXPECT_EQ(window->styleMask(), appkit::WindowStyle::titled | appkit::WindowStyle::closable |
                                       appkit::WindowStyle::fullSizeContentView);
    EXPECT_EQ(window->contentSize(), (platform::Size{700, 520}));
    EXPECT_EQ(window->appearance(), std::optional<std::string>("NSAppearanceNameDarkAqua"));
    EXPECT_EQ(window->titleVisibility(), appkit::TitleVisibility::hidden);
    EXPECT_TRUE(window->isMovableByWindowBackground());
    EXPECT_FALSE(window->isReleasedWhenClosed());
    EXPECT_TRUE(window->collectionBehavior() & appkit::CollectionBehavior::moveToActiveSpace);
    EXPECT_TRUE(window->isKeyWindow());
    EXPECT_TRUE(appkit::Application::shared()->isActive());
    EXPECT_TRUE(windowUI().exists(by::text("Welcome to My App")));

    // Put in the Dock first, so that the second show has to restore the window and not merely
    // order it to the front.
    window->miniaturize();
    open("Other", 4);  // its arguments are not used
    EXPECT_EQ(WelcomeWindow::window(), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->isMiniaturized());
    EXPECT_TRUE(windowUI().exists(by::text("Welcome to My App")));
    EXPECT_EQ(window->title(), "Welcome to My App");
}

TEST_F(WelcomeWindowGateTest, LendsTheRegularPolicyToAnAccessoryApplicationOnly) {
    auto app = appkit::Application::shared();
    app->setActivationPolicy(ApplicationActivationPolicy::accessory);
    open();
    EXPECT_EQ(app->activationPolicy(), ApplicationActivationPolicy::regular);
    WelcomeWindow::window()->performClose();
    desktop.runUntilIdle();
    EXPECT_EQ(app->activationPolicy(), ApplicationActivationPolicy::accessory);
    EXPECT_EQ(completions, 1);

    app->setActivationPolicy(ApplicationActivationPolicy::regular);
    open();
    // The application was already regular at this opening, so nothing was lent. The close must
    // leave this later policy alone and not put regular back.
    app->setActivationPolicy(ApplicationActivationPolicy::prohibited);  // someone else's change
    WelcomeWindow::close();
    desktop.runUntilIdle();
    EXPECT_EQ(app->activationPolicy(), ApplicationActivationPolicy::prohibited);
}

TEST_F(WelcomeWindowGateTest, CloseRunsTheCompletionOnceAfterItReturns) {
    WelcomeWindow::close();  // no window: nothing
    desktop.runUntilIdle();
    EXPECT_EQ(completions, 0);

    open();
    // Keeps hold of the window so that its visibility can still be asked after the presenter has
    // let go of it.
    auto window = WelcomeWindow::window();
    WelcomeWindow::close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(WelcomeWindow::window());
    EXPECT_EQ(completions, 0);  // not yet: the close steps run on the main queue
    desktop.runUntilIdle();
    EXPECT_EQ(completions, 1);

    // Closed by its box and then again through the presenter before the steps ran: once.
    open();
    // One completion is already counted from the close above, so two closes of this second window
    // must bring the total to 2, not 3.
    WelcomeWindow::window()->performClose();
    WelcomeWindow::close();
    desktop.runUntilIdle();
    EXPECT_EQ(completions, 2);
}

TEST_F(WelcomeWindowGateTest, FinishingOnTheLastPageClosesTheWindow) {
    // Page 99 lies far past the end for two features. The gate opens on its last page instead,
    // which the finishing button looked up below proves.
    open("Tovelin", 99);
    auto ui = windowUI();
    ASSERT_TRUE(ui.find(by::text("Start Using Tovelin").withKind(NodeKind::button)).press());
    desktop.runUntilIdle();
    EXPECT_FALSE(WelcomeWindow::window());
    EXPECT_EQ(completions, 1);
    open();
    EXPECT_TRUE(WelcomeWindow::window());  // a fresh window after the close
}

}  // namespace
}  // namespace tovelin
