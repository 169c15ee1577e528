/*
 * Plays the system's authentication agent: evaluate() opens a prompt, picks where its answer comes
 * from, and each way of ending it meets in finishNow(), which closes the prompt, completes its
 * history record and posts the reply to the global queue. A prompt is open while its id is in
 * open_; erasing that entry is what limits it to one reply. The agent's mutex guards all its state
 * and is released before handlers, reporters or replies run, so these may call back in. LAContext
 * is a thin client that remembers the ids of its prompts so that it can end them.
 */
#include "platform/system/LocalAuthentication.h"

#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <utility>

#include "platform/runtime/MainLoop.h"

namespace tovelin::platform::system {

namespace {

std::mutex localAuthenticationMutex;
std::shared_ptr<LocalAuthentication> installedAgent;

// Names from a scenario are looked up through this table, so a new outcome must be added here as
// well as to the two switches over the enumeration.
constexpr AuthenticationOutcome kOutcomes[] = {
    AuthenticationOutcome::success, AuthenticationOutcome::failure, AuthenticationOutcome::cancel,
    AuthenticationOutcome::fallback, AuthenticationOutcome::systemCancel};

// None means success. finishNow() derives the reply's Boolean from whether there is a code, so
// every outcome other than success must have one.
std::optional<int> errorCodeOf(AuthenticationOutcome outcome) {
    switch (outcome) {
        case AuthenticationOutcome::success:
            return std::nullopt;
        case AuthenticationOutcome::failure:
            return LAErrorCode::authenticationFailed;
        case AuthenticationOutcome::cancel:
            return LAErrorCode::userCancel;
        case AuthenticationOutcome::fallback:
            return LAErrorCode::userFallback;
        case AuthenticationOutcome::systemCancel:
            return LAErrorCode::systemCancel;
    }
    // Reached only by a value outside the enumeration, which then counts as a failed attempt.
    return LAErrorCode::authenticationFailed;
}

/// An answer from a scenario: a name, or {"outcome": name, "after": seconds}.
Result<AuthenticationAnswer> answerFromJson(const nlohmann::json& j) {
    AuthenticationAnswer answer;
    const nlohmann::json* outcome = &j;
    // A bare name such as \"cancel\" is read from j itself and keeps the default delay; with
    // {\"outcome\": \"cancel\", \"after\": 2} the pointer moves to the member and the delay
    // becomes two seconds.
    if (j.is_object()) {
        auto it = j.find("outcome");
        if (it == j.end())
            return fail(makeError("Scenario", 1, "an answer needs an \"outcome\""));
        outcome = &*it;
        if (auto after = j.find("after"); after != j.end()) {
            if (!after->is_number() || after->get<double>() < 0)
                return fail(makeError("Scenario", 1, "\"after\" must be a number of seconds"));
            answer.after = seconds(after->get<double>());
        }
    }
    if (!outcome->is_string())
        return fail(makeError("Scenario", 1, "an outcome must be a name"));
    auto named = authenticationOutcomeNamed(outcome->get<std::string>());
    if (!named)
        return fail(
            makeError("Scenario", 1, "unknown outcome \"" + outcome->get<std::string>() + "\""));
    answer.outcome = *named;
    return answer;
}

}  // namespace

Error laError(int code) {
    // Kept for codes the switch does not list; the code itself is passed on unchanged in either
    // case.
    const char* message = "Authentication failed.";
    switch (code) {
        case LAErrorCode::authenticationFailed:
            message = "Application retry limit exceeded.";
            break;
        case LAErrorCode::userCancel:
            message = "Canceled by user.";
            break;
        case LAErrorCode::userFallback:
            message = "Fallback authentication mechanism selected.";
            break;
        case LAErrorCode::systemCancel:
            message = "Canceled by system.";
            break;
        case LAErrorCode::passcodeNotSet:
            message = "Passcode not set.";
            break;
        case LAErrorCode::biometryNotAvailable:
            message = "Biometry is not available on this device.";
            break;
        case LAErrorCode::biometryNotEnrolled:
            message = "No identities are enrolled.";
            break;
        case LAErrorCode::appCancel:
            message = "Canceled by another authentication.";
            break;
        case LAErrorCode::invalidContext:
            message = "The context has been invalidated.";
            break;
        default:
            break;
    }
    return makeError(laErrorDomain, code, message);
}

const char* authenticationOutcomeName(AuthenticationOutcome outcome) {
    switch (outcome) {
        case AuthenticationOutcome::success:
            return "success";
        case AuthenticationOutcome::failure:
            return "failure";
        case AuthenticationOutcome::cancel:
            return "cancel";
        case AuthenticationOutcome::fallback:
            return "fallback";
        case AuthenticationOutcome::systemCancel:
            return "systemCancel";
    }
    return "failure";
}

std::optional<AuthenticationOutcome> authenticationOutcomeNamed(const std::string& name) {
    for (AuthenticationOutcome o : kOutcomes)
        if (name == authenticationOutcomeName(o))
            return o;
    return std::nullopt;
}

std::shared_ptr<LocalAuthentication> LocalAuthentication::current() {
    std::lock_guard lock(localAuthenticationMutex);
    // Made through make_shared because the timers rely on weak_from_this(), which gives an empty
    // pointer for an agent that no shared_ptr owns; delayed answers would then never arrive.
    if (!installedAgent)
        installedAgent = std::make_shared<LocalAuthentication>();
    return installedAgent;
}

std::shared_ptr<LocalAuthentication> LocalAuthentication::install(
    std::shared_ptr<LocalAuthentication> agent) {
    std::lock_guard lock(localAuthenticationMutex);
    auto previous = std::move(installedAgent);
    installedAgent = std::move(agent);
    return previous;
}

void LocalAuthentication::setPasswordSet(bool set) {
    std::lock_guard lock(mutex_);
    passwordSet_ = set;
}

void LocalAuthentication::setBiometry(bool available, bool enrolled) {
    std::lock_guard lock(mutex_);
    biometryAvailable_ = available;
    // Enrolment without available biometry cannot be stored: setBiometry(false, true) leaves both
    // flags false.
    biometryEnrolled_ = available && enrolled;
}

Result<void> LocalAuthentication::canEvaluate(LAPolicy policy) const {
    std::lock_guard lock(mutex_);
    bool biometry = biometryAvailable_ && biometryEnrolled_;
    // For this policy either means is enough, so enrolled biometry passes without a password. Any
    // other policy needs biometry, and availability is tested first so that the error names the
    // more basic obstacle.
    if (policy == LAPolicy::deviceOwnerAuthentication) {
        if (passwordSet_ || biometry)
            return {};
        return fail(laError(LAErrorCode::passcodeNotSet));
    }
    if (!biometryAvailable_)
        return fail(laError(LAErrorCode::biometryNotAvailable));
    if (!biometryEnrolled_)
        return fail(laError(LAErrorCode::biometryNotEnrolled));
    return {};
}

void LocalAuthentication::push(AuthenticationAnswer answer) {
    std::lock_guard lock(mutex_);
    // Answers are used first in, first out, one for each prompt that can be evaluated; a prompt
    // refused by canEvaluate() takes none.
    answers_.push_back(answer);
}

std::size_t LocalAuthentication::pendingAnswers() const {
    std::lock_guard lock(mutex_);
    return answers_.size();
}

void LocalAuthentication::setHandler(Handler handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
}

void LocalAuthentication::setDefaultAnswer(std::optional<AuthenticationAnswer> answer) {
    std::lock_guard lock(mutex_);
    defaultAnswer_ = answer;
}

bool LocalAuthentication::answer(std::uint64_t promptId, AuthenticationOutcome outcome) {
    // The zero delay leads straight to finishNow(), so this also overrides a scripted answer that
    // is still waiting for its time. The result is false when the prompt is unknown or already
    // closed.
    return finish(promptId, outcome, errorCodeOf(outcome), Duration{});
}

std::vector<AuthenticationPrompt> LocalAuthentication::openPrompts() const {
    std::lock_guard lock(mutex_);
    std::vector<AuthenticationPrompt> out;
    // Walking the history gives the prompts in the order they were asked. A prompt whose delayed
    // answer is on its way still counts as open.
    for (const auto& record : history_)
        if (open_.count(record.prompt.id))
            out.push_back(record.prompt);
    return out;
}

std::vector<AuthenticationRecord> LocalAuthentication::history() const {
    std::lock_guard lock(mutex_);
    return history_;
}

void LocalAuthentication::setTimeout(Duration timeout) {
    std::lock_guard lock(mutex_);
    timeout_ = timeout;
}

void LocalAuthentication::setFailureReporter(FailureReporter reporter) {
    std::lock_guard lock(mutex_);
    reporter_ = std::move(reporter);
}

Result<void> LocalAuthentication::loadFromJson(const nlohmann::json& j) {
    if (!j.is_object())
        return fail(makeError("Scenario", 1, "authentication must be an object"));
    // Each part is parsed into a local and applied only at the end, so a malformed scenario leaves
    // the agent as it was. An empty optional means the member was absent and the present setting
    // stays.
    std::optional<bool> password;
    if (auto it = j.find("password"); it != j.end()) {
        if (!it->is_boolean())
            return fail(makeError("Scenario", 1, "\"password\" must be true or false"));
        password = it->get<bool>();
    }
    std::optional<std::pair<bool, bool>> biometry;
    if (auto it = j.find("biometry"); it != j.end()) {
        std::string name = it->is_string() ? it->get<std::string>() : "";
        if (name == "none")
            biometry = std::pair{false, false};
        else if (name == "available")
            biometry = std::pair{true, false};
        else if (name == "enrolled")
            biometry = std::pair{true, true};
        else
            return fail(makeError("Scenario", 1,
                                  "\"biometry\" must be \"none\", \"available\" or \"enrolled\""));
    }
    std::vector<AuthenticationAnswer> answers;
    if (auto it = j.find("answers"); it != j.end()) {
        if (!it->is_array())
            return fail(makeError("Scenario", 1, "\"answers\" must be a list"));
        for (const auto& entry : *it) {
            auto answer = answerFromJson(entry);
            if (!answer)
                return fail(answer.error());
            answers.push_back(*answer);
        }
    }
    std::optional<AuthenticationAnswer> defaultAnswer;
    if (auto it = j.find("defaultAnswer"); it != j.end()) {
        auto answer = answerFromJson(*it);
        if (!answer)
            return fail(answer.error());
        defaultAnswer = *answer;
    }
    // Taken once for the whole change, so another thread cannot see half of a scenario applied.
    std::lock_guard lock(mutex_);
    if (password)
        passwordSet_ = *password;
    if (biometry) {
        biometryAvailable_ = biometry->first;
        biometryEnrolled_ = biometry->second;
    }
    // Appended behind answers already waiting; loading a second scenario does not discard the
    // first one's queue.
    answers_.insert(answers_.end(), answers.begin(), answers.end());
    if (defaultAnswer)
        defaultAnswer_ = defaultAnswer;
    return {};
}

std::uint64_t LocalAuthentication::evaluate(LAPolicy policy, std::string reason,
                                            std::optional<std::string> cancelTitle, LAReply reply) {
    // Asked before the block below because canEvaluate() takes the same mutex.
    Result<void> possible = canEvaluate(policy);
    std::optional<AuthenticationAnswer> scripted;
    Handler handler;
    AuthenticationPrompt prompt{0, policy, std::move(reason), std::move(cancelTitle)};
    {
        std::lock_guard lock(mutex_);
        prompt.id = nextId_++;
        // Recorded and opened even when the policy cannot be evaluated, since finishNow() finds
        // the reply through open_ and fills in the history record.
        history_.push_back({prompt, std::nullopt, std::nullopt});
        open_[prompt.id].reply = std::move(reply);
        if (possible) {
            // A queued answer comes first, then the handler, then the default answer. With none of
            // these the prompt stays open until answer(), end() or the timeout closes it.
            if (!answers_.empty()) {
                scripted = answers_.front();
                answers_.pop_front();
            } else if (handler_) {
                handler = handler_;
            } else {
                scripted = defaultAnswer_;
            }
        }
    }
    if (!possible) {
        // Nothing is shown: the reply says why at once.
        finishNow(prompt.id, AuthenticationOutcome::failure, possible.error().code);
        return prompt.id;
    }
    // Started before any answer is given, so that finishNow() finds the timer in the open entry
    // and can cancel it.
    watchForTimeout(prompt.id);
    // Both paths run without the mutex: finish() locks it itself, and a handler may call answer()
    // with the prompt's id before it returns.
    if (scripted)
        finish(prompt.id, scripted->outcome, errorCodeOf(scripted->outcome), scripted->after);
    else if (handler)
        handler(prompt);
    return prompt.id;
}

bool LocalAuthentication::end(std::uint64_t promptId, int errorCode) {
    // The caller takes the prompt away, also while the person's answer is on its way.
    return finishNow(promptId, AuthenticationOutcome::systemCancel, errorCode);
}

// Call with mutex_ held and drop the pointer before releasing it: a later evaluate() may grow
// history_ and move its records.
AuthenticationRecord* LocalAuthentication::record(std::uint64_t promptId) {
    for (auto& r : history_)
        if (r.prompt.id == promptId)
            return &r;
    return nullptr;
}

// With a delay, true means only that the answer is scheduled; answer() or end() can still close
// the prompt before it arrives.
bool LocalAuthentication::finish(std::uint64_t promptId, AuthenticationOutcome outcome,
                                 std::optional<int> errorCode, Duration after) {
    if (after.count() <= 0)
        return finishNow(promptId, outcome, errorCode);
    {
        // The person is still at it: the prompt stays open until the answer comes.
        std::lock_guard lock(mutex_);
        auto it = open_.find(promptId);
        // The ending flag admits one delayed answer per prompt and also tells the timeout to leave
        // the prompt alone.
        if (it == open_.end() || it->second.ending)
            return false;
        it->second.ending = true;
    }
    // A weak pointer, so that a waiting answer does not keep a replaced agent alive. If the prompt
    // was closed in the meantime, finishNow() finds no entry and does nothing.
    std::weak_ptr<LocalAuthentication> weak = weak_from_this();
    globalQueue().after(after, [weak, promptId, outcome, errorCode] {
        if (auto agent = weak.lock())
            agent->finishNow(promptId, outcome, errorCode);
    });
    return true;
}

// Outcome and error code are separate because they can differ: a prompt ended by
// LAContext::invalidate() is recorded as systemCancel but carries the invalidContext error.
bool LocalAuthentication::finishNow(std::uint64_t promptId, AuthenticationOutcome outcome,
                                    std::optional<int> errorCode) {
    LAReply reply;
    std::optional<Error> error;
    WorkItem timeout;
    {
        std::lock_guard lock(mutex_);
        auto it = open_.find(promptId);
        if (it == open_.end())
            return false;
        // Moved out before the erase destroys the entry. Whoever erases it owns the reply, so when
        // two threads finish the same prompt the second gets false and sends nothing.
        reply = std::move(it->second.reply);
        timeout = it->second.timeout;
        open_.erase(it);
        if (errorCode)
            error = laError(*errorCode);
        if (AuthenticationRecord* r = record(promptId)) {
            r->outcome = outcome;
            r->error = error;
        }
    }
    // Done after the mutex is released, as is the posting of the reply.
    timeout.cancel();
    // The reply comes from the system's side, never inside the caller's own call.
    globalQueue().async([reply = std::move(reply), error] {
        if (reply)
            reply(!error.has_value(), error);
    });
    return true;
}

void LocalAuthentication::watchForTimeout(std::uint64_t promptId) {
    MainLoop* loop = MainLoop::current();
    // On a real clock a person may take as long as they like; only a virtual loop gives prompts a
    // time limit.
    if (!loop || !loop->isVirtual())
        return;
    Duration timeout;
    {
        std::lock_guard lock(mutex_);
        timeout = timeout_;
    }
    std::weak_ptr<LocalAuthentication> weak = weak_from_this();
    WorkItem item = globalQueue().after(timeout, [weak, promptId] {
        auto agent = weak.lock();
        if (!agent)
            return;
        std::string reason;
        {
            std::lock_guard lock(agent->mutex_);
            auto open = agent->open_.find(promptId);
            // Closed prompts need no report, and neither do those with a delayed answer scheduled,
            // even if its delay is longer than the timeout.
            if (open == agent->open_.end() || open->second.ending)
                return;
            if (AuthenticationRecord* r = agent->record(promptId))
                reason = r->prompt.reason;
        }
        // Called with the mutex released, since reportUnanswered() takes it again. When a reporter
        // is set control comes back here, and the prompt is then closed so that its caller still
        // gets a reply.
        agent->reportUnanswered(reason);
        agent->finishNow(promptId, AuthenticationOutcome::systemCancel, LAErrorCode::systemCancel);
    });
    // The mutex was free while the timer was being scheduled, so another thread may have closed
    // the prompt by now. Its timer then has no entry to live in and is cancelled at once.
    std::lock_guard lock(mutex_);
    if (auto it = open_.find(promptId); it != open_.end())
        it->second.timeout = item;
    else
        item.cancel();
}

void LocalAuthentication::reportUnanswered(const std::string& reason) const {
    FailureReporter reporter;
    Duration timeout;
    {
        // The reporter is copied out so that it runs unlocked and may use the agent itself.
        std::lock_guard lock(mutex_);
        reporter = reporter_;
        timeout = timeout_;
    }
    std::string message = "unanswered authentication prompt \"" + reason + "\" after " +
                          std::to_string(static_cast<long long>(timeout.count())) + " s";
    if (reporter) {
        reporter(message);
        return;
    }
    // Only the virtual clock times a prompt out: this is a test that forgot to answer it.
    std::fprintf(stderr, "authentication failure: %s\n", message.c_str());
    std::abort();
}

// The agent is fixed at construction: installing another one later does not affect this context,
// and its prompt ids stay valid for the agent that issued them.
LAContext::LAContext() : agent_(LocalAuthentication::current()) {}

Result<void> LAContext::canEvaluatePolicy(LAPolicy policy) const {
    return agent_->canEvaluate(policy);
}

void LAContext::evaluatePolicy(LAPolicy policy, std::string localizedReason, LAReply reply) {
    // Ids are kept even after their prompts have been answered.
    prompts_.push_back(agent_->evaluate(policy, std::move(localizedReason), localizedCancelTitle,
                                        std::move(reply)));
}

void LAContext::invalidate() {
    // Prompts still open get a failed reply with the invalidContext error; for those already
    // answered end() returns false and nothing more is sent.
    for (std::uint64_t id : prompts_)
        agent_->end(id, LAErrorCode::invalidContext);
    prompts_.clear();
}

}  // namespace tovelin::platform::system
