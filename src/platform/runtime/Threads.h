#pragma once
// Work off the main thread, and the blocking points of every thread.
//
// Runtime-managed threads are the loop's main thread and the workers that run background(),
// globalQueue() and every thread the platform layer starts through them. Workers are pooled and
// shared by every loop, as the system's queues share theirs: work waits in one queue, a worker
// that is done takes the next piece itself, and while work is left waiting one more worker (an
// idle one, else a new one) is called to it, so a burst of short pieces is served by a few
// workers, the pool grows while its workers block, and an idle worker ends after a few seconds.
// On a real loop work starts as soon as a worker comes to it, never behind a piece that blocks,
// and runs freely. On a virtual loop it
// runs under ONE BATON: one thread at a time, and a thread gives the baton up only at a blocking
// point of this runtime — the loop waiting for work, blockingSleep, Semaphore::wait, syncOnMain,
// externalWait (and what is built on them). The waiting thread with the smallest (wake time,
// sequence) runs next, whatever the number of threads; the clock jumps to the next wake time only
// when no thread can run. New work gets its worker when it first gets the baton, so only work
// blocked at the same moment holds threads at the same moment. So background work and timed waits
// are deterministic, and time passes in parallel: three threads each blocked 2 s cost 2 s, not 6.
// The main thread also lets runnable threads go between two loop items.
//
// Rules that follow: never hold a std::mutex across a blocking point (the next baton holder may
// need it); never block with anything but these primitives (a bare condition variable or a real
// sleep stalls the whole virtual world); wrap a real blocking call (waitpid, a socket read) in
// externalWait. Threads that the runtime did not start may post to the loop and signal
// semaphores; their own waits follow the virtual clock but never move it.
// At the loop's teardown (MainLoop.h) every piece of work here is cancelled first, then the
// threads run free — timed waits return at once — until they end; only then do the tasks' frames
// go. Work that ignores cancellation and never ends is reported by where it was started (the
// `where` argument, the caller's line by default) and ends the process. A background task's end
// is a loop event (an empty item unless one is queued), so a run waiting on isDone() returns at
// once.
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

#include "platform/runtime/CallSite.h"
#include "platform/runtime/Clock.h"
#include "platform/runtime/MainLoop.h"
#include "platform/runtime/Task.h"
#include "platform/runtime/Time.h"

namespace tovelin::platform {

namespace detail {
struct SemaphoreState;
struct WorkItemState;
/// True where syncOnMain runs its work itself: on the main thread, or in a program with no loop.
bool runsInlineOnMain();
/// Blocks the calling thread until the posted function ran on main; false when the loop was gone,
/// or went, before running it.
bool runOnMainAndWait(const std::function<void()>& fn);

template <class F>
Task<std::invoke_result_t<F&>> backgroundWithCancel(std::shared_ptr<CancelState> cancel, F fn,
                                                    CallSite where, bool ownThread = false) {
    using R = std::invoke_result_t<F&>;
    auto state = std::make_shared<TaskState<R>>();
    state->cancel = std::move(cancel);
    (ownThread ? startOwnThread : startThread)(
        [state, fn = std::move(fn)]() mutable {
            if constexpr (std::is_void_v<R>) {
                fn();
            } else {
                state->setValue(fn());
            }
            state->complete();
            // The end is a loop event, so a run waiting on isDone() sees it at once (an item
            // already queued, such as the resumption of a task awaiting this one, serves).
            wake(currentCore());
        },
        state->cancel, Origin{"background work", where});
    return makeTask<R>(state);
}
}  // namespace detail

/// Runs fn on a runtime-managed thread (a pooled worker) and gives its result as a task:
/// `R r = co_await background(fn);`. Inside fn, isCancelled() sees the calling task's
/// cancellation (and the returned task's own cancel()). Any thread.
template <class F>
Task<std::invoke_result_t<F&>> background(F fn, CallSite where = CallSite::here()) {
    return detail::backgroundWithCancel(detail::CancelState::make(detail::currentCancelState()),
                                        std::move(fn), where);
}

/// As background(fn), on a thread of its own rather than a pooled worker: for work that sits in
/// a real blocking call for long (a child process's exit), so it never holds a worker that other
/// background work may be handed. Any thread.
template <class F>
Task<std::invoke_result_t<F&>> onOwnThread(F fn, CallSite where = CallSite::here()) {
    return detail::backgroundWithCancel(detail::CancelState::make(detail::currentCancelState()),
                                        std::move(fn), where, true);
}

/// A delayed work item of the global queue: cancellable until it starts; once started it runs to
/// its end. Copyable handle.
class WorkItem {
  public:
    WorkItem() = default;
    explicit WorkItem(std::shared_ptr<detail::WorkItemState> s) : state_(std::move(s)) {}
    /// Keeps the item from starting (any thread). Once it started it runs on, and isCancelled()
    /// (here and inside the item) turns true.
    void cancel() const;
    bool isCancelled() const;
    bool hasStarted() const;

  private:
    std::shared_ptr<detail::WorkItemState> state_;
};

/// The concurrent global queue: items run on runtime-managed threads (pooled workers), each as
/// soon as it is due. Its work does not take the caller's cancellation; the loop's teardown
/// cancels it (isCancelled() inside the item).
class GlobalQueue {
  public:
    void async(std::function<void()> fn, CallSite where = CallSite::here()) const;
    /// Runs fn on a runtime-managed thread after `delay` (the clock of the current loop).
    WorkItem after(Duration delay, std::function<void()> fn,
                   CallSite where = CallSite::here()) const;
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

/// What syncOnMain gives: fn's value, or (void fn) whether it ran.
template <class R>
using SyncResult = std::conditional_t<std::is_void_v<R>, bool, std::optional<R>>;

/// Runs fn on the main thread and waits for its result: inline when already on main (or in a
/// program with no loop), else posted to the loop, which serves it even inside a nested run. When
/// the calling thread's loop has ended, or ends before serving it, fn does not run and the answer
/// is empty (false): main-thread work never runs on a worker.
template <class F>
SyncResult<std::invoke_result_t<F&>> syncOnMain(F fn) {
    using R = std::invoke_result_t<F&>;
    if constexpr (std::is_void_v<R>) {
        if (detail::runsInlineOnMain()) {
            fn();
            return true;
        }
        return detail::runOnMainAndWait([&fn] { fn(); });
    } else {
        if (detail::runsInlineOnMain())
            return std::optional<R>(fn());
        std::optional<R> result;
        detail::runOnMainAndWait([&] { result.emplace(fn()); });
        return result;
    }
}

}  // namespace tovelin::platform
