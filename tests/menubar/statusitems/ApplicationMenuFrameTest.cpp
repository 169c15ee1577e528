// Where the front application's menus stand, read through the Accessibility interface of the
// simulated desktop: the union of its enabled menus, nothing for our own application, a bar
// without menus or with too many, a menu bar that does not answer, and the device-owner prompt the
// authentication gate asks the system for.
#include "menubar/statusitems/ApplicationMenuFrame.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "menubar/statusitems/DeviceOwnerAuthentication.h"
#include "platform/system/LocalAuthentication.h"
#include "support/TestDesktop.h"

namespace tovelin {
namespace {

using test::ScenarioBuilder;
using test::TestDesktop;

// Builds the scenario first and then sets the accessibility options on the editor alone, so other
// applications in it keep their own. The default empty object changes nothing about how the menus
// answer.
platform::desktop::Scenario editorInFront(std::vector<std::string> menus,
                                          nlohmann::json accessibility = nlohmann::json::object()) {
    auto scenario = ScenarioBuilder()
                        .laptop()
                        .app("com.example.editor", "Editor")
                        .menus(std::move(menus))
                        .front()
                        .build();
    for (auto& app : scenario.applications)
        if (app.id == "com.example.editor")
            app.accessibility = accessibility;
    return scenario;
}

TEST(ApplicationMenuFrameTest, TheUnionOfTheFrontApplicationsEnabledMenus) {
    {
        // Apple 12…42, then 7 points per letter plus 20: Editor 42…104, File …152, Edit …200,
        // View …248; the notched laptop's menu bar is 37 points high.
        TestDesktop d(editorInFront({"Editor", "File", "Edit", "View"}));
        // The frame runs from the Apple menu's left edge to View's right edge: 248 - 12 = 236
        // points wide.
        EXPECT_EQ(frontmostApplicationMenuFrame(), (platform::Rect{12, 0, 236, 37}));
    }
    {
        TestDesktop d(editorInFront({"Editor", "File", "Edit", "View"},
                                    {{"disabledMenus", {"View", "Apple"}}}));
        // With both outer menus disabled the frame shrinks from both ends, from 42 to 200, which
        // is 158 points.
        EXPECT_EQ(frontmostApplicationMenuFrame(), (platform::Rect{42, 0, 158, 37}));
    }
    {
        // When no menu is enabled the answer is no frame at all, not an empty rectangle at some
        // position.
        TestDesktop d(editorInFront({"Editor"}, {{"disabledMenus", {"Editor", "Apple"}}}));
        EXPECT_EQ(frontmostApplicationMenuFrame(), std::nullopt);
    }
}

TEST(ApplicationMenuFrameTest, NothingToJudgeWithoutAnotherApplicationsReadableMenus) {
    {
        SCOPED_TRACE("our own application in front");
        // The editor has a menu but is not put in front, so our own application keeps that place
        // and the editor's menu must not be taken instead.
        auto scenario =
            ScenarioBuilder().laptop().app("com.example.editor").menus({"File"}).build();
        TestDesktop d(scenario);
        EXPECT_EQ(frontmostApplicationMenuFrame(), std::nullopt);
    }
    {
        SCOPED_TRACE("a front application without menus");
        TestDesktop d(editorInFront({}));
        EXPECT_EQ(frontmostApplicationMenuFrame(), std::nullopt);
    }
    {
        SCOPED_TRACE("64 menu-bar items are read, 65 are too many");
        // The Apple menu counts as well: 63 menus and Apple make the 64 items that are still read.
        std::vector<std::string> menus(63, "M");
        TestDesktop fits(editorInFront(menus));
        EXPECT_TRUE(frontmostApplicationMenuFrame());
    }
    {
        // One more menu makes 65 items, and the whole answer is withheld instead of being cut to
        // the first 64.
        std::vector<std::string> menus(64, "M");
        TestDesktop tooMany(editorInFront(menus));
        EXPECT_EQ(frontmostApplicationMenuFrame(), std::nullopt);
    }
    {
        SCOPED_TRACE("a hung application");
        // The menu exists, but the application does not answer; the function has to return without
        // a frame.
        TestDesktop d(editorInFront({"File"}, {{"responds", false}}));
        EXPECT_EQ(frontmostApplicationMenuFrame(), std::nullopt);
    }
}

// Runs the prompt as a task and hands the result out through a pointer, which must stay valid
// until the task ends. It is written only after the wait, so a filled optional also means
// "finished".
platform::Async<void> authenticate(std::string reason, std::optional<bool>* out) {
    bool ok = co_await evaluateDeviceOwnerAuthentication(std::move(reason));
    *out = ok;
}

TEST(DeviceOwnerAuthenticationTest,
     ThePasswordPolicyWhenPossibleElseBiometricsAndOnlySuccessCounts) {
    using platform::system::AuthenticationOutcome;
    using platform::system::LAPolicy;
    using platform::system::LocalAuthentication;
    TestDesktop d;
    auto& agent = *LocalAuthentication::current();
    struct Row {
        const char* name;
        bool password;
        AuthenticationOutcome outcome;
        LAPolicy policy;
        bool success;
    };
    // A password selects the general device-owner policy, otherwise biometrics are asked for. In
    // the last row success is queued, yet the result is false because the simulated machine has no
    // biometrics. Cancel and fallback both count as failure.
    const Row rows[] = {
        {"password set, success", true, AuthenticationOutcome::success,
         LAPolicy::deviceOwnerAuthentication, true},
        {"password set, cancelled", true, AuthenticationOutcome::cancel,
         LAPolicy::deviceOwnerAuthentication, false},
        {"password set, fallback refused", true, AuthenticationOutcome::fallback,
         LAPolicy::deviceOwnerAuthentication, false},
        {"nothing set up: biometrics asked, which the machine cannot do", false,
         AuthenticationOutcome::success, LAPolicy::deviceOwnerAuthenticationWithBiometrics, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        agent.setPasswordSet(row.password);
        // The answer is queued before the prompt starts and arrives after 1.5 seconds, within the
        // 5 seconds allowed below.
        agent.push({row.outcome, platform::seconds(1.5)});
        std::optional<bool> result;
        platform::spawn(authenticate, std::string("Show hidden menu bar icons"), &result);
        // Has to be an ASSERT: the next line reads the optional, which is empty if the task did
        // not end in time.
        ASSERT_TRUE(d.runUntil([&] { return result.has_value(); }, 5));
        EXPECT_EQ(*result, row.success);
        auto last = agent.history().back();
        EXPECT_EQ(last.prompt.policy, row.policy);
        EXPECT_EQ(last.prompt.reason, "Show hidden menu bar icons");
        EXPECT_EQ(last.prompt.cancelTitle, "Cancel");
    }
}

}  // namespace
}  // namespace tovelin
