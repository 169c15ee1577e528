// Device-owner authentication: which policies the machine can evaluate, prompts answered by a
// script (with the person's delay), a handler or the person later, replies on another thread,
// invalidation, the unanswered prompt on the virtual clock, and a scenario's authentication.
#include "platform/system/LocalAuthentication.h"

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>

#include "platform/runtime/MainLoop.h"

namespace tovelin::platform::system {
namespace {

// What one evaluation brought back. It is filled in on the main thread, so tests read it there
// without a lock; `arrived` tells a reply still to come from one that reports failure.
struct Reply {
    bool arrived = false;
    bool success = false;
    std::optional<Error> error;
    bool onCallingThread = false;
};

class LocalAuthenticationTest : public ::testing::Test {
  protected:
    // Each test gets a fresh agent, so scripted answers, handlers and history do not leak from one
    // to the next.
    void SetUp() override {
        previous = LocalAuthentication::install(std::make_shared<LocalAuthentication>());
    }
    void TearDown() override {
        // The loop goes first, while the test's own agent is still the installed one; only then
        // does the earlier agent return.
        loop.reset();
        LocalAuthentication::install(previous);
    }
    LocalAuthentication& agent() { return *LocalAuthentication::current(); }

    /// Evaluates on the main thread; the reply is carried back to it.
    std::shared_ptr<Reply> evaluate(LAContext& context, LAPolicy policy,
                                    const std::string& reason = "Show hidden menu bar icons") {
        // Shared with the callback, which may run long after this method has returned.
        auto reply = std::make_shared<Reply>();
        auto caller = std::this_thread::get_id();
        // The callback compares threads before it posts, because the posted piece runs on the main
        // thread in any case and could no longer tell. It holds the loop as a bare pointer, so the
        // loop has to outlive the reply.
        context.evaluatePolicy(policy, reason,
                               [reply, caller, l = loop.get()](bool ok, std::optional<Error> e) {
                                   bool here = std::this_thread::get_id() == caller;
                                   l->post([reply, ok, e, here] {
                                       reply->arrived = true;
                                       reply->success = ok;
                                       reply->error = e;
                                       reply->onCallingThread = here;
                                   });
                               });
        return reply;
    }

    std::unique_ptr<MainLoop> loop = MainLoop::makeVirtual();
    std::shared_ptr<LocalAuthentication> previous;
};

TEST_F(LocalAuthenticationTest, PoliciesFollowWhatTheMachineOffers) {
    struct Row {
        const char* name;
        bool password, biometryAvailable, enrolled;
        // The error code expected for each policy; empty means that the policy can be evaluated.
        std::optional<int> deviceOwnerError, biometricsError;
    };
    // A sensor without enrolled fingers and no sensor at all give different codes, and neither
    // keeps the password from satisfying the device-owner policy.
    const Row rows[] = {
        {"password only", true, false, false, std::nullopt, LAErrorCode::biometryNotAvailable},
        {"touch id enrolled", true, true, true, std::nullopt, std::nullopt},
        {"touch id without fingers", true, true, false, std::nullopt,
         LAErrorCode::biometryNotEnrolled},
        {"nothing at all", false, false, false, LAErrorCode::passcodeNotSet,
         LAErrorCode::biometryNotAvailable},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        agent().setPasswordSet(row.password);
        agent().setBiometry(row.biometryAvailable, row.enrolled);
        LAContext context;
        auto owner = context.canEvaluatePolicy(LAPolicy::deviceOwnerAuthentication);
        auto bio = context.canEvaluatePolicy(LAPolicy::deviceOwnerAuthenticationWithBiometrics);
        // Folds the result into an optional code, empty on success, so that one comparison covers
        // both outcomes.
        EXPECT_EQ(owner ? std::nullopt : std::optional(owner.error().code), row.deviceOwnerError);
        EXPECT_EQ(bio ? std::nullopt : std::optional(bio.error().code), row.biometricsError);
    }
}

TEST_F(LocalAuthenticationTest, ScriptedAnswersComeAfterThePersonsDelayOnAnotherThread) {
    // Answers are used in the order they were pushed: the first prompt gets success after 2 s, the
    // second a cancel without delay.
    agent().push({AuthenticationOutcome::success, seconds(2)});
    agent().push({AuthenticationOutcome::cancel, {}});
    LAContext context;
    context.localizedCancelTitle = "Cancel";
    auto first = evaluate(context, LAPolicy::deviceOwnerAuthentication);
    EXPECT_FALSE(first->arrived);  // never inside the call
    ASSERT_EQ(agent().openPrompts().size(), 1u);
    EXPECT_EQ(agent().openPrompts()[0].reason, "Show hidden menu bar icons");
    EXPECT_EQ(agent().openPrompts()[0].cancelTitle, "Cancel");

    // Stops just short of the 2 s delay; the reply then has to come within the next second.
    loop->runFor(seconds(1.9));
    EXPECT_FALSE(first->arrived);  // the person is still at it
    loop->runUntil([&] { return first->arrived; }, seconds(1));
    EXPECT_TRUE(first->success);
    EXPECT_FALSE(first->error);
    // The reply was delivered on a thread other than the one that asked, so callers have to carry
    // it back themselves.
    EXPECT_FALSE(first->onCallingThread);

    auto second = evaluate(context, LAPolicy::deviceOwnerAuthentication);
    loop->runUntil([&] { return second->arrived; }, seconds(1));
    EXPECT_FALSE(second->success);
    ASSERT_TRUE(second->error);
    EXPECT_EQ(second->error->domain, laErrorDomain);
    EXPECT_EQ(second->error->code, LAErrorCode::userCancel);

    auto history = agent().history();
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[0].outcome, AuthenticationOutcome::success);
    EXPECT_EQ(history[1].outcome, AuthenticationOutcome::cancel);
    EXPECT_TRUE(agent().openPrompts().empty());
}

TEST_F(LocalAuthenticationTest, EveryOutcomeButSuccessRepliesWithItsError) {
    // Each outcome with the code its reply must carry; success carries none.
    const std::pair<AuthenticationOutcome, std::optional<int>> rows[] = {
        {AuthenticationOutcome::success, std::nullopt},
        {AuthenticationOutcome::failure, LAErrorCode::authenticationFailed},
        {AuthenticationOutcome::cancel, LAErrorCode::userCancel},
        {AuthenticationOutcome::fallback, LAErrorCode::userFallback},
        {AuthenticationOutcome::systemCancel, LAErrorCode::systemCancel},
    };
    for (auto [outcome, code] : rows) {
        SCOPED_TRACE(authenticationOutcomeName(outcome));
        agent().push({outcome, {}});
        LAContext context;
        auto reply = evaluate(context, LAPolicy::deviceOwnerAuthentication);
        loop->runUntil([&] { return reply->arrived; }, seconds(1));
        // Success and an error exclude each other: the reply succeeds exactly when the row has no
        // code.
        EXPECT_EQ(reply->success, !code.has_value());
        EXPECT_EQ(reply->error ? std::optional(reply->error->code) : std::nullopt, code);
    }
}

TEST_F(LocalAuthenticationTest, APolicyTheMachineCannotEvaluateShowsNoPromptAndSaysWhy) {
    bool handlerCalled = false;
    // Would be told of any prompt shown, so a flag still false at the end proves that there was
    // none.
    agent().setHandler([&](const AuthenticationPrompt&) { handlerCalled = true; });
    LAContext context;
    // No biometry has been set up on this fresh agent, so the request fails before it gets as far
    // as a prompt.
    auto reply = evaluate(context, LAPolicy::deviceOwnerAuthenticationWithBiometrics);
    loop->runUntil([&] { return reply->arrived; }, seconds(1));
    EXPECT_FALSE(handlerCalled);
    EXPECT_FALSE(reply->success);
    ASSERT_TRUE(reply->error);
    EXPECT_EQ(reply->error->code, LAErrorCode::biometryNotAvailable);
}

TEST_F(LocalAuthenticationTest, AnOpenPromptWaitsForThePersonOrEndsWithItsContext) {
    std::optional<AuthenticationPrompt> seen;
    // Only keeps the prompt and gives no answer, which leaves it open.
    agent().setHandler([&](const AuthenticationPrompt& p) { seen = p; });
    LAContext context;
    auto answered = evaluate(context, LAPolicy::deviceOwnerAuthentication);
    // The handler has run inside the call, before the loop had a turn.
    ASSERT_TRUE(seen);
    // Half a minute is a long wait, but still below the 60 s after which an unanswered prompt is
    // given up.
    loop->runFor(seconds(30));
    EXPECT_FALSE(answered->arrived);
    EXPECT_TRUE(agent().answer(seen->id, AuthenticationOutcome::success));
    EXPECT_FALSE(agent().answer(seen->id, AuthenticationOutcome::failure));  // once only
    loop->runUntil([&] { return answered->arrived; }, seconds(1));
    EXPECT_TRUE(answered->success);

    auto invalidated = evaluate(context, LAPolicy::deviceOwnerAuthentication);
    // Ends the open prompt. The caller still gets its reply, with an error of its own, and is not
    // left waiting.
    context.invalidate();
    loop->runUntil([&] { return invalidated->arrived; }, seconds(1));
    ASSERT_TRUE(invalidated->error);
    EXPECT_EQ(invalidated->error->code, LAErrorCode::invalidContext);
    EXPECT_TRUE(agent().openPrompts().empty());
}

TEST_F(LocalAuthenticationTest, APromptNobodyAnswersIsReportedAfterAVirtualMinute) {
    std::string reported;
    agent().setFailureReporter([&](const std::string& m) { reported = m; });
    LAContext context;
    auto reply = evaluate(context, LAPolicy::deviceOwnerAuthentication, "Unlock");
    // 59 s and then up to 2 s more enclose the limit of 60: nothing may be reported before it, and
    // the report must follow shortly after.
    loop->runFor(seconds(59));
    EXPECT_TRUE(reported.empty());
    loop->runUntil([&] { return reply->arrived; }, seconds(2));
    EXPECT_EQ(reported, "unanswered authentication prompt \"Unlock\" after 60 s");
    ASSERT_TRUE(reply->error);
    // Besides the report, the caller gets a reply, as if the system had closed the prompt.
    EXPECT_EQ(reply->error->code, LAErrorCode::systemCancel);
}

TEST_F(LocalAuthenticationTest, AScenarioDescribesTheMachineAndItsAnswers) {
    ASSERT_TRUE(agent().loadFromJson(nlohmann::json::parse(R"({
        "password": true, "biometry": "enrolled",
        "answers": ["failure", {"outcome": "success", "after": 0.5}],
        "defaultAnswer": "cancel"})")));
    EXPECT_TRUE(agent().canEvaluate(LAPolicy::deviceOwnerAuthenticationWithBiometrics));
    // Only the two listed answers count as pending; the default is not one of them.
    EXPECT_EQ(agent().pendingAnswers(), 2u);
    LAContext context;
    std::vector<std::shared_ptr<Reply>> replies;
    // Three prompts meet two scripted answers: failure, then success after 0.5 s, and the third
    // falls back to the default, cancel. One context serves all three.
    for (int i = 0; i < 3; ++i) {
        replies.push_back(evaluate(context, LAPolicy::deviceOwnerAuthentication));
        loop->runUntil([&] { return replies.back()->arrived; }, seconds(1));
    }
    EXPECT_EQ(replies[0]->error->code, LAErrorCode::authenticationFailed);
    EXPECT_TRUE(replies[1]->success);
    EXPECT_EQ(replies[2]->error->code, LAErrorCode::userCancel);

    // In turn: an unknown kind of biometry, an unknown outcome, a negative delay, a password flag
    // that is no boolean, and a scenario that is not an object.
    for (const char* bad : {R"({"biometry": "face"})", R"({"answers": ["maybe"]})",
                            R"({"answers": [{"outcome": "success", "after": -1}]})",
                            R"({"password": "yes"})", R"([])"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(agent().loadFromJson(nlohmann::json::parse(bad)));
    }
    // The three prompts had emptied the queue, so an answer taken from a malformed scenario would
    // show here.
    EXPECT_EQ(agent().pendingAnswers(), 0u);  // nothing of the malformed ones was taken
}

}  // namespace
}  // namespace tovelin::platform::system
