// The first-run health check: offered once to a user without the Accessibility permission, marked
// done by any close of its window, and its card's three badges and buttons.
#include <gtest/gtest.h>

#include "HealthTestSupport.h"
#include "automation/HealthWizardController.h"
#include "platform/appkit/Window.h"
#include "platform/ui/HostingView.h"
#include "settings/PersistenceService.h"

namespace tovelin::test {
namespace {

using namespace platform::ui;
namespace appkit = platform::appkit;

// Here the view lives in the controller's own window, so show() is not called and the inherited
// ui() and settle() have no inspector to work on. Tests use card() and press() of this fixture
// instead. The permission is missing by default, since the check is offered only then.
class HealthWizardTest : public HealthTest {
  protected:
    explicit HealthWizardTest(bool trusted = false) : HealthTest(trusted) {}
    ~HealthWizardTest() override {
        // A test may end with the window open or already closed, hence the null check. The window
        // is put away before the base destructor removes the shared manager.
        if (auto window = wizard->window())
            window->orderOut();
    }

    // Needs an open window, as it dereferences it. The loop runs before the flush, so the returned
    // inspector shows the outcome of pending work. Tests call it again after a change instead of
    // keeping an old one.
    Inspector card() {
        auto inspector = inspect(*wizard->window());
        EXPECT_TRUE(inspector.has_value());
        desktop.runUntilIdle();
        inspector->flush();
        return *inspector;
    }
    // Leaves out the rendering, because a press such as Done closes the window; the next card()
    // renders what is left to see.
    void press(const std::string& title) {
        EXPECT_OK(card().find(by::kind(NodeKind::button).withLabel(title)).press());
        desktop.runUntilIdle();
    }
    // Loads the settings from storage again, so it tells whether the mark was saved, where
    // settings() tells only what the manager holds in memory.
    bool storedDone() {
        return PersistenceService::shared()->loadSettings()->hasCompletedHealthWizard;
    }

    std::shared_ptr<HealthWizardController> wizard = std::make_shared<HealthWizardController>();
};

class HealthWizardGrantedTest : public HealthWizardTest {
  protected:
    HealthWizardGrantedTest() : HealthWizardTest(true) {}
};

// With the permission there is nothing to ask for, so the offer itself sets the mark, in memory
// and in storage.
TEST_F(HealthWizardGrantedTest, WithThePermissionTheCheckIsDoneWithoutAWindow) {
    wizard->showIfNeeded();
    EXPECT_FALSE(wizard->window());
    EXPECT_TRUE(settings().hasCompletedHealthWizard);
    EXPECT_TRUE(storedDone());
}

TEST_F(HealthWizardTest, TheWindowOpensOnceAndAnyCloseMarksTheCheckDone) {
    wizard->showIfNeeded();
    auto window = wizard->window();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->title(), "Tovelin Health");
    EXPECT_EQ(window->titleVisibility(), appkit::TitleVisibility::hidden);
    EXPECT_TRUE(window->titlebarAppearsTransparent());
    EXPECT_TRUE(window->isMovableByWindowBackground());
    EXPECT_EQ(window->contentSize(), (platform::Size{720, 600}));
    EXPECT_EQ(window->contentMinSize(), (platform::Size{640, 400}));
    // The window cannot be minimised: the mask must lack this bit, while the next check needs its
    // bit set.
    EXPECT_EQ(window->styleMask() & appkit::WindowStyle::miniaturizable, 0u);
    EXPECT_NE(window->styleMask() & appkit::WindowStyle::fullSizeContentView, 0u);
    EXPECT_EQ(window->effectiveAppearance(), "NSAppearanceNameDarkAqua");

    // Offered again while open: the same window comes forward.
    wizard->showIfNeeded();
    EXPECT_EQ(wizard->window(), window);
    EXPECT_TRUE(window->isVisible());
    // Being shown is not enough for the mark; it is the close that sets it.
    EXPECT_FALSE(settings().hasCompletedHealthWizard);

    // The close button marks it done like Done, and it is not offered again.
    window->performClose();
    desktop.runUntilIdle();
    // The controller lets go of its window on close. The local pointer keeps the object alive for
    // the visibility check that follows.
    EXPECT_FALSE(wizard->window());
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(storedDone());
    wizard->showIfNeeded();
    EXPECT_FALSE(wizard->window());
}

TEST_F(HealthWizardTest, TheCardShowsThePermissionAndItsOpenButtonLive) {
    wizard->showIfNeeded();
    Inspector ui = card();
    EXPECT_TRUE(ui.exists(by::text("Tovelin Health")));
    EXPECT_TRUE(ui.exists(by::text("Needs Action")));
    EXPECT_TRUE(ui.exists(by::text("Not Saved")));
    EXPECT_TRUE(ui.exists(by::text("Ready")));
    press("Open");
    EXPECT_EQ(desktop.desktop().openedURLs(),
              std::vector<std::string>{
                  "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility"});

    setTrusted(true);
    // A new inspector over the same window: the card has followed the permission without being
    // reopened.
    ui = card();
    EXPECT_TRUE(ui.exists(by::text("OK")));
    EXPECT_FALSE(ui.find(by::kind(NodeKind::button).withLabel("Open")));
}

TEST_F(HealthWizardTest, SaveIsRefusedUntilTheItemsAreHealthyAndArrangeMarksItsBadge) {
    // Stale geometry makes Save refuse, so the badge must stay at "Not Saved" and the hint appears
    // in its place.
    answerSnapshots({snapshotWith(StatusItemGeometryConfidence::stale)});
    wizard->showIfNeeded();
    press("Save");
    Inspector ui = card();
    EXPECT_TRUE(ui.exists(
        by::text("Run Arrange Now after Accessibility is granted, then save a restore point.")));
    EXPECT_TRUE(ui.exists(by::text("Not Saved")));

    answerSnapshots({healthySnapshot()});
    // Save reads the health at the press, so the same open card now succeeds.
    press("Save");
    ui = card();
    EXPECT_TRUE(ui.exists(by::text("Restore point saved.")));
    EXPECT_TRUE(ui.exists(by::text("Saved")));
    EXPECT_TRUE(settings().layoutRescueRestorePoint.has_value());

    press("Arrange");
    // The badge does not change with the press; it turns to "Run" once the repair has finished,
    // which takes virtual time.
    EXPECT_TRUE(card().exists(by::text("Ready")));
    desktop.runUntil([&] { return card().exists(by::text("Run")); }, 60);
    EXPECT_TRUE(card().exists(by::text("Run")));
    // The snapshot is healthy at the first look, hence one check, and the reason tells this repair
    // from those of the Health tab.
    EXPECT_TRUE(logged("MenuBarProfileWorkflow",
                       "Health repair reached healthy snapshot after 1 check(s) "
                       "reason=health-wizard"));
}

TEST_F(HealthWizardTest, AnEarlierRestorePointReadsSavedAndDoneClosesAFreshCard) {
    // An empty snapshot is enough, because the badge asks whether a restore point exists and not
    // what is in it.
    manager->settings.modify(
        [](TovelinSettings& s) { s.layoutRescueRestorePoint = TovelinLayoutSnapshot{}; });
    // showWindow() opens without the conditions of showIfNeeded(), which is why it also works
    // below after the check is marked done.
    wizard->showWindow();
    EXPECT_TRUE(card().exists(by::text("Saved")));
    // A refused Save keeps the badge on the earlier restore point.
    answerSnapshots({snapshotWith(StatusItemGeometryConfidence::missing)});
    press("Save");
    EXPECT_TRUE(card().exists(by::text("Saved")));

    press("Done");
    EXPECT_FALSE(wizard->window());
    EXPECT_TRUE(storedDone());

    // Opened again by hand, the card starts afresh.
    wizard->showWindow();
    // The refused Save had left this hint on the earlier card; its absence shows that the message
    // is not carried over.
    EXPECT_FALSE(card().exists(by::textContains("Run Arrange Now after")));
}

}  // namespace
}  // namespace tovelin::test
