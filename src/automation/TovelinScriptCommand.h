#pragma once
// What every script command shares: the base class of the command classes, the failure
// convention (error -2700 and one sentence saying what to do next), the ways a command gets its
// work done on the main thread, and the refusal of revealing commands while reveal
// authentication is on.
//
// Work on the main thread comes in three forms. A hop runs a function there and answers its
// value (inline when already on main). A main-thread task is spawned and not waited for. A
// run-loop wait spawns a task that fills a `ScriptResultBox` and spins the waiting thread's loop
// in 0.05 s slices until the box holds a value or the deadline passed: the plain form leaves a
// late task running (its value is dropped), `runScriptTask` cancels it and the manager's running
// icon move. On main the spinning is what lets the task, and the engine's move, make progress.
//
// Commands normally arrive on the main thread and also work from any other: every read of
// main-thread state goes through the hop.
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "platform/appkit/ScriptCommand.h"
#include "platform/runtime/Clock.h"
#include "platform/runtime/MainLoop.h"
#include "platform/runtime/Task.h"
#include "platform/runtime/Threads.h"

namespace tovelin {

/// The one error number of every failed script command.
inline constexpr int kScriptCommandErrorNumber = -2700;

namespace ScriptCommandMessages {
inline constexpr const char* revealAuthentication =
    "Touch ID protection is enabled. Use the Tovelin menu bar icon to authenticate first.";
inline constexpr const char* accessibilityRequired =
    "Accessibility permission is required. Grant Tovelin access in System Settings > Privacy & "
    "Security > Accessibility.";
inline constexpr const char* timedOut = "Operation timed out. Tovelin may be busy — try again.";
inline constexpr const char* expectedIdentifier = "Expected an icon identifier string.";
}  // namespace ScriptCommandMessages

class TovelinScriptCommand : public platform::appkit::ScriptCommand {
  public:
    explicit TovelinScriptCommand(platform::appkit::ScriptCommandDescription description)
        : ScriptCommand(std::move(description)) {}

    /// Records the failure the script sees: error -2700 and `message`.
    void fail(std::string message);
};

/// A value filled once by a main-thread task and read by the command that waits for it.
template <class T>
struct ScriptResultBox {
    std::optional<T> value;
};

/// Runs `fn` on the main thread and answers its value; a value-initialized one when the main
/// loop has gone before it could run.
template <class F>
std::invoke_result_t<F&> onScriptMainThread(F fn) {
    using R = std::invoke_result_t<F&>;
    if constexpr (std::is_void_v<R>) {
        platform::syncOnMain(std::move(fn));
    } else {
        auto result = platform::syncOnMain(std::move(fn));
        return result ? std::move(*result) : R{};
    }
}

namespace detail {

/// Spins the calling thread's loop for one 0.05 s slice (a thread without a loop waits it out).
void spinScriptRunLoopSlice();

template <class T, class F>
platform::Async<void> fillScriptResultBox(std::shared_ptr<ScriptResultBox<T>> box, F operation) {
    T value = co_await operation();
    box->value = std::move(value);
}

template <class T>
bool waitForScriptResultBox(const ScriptResultBox<T>& box, double timeout) {
    const auto deadline = platform::now() + platform::seconds(timeout);
    while (!box.value) {
        if (platform::now() >= deadline)
            break;
        spinScriptRunLoopSlice();
    }
    return box.value.has_value();
}

/// Cancels the manager's running icon move, when one runs.
void cancelActiveMoveTask();

}  // namespace detail

/// The plain run-loop wait: `operation()` (an Async<T>) runs in a main-thread task; its value, or
/// none when `timeout` seconds passed first (the task runs on).
template <class T, class F>
std::optional<T> runLoopWait(double timeout, F operation) {
    auto box = std::make_shared<ScriptResultBox<T>>();
    platform::spawn(detail::fillScriptResultBox<T, F>, box, std::move(operation));
    detail::waitForScriptResultBox(*box, timeout);
    return box->value;
}

/// The cancelling wait of the icon moves: as runLoopWait, but when the deadline passes with no
/// value the task and the manager's running icon move are cancelled.
template <class F>
std::optional<bool> runScriptTask(double timeout, F operation) {
    auto box = std::make_shared<ScriptResultBox<bool>>();
    auto task = platform::spawn(detail::fillScriptResultBox<bool, F>, box, std::move(operation));
    if (detail::waitForScriptResultBox(*box, timeout))
        return box->value;
    task.cancel();
    detail::cancelActiveMoveTask();
    return std::nullopt;
}

/// The settings ask for authentication before hidden icons are revealed (main-thread hop).
bool requiresRevealAuthentication();
/// The hiding service's state is hidden (main-thread hop).
bool iconsCurrentlyHidden();
/// The refusal of revealing commands: fails `command` and answers true when authentication is
/// on and the icons are hidden; answers false (nothing done) otherwise.
bool refuseRevealWithoutAuthentication(TovelinScriptCommand& command);
/// The process is trusted for Accessibility.
bool scriptProcessIsTrusted();

}  // namespace tovelin
