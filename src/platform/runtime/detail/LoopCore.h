#pragma once
// The shared core of a MainLoop: queue, timers, task frames, scheduler and centres. The MainLoop
// object is its main-thread face; runtime-managed threads, timers and tokens hold the core (or a
// weak reference) so that they outlive the loop safely.
#include <map>
#include <string>

#include <atomic>
#include <condition_variable>
#include <coroutine>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include "platform/runtime/CallSite.h"

#include "platform/runtime/detail/Core.h"
#include "platform/runtime/detail/Scheduler.h"

namespace tovelin::platform {
class MainLoop;
class NotificationCenter;
class DistributedNotificationCenter;
}  // namespace tovelin::platform

namespace tovelin::platform::detail {

struct TimerState {
    std::weak_ptr<LoopCore> core;
    std::shared_ptr<std::function<void()>> fn;  // under the core's mutex
    double fireAt = 0;
    std::uint64_t seq = 0;
    double interval = 0;  // 0: one-shot
    CallSite site;        // where it was scheduled
    std::atomic<bool> cancelled{false};
    std::atomic<bool> finished{false};
};

struct LoopItem {
    std::function<void()> fn;
    std::shared_ptr<TaskContext> ctx;
    std::coroutine_handle<> handle;
};

class LoopCore : public std::enable_shared_from_this<LoopCore> {
  public:
    LoopCore(bool virtualClock, Date start);
    ~LoopCore();

    Scheduler scheduler;
    Participant* mainParticipant = nullptr;
    std::thread::id mainThread;
    std::atomic<MainLoop*> owner{nullptr};
    std::atomic<bool> dead{false};
    std::unique_ptr<NotificationCenter> center;
    std::unique_ptr<DistributedNotificationCenter> distributed;

    bool isMainThread() const { return std::this_thread::get_id() == mainThread; }
    double nowSeconds() const { return scheduler.now(); }
    Date wallNow() const;
    void setWallNow(Date date);

    bool post(LoopItem item);
    /// Wakes the idle wait whose wake a pooled worker put off (see deferWakeToWorker).
    void wakeDeferred();
    /// An empty item, unless one is queued already.
    bool wake();
    std::shared_ptr<TimerState> addTimer(Duration delay, std::function<void()> fn, double interval,
                                         CallSite site = {});
    /// How often the timers scheduled at each place fired: "file:line" → firings.
    std::map<std::string, std::uint64_t> timerFirings() const;
    void cancel(const std::shared_ptr<TimerState>& timer);

    std::uint64_t registerFrame(std::coroutine_handle<> frame, std::weak_ptr<TaskStateBase> state,
                                std::shared_ptr<TaskContext> ctx);
    void unregisterFrame(std::uint64_t id);
    std::size_t liveFrames() const;

    /// The hosted process new tasks belong to when spawned outside a task (0: none).
    std::atomic<std::uint64_t> hostedProcess{0};
    std::uint64_t beginProcess();
    /// Ends every task of `process` at once: cancelled, never resumed again, their suspended
    /// frames destroyed (a task executing below the caller goes at its next suspension).
    void endProcess(std::uint64_t process);
    /// True once endProcess(process) began (any thread).
    bool hasEnded(std::uint64_t process) const;
    /// Main thread only: how many endProcess calls are destroying frames now.
    int endingProcesses = 0;

    /// One loop step: runs one ready item (true), or waits until `deadline` when `mayWait`.
    bool step(double deadline, bool mayWait, bool honourQuit);
    void requestQuit();
    bool quitRequested() const;
    void clearQuit();

    /// The loop's end, in this order: refuse new work and drop what is queued; cancel every task
    /// and every piece of background work; let the threads run free to their end (a thread still
    /// running after teardownLimit seconds of real time ends the process, named by its origin);
    /// then destroy the suspended frames without resuming them.
    void tearDown();
    bool isTearingDown() const { return tearingDown_.load(std::memory_order_acquire); }
    std::atomic<double> teardownLimit{10.0};

    int depth = 0;  // main thread only
    std::shared_ptr<LoopCore> previousThreadCore;
    Participant* previousParticipant = nullptr;

  private:
    using TimerMap = std::map<std::pair<double, std::uint64_t>, std::shared_ptr<TimerState>>;
    void dropTimers(TimerMap& timers);
    void collectDueTimersLocked(double now);
    void runItem(LoopItem& item);
    /// Destroys the registered frame of an ended process's task once it no longer executes.
    void destroyEndedFrame(const std::shared_ptr<TaskContext>& ctx);
    /// Wakes the loop's idle wait, if it waits; called with `lock` (of mutex_) held, which it may
    /// release.
    void wakeIdle(std::unique_lock<std::mutex>& lock);

    mutable std::mutex mutex_;
    std::deque<LoopItem> ready_;
    TimerMap timers_;
    std::uint64_t nextTimerSeq_ = 1;
    std::map<std::string, std::uint64_t> firings_;  // under mutex_
    Waiter* idleWaiter_ = nullptr;    // the idle wait on a virtual clock: a scheduler wait
    std::condition_variable idleCv_;  // the idle wait on a real clock, on mutex_
    bool idleWaiting_ = false;        // main waits on idleCv_ and nobody has woken it yet
    bool wakeDeferred_ = false;       // a worker put this wait's wake off and will give it
    bool quit_ = false;
    std::atomic<bool> tearingDown_{false};  // set under mutex_
    struct Frame {
        std::coroutine_handle<> handle;
        std::weak_ptr<TaskStateBase> state;
        std::shared_ptr<TaskContext> ctx;
    };
    std::unordered_map<std::uint64_t, Frame> frames_;
    std::uint64_t nextFrameId_ = 1;
    std::uint64_t nextProcess_ = 1;                     // under mutex_
    std::unordered_set<std::uint64_t> endedProcesses_;  // under mutex_
    const double startSeconds_;
    double wallBase_;  // wall date (seconds since 2001) at startSeconds_
};

/// On a pooled worker (real clock): takes on waking `core`'s idle main thread, which it does once
/// it runs out of work or blocks, and at the latest about a millisecond later, so that a burst of
/// short pieces whose results go to main wakes it once instead of once per piece (each wake a
/// hand-off between CPUs). False elsewhere: the caller wakes it now.
bool deferWakeToWorker(const std::weak_ptr<LoopCore>& core);

/// The runtime-managed thread's binding to its loop.
std::shared_ptr<LoopCore>& threadCore();
Participant*& threadParticipant();
/// The cancellation of a background function running on this thread.
std::shared_ptr<CancelState>& threadCancel();
/// The hosted process the work running on this thread (a worker) belongs to (0: none).
std::uint64_t& threadProcess();
/// The hosted process the calling code belongs to: on main, the executing task's, else the one the
/// loop hosts now (as for a spawn); on a worker, its work's. 0 for none.
std::uint64_t currentProcess();
/// The scheduler for blocking points of the calling thread: its loop's, else a free real one.
Scheduler& currentScheduler();

}  // namespace tovelin::platform::detail
