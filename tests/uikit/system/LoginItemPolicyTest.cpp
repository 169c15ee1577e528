// Start-at-login rules: eligible installs, setEnabled, the first-run question's table and the
// question asked once, through the login-item facade and modal alerts.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../UikitTestSupport.h"
#include "platform/appkit/Application.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/LoginItem.h"
#include "uikit/system/VellLoginItemPolicy.h"

namespace tovelin {
namespace {

using platform::Result;
using platform::UserDefaults;
using platform::system::LoginItem;
using platform::system::LoginItemOperation;
using platform::system::LoginItemStatus;
using test::UikitTest;
namespace appkit = platform::appkit;
using R = VellLoginItemDefaultPromptResult;

constexpr const char* key = "hasAnsweredLaunchAtLoginDefaultPrompt";

class LoginItemPolicyTest : public UikitTest {
  protected:
    void SetUp() override { previous = LoginItem::install(std::make_shared<LoginItem>()); }
    void TearDown() override {
        UikitTest::TearDown();
        LoginItem::install(previous);
    }
    LoginItem& item() { return *LoginItem::current(); }
    bool answered() { return UserDefaults::standard().boolean(key).value_or(false); }
    std::shared_ptr<LoginItem> previous;
};

TEST_F(LoginItemPolicyTest, EligibilityAndSetEnabled) {
    EXPECT_TRUE(VellLoginItemPolicy::isEligible("/Applications/Tovelin.app", "/Users/ada"));
    EXPECT_TRUE(
        VellLoginItemPolicy::isEligible("/Users/ada/Applications/Tovelin.app", "/Users/ada"));
    EXPECT_FALSE(
        VellLoginItemPolicy::isEligible("/Applications/DerivedData/Tovelin.app", "/Users/ada"));
    EXPECT_FALSE(VellLoginItemPolicy::isEligible("/Users/ada/Downloads/Tovelin.app", "/Users/ada"));

    int calls = 0;
    auto counted = [&calls]() -> Result<void> {
        ++calls;
        return {};
    };
    auto ineligible = VellLoginItemPolicy::setEnabled(true, key, "/tmp/Tovelin.app", "/Users/ada",
                                                      UserDefaults::standard(), counted, counted);
    ASSERT_TRUE(ineligible);
    EXPECT_FALSE(*ineligible);
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(answered());

    auto refused = VellLoginItemPolicy::setEnabled(
        true, key, "/Applications/Tovelin.app", "/Users/ada", UserDefaults::standard(),
        [] { return Result<void>(platform::fail(platform::makeError("SM", 4, "denied"))); },
        counted);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "denied");  // passed on unchanged
    EXPECT_FALSE(answered());

    auto off =
        VellLoginItemPolicy::setEnabled(false, key, "/Applications/Tovelin.app", "/Users/ada",
                                        UserDefaults::standard(), counted, counted);
    ASSERT_TRUE(off);
    EXPECT_TRUE(*off);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(answered());
}

TEST_F(LoginItemPolicyTest, DefaultPromptFirstMatchWins) {
    struct Row {
        const char* name;
        bool defaultEnabled;
        std::string bundlePath;
        bool alreadyAnswered;
        LoginItemStatus status;
        bool accepts;
        bool registrationFails;
        R result;
        bool asked, registered, failureShown, answeredAfter;
    };
    const std::string apps = "/Applications/Tovelin.app";
    const std::vector<Row> rows = {
        {"flag off", false, apps, false, LoginItemStatus::notRegistered, true, false,
         R::defaultDisabled, false, false, false, false},
        {"ineligible install", true, "/tmp/Tovelin.app", false, LoginItemStatus::notRegistered,
         true, false, R::ineligibleInstall, false, false, false, false},
        {"already answered", true, apps, true, LoginItemStatus::notRegistered, true, false,
         R::alreadyPrompted, false, false, false, true},
        {"waiting for approval counts as on", true, apps, false, LoginItemStatus::requiresApproval,
         true, false, R::alreadyEnabled, false, false, false, true},
        {"declined", true, apps, false, LoginItemStatus::notRegistered, false, false, R::declined,
         true, false, false, true},
        {"accepted", true, apps, false, LoginItemStatus::notFound, true, false, R::enabled, true,
         true, false, true},
        {"accepted, registration fails", true, apps, false, LoginItemStatus::notRegistered, true,
         true, R::failed, true, true, true, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        auto defaults = UserDefaults::standard();
        (void)defaults.removeObject(key);
        if (r.alreadyAnswered)
            (void)defaults.set(key, true);
        bool asked = false, registered = false;
        std::string failure;
        auto result = VellLoginItemPolicy::evaluateDefaultPrompt(
            "Tovelin", key, r.defaultEnabled, r.bundlePath, "/Users/ada", defaults,
            [&r] { return r.status; },
            [&](const std::string& name) {
                asked = true;
                EXPECT_EQ(name, "Tovelin");
                return r.accepts;
            },
            [&]() -> Result<void> {
                registered = true;
                if (r.registrationFails)
                    return platform::fail(platform::makeError("SM", 2, "internal"));
                return {};
            },
            [&failure](const std::string& message) { failure = message; });
        EXPECT_EQ(describe(result), std::string(describe(r.result)));
        EXPECT_EQ(asked, r.asked);
        EXPECT_EQ(registered, r.registered);
        EXPECT_EQ(!failure.empty(), r.failureShown);
        EXPECT_EQ(answered(), r.answeredAfter);
        if (r.failureShown) {
            EXPECT_EQ(failure,
                      "Open System Settings → General → Login Items and enable Tovelin, or try "
                      "again from Tovelin Settings.");
        }
    }
}

TEST_F(LoginItemPolicyTest, TheFirstRunQuestionIsAskedOnce) {
    std::vector<appkit::AlertContent> alerts;
    appkit::Application::shared()->modals().setHandler([&alerts](appkit::ModalSession& s) {
        alerts.push_back(*s.alert());
        EXPECT_TRUE(s.clickButton("Start at Login"));
    });
    VellLoginItemPolicy::promptForDefaultIfNeeded("Tovelin", 1.0);
    desktop.runFor(0.9);
    EXPECT_TRUE(alerts.empty());  // not before the delay
    desktop.runFor(0.2);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].messageText, "Start Tovelin at login?");
    EXPECT_EQ(alerts[0].informativeText,
              "Tovelin works best when it starts with your Mac. You can turn this off anytime in "
              "Settings.");
    EXPECT_EQ(alerts[0].buttons, (std::vector<std::string>{"Start at Login", "Not Now"}));
    EXPECT_EQ(item().status(), LoginItemStatus::enabled);

    item().setStatus(LoginItemStatus::notRegistered);  // turned off in System Settings since
    VellLoginItemPolicy::promptForDefaultIfNeeded("Tovelin", 0.5);
    desktop.runFor(2);
    EXPECT_EQ(alerts.size(), 1u);  // the answer is remembered
    EXPECT_EQ(item().status(), LoginItemStatus::notRegistered);
}

TEST_F(LoginItemPolicyTest, AFailedRegistrationShowsTheFailureAlertAndIsNotAskedAgain) {
    item().injectFault({LoginItemOperation::registerItem, {}, -1});
    std::vector<std::string> titles;
    appkit::Application::shared()->modals().setHandler([&titles](appkit::ModalSession& s) {
        titles.push_back(s.title());
        EXPECT_TRUE(s.clickButton(std::size_t{0}));
    });
    VellLoginItemPolicy::promptForDefaultIfNeeded("Tovelin", 0);
    desktop.runFor(0.1);
    EXPECT_EQ(titles, (std::vector<std::string>{"Start Tovelin at login?",
                                                "Start at Login could not be updated"}));
    VellLoginItemPolicy::promptForDefaultIfNeeded("Tovelin", 0);
    desktop.runFor(0.1);
    EXPECT_EQ(titles.size(), 2u);
}

}  // namespace
}  // namespace tovelin
