// The welcome window and its pager: opening and bringing forward, the page buttons and progress
// segments, the page transitions, and the completion that every way of closing runs once.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "OnboardingTestSupport.h"
#include "onboarding/OnboardingLook.h"
#include "onboarding/WelcomeView.h"
#include "platform/appkit/Application.h"
#include "platform/ui/HostingView.h"
#include "settings/PersistenceService.h"

namespace tovelin {
namespace {

using namespace platform::ui;
namespace appkit = platform::appkit;

// Drives the welcome window through its controller and reads the rendered view tree back through
// an Inspector. open() shows the window, lets the desktop go idle and hands out an inspector, and
// next() presses its way through the pages. The two const helpers read what closing leaves behind,
// one from the trace of the fakes and one from the stored settings. The controller, desktop, fakes
// and manager come from the base fixture. After a press or a reopening the view is flushed before
// the tests look at it again, so that they see the new page.
class WelcomeWindowTest : public test::OnboardingTest {
  protected:
    // May be called again after a close: the window is taken from the controller anew, so the
    // inspector belongs to the one now on screen.
    Inspector open() {
        controller->show();
        desktop.runUntilIdle();
        auto window = controller->window();
        EXPECT_TRUE(window && window->isVisible());
        auto inspector = inspect(*window).value();
        inspector.flush();
        return inspector;
    }
    // Returns void because ASSERT_TRUE leaves its function with a plain return. A missing Next
    // button thus ends the pressing here, while the calling test carries on with the failure
    // recorded.
    static void next(Inspector& ui, int times = 1) {
        for (int i = 0; i < times; ++i) {
            ASSERT_TRUE(ui.find(by::text("Next").withKind(NodeKind::button)).press());
            ui.flush();
        }
    }
    // Matches by prefix, so whatever is recorded after the name does not matter.
    std::size_t healthChecks() const {
        return fakes.trace->starting("healthWizard.showIfNeeded").size();
    }
    // Reads through the persistence service and not the manager's settings in memory, so a flag
    // that was set but not saved gives false, as does a load that yields nothing.
    bool savedAsCompleted() const {
        auto stored = PersistenceService::shared()->loadSettings();
        return stored && stored->hasCompletedOnboarding;
    }
};

TEST_F(WelcomeWindowTest, OpensOneFixedDarkWindowAndBringsItForwardKeepingThePage) {
    auto ui = open();
    auto window = controller->window();
    EXPECT_EQ(window->styleMask(), 0x8003u);
    EXPECT_EQ(window->contentSize(), (platform::Size{700, 520}));
    EXPECT_EQ(window->appearance(), std::optional<std::string>("NSAppearanceNameDarkAqua"));
    EXPECT_EQ(window->titleVisibility(), appkit::TitleVisibility::hidden);
    EXPECT_TRUE(window->titlebarAppearsTransparent());
    EXPECT_TRUE(window->isMovableByWindowBackground());
    // With AppKit's release on close the window would give up a reference that its holders still
    // count on.
    EXPECT_FALSE(window->isReleasedWhenClosed());
    EXPECT_TRUE(window->isKeyWindow());
    EXPECT_TRUE(appkit::Application::shared()->isActive());
    EXPECT_TRUE(ui.find("Welcome to Tovelin"));

    // Two presses lead from the first page to the third, so a show() that reset the pager would be
    // caught by the page check below.
    next(ui, 2);
    EXPECT_TRUE(ui.find(by::type("BrowseIconsPage")));
    controller->show();
    desktop.runUntilIdle();
    EXPECT_EQ(controller->window(), window);
    ui.flush();
    EXPECT_TRUE(ui.find(by::type("BrowseIconsPage")));
    // Counts over the whole application, since a second window beside the first would go unnoticed
    // if only the controller were asked.
    std::size_t ours = 0;
    for (auto& w : appkit::Application::shared()->windows())
        ours += w->isVisible() ? 1 : 0;
    EXPECT_EQ(ours, 1u);
}

TEST_F(WelcomeWindowTest, ButtonsAndProgressFollowThePage) {
    auto ui = open();
    const std::vector<std::string> pages = {"WelcomeActionPage", "DontSkipPage",
                                            "BrowseIconsPage",   "ZoneGuidePage",
                                            "VellPromisePage",   "PermissionPage"};
    // Checked before the loop, which indexes the list of names up to totalPages.
    ASSERT_EQ(static_cast<int>(pages.size()), WelcomeView::totalPages);
    for (int page = 0; page < WelcomeView::totalPages; ++page) {
        SCOPED_TRACE(pages[page]);
        EXPECT_TRUE(ui.find(by::type(pages[page])));
        const bool last = page == WelcomeView::totalPages - 1;
        // Back is missing on page 0 only, and each page has exactly one of Next and Get Started.
        EXPECT_EQ(ui.exists(by::text("Back").withKind(NodeKind::button)), page >= 1);
        EXPECT_EQ(ui.exists(by::text("Next").withKind(NodeKind::button)), !last);
        EXPECT_EQ(ui.exists(by::text("Get Started").withKind(NodeKind::button)), last);
        // The fill is cumulative: on page 2 three segments must be teal and the other three white
        // at 0.15 opacity.
        int teal = 0;
        for (int i = 0; i < WelcomeView::totalPages; ++i) {
            auto segment = ui.find(by::id("welcome-progress-" + std::to_string(i)));
            ASSERT_TRUE(segment);
            auto* fill = segment.modifier<mod::FillMod>();
            ASSERT_TRUE(fill);
            if (fill->paint == Paint(OnboardingPalette::teal()))
                ++teal;
            else
                EXPECT_EQ(fill->paint, Paint(Color::white().opacity(0.15)));
        }
        EXPECT_EQ(teal, page + 1);
        // The content stays clear of the title bar it runs under (its close button), and the
        // page's buttons inside the window.
        for (auto& text : ui.findAll(by::kind(NodeKind::text)))
            EXPECT_GE(text.frame().minY(), platform::appkit::Window::titleBarHeight) << text.text();
        // findAll() gives nothing for a button the page lacks, so all three names can be tried on
        // every page. 520 is the window's content height.
        for (const char* button : {"Back", "Next", "Get Started"})
            for (auto& b : ui.findAll(by::text(button).withKind(NodeKind::button)))
                EXPECT_LE(b.frame().maxY(), 520) << button;
        if (!last)
            next(ui);
    }
    // The loop has stopped on the last page, the only one with this button.
    auto getStarted = ui.find(by::text("Get Started").withKind(NodeKind::button));
    EXPECT_EQ(
        getStarted.node().modifier<mod::ButtonStyleMod>()->style.parameters.at("cornerRadius"),
        AttributeValue(10.0));
}

TEST_F(WelcomeWindowTest, PagesSlideInFromTheSideTheUserMovesTowards) {
    auto ui = open();
    auto hosting =
        std::dynamic_pointer_cast<HostingController>(controller->window()->contentViewController());
    ASSERT_TRUE(hosting);
    auto host = hosting->hostingView()->host();
    ASSERT_TRUE(host);
    // Turns the page transitions into strings of direction, transition and animation, then clears
    // the host's records, so each call reports only what happened since the one before. Records of
    // other views are skipped by their identity.
    auto sides = [&] {
        std::vector<std::string> out;
        for (const auto& record : host->transitions()) {
            if (record.identity.find("page-") == std::string::npos)
                continue;
            out.push_back(std::string(record.inserted ? "in:" : "out:") +
                          record.transition.describe() + "/" +
                          (record.animation ? record.animation->describe() : "none"));
        }
        host->clearTransitions();
        return out;
    };
    // Called only for its clearing: a page insertion recorded while the window opened would
    // otherwise end up in forward.
    sides();
    next(ui);
    auto forward = sides();
    ASSERT_TRUE(ui.find(by::text("Back").withKind(NodeKind::button)).press());
    ui.flush();
    auto backward = sides();
    const std::string fade = Transition::opacity().describe();
    const std::string ease = Animation::easeInOut(0.3).describe();
    // The first edge is where the new page enters, the second where the old one leaves. Both fade
    // as they move and share the same 0.3 s ease.
    auto expected = [&](Edge in, Edge out) {
        return std::vector<std::string>{
            "out:" + Transition::opacity().combined(Transition::move(out)).describe() + "/" + ease,
            "in:" + Transition::opacity().combined(Transition::move(in)).describe() + "/" + ease};
    };
    // The order in which the host records removal and insertion is not part of the check, so both
    // sides are sorted before they are compared.
    auto sorted = [](std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
    };
    EXPECT_EQ(sorted(forward), sorted(expected(Edge::trailing, Edge::leading)));
    EXPECT_EQ(sorted(backward), sorted(expected(Edge::leading, Edge::trailing)));
    EXPECT_TRUE(ui.find(by::type("WelcomeActionPage")));
}

TEST_F(WelcomeWindowTest, EveryWayOfClosingCompletesOnceAndOffersTheHealthCheckLater) {
    struct Case {
        const char* name;
        bool getStarted;
    };
    for (const Case c : {Case{"close button on the first page", false},
                         Case{"Get Started on the last page", true}}) {
        SCOPED_TRACE(c.name);
        // The first case leaves the flag set and a health check in the trace. Clearing both gives
        // the second case the same start, so its counts begin at 0 again.
        TovelinSettings fresh = manager->settings.get();
        fresh.hasCompletedOnboarding = false;
        manager->settings.set(fresh);
        fakes.trace->take();
        auto ui = open();
        auto window = controller->window();
        if (c.getStarted) {
            next(ui, WelcomeView::totalPages - 1);
            ASSERT_TRUE(ui.find(by::text("Get Started").withKind(NodeKind::button)).press());
        } else {
            window->performClose();
        }
        // The loop does not run between the close and these checks, so hiding the window, letting
        // go of it and saving the flag must all be done when the closing call returns.
        EXPECT_FALSE(window->isVisible());
        EXPECT_FALSE(controller->window());
        EXPECT_TRUE(manager->settings.get().hasCompletedOnboarding);
        EXPECT_TRUE(savedAsCompleted());
        // The health check comes with a delay: nothing yet after 0.2 s, one check by 0.3 s in all.
        desktop.runFor(0.2);
        EXPECT_EQ(healthChecks(), 0u);
        desktop.runFor(0.1);
        EXPECT_EQ(healthChecks(), 1u);

        window->close();  // a second close has nothing left to complete
        // A full second is well past the 0.3 s the first check needed, so a second one would have
        // shown up.
        desktop.runFor(1);
        EXPECT_EQ(healthChecks(), 1u);
    }
}

TEST_F(WelcomeWindowTest, ALaterShowBuildsAFreshWindowAtTheFirstPage) {
    auto ui = open();
    next(ui, 3);
    // Holding the closed window keeps its address from being used again, so the pointers compared
    // below cannot be equal by chance.
    auto first = controller->window();
    first->performClose();
    auto again = open();
    EXPECT_NE(controller->window(), first);
    EXPECT_TRUE(again.find(by::type("WelcomeActionPage")));
    EXPECT_FALSE(again.exists(by::text("Back").withKind(NodeKind::button)));
}

}  // namespace
}  // namespace tovelin
