#pragma once
// Device-owner authentication (LocalAuthentication). A context asks whether a policy can be
// evaluated on this machine and evaluates it: the system shows its prompt with the caller's
// reason and cancel-button title, and the reply — the success flag, or the error that ended the
// prompt — arrives later on a system thread, never inside the call and never on the caller's
// thread. A context answers each evaluation once; invalidating it ends what it has open.
//
// The system's side is `LocalAuthentication`, the process's authentication agent: what the machine
// offers (an account password; biometrics available and enrolled) and who answers a prompt. A
// prompt takes, in this order, the next scripted answer (an outcome and how long the person takes
// to give it), else the handler (it sees the prompt and answers it now or later through
// `answer`), else the default answer, else it stays open until `answer` is called (the person at
// the screen). Every prompt is recorded with its policy, reason, cancel title and outcome. On the
// virtual clock a prompt nobody answers within a virtual minute is a test that forgot to: the
// failure reporter gets a message naming the reason (by default it prints it and ends the
// process) and the prompt ends as cancelled by the system. On the real clock it waits.
//
// `current()` is the process's agent; starting a desktop installs a fresh one filled from the
// scenario's system state "authentication". Every member may be called from any thread.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Result.h"
#include "platform/runtime/Threads.h"
#include "platform/runtime/Time.h"

namespace tovelin::platform::system {

/// The policies, with the framework's values.
enum class LAPolicy {
    /// Touch ID (or a paired watch) only.
    deviceOwnerAuthenticationWithBiometrics = 1,
    /// Biometrics with the account password as fallback, or the password alone.
    deviceOwnerAuthentication = 2,
};

inline constexpr const char* laErrorDomain = "com.apple.LocalAuthentication";
/// The framework's error codes.
namespace LAErrorCode {
inline constexpr int authenticationFailed = -1;
inline constexpr int userCancel = -2;
inline constexpr int userFallback = -3;
inline constexpr int systemCancel = -4;
inline constexpr int passcodeNotSet = -5;
inline constexpr int biometryNotAvailable = -6;
inline constexpr int biometryNotEnrolled = -7;
inline constexpr int appCancel = -9;
inline constexpr int invalidContext = -10;
}  // namespace LAErrorCode

/// The framework's error of a code, with its message.
Error laError(int code);

/// How a person ends a prompt: authenticated, failed (wrong finger or password, too many tries),
/// pressed the cancel button, or chose the fallback button the caller does not take (biometrics
/// only: "Enter Password"); or the system took the prompt away.
enum class AuthenticationOutcome { success, failure, cancel, fallback, systemCancel };
/// "success", "failure", "cancel", "fallback", "systemCancel".
const char* authenticationOutcomeName(AuthenticationOutcome outcome);
std::optional<AuthenticationOutcome> authenticationOutcomeNamed(const std::string& name);

/// A scripted answer: the outcome, given `after` the prompt appeared.
struct AuthenticationAnswer {
    AuthenticationOutcome outcome = AuthenticationOutcome::success;
    Duration after{};
};

/// An open prompt as the person sees it.
struct AuthenticationPrompt {
    std::uint64_t id = 0;
    LAPolicy policy = LAPolicy::deviceOwnerAuthentication;
    std::string reason;
    /// The cancel button's title; none shows the system's own.
    std::optional<std::string> cancelTitle;
};

/// A prompt as it was shown and ended (`outcome` none while it is open).
struct AuthenticationRecord {
    AuthenticationPrompt prompt;
    std::optional<AuthenticationOutcome> outcome;
    /// The error the reply carried, when it failed.
    std::optional<Error> error;
};

/// The reply of an evaluation: the success flag and, on failure, why.
using LAReply = std::function<void(bool success, std::optional<Error> error)>;

class LocalAuthentication : public std::enable_shared_from_this<LocalAuthentication> {
  public:
    using Handler = std::function<void(const AuthenticationPrompt& prompt)>;
    using FailureReporter = std::function<void(const std::string& message)>;

    LocalAuthentication() = default;
    LocalAuthentication(const LocalAuthentication&) = delete;
    LocalAuthentication& operator=(const LocalAuthentication&) = delete;

    static std::shared_ptr<LocalAuthentication> current();
    /// Installs `agent` and answers the one it replaces.
    static std::shared_ptr<LocalAuthentication> install(std::shared_ptr<LocalAuthentication> agent);

    // ---- What the machine offers (a password is set; no biometrics unless set) ---------------
    void setPasswordSet(bool set);
    void setBiometry(bool available, bool enrolled);
    /// Whether `policy` can be evaluated now; the error that says why not.
    Result<void> canEvaluate(LAPolicy policy) const;

    // ---- Who answers ---------------------------------------------------------------------
    void push(AuthenticationAnswer answer);
    std::size_t pendingAnswers() const;
    /// Called, outside every lock, for a prompt without a scripted answer.
    void setHandler(Handler handler);
    /// Answers every prompt neither a script nor the handler answered (none: it waits).
    void setDefaultAnswer(std::optional<AuthenticationAnswer> answer);
    /// Ends an open prompt with `outcome` now; false when no such prompt is open.
    bool answer(std::uint64_t promptId, AuthenticationOutcome outcome);
    std::vector<AuthenticationPrompt> openPrompts() const;
    std::vector<AuthenticationRecord> history() const;
    /// How long an unanswered prompt waits on the virtual clock (60 s).
    void setTimeout(Duration timeout);
    void setFailureReporter(FailureReporter reporter);
    /// A scenario's authentication: {"password": bool, "biometry": "none" | "available" |
    /// "enrolled", "answers": [{"outcome": name, "after": seconds}], "defaultAnswer": name or
    /// {"outcome", "after"}}, every member optional. Nothing is changed when a part is malformed.
    Result<void> loadFromJson(const nlohmann::json& authentication);

    // ---- The contexts' side ----------------------------------------------------------------
    /// Opens a prompt (or answers at once, on a system thread, when the policy cannot be
    /// evaluated) and arranges its answer; the prompt's id.
    std::uint64_t evaluate(LAPolicy policy, std::string reason,
                           std::optional<std::string> cancelTitle, LAReply reply);
    /// Ends an open prompt with an error of the caller's (invalidation); false when it is not
    /// open.
    bool end(std::uint64_t promptId, int errorCode);

  private:
    /// Ends the prompt `after` from now: records the outcome and sends the reply on a system
    /// thread. False when it is not open (or already ending).
    bool finish(std::uint64_t promptId, AuthenticationOutcome outcome, std::optional<int> errorCode,
                Duration after);
    bool finishNow(std::uint64_t promptId, AuthenticationOutcome outcome,
                   std::optional<int> errorCode);
    /// On the virtual clock: a prompt still open after the time-out is reported and ends.
    void watchForTimeout(std::uint64_t promptId);
    AuthenticationRecord* record(std::uint64_t promptId);
    void reportUnanswered(const std::string& reason) const;

    struct Open {
        LAReply reply;
        /// An answer is on its way (it arrives after its delay).
        bool ending = false;
        WorkItem timeout;
    };

    mutable std::mutex mutex_;
    bool passwordSet_ = true;
    bool biometryAvailable_ = false;
    bool biometryEnrolled_ = false;
    std::deque<AuthenticationAnswer> answers_;
    Handler handler_;
    std::optional<AuthenticationAnswer> defaultAnswer_;
    Duration timeout_ = seconds(60);
    FailureReporter reporter_;
    std::uint64_t nextId_ = 1;
    std::vector<AuthenticationRecord> history_;
    std::map<std::uint64_t, Open> open_;
};

/// One authentication context (LAContext), bound to the agent current when it was made.
class LAContext {
  public:
    LAContext();
    LAContext(const LAContext&) = delete;
    LAContext& operator=(const LAContext&) = delete;

    /// The title of the prompt's cancel button; none shows the system's.
    std::optional<std::string> localizedCancelTitle;

    /// Whether the policy can be evaluated; the reason it cannot.
    Result<void> canEvaluatePolicy(LAPolicy policy) const;
    /// Shows the prompt with `localizedReason`; `reply` runs once, on a system thread.
    void evaluatePolicy(LAPolicy policy, std::string localizedReason, LAReply reply);
    /// Ends the context's open prompts; their replies fail with invalidContext.
    void invalidate();

  private:
    std::shared_ptr<LocalAuthentication> agent_;
    std::vector<std::uint64_t> prompts_;
};

}  // namespace tovelin::platform::system
