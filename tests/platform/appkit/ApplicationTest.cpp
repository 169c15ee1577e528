// The application object: activation policy (also changed behind the program's back), activation,
// termination with the delegate's answer, Dock badge, beep, appearance, pasteboard and the
// responder chain's paste into a hosted text field.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/appkit/Application.h"
#include "platform/appkit/Pasteboard.h"
#include "platform/appkit/Window.h"
#include "platform/desktop/InputWorld.h"
#include "platform/events/Event.h"
#include "platform/runtime/NotificationCenter.h"
#include "platform/ui/HostingView.h"
#include "support/TestDesktop.h"

namespace tovelin::platform::appkit {
namespace {

using tovelin::test::ScenarioBuilder;
using tovelin::test::TestDesktop;

// Tests the shared application object against a simulated desktop on which another application,
// Editor, starts in front. The desktop keeps its own record of activation policy and front
// process, so the tests change one side and check the other, running the loop where news from the
// desktop has to travel back. Later tests follow termination through a delegate, match
// appearances, count pasteboard changes and send an action to a focused field. The application is
// one shared object, so it is reset around each test, by the fixture or by the test itself.
class ApplicationTest : public ::testing::Test {
  protected:
    // The desktop member is built before SetUp() and destroyed after TearDown(), so both resets
    // happen while a desktop exists.
    void SetUp() override { Application::resetShared(); }
    void TearDown() override { Application::resetShared(); }
    TestDesktop d{ScenarioBuilder().laptop().app("com.example.editor", "Editor").front().build()};
};

TEST_F(ApplicationTest, ActivationPolicyIsOurProcesssAndCanChangeBehindOurBack) {
    auto app = Application::shared();
    EXPECT_TRUE(app->setActivationPolicy(ApplicationActivationPolicy::accessory));
    EXPECT_EQ(app->activationPolicy(), ApplicationActivationPolicy::accessory);
    EXPECT_EQ(RunningApplication::current().activationPolicy(), 1);
    // Sets the policy on the desktop for our own process, past the application object. The 0 is
    // read back as regular, so activationPolicy() must ask the desktop and not repeat what was
    // last set through it.
    d.desktop().setActivationPolicy(d.desktop().selfPid(), 0);  // something else
    EXPECT_EQ(app->activationPolicy(), ApplicationActivationPolicy::regular);
    app->changeActivationPolicyExternally(ApplicationActivationPolicy::accessory);
    EXPECT_EQ(app->activationPolicy(), ApplicationActivationPolicy::accessory);
}

TEST_F(ApplicationTest, ActivateAndDeactivateMoveTheFrontApplication) {
    auto app = Application::shared();
    int became = 0;
    // With the posting queue the observer is called as part of the post, so the count can be
    // checked right after activate() without running the loop.
    auto token = NotificationCenter::defaultCenter().addObserver(
        Application::didBecomeActiveNotification, nullptr, NotificationQueue::posting,
        [&became](const Notification&) { ++became; });
    auto editor = d.pid("com.example.editor");
    EXPECT_EQ(d.desktop().frontmostPid(), editor);
    EXPECT_FALSE(app->isActive());
    app->activate(true);
    EXPECT_TRUE(app->isActive());
    EXPECT_EQ(d.desktop().frontmostPid(), d.desktop().selfPid());
    // Activating while already active posts nothing, so the count stays at 1.
    app->activate(true);
    EXPECT_EQ(became, 1);
    // The front goes back to Editor, which had it before us.
    app->deactivate();
    EXPECT_FALSE(app->isActive());
    EXPECT_EQ(d.desktop().frontmostPid(), editor);
    d.runUntilIdle();
    EXPECT_EQ(became, 1);  // the desktop's own activation notices change nothing more

    // The user brings us forward: the desktop activates us, and we hear of it on the loop.
    d.desktop().activate(d.desktop().selfPid());
    d.runUntilIdle();
    EXPECT_EQ(became, 2);
}

// Stands outside the fixture because Editor needs menus and a window here, so it resets the shared
// application itself. Each round opens and closes one window of ours: under accessory the front
// goes back to Editor, under regular we stay in front with no window left.
TEST(ApplicationActivation, WithoutADockIconOurLastWindowClosingGivesTheMenuBarBack) {
    Application::resetShared();
    TestDesktop desktop{ScenarioBuilder()
                            .laptop()
                            .app("com.example.editor", "Editor")
                            .menus({"File", "Edit"})
                            .window({300, 300, 500, 400}, 0, "Notes")
                            .front()
                            .build()};
    auto app = Application::shared();
    auto editor = desktop.pid("com.example.editor");
    struct Row {
        ApplicationActivationPolicy policy;
        bool givesBack;
    };
    // The accessory round goes first: it ends with Editor in front, so the regular round starts
    // from the same state.
    for (const Row row : {Row{ApplicationActivationPolicy::accessory, true},
                          Row{ApplicationActivationPolicy::regular, false}}) {
        SCOPED_TRACE(static_cast<int>(row.policy));
        app->setActivationPolicy(row.policy);
        auto settings = Window::make({100, 200, 720, 600}, WindowStyle::titled);
        app->activate(false);
        settings->makeKeyAndOrderFront();
        desktop.runUntilIdle();
        // Closing proves nothing about giving the front back unless we had it, so the test stops
        // here if we did not.
        ASSERT_EQ(desktop.desktop().frontmostPid(), desktop.desktop().selfPid());
        settings->close();
        desktop.runUntilIdle();
        // One flag drives both checks: true wants Editor in front and us inactive, false the
        // reverse.
        EXPECT_EQ(desktop.desktop().frontmostPid() == editor, row.givesBack);
        EXPECT_EQ(app->isActive(), !row.givesBack);
    }

    // A click on another application's window brings it to the front, as the window server does.
    app->activate(false);
    ASSERT_TRUE(app->isActive());
    auto input = desktop::InputWorld::of(desktop.desktopPointer());
    for (auto type : {events::EventType::leftMouseDown, events::EventType::leftMouseUp}) {
        events::Event click;
        click.type = type;
        // The Notes window starts at 300, 300 and measures 500 by 400, so 400 lies between 300 and
        // 800 and 450 between 300 and 700.
        click.location = {400, 450};  // event coordinates: inside the Notes window
        input->userInput(click);
    }
    desktop.runUntilIdle();
    EXPECT_EQ(desktop.desktop().frontmostPid(), editor);
    Application::resetShared();
}

// Gives the reply the test has set beforehand and logs what it is asked, in order. Its yes to
// ending after the last window sends a window's closing through the same question as terminate().
struct TerminationDelegate : ApplicationDelegate {
    TerminateReply reply = TerminateReply::terminateNow;
    std::vector<std::string> log;
    TerminateReply applicationShouldTerminate(Application&) override {
        log.push_back("should");
        return reply;
    }
    void applicationWillTerminate(Application&) override { log.push_back("will"); }
    bool applicationShouldTerminateAfterLastWindowClosed(Application&) override { return true; }
};

TEST_F(ApplicationTest, TerminateFollowsTheDelegatesAnswer) {
    auto app = Application::shared();
    auto delegate = std::make_shared<TerminationDelegate>();
    app->setDelegate(delegate);
    int ended = 0;
    // Counting the endings in a handler lets the test go on after the application has terminated.
    app->setTerminationHandler([&ended] { ++ended; });

    // Cancel drops the request at once. Later leaves it open until
    // replyToApplicationShouldTerminate(), where false drops it too. After either one the
    // application can be asked again.
    delegate->reply = TerminateReply::terminateCancel;
    app->terminate();
    EXPECT_FALSE(app->isTerminated());
    delegate->reply = TerminateReply::terminateLater;
    app->terminate();
    EXPECT_FALSE(app->isTerminated());
    app->replyToApplicationShouldTerminate(false);
    EXPECT_FALSE(app->isTerminated());

    // Closing the last window ends the application when the delegate says so.
    delegate->reply = TerminateReply::terminateNow;
    auto w = Window::make({0, 0, 300, 200}, WindowStyle::titled | WindowStyle::closable);
    w->makeKeyAndOrderFront();
    w->close();
    EXPECT_TRUE(app->isTerminated());
    EXPECT_EQ(ended, 1);
    // One "should" each for cancel, later and the window's closing. "will" comes once, because
    // only the last request was granted.
    EXPECT_EQ(delegate->log, (std::vector<std::string>{"should", "should", "should", "will"}));
}

TEST_F(ApplicationTest, DockBadgeBeepAppearanceAndPasteboard) {
    auto app = Application::shared();
    app->dockTile().badgeLabel = "1";
    EXPECT_EQ(app->dockTile().badgeLabel, "1");
    app->dockTile().badgeLabel.reset();
    app->beep();
    EXPECT_EQ(app->beepCount(), 1);

    std::vector<std::string> names = {AppearanceName::aqua, AppearanceName::darkAqua,
                                      AppearanceName::accessibilityHighContrastAqua,
                                      AppearanceName::accessibilityHighContrastDarkAqua};
    // No appearance has been set yet, so the match is plain aqua.
    EXPECT_EQ(app->bestMatchingAppearance(names), AppearanceName::aqua);
    app->setAppearance(AppearanceName::darkAqua);
    EXPECT_EQ(app->bestMatchingAppearance(names), AppearanceName::darkAqua);
    // The application's own appearance is still dark aqua here. Only clearing it with nullopt
    // makes the system's appearance the one that is matched.
    app->setSystemAppearance(AppearanceName::accessibilityHighContrastDarkAqua);
    app->setAppearance(std::nullopt);
    EXPECT_EQ(app->bestMatchingAppearance({AppearanceName::aqua, AppearanceName::darkAqua,
                                           AppearanceName::accessibilityHighContrastDarkAqua}),
              AppearanceName::accessibilityHighContrastDarkAqua);
    EXPECT_FALSE(AppearanceName::isKnown("NSAppearanceNameBogus"));

    auto pb = Pasteboard::general();
    // clearContents() returns the new change count, and setting a string afterwards does not raise
    // it, so the next clear gives exactly count + 1.
    int count = pb->clearContents();
    pb->setString("com.apple.menuextra.clock");
    EXPECT_EQ(pb->string(), "com.apple.menuextra.clock");
    EXPECT_EQ(pb->clearContents(), count + 1);
    EXPECT_FALSE(pb->string());
    Application::resetShared();
    // Resetting the application also starts the general pasteboard afresh, so neither text nor
    // count carries over to the next test.
    EXPECT_EQ(Pasteboard::general()->changeCount(), 0);
}

TEST_F(ApplicationTest, PasteGoesToTheFocusedFieldOfTheKeyWindow) {
    // The binding holds a raw pointer to this string, so it is declared before the controller and
    // the window and outlives those locals.
    auto text = std::make_shared<std::string>();
    auto controller = std::make_shared<ui::HostingController>(
        ui::TextField("Name", ui::Binding<std::string>::to(text.get())).testId("name"));
    auto w = Window::make({0, 0, 300, 100}, WindowStyle::titled);
    w->setContentViewController(controller);
    w->makeKeyAndOrderFront();
    Pasteboard::general()->clearContents();
    Pasteboard::general()->setString("Work");
    // False means that nobody took the action: a key window alone is not enough without a focused
    // field.
    EXPECT_FALSE(Application::shared()->sendAction("paste:"));  // nothing focused yet
    auto ui = ui::inspect(*w);
    ASSERT_TRUE(ui->find(ui::by::id("name")).focus().has_value());
    EXPECT_TRUE(Application::shared()->sendAction("paste:"));
    // The paste filled the empty field, and the binding carried the text on to the string.
    EXPECT_EQ(*text, "Work");
}

}  // namespace
}  // namespace tovelin::platform::appkit
