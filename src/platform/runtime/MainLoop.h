#pragma once
// The main loop: the one thread on which everything of the system runs (the main actor, the main
// queue and the main run loop in one). It serves posted work, timers and the steps of coroutine
// tasks, in order, one at a time.
//
// - One loop is *current* for the process while it lives (a loop made while another lives stacks
//   on it and restores it when destroyed). The thread that makes it is its main thread; run*(),
//   the destructor and everything the system does run there. post(), postAfter(), timers,
//   quit(), now() and wallNow() may be called from any thread.
// - Clocks: a real loop reads the real monotonic and calendar clocks. A virtual loop (tests) starts
//   at a fixed date and moves only when every runtime-managed thread waits: the clock then jumps to
//   the earliest wake time (one baton, see Threads.h). While a thread sits in externalWait() the
//   virtual clock follows real time instead, so outside work costs what it really costs.
// - Re-entrant runs: runFor, runUntil and runOnce may be called from inside work the loop runs
//   (modal sessions, polling waits); the loop goes on serving everything else meanwhile. A task
//   that is executing is not resumed from a nested run: its resumption waits until the outer step
//   returns. Nesting deeper than 16 ends the process with a message.
// - Plain loop items (posted work, timers, observer deliveries, syncOnMain work) run with no task
//   context — isCancelled() is false there and what they start inherits nothing — also when a
//   nested run inside a task serves them, as a main-queue block is no part of the task spinning.
// - Lifetime: the destructor, in this order, (1) refuses new work and drops queued work and timers
//   unrun; (2) cancels every task and every piece of background and global-queue work, so loops
//   that wait for cancellation end; (3) lets the runtime's threads run free to their end (timed
//   waits return at once) while every frame they may write into still exists; (4) destroys the
//   suspended frames of unfinished tasks without resuming them. A thread still running
//   setTeardownLimit() of real time (10 s) into step 3 ends the process with a message naming where
//   its work was started, never a silent hang; threads left waiting for a signal without a time
//   limit are named on stderr and left. syncOnMain from a thread of an ended loop answers empty.
// - Virtual time moves only while every thread waits: work that keeps re-posting itself at one
//   instant (a `co_await yield()` poll) holds the clock there. Virtual readings of now() start at
//   zero seconds, so differences of test times stay exact.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/runtime/Time.h"
#include "platform/runtime/detail/Core.h"

namespace tovelin::platform {

class NotificationCenter;
class DistributedNotificationCenter;

/// A scheduled timer's handle: copyable; dropping it does not cancel the timer.
class Timer {
  public:
    Timer() = default;
    explicit Timer(std::shared_ptr<detail::TimerState> state) : state_(std::move(state)) {}

    /// Stops the timer (any thread). A firing that already began runs to its end.
    void cancel();
    /// True until it fired (one-shot) or was cancelled.
    bool isValid() const;

  private:
    std::shared_ptr<detail::TimerState> state_;
};

class MainLoop {
  public:
    /// The application's loop on the real clocks.
    static std::unique_ptr<MainLoop> makeReal();
    /// A test loop on the virtual clock; wallNow() starts at `start`.
    static std::unique_ptr<MainLoop> makeVirtual(Date start = defaultVirtualStart());
    /// 2024-01-01 00:00:00 UTC: the start date of virtual loops unless a test picks another.
    static constexpr Date defaultVirtualStart() { return Date::fromUnix(1704067200.0); }

    /// The loop of the calling thread (main or a runtime-managed thread), else the current one;
    /// null when there is none.
    static MainLoop* current();

    ~MainLoop();
    MainLoop(const MainLoop&) = delete;
    MainLoop& operator=(const MainLoop&) = delete;

    bool isVirtual() const;
    /// True on this loop's main thread.
    bool isMainThread() const;

    Instant now() const;
    Date wallNow() const;
    /// Virtual loops only: moves the calendar clock (a user changing the date); the monotonic
    /// clock does not move.
    void setWallNow(Date date);

    /// Enqueues fn at the end of the queue (any thread).
    void post(std::function<void()> fn);
    /// Runs fn once after `delay` (any thread). A delay of zero or less still goes through the
    /// queue after work already posted.
    Timer postAfter(Duration delay, std::function<void()> fn, CallSite where = CallSite::here());
    /// Runs fn every `interval`, first after one interval; firings missed while the loop was busy
    /// are skipped, not bunched.
    Timer scheduleRepeating(Duration interval, std::function<void()> fn,
                            CallSite where = CallSite::here());
    /// How often the timers and sleeps scheduled at each place of the source ("src/…:line")
    /// fired on this loop: what wakes an idle program, and why.
    std::map<std::string, std::uint64_t> timerFirings() const;

    /// Serves the loop until quit().
    void run();
    /// Makes run() return after the current step (any thread).
    void quit();
    /// quit() was asked and run() has not returned yet: nested runs that wait for a person (modal
    /// sessions) end for it, as a program that is told to stop stops.
    bool isQuitting() const;
    /// Serves the loop for `duration`; a virtual clock ends exactly `duration` later.
    void runFor(Duration duration);
    /// Serves the loop until pred() holds (checked before every step) or `timeout` passed;
    /// returns pred().
    bool runUntil(const std::function<bool()>& pred, Duration timeout);
    bool runUntil(const std::function<bool()>& pred, Instant deadline);
    /// Serves at most one item (posted work, a timer firing, a task step), waiting until `until`
    /// for one; true when one ran.
    bool runOnce(Instant until);
    /// Serves everything that is ready at the current instant, letting runnable background
    /// threads go first as the baton orders them; the clock does not move. Returns the number of
    /// items served.
    std::size_t runUntilIdle();

    /// Real time the destructor gives the runtime's threads to end once cancelled (10 s unless
    /// set); past it the process ends with a message naming where each was started.
    void setTeardownLimit(Duration limit);

    /// A program's process hosted on this loop (tests run the program inside their own process,
    /// on their loop): from beginProcess() on, every task spawned outside a task (by posted work,
    /// a timer, a thread or the test's own call into the program) belongs to the process it
    /// returns, as does every task one of its tasks spawns. endProcess ends them all at once, as
    /// the system ends every thread of a process that exited or was killed: each is cancelled
    /// (background work it started sees it), none is resumed again, and their suspended frames
    /// are destroyed without being resumed (a task executing below the caller — the end asked from
    /// a nested run inside it — runs on to its next suspension and goes then). Background work
    /// still running goes on to its end, but what it hands back to those tasks is dropped. Tasks
    /// spawned after the end belong to no process. Main thread.
    std::uint64_t beginProcess();
    void endProcess(std::uint64_t process);

    /// Depth of the run*() calls now on the stack (0 outside any).
    int runDepth() const;
    /// Unfinished spawned tasks (for tests of lifetimes).
    std::size_t liveTaskCount() const;
    /// Pieces of work on the runtime's threads (background work, global-queue items, desktop
    /// callback threads) started and not ended (for tests of lifetimes).
    std::size_t liveWorkCount() const;

    NotificationCenter& notificationCenter();
    DistributedNotificationCenter& distributedNotificationCenter();

    const std::shared_ptr<detail::LoopCore>& core() const { return core_; }

  private:
    explicit MainLoop(bool virtualClock, Date start);
    std::shared_ptr<detail::LoopCore> core_;
};

/// The loop of the calling thread (see MainLoop::current); ends the process when there is none.
MainLoop& mainLoop();
/// True on the current loop's main thread (or when there is no loop).
bool isMainThread();

}  // namespace tovelin::platform
