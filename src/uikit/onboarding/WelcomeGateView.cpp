/*
 * Assembles the gate around one page at a time and carries out what its buttons ask. body()
 * obtains the state handles, bundles them in Live, picks the page by number and puts the dots and
 * navigation below it. Each button holds a copy of the view and of Live, and calls a method that
 * writes the state or finishes the gate. The page number stays within 0 to 4 because the
 * constructor and both navigation methods clamp it.
 */
#include "uikit/onboarding/WelcomeGateView.h"

#include <algorithm>
#include <limits>

#include "platform/appkit/Application.h"
#include "uikit/VellButtons.h"
#include "uikit/system/VellWindowContentSync.h"

namespace tovelin::vellui {

using namespace platform::ui;

namespace {

constexpr double kGateUnbounded = std::numeric_limits<double>::infinity();

// Dots fill cumulatively: on page 2 the dots 0, 1 and 2 are teal while 3 and 4 stay faint. They
// have a fixed height but no fixed width, and the animation is tied to currentPage.
Node progressDots(int currentPage) {
    std::vector<Node> dots;
    for (int i = 0; i < WelcomeGateView::totalPages; ++i) {
        dots.push_back(
            Capsule()
                .fill(i <= currentPage ? Color(gateTeal()) : Color::white().opacity(0.15))
                .frame(mod::Frame{.height = 4, .maxWidth = kGateUnbounded})
                .testId("welcome-gate-dot-" + std::to_string(i)));
    }
    return HStack(std::move(dots))
        .spacing(4)
        .animation(Animation::easeInOut(0.3), currentPage)
        .padding(EdgeInsets{0, 60, 16, 60});
}

}  // namespace

// In the initializer list the parameter names hide the fields, so both the test and the move of
// permissionConfig read the optional argument; an absent one gives the default configuration. An
// initialPage of 7 becomes 4, and -1 becomes 0.
WelcomeGateView::WelcomeGateView(
    std::string appName, std::string appIcon, std::vector<WelcomeGateIconText> features,
    std::optional<WelcomeGatePermissionConfig> permissionConfig, int initialPage,
    std::optional<std::string> secondaryCompletionActionLabel,
    std::optional<std::string> secondaryCompletionAccessibilityIdentifier,
    std::function<void()> onSecondaryCompletion, std::function<void(int)> onPageChange,
    std::function<void()> onComplete)
    : appName(std::move(appName)),
      appIcon(std::move(appIcon)),
      features(std::move(features)),
      permissionConfig(permissionConfig ? std::move(*permissionConfig)
                                        : WelcomeGatePermissionConfig::defaultConfig()),
      secondaryCompletionActionLabel(std::move(secondaryCompletionActionLabel)),
      secondaryCompletionAccessibilityIdentifier(
          std::move(secondaryCompletionAccessibilityIdentifier)),
      onSecondaryCompletion(std::move(onSecondaryCompletion)),
      onPageChange(std::move(onPageChange)),
      onComplete(std::move(onComplete)),
      startPage_(std::clamp(initialPage, 0, totalPages - 1)) {}

Node WelcomeGateView::body(Scope& s) const {
    // The values fill Live by position, so their order must follow its declaration: page,
    // direction, grants, link flag, dismiss. Two neighbouring states are both bool only by type,
    // not by position, so keep this list and the struct in step.
    Live live{
        s.state("currentPage", startPage_), s.state("navigateForward", true),
        s.stateWith<std::vector<bool>>("permissionGrantedStates",
                                       [this] {
                                           // One entry per section, in section order, since
                                           // permissionPage() looks the grants up by index.
                                           std::vector<bool> states;
                                           for (const auto& section : permissionConfig.sections)
                                               states.push_back(section.initiallyGranted);
                                           return states;
                                       }),
        s.state("outboundActionInFlight", false), s.dismiss()};
    // Read once, so the page, the dots and the buttons built below agree on the same number.
    const int page = *live.currentPage;
    const platform::Size size = WelcomeGateLayoutPolicy::windowSize(productKey());

    // Every action reads the gate as it is now; the view value is copied into it.
    s.onReceive(platform::appkit::Application::didBecomeActiveNotification,
                [gate = *this, live](const platform::Notification&) {
                    gate.refreshPermissionGrants(live);
                });

    Node current;
    // Page 0 has no case of its own and is built by the default branch. The workflow page is taken
    // as it comes, while the others get their stack or scroll view here.
    switch (page) {
        case 1:
            current = VStack(walkthroughPage()).spacing(24).padding(EdgeInsets::symmetric(40, 0));
            break;
        case 2:
            current = workflowPage();
            break;
        case 3:
            current =
                VStack(philosophyPage()).spacing(20).padding(EdgeInsets::symmetric(21.034, 13));
            break;
        case 4:
            current =
                ScrollView(permissionPage(live), Axis::vertical, true)
                    .frame(mod::Frame{.maxWidth = kGateUnbounded, .maxHeight = kGateUnbounded});
            break;
        default:
            current = VStack(welcomePage()).spacing(20).padding(32);
            break;
    }
    // The page number in the id makes each page a distinct node, so a change counts as one page
    // leaving and another arriving, which is what the transition needs. Clipping keeps moving
    // pages inside the area.
    Node pageArea = ZStack(std::move(current)
                               .id("gate-page-" + std::to_string(page))
                               .transition(pagerTransition(*live.navigateForward)))
                        .frame(mod::Frame{.maxWidth = kGateUnbounded, .maxHeight = kGateUnbounded})
                        .clipShape(Shape::rectangle());

    // Page 0 has nothing before it and so no Back button; the spacer in the row below still holds
    // the trailing buttons at the far edge.
    Node back = when(page >= 1, [&] {
        return Button("Back", [gate = *this, live] { gate.goBack(live); })
            .buttonStyle(ButtonStyle::plain())
            .foreground(Color::white())
            .font(Font::system(14));
    });
    Node trailing;
    if (page < totalPages - 1) {
        trailing = Button("Next", [gate = *this, live] { gate.goNext(live); })
                       .buttonStyle(OnboardingPrimaryButtonStyle{9, 16, 8})
                       .accessibilityLabel("Next")
                       .testId("welcome-next")
                       .accessibilityTrait("button");
    } else {
        // The label alone decides whether this button appears. If onSecondaryCompletion is empty,
        // a press still completes and dismisses the gate.
        Node secondary = when(secondaryCompletionActionLabel.has_value(), [&] {
            return Button(*secondaryCompletionActionLabel,
                          [gate = *this, live] { gate.finishWithSecondaryAction(live); })
                .buttonStyle(VellActionButtonStyle(false, false, false, false))
                .controlSize(ControlSize::regular)
                .font(Font::system(14, Font::Weight::medium))
                .testId(secondaryCompletionAccessibilityIdentifier.value_or(""));
        });
        trailing =
            HStack(std::move(secondary),
                   Button("Start Using " + appName, [gate = *this, live] { gate.finish(live); })
                       .buttonStyle(OnboardingPrimaryButtonStyle{10, 20, 9}))
                .spacing(10);
    }
    Node navigation = HStack(std::move(back), Spacer(), std::move(trailing).id("gate-trailing"))
                          .spacing(0)
                          .padding(EdgeInsets{0, 40, 30, 40});

    // The inner frame fixes the content size and the outer one accepts a larger host. The
    // background comes after both, so it covers the whole host area and not just the content.
    Node gate = VStack(std::move(pageArea), progressDots(page), std::move(navigation))
                    .spacing(0)
                    .frame(size.width, size.height)
                    .frame(mod::Frame{.maxWidth = kGateUnbounded, .maxHeight = kGateUnbounded})
                    .background(gateBackground());
    // onAppear reports the starting page and onChange the later ones: a gate opened on page 2
    // reports 2, then 3 after Next.
    return vellWindowContentSize(std::move(gate), size, true)
        .onAppear([callback = onPageChange, live] {
            if (callback)
                callback(*live.currentPage);
        })
        .onChange(page, [callback = onPageChange](int changed) {
            if (callback)
                callback(changed);
        });
}

// The direction is set before the page, because body() chooses the transition's edges from it. On
// the last page min(4 + 1, 4) leaves the page at 4.
void WelcomeGateView::goNext(const Live& live) const {
    live.navigateForward.set(true);
    withAnimation(Animation::easeInOut(0.3),
                  [&] { live.currentPage.set(std::min(*live.currentPage + 1, totalPages - 1)); });
}

// Mirrors goNext(), with the lower bound: from page 0, max(-1, 0) stays at 0.
void WelcomeGateView::goBack(const Live& live) const {
    live.navigateForward.set(false);
    withAnimation(Animation::easeInOut(0.3),
                  [&] { live.currentPage.set(std::max(*live.currentPage - 1, 0)); });
}

// The callback runs before the dismissal, while the gate is still up. Either function may be empty
// and is then skipped.
void WelcomeGateView::finish(const Live& live) const {
    if (onComplete)
        onComplete();
    if (live.dismiss)
        live.dismiss();
}

// onComplete runs here too, so a caller that handles general completion there need not repeat it
// in onSecondaryCompletion, which has already run by then.
void WelcomeGateView::finishWithSecondaryAction(const Live& live) const {
    if (onSecondaryCompletion)
        onSecondaryCompletion();
    if (onComplete)
        onComplete();
    if (live.dismiss)
        live.dismiss();
}

void WelcomeGateView::refreshPermissionGrants(const Live& live) const {
    // This refers to the stored list, so the answers gather in a separate vector that replaces it
    // after the loop has finished reading.
    const std::vector<bool>& current = *live.permissionGrantedStates;
    std::vector<bool> answers;
    answers.reserve(permissionConfig.sections.size());
    for (std::size_t i = 0; i < permissionConfig.sections.size(); ++i) {
        const auto& section = permissionConfig.sections[i];
        if (section.refreshGranted) {
            answers.push_back(section.refreshGranted());
        } else {
            // A section that cannot be asked keeps its present value. With states {false, true}, a
            // first section that now answers true and a second without refreshGranted, the result
            // is {true, true}.
            answers.push_back(i < current.size() ? current[i] : section.initiallyGranted);
        }
    }
    live.permissionGrantedStates.set(std::move(answers));
}

}  // namespace tovelin::vellui
