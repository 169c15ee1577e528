#pragma once
// Work off the main thread, and the blocking points of every thread.
//
// Runtime-managed threads are the loop's main thread, the threads of background() and
// globalQueue(), and every thread the platform layer starts through them. On a real loop they run
// freely. On a virtual loop they run under ONE BATON: one thread at a time, and a thread gives the
// baton up only at a blocking point of this runtime — the loop waiting for work, blockingSleep,
// Semaphore::wait, syncOnMain, externalWait (and what is built on them). The waiting thread with
// the smallest (wake time, sequence) runs next; the clock jumps to the next wake time only when no
// thread can run. So background work and timed waits are deterministic, and time passes in
// parallel: three threads each blocked 2 s cost 2 s, not 6. The main thread also lets runnable
// threads go between two loop items.
//
// Rules that follow: never hold a std::mutex across a blocking point (the next baton holder may
// need it); never block with anything but these primitives (a bare condition variable or a real
// sleep stalls the whole virtual world); wrap a real blocking call (waitpid, a socket read) in
// externalWait. Threads that the runtime did not start may post to the loop and signal
// semaphores; their own waits follow the virtual clock but never move it.
// After the loop is destroyed, timed waits return at once and the threads run free to their end:
// a test lets its threads finish (runUntil(task.isDone)) before what they use goes. A background
// task's end posts an empty loop item, so a run waiting on isDone() returns at once.
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

#include "platform/runtime/Clock.h"
#include "platform/runtime/MainLoop.h"
#include "platform/runtime/Task.h"
#include "platform/runtime/Time.h"

namespace tovelin::platform {

namespace detail {
struct SemaphoreState;
struct WorkItemState;
/// Blocks the calling thread until the posted function ran on main.
void runOnMainAndWait(std::function<void()> fn);
}  // namespace detail

namespace detail {
template <class F>
Task<std::invoke_result_t<F&>> backgroundWithCancel(std::shared_ptr<CancelState> cancel, F fn) {
    using R = std::invoke_result_t<F&>;
    auto state = std::make_shared<TaskState<R>>();
    state->cancel = std::move(cancel);
    startThread(
        [state, fn = std::move(fn)]() mutable {
            if constexpr (std::is_void_v<R>) {
                fn();
            } else {
                state->setValue(fn());
            }
            state->complete();
            // The end is a loop event, so a run waiting on isDone() sees it at once.
            post(currentCore(), [] {});
        },
        state->cancel);
    return makeTask<R>(state);
}
}  // namespace detail

/// Runs fn on a new runtime-managed thread and gives its result as a task: `R r = co_await
/// background(fn);`. Inside fn, isCancelled() sees the calling task's cancellation (and the
/// returned task's own cancel()). Any thread.
template <class F>
Task<std::invoke_result_t<F&>> background(F fn) {
    return detail::backgroundWithCancel(detail::CancelState::make(detail::currentCancelState()),
                                        std::move(fn));
}

/// A delayed work item of the global queue: cancellable until it starts; once started it runs to
/// its end. Copyable handle.
class WorkItem {
  public:
    WorkItem() = default;
    explicit WorkItem(std::shared_ptr<detail::WorkItemState> s) : state_(std::move(s)) {}
    /// Keeps the item from starting (any thread); no effect once it started.
    void cancel() const;
    bool isCancelled() const;
    bool hasStarted() const;

  private:
    std::shared_ptr<detail::WorkItemState> state_;
};

/// The concurrent global queue: each item runs on its own runtime-managed thread.
class GlobalQueue {
  public:
    void async(std::function<void()> fn) const;
    /// Runs fn on a runtime-managed thread after `delay` (the clock of the current loop).
    WorkItem after(Duration delay, std::function<void()> fn) const;
};
inline GlobalQueue globalQueue() {
    return {};
}

/// A counting semaphore. wait() blocks the calling thread (main included: the loop does not run
/// meanwhile). Any thread. The waiting threads are served in arrival order.
class Semaphore {
  public:
    explicit Semaphore(int value = 0);
    ~Semaphore();
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    void signal();
    void wait();
    /// True when it got the semaphore, false when `timeout` passed first.
    bool wait(Duration timeout);

  private:
    std::shared_ptr<detail::SemaphoreState> state_;
};

/// Blocks the calling thread for d on the loop's clock (main included). Not cut short by
/// cancellation.
void blockingSleep(Duration d);

/// Runs fn on the main thread and waits for its result: inline when already on main (or with no
/// loop), else posted to the loop, which serves it even inside a nested run.
template <class F>
std::invoke_result_t<F&> syncOnMain(F fn) {
    using R = std::invoke_result_t<F&>;
    if (isMainThread())
        return fn();
    if constexpr (std::is_void_v<R>) {
        detail::runOnMainAndWait([&fn] { fn(); });
    } else {
        std::optional<R> result;
        detail::runOnMainAndWait([&] { result.emplace(fn()); });
        return std::move(*result);
    }
}

}  // namespace tovelin::platform
