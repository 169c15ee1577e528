#pragma once
// Internal pieces the runtime's templates need: the loop core (opaque), task contexts, the
// cancellation state and the posting doors. Not for use outside src/platform/runtime.
#include <atomic>
#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/runtime/CallSite.h"
#include "platform/runtime/Time.h"
#include "platform/runtime/detail/Scheduler.h"

namespace tovelin::platform::detail {

class LoopCore;
struct TimerState;

/// Ends the process with a message: the runtime's assertion (kept in release builds).
[[noreturn]] void fatal(std::string_view message);

/// Cancellation flag of one task (or task group, or background function). Cancelling sets the
/// flag, calls the hook of the current suspension (a sleep, a stream read) and cancels the children
/// (group children, background work started from the task). Thread-safe. A child keeps its parent
/// alive and leaves the parent's list when it goes, in constant time, so a parent with many
/// short-lived children stays cheap.
class CancelState : public std::enable_shared_from_this<CancelState> {
  public:
    /// A new state, already cancelled when `parent` is; `parent` cancels it later.
    static std::shared_ptr<CancelState> make(const std::shared_ptr<CancelState>& parent = nullptr);
    ~CancelState();

    bool isCancelled() const { return cancelled_.load(std::memory_order_acquire); }
    void cancel();
    /// Installs the hook of the current suspension; runs it at once (and returns 0) when already
    /// cancelled. Returns the id that clearHook takes.
    std::uint64_t setHook(std::function<void()> hook);
    void clearHook(std::uint64_t id);

  private:
    void unlinkFromParentLocked();

    std::atomic<bool> cancelled_{false};
    std::mutex mutex_;
    std::function<void()> hook_;
    std::uint64_t hookId_ = 0;
    CancelState* firstChild_ = nullptr;  // under mutex_
    // The parent's list of its children, under the parent's mutex.
    std::shared_ptr<CancelState> parent_;
    CancelState* previousSibling_ = nullptr;
    CancelState* nextSibling_ = nullptr;
    bool linked_ = false;
};

/// One task's execution context on the main thread: its cancellation and the guard that keeps a
/// nested run from resuming a task that is executing.
struct TaskContext {
    std::shared_ptr<CancelState> cancel;
    int executing = 0;
    std::vector<std::coroutine_handle<>> deferred;
    /// The hosted process the task belongs to (0: the loop's own), and whether that process has
    /// ended: an ended process's task is never resumed again (main thread only).
    std::uint64_t process = 0;
    bool ended = false;
    /// The task's registered frame.
    std::uint64_t frameId = 0;
};

/// The loop of the calling thread: the one it belongs to (main or a runtime-managed thread), else
/// the current one. Null when there is none.
std::shared_ptr<LoopCore> currentCore();
/// True on the main thread of a loop that is being destroyed, or while it destroys the tasks of
/// an ended process: frames go without being resumed.
bool loopTearingDown();
/// Context of the task executing on this thread (main), or null.
const std::shared_ptr<TaskContext>& currentTaskContext();
/// Cancellation visible on this thread: the executing task's, or the background function's.
std::shared_ptr<CancelState> currentCancelState();
/// The same without a share of it, for a look that ends before the task or function does.
const CancelState* currentCancelStateInPlace();

/// Posts fn to the core's loop (any thread). False when the loop is gone or tearing down.
bool post(const std::shared_ptr<LoopCore>& core, std::function<void()> fn);
/// Makes the core's loop look at its tasks again: posts an empty item unless one is queued already
/// (the loop looks again after running it). Any thread; false when the loop is gone or tearing
/// down.
bool wake(const std::shared_ptr<LoopCore>& core);
/// Posts the resumption of a suspended coroutine of a task (any thread).
bool postResume(const std::shared_ptr<LoopCore>& core, std::shared_ptr<TaskContext> ctx,
                std::coroutine_handle<> handle);
/// A one-shot timer on the core's loop; the shared state is what Timer wraps.
std::shared_ptr<TimerState> postAfter(const std::shared_ptr<LoopCore>& core, Duration delay,
                                      std::function<void()> fn, CallSite site = {});
void cancelTimer(const std::shared_ptr<TimerState>& timer);

/// The runtime-owned frame of a spawned task: registered until it ends or the loop is destroyed.
class TaskStateBase;
/// Registers the frame of a new task; its context takes the process the task belongs to (the
/// spawning task's, else the loop's current hosted process) and the frame's id.
std::uint64_t registerFrame(const std::shared_ptr<LoopCore>& core, std::coroutine_handle<> frame,
                            std::weak_ptr<TaskStateBase> state,
                            const std::shared_ptr<TaskContext>& ctx);
void unregisterFrame(const std::shared_ptr<LoopCore>& core, std::uint64_t id);
/// Enqueues the first step of a spawned task.
void startTask(const std::shared_ptr<LoopCore>& core, std::shared_ptr<TaskContext> ctx,
               std::coroutine_handle<> frame);

/// Runs body on a runtime-managed thread (a pooled worker), with `cancel` visible as isCancelled()
/// there; `origin` names it in the report of a teardown that cannot end.
void startThread(std::function<void()> body, std::shared_ptr<CancelState> cancel, Origin origin);
/// As startThread, on a thread of its own instead of a pooled worker.
void startOwnThread(std::function<void()> body, std::shared_ptr<CancelState> cancel, Origin origin);

/// Completion side shared by every Task<T>: result flag, awaiters and completion callbacks.
class TaskStateBase {
  public:
    virtual ~TaskStateBase() = default;
    std::shared_ptr<CancelState> cancel = CancelState::make();

    bool isDone() const;
    /// Registers a suspended awaiter; false when the task has already finished.
    bool addAwaiter(std::coroutine_handle<> handle);
    /// Registers a callback run (in the completing thread) when the task ends; runs it at once
    /// when it has already ended.
    void onDone(std::function<void()> fn);
    /// Marks the task finished (after the value was stored) and resumes the awaiters.
    void complete();
    /// The task's frame was destroyed with its loop: forget awaiters and callbacks.
    void abandon();

  protected:
    mutable std::mutex mutex_;

  private:
    struct Awaiter {
        std::weak_ptr<LoopCore> core;
        std::shared_ptr<TaskContext> ctx;
        std::coroutine_handle<> handle;
    };
    bool done_ = false;
    std::vector<Awaiter> awaiters_;
    std::vector<std::function<void()>> onDone_;
};

}  // namespace tovelin::platform::detail
