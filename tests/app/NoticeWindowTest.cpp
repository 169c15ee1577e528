// The notice mode's window on a test desktop: its texts, the primary button's two answers and the
// System Settings fallback, and the two ways out (the Quit button, the close button), after which
// the login item is gone.
#include <gtest/gtest.h>

#include "app/RiziroDiriNotice.h"
#include "platform/appkit/Application.h"
#include "platform/system/LoginItem.h"
#include "platform/ui/HostingView.h"
#include "platform/ui/Inspector.h"
#include "support/TestDesktop.h"

namespace tovelin::test {
namespace {

namespace ui = platform::ui;
using platform::appkit::Application;
using platform::system::LoginItem;
using platform::system::LoginItemStatus;

// Runs the notice delegate inside a test desktop with a replaced login item. The window exists
// only after finishLaunching, so each test calls that first, then presses or closes something and
// lets the loop run until idle before it checks the outcome.
class NoticeWindowTest : public ::testing::Test {
  protected:
    NoticeWindowTest() : desktop(settingsAppScenario()) {
        // The previous login item is kept and put back by the destructor, as the installed one is
        // shared by the whole process.
        previousLoginItem = LoginItem::install(loginItem);
        // Starting from enabled makes a later notRegistered proof of a change.
        loginItem->setStatus(LoginItemStatus::enabled);
        application = Application::shared();
        // The empty handler lets the termination be recorded without ending the test process.
        application->setTerminationHandler([] {});
        application->setDelegate(delegate);
    }
    ~NoticeWindowTest() override { LoginItem::install(previousLoginItem); }

    // Adds System Settings to the laptop scenario, so that the fallback has an application to
    // open.
    static platform::desktop::Scenario settingsAppScenario() {
        auto scenario = ScenarioBuilder().laptop().build();
        platform::desktop::BundleSpec settings;
        settings.path = "/System/Applications/System Settings.app";
        settings.bundleIdentifier = "com.apple.systempreferences";
        scenario.bundles.push_back(settings);
        return scenario;
    }
    // Inspects the window afresh on each call, because the button's label and the hint change
    // after a press. It dereferences the window, so it must not be called before launch has
    // finished.
    ui::Inspector notice() {
        auto inspector = ui::inspect(*delegate->window);
        EXPECT_TRUE(inspector.has_value());
        return *inspector;
    }

    TestDesktop desktop;
    std::shared_ptr<LoginItem> loginItem = std::make_shared<LoginItem>();
    std::shared_ptr<LoginItem> previousLoginItem;
    std::shared_ptr<Application> application;
    std::shared_ptr<RiziroDiriNoticeDelegate> delegate =
        std::make_shared<RiziroDiriNoticeDelegate>();
};

TEST_F(NoticeWindowTest, ThePrimaryButtonOpensThePaneAndSaysSoAfterwards) {
    application->finishLaunching();
    ASSERT_TRUE(delegate->window);
    EXPECT_EQ(delegate->window->title(), "Tovelin");
    EXPECT_TRUE(delegate->window->isVisible());
    EXPECT_TRUE(notice().exists(ui::by::text("Tovelin can't hide icons on macOS 27")));

    EXPECT_TRUE(notice().find("Open Menu Bar Settings").press().has_value());
    // The press alone does not complete the opening; the URL and the new label are checked once
    // the queued work has run.
    desktop.runUntilIdle();
    EXPECT_EQ(desktop.desktop().openedURLs(),
              std::vector<std::string>{
                  "x-apple.systempreferences:com.apple.ControlCenter-Settings.extension"});
    EXPECT_TRUE(notice().exists(ui::by::text("Open Menu Bar Settings Again")));
}

TEST_F(NoticeWindowTest, WithoutThePaneTheSettingsApplicationOpensAndWithNothingTheHintShows) {
    // This value skips the pane, so no URL is opened and one request to open the application
    // appears instead.
    desktop.context().environment["TOVELIN_SETTINGS_FALLBACK_TEST"] = "app";
    application->finishLaunching();
    EXPECT_TRUE(notice().find("Open Menu Bar Settings").press().has_value());
    desktop.runUntilIdle();
    EXPECT_TRUE(desktop.desktop().openedURLs().empty());
    EXPECT_EQ(desktop.desktop().openApplicationRequests().size(), 1u);
    EXPECT_TRUE(notice().exists(ui::by::text("Open Menu Bar Settings Again")));

    // Changed between two presses of the same window, which works because the variable takes
    // effect at the press and not at launch.
    desktop.context().environment["TOVELIN_SETTINGS_FALLBACK_TEST"] = "none";
    EXPECT_TRUE(notice().find("Open Menu Bar Settings Again").press().has_value());
    desktop.runUntilIdle();
    EXPECT_TRUE(notice().exists(ui::by::textContains("System Settings didn't open.")));
    // After a failed attempt the label falls back from its Again form to the first one.
    EXPECT_TRUE(notice().exists(ui::by::text("Open Menu Bar Settings")));
}

// Quitting has two effects to check: the application is terminated and the login item that was
// enabled is no longer registered.
TEST_F(NoticeWindowTest, QuitEndsTheProcessAndTheLoginItem) {
    application->finishLaunching();
    EXPECT_TRUE(notice().find("Quit Tovelin").press().has_value());
    desktop.runUntilIdle();
    EXPECT_TRUE(application->isTerminated());
    EXPECT_EQ(loginItem->status(), LoginItemStatus::notRegistered);
}

TEST_F(NoticeWindowTest, ClosingTheWindowEndsTheProcessToo) {
    application->finishLaunching();
    // Closing the window directly, without the Quit button, must lead to the same end state.
    delegate->window->close();
    desktop.runUntilIdle();
    EXPECT_TRUE(application->isTerminated());
    EXPECT_EQ(loginItem->status(), LoginItemStatus::notRegistered);
}

}  // namespace
}  // namespace tovelin::test
