#pragma once
// What every script command shares: the base class of the command classes, the failure
// convention (error -2700 and one sentence saying what to do next), the ways a command gets its
// work done on the main thread, the refusal of revealing commands while reveal authentication is
// on, and the wait for the start-up to settle.
//
// Work on the main thread comes in three forms. A hop runs a function there and answers its
// value (inline when already on main). A main-thread task is spawned and not waited for. A
// waited task fills a `ScriptResultBox` while the command waits for it until a deadline: the
// plain form leaves a late task running (its value is dropped), `runScriptTask` cancels the task
// and the engine move that task started, never another.
//
// A command may run on any thread, and only its hops touch main-thread state. The control socket
// runs each command on a thread of its own, whose waits block that thread alone: the main loop
// goes on, other commands run beside it, and each answers when its own work ends. A command
// performed on the main thread itself (in-process callers) spins the main loop in 0.05 s slices
// while it waits, so its task, and the engine's move, still make progress. A hop never waits for
// a task: a wait inside a hop would hold the main loop nested under it.
#include <atomic>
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
/// The error number of a command that reads or moves icons refused because the start-up had not
/// settled within its deadline (the Apple event time-out's number): try again, nothing was done.
inline constexpr int kScriptCommandNotReadyErrorNumber = -1712;
/// How long a move cancelled at its command's deadline is given to end before the command
/// answers that it timed out.
inline constexpr double kCancelledMoveGrace = 3;

namespace ScriptCommandMessages {
inline constexpr const char* revealAuthentication =
    "Touch ID protection is enabled. Use the Tovelin menu bar icon to authenticate first.";
inline constexpr const char* accessibilityRequired =
    "Accessibility permission is required. Grant Tovelin access in System Settings > Privacy & "
    "Security > Accessibility.";
inline constexpr const char* timedOut = "Operation timed out. Tovelin may be busy — try again.";
inline constexpr const char* expectedIdentifier = "Expected an icon identifier string.";
inline constexpr const char* moveNotStarted =
    "Another icon move was still running, so Tovelin did not start this one. Try again when it "
    "has finished.";
inline constexpr const char* notReady =
    "Tovelin is still starting up: its menu bar items are not in place yet. Try again in a "
    "moment.";
}  // namespace ScriptCommandMessages

class TovelinScriptCommand : public platform::appkit::ScriptCommand {
  public:
    explicit TovelinScriptCommand(platform::appkit::ScriptCommandDescription description)
        : ScriptCommand(std::move(description)) {}

    /// Records the failure the script sees: error -2700 (or `number`) and `message`.
    void fail(std::string message, int number = kScriptCommandErrorNumber);
};

namespace detail {

/// Whether a box was filled, and the wake-up of a waiter on another thread. Any thread.
class ScriptFillSignal {
  public:
    void fill();
    bool isFilled() const { return filled_.load(std::memory_order_acquire); }
    /// True once filled, false when `deadline` came first. On the main thread the loop runs
    /// meanwhile in 0.05 s slices; another thread sleeps until the fill or the deadline.
    bool waitUntil(platform::Instant deadline);

  private:
    std::atomic<bool> filled_{false};
    platform::Semaphore wake_;
};

}  // namespace detail

/// A value filled once by a main-thread task and read by the command that waits for it.
template <class T>
class ScriptResultBox {
  public:
    /// Stores the value (the task, on the main thread, once).
    void fill(T value) {
        value_ = std::move(value);
        signal_.fill();
    }
    bool isFilled() const { return signal_.isFilled(); }
    /// The value once filled, none before (any thread).
    std::optional<T> value() const { return isFilled() ? value_ : std::nullopt; }
    /// Waits until the box is filled or `deadline` passed; true when filled.
    bool waitUntil(platform::Instant deadline) { return signal_.waitUntil(deadline); }

  private:
    std::optional<T> value_;
    tovelin::detail::ScriptFillSignal signal_;
};

/// Runs `fn` on the main thread and answers its value; a value-initialized one when the main
/// loop has gone before it could run. `fn` must not wait for a task (see the header).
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

/// The engine move one script task started (main thread): a time-out cancels it, never a move
/// someone else started.
struct ScriptTaskMove {
    platform::Task<bool> move;
};

/// How a cancelling wait ended.
struct ScriptTaskResult {
    /// None when the deadline passed first.
    std::optional<bool> value;
    /// Without a value: whether the task had started its move by then (now cancelled). A task
    /// that had not is cancelled before it starts one.
    bool moveStarted = false;
    /// Without a value: whether that cancelled move has ended (unverified), so the menu bar
    /// shows where it left its icon.
    bool moveEnded = false;
};

namespace detail {

template <class T, class F>
platform::Async<void> fillScriptResultBox(std::shared_ptr<ScriptResultBox<T>> box, F operation) {
    T value = co_await operation();
    box->fill(std::move(value));
}

template <class F>
platform::Async<void> fillScriptTaskBox(std::shared_ptr<ScriptResultBox<bool>> box, F operation,
                                        std::shared_ptr<ScriptTaskMove> own) {
    bool value = co_await operation(own);
    box->fill(value);
}

/// Cancels the move `own` names, when it started and still runs; whether it had started.
bool cancelOwnMove(const std::shared_ptr<ScriptTaskMove>& own);
/// One 0.05 s slice of a polling wait: the main loop runs for it on the main thread; another
/// thread sleeps.
void pauseScriptSlice();

}  // namespace detail

/// Starts `operation()` (an Async<T>) in a main-thread task whose value fills the box it answers;
/// any thread.
template <class T, class F>
std::shared_ptr<ScriptResultBox<T>> startScriptTask(F operation) {
    auto box = std::make_shared<ScriptResultBox<T>>();
    platform::spawn(tovelin::detail::fillScriptResultBox<T, F>, box, std::move(operation));
    return box;
}

/// The plain wait: `operation()` (an Async<T>) runs in a main-thread task; its value, or none when
/// `timeout` seconds passed first (the task runs on).
template <class T, class F>
std::optional<T> runLoopWait(double timeout, F operation) {
    auto box = startScriptTask<T>(std::move(operation));
    box->waitUntil(platform::now() + platform::seconds(timeout));
    return box->value();
}

/// The cancelling wait of the icon moves: `operation(own)` (an Async<bool>, `own` a
/// shared_ptr<ScriptTaskMove> where it records the move it starts) runs in a main-thread task.
/// When `timeout` seconds pass first, the task is cancelled, and with it the move it started.
template <class F>
ScriptTaskResult runScriptTask(double timeout, F operation) {
    auto box = std::make_shared<ScriptResultBox<bool>>();
    auto own = std::make_shared<ScriptTaskMove>();
    auto task =
        platform::spawn(tovelin::detail::fillScriptTaskBox<F>, box, std::move(operation), own);
    if (box->waitUntil(platform::now() + platform::seconds(timeout)))
        return {box->value(), false};
    task.cancel();
    if (!tovelin::detail::cancelOwnMove(own))
        return {std::nullopt, false};
    // A move the deadline cancels may be past undoing, its icon dropped where it was asked: the
    // caller reads the menu bar once it has ended, which it does within moments of the cancel.
    const bool ended = box->waitUntil(platform::now() + platform::seconds(kCancelledMoveGrace));
    if (ended && box->value() == true)
        return {true, false};
    return {std::nullopt, true, ended};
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
/// Waits at most `timeout` seconds for the launch to settle (its own items created, their anchors
/// resolved, the first hide decided) and for own items recreated since (a profile's layout, a
/// recovery) to be read where they settle: until then the bar shows no layout of the user's. False,
/// with `command` failed as not ready, when it still has not.
bool waitForStartupToSettle(TovelinScriptCommand& command, double timeout);

}  // namespace tovelin
