// The Dock-icon policy: the immediate apply, and the re-check chains on the virtual clock that
// put the wanted policy back, wait for the application object, overlap, and stand still in
// automated runs.
#include <gtest/gtest.h>

#include <vector>

#include "../UikitTestSupport.h"
#include "platform/appkit/Application.h"
#include "uikit/system/VellActivationPolicy.h"

namespace tovelin {
namespace {

using platform::appkit::Application;
using platform::appkit::ApplicationActivationPolicy;
using test::UikitTest;
constexpr auto regular = ApplicationActivationPolicy::regular;
constexpr auto accessory = ApplicationActivationPolicy::accessory;

class ActivationPolicyTest : public UikitTest {
  protected:
    std::shared_ptr<Application> app = Application::shared();
    /// Something else sets `policy` at `at` seconds from now.
    void flipAt(double at, ApplicationActivationPolicy policy) {
        platform::mainLoop().postAfter(platform::seconds(at), [this, policy] {
            Application::shared()->changeActivationPolicyExternally(policy);
        });
    }
};

TEST_F(ActivationPolicyTest, ApplySetsAtOnceAndActivatesOnlyWhenShowing) {
    app->setActivationPolicy(regular);
    VellActivationPolicy::apply(true);
    EXPECT_EQ(app->activationPolicy(), regular);
    EXPECT_TRUE(app->isActive());  // activated even though the policy already matched

    app->deactivate();
    VellActivationPolicy::apply(false);
    EXPECT_EQ(app->activationPolicy(), accessory);
    EXPECT_FALSE(app->isActive());
}

TEST_F(ActivationPolicyTest, LaunchChainRestoresThePolicyForThreeAndAHalfSeconds) {
    app->setActivationPolicy(regular);
    VellActivationPolicy::applyAtLaunch(false);
    EXPECT_EQ(app->activationPolicy(), regular);  // the first check runs on the next turn
    desktop.runUntilIdle();
    EXPECT_EQ(app->activationPolicy(), accessory);

    // Checks at 0, 0.35, …, 3.5 s.
    flipAt(0.9, regular);
    desktop.runFor(0.95);
    EXPECT_EQ(app->activationPolicy(), regular);
    desktop.runFor(0.35);  // within one spacing it is put back
    EXPECT_EQ(app->activationPolicy(), accessory);

    flipAt(3.4 - 1.3, regular);  // before the last check: put back once more
    desktop.runFor(3.55 - 1.3);
    EXPECT_EQ(app->activationPolicy(), accessory);
    flipAt(0.05, regular);  // after the last check: nobody puts it back
    desktop.runFor(2);
    EXPECT_EQ(app->activationPolicy(), regular);
}

TEST_F(ActivationPolicyTest, ScheduledChainStartsAfterATenthAndEndsAtOneAndAHalfSeconds) {
    app->setActivationPolicy(accessory);
    VellActivationPolicy::scheduleApply(true);
    desktop.runFor(0.09);
    EXPECT_EQ(app->activationPolicy(), accessory);
    desktop.runFor(0.02);
    EXPECT_EQ(app->activationPolicy(), regular);
    EXPECT_FALSE(app->isActive());  // the chain never activates

    flipAt(1.39 - 0.11, accessory);
    desktop.runFor(1.39 - 0.11 + 0.12);  // the last check, at 1.5 s, restores it
    EXPECT_EQ(app->activationPolicy(), regular);
    flipAt(0.05, accessory);
    desktop.runFor(2);
    EXPECT_EQ(app->activationPolicy(), accessory);
}

TEST_F(ActivationPolicyTest, EnforceWithoutChecksLeftMakesOneCheckAndSchedulesNothing) {
    for (int remaining : {0, -3}) {
        SCOPED_TRACE(remaining);
        app->setActivationPolicy(regular);
        VellActivationPolicy::enforce(false, remaining);
        EXPECT_EQ(app->activationPolicy(), accessory);
        flipAt(0.01, regular);
        desktop.runFor(1);
        EXPECT_EQ(app->activationPolicy(), regular);
    }
}

TEST_F(ActivationPolicyTest, WaitingForTheApplicationObjectSpendsOneCheckPerRetry) {
    Application::resetShared();
    ASSERT_FALSE(Application::sharedIfExists());
    VellActivationPolicy::enforce(false, 3);
    desktop.runFor(0.25);  // two retries spent
    auto late = Application::shared();
    late->setActivationPolicy(regular);
    desktop.runFor(0.06);  // the third retry finds it: one check, nothing left after it
    EXPECT_EQ(late->activationPolicy(), accessory);
    late->setActivationPolicy(regular);
    desktop.runFor(2);
    EXPECT_EQ(late->activationPolicy(), regular);

    Application::resetShared();
    VellActivationPolicy::enforce(false, 2);
    desktop.runFor(0.25);  // both retries spent before the object exists
    auto later = Application::shared();
    later->setActivationPolicy(regular);
    desktop.runFor(2);
    EXPECT_EQ(later->activationPolicy(), regular);
}

TEST_F(ActivationPolicyTest, OverlappingChainsEachKeepTheirOwnValue) {
    app->setActivationPolicy(regular);
    double now = 0;
    auto runTo = [&](double t) {
        desktop.runFor(t - now);
        now = t;
    };
    VellActivationPolicy::enforce(false, 2);  // checks at 0, 0.35, 0.7
    runTo(0.1);
    VellActivationPolicy::enforce(true, 2);  // checks at 0.1, 0.45, 0.8
    struct Sample {
        double at;
        ApplicationActivationPolicy policy;
    };
    for (auto sample : {Sample{0.2, regular}, Sample{0.4, accessory}, Sample{0.5, regular},
                        Sample{0.75, accessory}, Sample{0.85, regular}, Sample{3, regular}}) {
        SCOPED_TRACE(sample.at);
        runTo(sample.at);
        EXPECT_EQ(app->activationPolicy(), sample.policy);
    }
}

TEST_F(ActivationPolicyTest, AutomatedRunsChangeNothing) {
    for (const char* key : {"CI", "GITHUB_ACTIONS", "XCTestConfigurationFilePath"}) {
        SCOPED_TRACE(key);
        desktop.context().environment = {{key, "false"}};
        EXPECT_TRUE(VellActivationPolicy::isAutomatedEnvironment());
        app->setActivationPolicy(regular);
        VellActivationPolicy::apply(false);
        VellActivationPolicy::applyAtLaunch(false);
        VellActivationPolicy::scheduleApply(false);
        desktop.runFor(4);
        EXPECT_EQ(app->activationPolicy(), regular);
    }
    desktop.context().environment.clear();
    desktop.context().mainBundle.bundleIdentifier = "com.tovelin.appTests";
    EXPECT_TRUE(VellActivationPolicy::isAutomatedEnvironment());
}

}  // namespace
}  // namespace tovelin
