#pragma once
// The shared core of a MainLoop: queue, timers, task frames, scheduler and centres. The MainLoop
// object is its main-thread face; runtime-managed threads, timers and tokens hold the core (or a
// weak reference) so that they outlive the loop safely.
#include <atomic>
#include <coroutine>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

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
    std::shared_ptr<TimerState> addTimer(Duration delay, std::function<void()> fn, double interval);
    void cancel(const std::shared_ptr<TimerState>& timer);

    std::uint64_t registerFrame(std::coroutine_handle<> frame, std::weak_ptr<TaskStateBase> state);
    void unregisterFrame(std::uint64_t id);
    std::size_t liveFrames() const;

    /// One loop step: runs one ready item (true), or waits until `deadline` when `mayWait`.
    bool step(double deadline, bool mayWait, bool honourQuit);
    void requestQuit();
    bool quitRequested() const;
    void clearQuit();

    /// Destroys suspended frames, drops queued work and timers, frees the threads.
    void tearDown();

    int depth = 0;  // main thread only
    std::shared_ptr<LoopCore> previousThreadCore;
    Participant* previousParticipant = nullptr;

  private:
    void collectDueTimersLocked(double now);
    void runItem(LoopItem& item);
    void wakeIdleLocked();

    mutable std::mutex mutex_;
    std::deque<LoopItem> ready_;
    std::map<std::pair<double, std::uint64_t>, std::shared_ptr<TimerState>> timers_;
    std::uint64_t nextTimerSeq_ = 1;
    Waiter* idleWaiter_ = nullptr;
    bool quit_ = false;
    bool tearingDown_ = false;
    struct Frame {
        std::coroutine_handle<> handle;
        std::weak_ptr<TaskStateBase> state;
    };
    std::map<std::uint64_t, Frame> frames_;
    std::uint64_t nextFrameId_ = 1;
    const double startSeconds_;
    double wallBase_;  // wall date (seconds since 2001) at startSeconds_
};

/// The runtime-managed thread's binding to its loop.
std::shared_ptr<LoopCore>& threadCore();
Participant*& threadParticipant();
/// The cancellation of a background function running on this thread.
std::shared_ptr<CancelState>& threadCancel();
/// The scheduler for blocking points of the calling thread: its loop's, else a free real one.
Scheduler& currentScheduler();

}  // namespace tovelin::platform::detail
