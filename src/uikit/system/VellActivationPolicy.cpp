/*
 * Applies the Dock icon choice and keeps re-checking it for a short while, so a policy changed in
 * the meantime is set back. The entry points first leave automated environments alone; enforce()
 * then alternates with scheduleCheck(), passing a falling count of checks that ends the chain.
 * enforce() has no such guard of its own.
 */
#include "uikit/system/VellActivationPolicy.h"

#include <optional>
#include <string>

#include "platform/appkit/Application.h"
#include "platform/foundation/ProcessContext.h"
#include "platform/runtime/Task.h"
#include "uikit/system/VellDistribution.h"

namespace tovelin {

using platform::Async;
using platform::seconds;
using platform::appkit::Application;
using platform::appkit::ApplicationActivationPolicy;

namespace {

void setIfDifferent(Application& app, bool showDockIcon) {
    auto wanted = VellActivationPolicy::wantedPolicy(showDockIcon);
    if (app.activationPolicy() != wanted)
        app.setActivationPolicy(wanted);
}

// One re-check after `delay`: the cancellation of the sleep is ignored, the check runs anyway.
void scheduleCheck(bool showDockIcon, int remainingChecks, double delay, bool reassertFirst) {
    // The values go in as arguments, not captures: a coroutine keeps its parameters in its own
    // frame, so they outlive this call and the lambda.
    platform::spawn(
        [](bool show, int remaining, double wait, bool reassert) -> Async<void> {
            bool slept = co_await platform::sleep(seconds(wait));
            (void)slept;
            if (reassert) {
                if (auto app = Application::sharedIfExists())
                    setIfDifferent(*app, show);
            }
            VellActivationPolicy::enforce(show, remaining - 1);
        },
        showDockIcon, remainingChecks, delay, reassertFirst);
}

}  // namespace

ApplicationActivationPolicy VellActivationPolicy::wantedPolicy(bool showDockIcon) {
    return showDockIcon ? ApplicationActivationPolicy::regular
                        : ApplicationActivationPolicy::accessory;
}

bool VellActivationPolicy::isAutomatedEnvironment() {
    auto context = platform::ProcessContext::current();
    // Presence alone decides: CI counts even when its value is empty or "false".
    if (context->environment.count("CI") != 0 || context->environment.count("GITHUB_ACTIONS") != 0)
        return true;
    const auto& bundle = context->mainBundle;
    // An empty bundle identifier is passed on as nullopt, so the test check sees it as absent.
    std::optional<std::string> identifier;
    if (!bundle.bundleIdentifier.empty())
        identifier = bundle.bundleIdentifier;
    return isRunningUnderTests(context->environment, context->processName, identifier,
                               bundle.bundlePath);
}

void VellActivationPolicy::apply(bool showDockIcon) {
    if (isAutomatedEnvironment())
        return;
    // Unlike the scheduled paths, this sets the policy at once, without comparing, and makes no
    // re-checks. Only a visible Dock icon also activates the application.
    auto app = Application::shared();
    app->setActivationPolicy(wantedPolicy(showDockIcon));
    if (showDockIcon)
        app->activate();
}

void VellActivationPolicy::applyAtLaunch(bool showDockIcon) {
    if (isAutomatedEnvironment())
        return;
    platform::spawn([](bool show) { enforce(show, 10); }, showDockIcon);
}

void VellActivationPolicy::scheduleApply(bool showDockIcon) {
    if (isAutomatedEnvironment())
        return;
    // After the 0.1 s wait, a count of 4 gives five passes of enforce() when the application
    // object exists, spread over about 1.4 s.
    platform::spawn(
        [](bool show) -> Async<void> {
            bool slept = co_await platform::sleep(seconds(0.1));
            (void)slept;
            enforce(show, 4);
        },
        showDockIcon);
}

// The count is of checks still to come, so 0 still sets the policy once and then stops. From 10,
// with the application present, checks run 0.35 s apart for about 3.5 s; without it, the retries
// give up after about 1 s. Both waits draw on the same count, so a late application object leaves
// fewer re-checks.
void VellActivationPolicy::enforce(bool showDockIcon, int remainingChecks) {
    if (auto app = Application::sharedIfExists()) {
        setIfDifferent(*app, showDockIcon);
        if (remainingChecks < 1)
            return;
        scheduleCheck(showDockIcon, remainingChecks, 0.35, /*reassertFirst=*/true);
        return;
    }
    // Waiting for the application object spends one check per retry.
    if (remainingChecks < 1)
        return;
    scheduleCheck(showDockIcon, remainingChecks, 0.1, /*reassertFirst=*/false);
}

}  // namespace tovelin
