/*
 * Shows one page at a time, chosen by an index state, with a direction state that tells the
 * transition which way to slide. Back and Next change both states through one shared `step`, and
 * the page, the progress row and the buttons are then drawn from the new index. The last page
 * swaps Next for a button that calls `onComplete`.
 */
#include "onboarding/WelcomeView.h"

#include <limits>
#include <string>
#include <vector>

#include "menubar/scan/AccessibilityService.h"
#include "onboarding/OnboardingLook.h"
#include "onboarding/PermissionPage.h"
#include "onboarding/VellPromisePage.h"
#include "onboarding/WalkthroughPages.h"
#include "onboarding/WelcomeActionPage.h"

namespace tovelin {

using namespace platform::ui;

// Index 0 has no case of its own and falls to the default. The five cases and the default make up
// the six of `totalPages`, so adding a page means changing both.
Node welcomePage(int index) {
    switch (index) {
        case 1:
            return view(DontSkipPage{});
        case 2:
            return view(BrowseIconsPage{});
        case 3:
            return view(ZoneGuidePage{});
        case 4:
            return view(VellPromisePage{});
        case 5:
            return view(PermissionPage{AccessibilityService::shared()});
        default:
            return view(WelcomeActionPage{});
    }
}

namespace {

constexpr double kWelcomeUnbounded = std::numeric_limits<double>::infinity();

// Fills the segments up to and including the current page: on page 2, segments 0 to 2 are teal and
// 3 to 5 faint. The unbounded width lets them share the row.
Node progressRow(int currentPage) {
    std::vector<Node> segments;
    for (int i = 0; i < WelcomeView::totalPages; ++i) {
        segments.push_back(Capsule(true)
                               .fill(i <= currentPage ? Color(OnboardingPalette::teal())
                                                      : Color::white().opacity(0.15))
                               .frame(mod::Frame{.height = 4, .maxWidth = kWelcomeUnbounded})
                               .testId("welcome-progress-" + std::to_string(i)));
    }
    return HStack(std::move(segments))
        .spacing(4)
        .animation(Animation::easeInOut(0.3), currentPage)
        .padding(EdgeInsets{0, 60, 16, 60});
}

}  // namespace

Node WelcomeView::body(Scope& s) const {
    auto currentPage = s.state("currentPage", 0);
    auto navigateForward = s.state("navigateForward", true);
    const int page = *currentPage;
    // With six pages this is true from index 5 on.
    const bool last = page >= totalPages - 1;

    // Does not check the range itself. The buttons keep it: Back is present only from page 1 on,
    // and Next only before the last page.
    auto step = [currentPage, navigateForward](int by) {
        navigateForward.set(by > 0);
        withAnimation(Animation::easeInOut(0.3), [&] { currentPage.set(currentPage.get() + by); });
    };
    Node back = Button("Back", [step] { step(-1); })
                    .buttonStyle(ButtonStyle::borderless())
                    .font(Font::system(14))
                    .foreground(Color::white().opacity(0.9));
    // The callback is copied into the closure, and an empty one makes the press do nothing.
    Node forward = last ? Button("Get Started",
                                 [done = onComplete] {
                                     if (done)
                                         done();
                                 })
                              .buttonStyle(OnboardingPrimaryButtonStyle{10, 20, 9})
                        : Button("Next", [step] {
                              step(1);
                          }).buttonStyle(OnboardingPrimaryButtonStyle{9, 16, 8});

    // The id changes with the index, which makes each page a new view, so the transition runs even
    // though the surrounding stack stays. Clipping keeps the sliding pages inside their area, off
    // the progress row and buttons.
    return VStack(
               ZStack(welcomePage(page)
                          .id("page-" + std::to_string(page))
                          .transition(vellui::pagerTransition(*navigateForward)))
                   .frame(mod::Frame{.maxWidth = kWelcomeUnbounded, .maxHeight = kWelcomeUnbounded})
                   .clipShape(Shape::rectangle()),
               progressRow(page),
               HStack(when(page >= 1, std::move(back)), Spacer(),
                      std::move(forward).id(last ? "get-started" : "next"))
                   .padding(EdgeInsets{0, 40, 30, 40}))
        .spacing(0)
        .frame(700, 520)
        .background(view(OnboardingBackground{}));
}

}  // namespace tovelin
