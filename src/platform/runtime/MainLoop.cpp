/*
 * Runs a main thread's event loop: posted functions, coroutine resumptions and due timers go
 * through one ready queue, and `step` serves one item of it per call. `mutex_` guards the queue,
 * the timers and the frame table, and is released before an item runs or a frame is destroyed,
 * because that code may post, cancel or spawn. The thread that constructs a MainLoop is its main
 * thread and must also run and destroy it. Tasks are registered with the hosted process they
 * belong to, so ending a process destroys its frames alone, while teardown destroys those of the
 * whole loop.
 */
#include "platform/runtime/MainLoop.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/runtime/NotificationCenter.h"
#include "platform/runtime/Processes.h"
#include "platform/runtime/detail/LoopCore.h"

namespace tovelin::platform {

namespace detail {

namespace {
// The stack of live loops: the last one is current. A process-wide list by nature (the current
// loop is what every thread without a loop of its own reads).
std::mutex g_loopsMutex;
std::vector<std::shared_ptr<LoopCore>> g_loops;

// The loop this thread belongs to; it takes precedence over the stack of live loops.
thread_local std::shared_ptr<LoopCore> tl_core;
// The task whose step is running on this thread; null outside a step and during plain work.
thread_local std::shared_ptr<TaskContext> tl_task;

// Virtual monotonic readings start at zero, so that differences of test times stay exact.
constexpr double kVirtualStartSeconds = 0.0;
constexpr int kMaxRunDepth = 16;
}  // namespace

std::shared_ptr<LoopCore>& threadCore() {
    return tl_core;
}

[[noreturn]] void fatal(std::string_view message) {
    // The length is passed along because a string_view need not end in a zero byte.
    std::fprintf(stderr, "tovelin runtime: %.*s\n", static_cast<int>(message.size()),
                 message.data());
    std::fflush(stderr);
    std::abort();
}

std::shared_ptr<LoopCore> currentCore() {
    // A thread whose own loop is dead gets null here and does not fall back to another live loop.
    if (tl_core)
        return tl_core->dead.load() ? nullptr : tl_core;
    std::lock_guard lock(g_loopsMutex);
    return g_loops.empty() ? nullptr : g_loops.back();
}

bool loopTearingDown() {
    // Also true while frames of an ended process are destroyed, so destructors running then get
    // the same answer as at the loop's end. Other threads get false.
    return tl_core && tl_core->isMainThread() &&
           (tl_core->isTearingDown() || tl_core->endingProcesses > 0);
}

const std::shared_ptr<TaskContext>& currentTaskContext() {
    return tl_task;
}

std::uint64_t currentProcess() {
    // A running task answers with its own process, even when the loop hosts a newer one by now.
    // Plain work on the main thread answers with the hosted process, and other threads with their
    // own.
    if (tl_task)
        return tl_task->process;
    if (tl_core && tl_core->isMainThread())
        return tl_core->hostedProcess.load();
    return threadProcess();
}

std::shared_ptr<CancelState> currentCancelState() {
    if (tl_task)
        return tl_task->cancel;
    return threadCancel();
}

// The pointer is borrowed: it holds good only while the task or the thread keeps its cancel state.
const CancelState* currentCancelStateInPlace() {
    if (tl_task)
        return tl_task->cancel.get();
    return threadCancel().get();
}

bool post(const std::shared_ptr<LoopCore>& core, std::function<void()> fn) {
    if (!core)
        return false;
    return core->post(LoopItem{std::move(fn), nullptr, {}});
}

bool wake(const std::shared_ptr<LoopCore>& core) {
    return core && core->wake();
}

bool postResume(const std::shared_ptr<LoopCore>& core, std::shared_ptr<TaskContext> ctx,
                std::coroutine_handle<> handle) {
    if (!core)
        return false;
    return core->post(LoopItem{nullptr, std::move(ctx), handle});
}

std::shared_ptr<TimerState> postAfter(const std::shared_ptr<LoopCore>& core, Duration delay,
                                      std::function<void()> fn, CallSite site) {
    if (!core) {
        // Without a loop the caller still gets a timer, already cancelled, and so has no null to
        // handle.
        auto dead = std::make_shared<TimerState>();
        dead->cancelled = true;
        return dead;
    }
    return core->addTimer(delay, std::move(fn), 0, site);
}

void cancelTimer(const std::shared_ptr<TimerState>& timer) {
    if (!timer)
        return;
    // A timer refers to its loop weakly and may outlive it; then there is no map to clean up and
    // the flag is enough.
    if (auto core = timer->core.lock()) {
        core->cancel(timer);
    } else {
        timer->cancelled = true;
    }
}

std::uint64_t registerFrame(const std::shared_ptr<LoopCore>& core, std::coroutine_handle<> frame,
                            std::weak_ptr<TaskStateBase> state,
                            const std::shared_ptr<TaskContext>& ctx) {
    // A task belongs to the process of the task that spawns it; work that is no task (a posted
    // item, a timer, a thread, the test itself) spawns for the process the loop hosts now.
    const auto& spawner = tl_core == core ? tl_task : nullptr;
    ctx->process = spawner ? spawner->process : core->hostedProcess.load();
    // The process is set before the frame enters the table, because `endProcess` selects frames by
    // it. The id goes back into the context so that `destroyEndedFrame` can find the frame.
    ctx->frameId = core->registerFrame(frame, std::move(state), ctx);
    return ctx->frameId;
}

void unregisterFrame(const std::shared_ptr<LoopCore>& core, std::uint64_t id) {
    if (core)
        core->unregisterFrame(id);
}

void startTask(const std::shared_ptr<LoopCore>& core, std::shared_ptr<TaskContext> ctx,
               std::coroutine_handle<> frame) {
    // Refused while the loop tears down: the frame stays registered and is destroyed with it.
    core->post(LoopItem{nullptr, std::move(ctx), frame});
}

// --- LoopCore ---------------------------------------------------------------------------------

LoopCore::LoopCore(bool virtualClock, Date start)
    : scheduler(virtualClock, virtualClock ? kVirtualStartSeconds : 0.0),
      startSeconds_(scheduler.now()),
      wallBase_(start.sinceReferenceDate) {}

LoopCore::~LoopCore() = default;

Date LoopCore::wallNow() const {
    if (!scheduler.isVirtual()) {
        auto sinceEpoch =
            std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch());
        return Date::fromUnix(sinceEpoch.count());
    }
    // Virtual calendar time is the base plus the monotonic time passed since the start.
    double now = scheduler.now();
    std::lock_guard lock(mutex_);
    return Date{wallBase_ + (now - startSeconds_)};
}

void LoopCore::setWallNow(Date date) {
    if (!scheduler.isVirtual())
        return;
    double now = scheduler.now();
    std::lock_guard lock(mutex_);
    // The inverse of `wallNow`: setting 1000 when 30 seconds have passed stores 970, so the clock
    // reads 1000 now and 1010 ten seconds later. Timers do not move, as they go by monotonic time.
    wallBase_ = date.sinceReferenceDate - (now - startSeconds_);
}

// Wakes the main thread if it waits in `step`. Call it with `mutex_` held and as the last use of
// guarded state, since one path releases the lock.
void LoopCore::wakeIdle(std::unique_lock<std::mutex>& lock) {
    if (idleWaiter_) {
        scheduler.signal(*idleWaiter_);
        return;
    }
    // A loop that is not waiting looks at the queue again before it does, and one deferred wake
    // serves for several posts.
    if (!idleWaiting_ || wakeDeferred_)
        return;
    if (!scheduler.isVirtual() && deferWakeToWorker(weak_from_this())) {
        // `idleWaiting_` stays set, because the loop is still waiting until `wakeDeferred`
        // notifies it.
        wakeDeferred_ = true;
        return;
    }
    // Once per wait, and after the lock is released: a main thread woken while the lock is still
    // held would only wake to wait for it, and every worker that posts a result would wake it
    // again.
    idleWaiting_ = false;
    lock.unlock();
    idleCv_.notify_one();
}

void LoopCore::wakeDeferred() {
    std::unique_lock lock(mutex_);
    if (!wakeDeferred_ || !idleWaiting_)
        return;  // the wait it was for has ended
    wakeDeferred_ = false;
    idleWaiting_ = false;
    lock.unlock();
    idleCv_.notify_one();
}

// True means queued, not that the item will run: teardown drops what is left, and `runItem` skips
// resumptions of an ended process.
bool LoopCore::post(LoopItem item) {
    std::unique_lock lock(mutex_);
    if (tearingDown_) {
        lock.unlock();
        return false;  // the item (and what it holds) goes here, outside the lock
    }
    ready_.push_back(std::move(item));
    wakeIdle(lock);
    return true;
}

bool LoopCore::wake() {
    std::unique_lock lock(mutex_);
    if (tearingDown_)
        return false;
    if (!ready_.empty())
        return true;
    // An item that does nothing still makes `step` return true, so `runUntil` checks its predicate
    // again.
    ready_.push_back(LoopItem{[] {}, nullptr, {}});
    wakeIdle(lock);
    return true;
}

std::shared_ptr<TimerState> LoopCore::addTimer(Duration delay, std::function<void()> fn,
                                               double interval, CallSite site) {
    auto timer = std::make_shared<TimerState>();
    timer->core = weak_from_this();
    timer->interval = interval;
    timer->site = site;
    double now = scheduler.now();
    std::unique_lock lock(mutex_);
    if (tearingDown_) {
        timer->cancelled = true;
        lock.unlock();
        return timer;
    }
    timer->fn = std::make_shared<std::function<void()>>(std::move(fn));
    // A negative delay counts as zero.
    timer->fireAt = now + std::max(0.0, delay.count());
    // Timers due at the same moment fire in the order of this number, which is the order they were
    // added.
    timer->seq = nextTimerSeq_++;
    timers_.emplace(std::make_pair(timer->fireAt, timer->seq), timer);
    // The loop may be sleeping towards a later time and has to work out its wake time again.
    wakeIdle(lock);
    return timer;
}

std::map<std::string, std::uint64_t> LoopCore::timerFirings() const {
    std::lock_guard lock(mutex_);
    return firings_;
}

void LoopCore::cancel(const std::shared_ptr<TimerState>& timer) {
    // Declared outside the locked block so that the function is destroyed after the unlock:
    // destructors of what it captured may post or cancel, which takes `mutex_` again.
    std::shared_ptr<std::function<void()>> fn;
    {
        std::lock_guard lock(mutex_);
        // The flag also stops a firing that already sits in the ready queue and is no longer in
        // the map.
        timer->cancelled = true;
        auto it = timers_.find(std::make_pair(timer->fireAt, timer->seq));
        if (it != timers_.end() && it->second == timer)
            timers_.erase(it);
        fn = std::move(timer->fn);
    }
}

// Needs `mutex_` held. Due timers are queued in the order of their times, behind work posted
// earlier; their functions run later, from `runItem`, without the lock.
void LoopCore::collectDueTimersLocked(double now) {
    while (!timers_.empty() && timers_.begin()->first.first <= now) {
        auto node = timers_.extract(timers_.begin());
        std::shared_ptr<TimerState> timer = node.mapped();
        if (timer->cancelled || !timer->fn)
            continue;
        // The queued item holds its own reference, so a function may cancel its own timer while it
        // runs without being destroyed under itself.
        auto fn = timer->fn;
        // Counted when queued, so a firing cancelled before it runs is still in the count. A timer
        // without a line is left out.
        if (timer->site.line != 0)
            ++firings_[std::string(timer->site.sourcePath()) + ":" +
                       std::to_string(timer->site.line)];
        if (timer->interval > 0) {
            // With a timer due at 10, an interval of 2 and the clock at 15, 12 has passed too, so
            // the next time is 10 + 2 * (2 + 1) = 16. A clock at exactly 14 also gives 16.
            double next = timer->fireAt + timer->interval;
            if (next <= now) {
                // Missed firings are skipped; the timer keeps its phase.
                next = timer->fireAt +
                       timer->interval * (std::floor((now - timer->fireAt) / timer->interval) + 1);
            }
            timer->fireAt = next;
            timer->seq = nextTimerSeq_++;
            timers_.emplace(std::make_pair(timer->fireAt, timer->seq), timer);
        } else {
            // A one-shot gives up its function here; the queued item alone keeps it alive until it
            // has run.
            timer->fn.reset();
        }
        ready_.push_back(LoopItem{[timer, fn] {
                                      if (timer->cancelled)
                                          return;
                                      // Set before the call, so `isValid` is already false inside
                                      // a one-shot's own function.
                                      if (timer->interval <= 0)
                                          timer->finished = true;
                                      (*fn)();
                                  },
                                  nullptr,
                                  {}});
    }
}

std::uint64_t LoopCore::registerFrame(std::coroutine_handle<> frame,
                                      std::weak_ptr<TaskStateBase> state,
                                      std::shared_ptr<TaskContext> ctx) {
    std::lock_guard lock(mutex_);
    // Ids only grow, so sorting frames by id puts the oldest first.
    std::uint64_t id = nextFrameId_++;
    frames_.emplace(id, Frame{frame, std::move(state), std::move(ctx)});
    return id;
}

void LoopCore::unregisterFrame(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    // Has no effect when `endProcess` or teardown has already taken the frame out.
    frames_.erase(id);
}

std::size_t LoopCore::liveFrames() const {
    std::lock_guard lock(mutex_);
    return frames_.size();
}

std::uint64_t LoopCore::beginProcess() {
    std::uint64_t process = 0;
    {
        std::lock_guard lock(mutex_);
        process = nextProcess_++;
    }
    // Replaces the hosted process without ending the earlier one, whose tasks go on.
    hostedProcess = process;
    return process;
}

void LoopCore::endProcess(std::uint64_t process) {
    if (process == 0)
        return;
    std::uint64_t expected = process;
    // Clears the host only if it is still this process; one begun since then keeps its place.
    hostedProcess.compare_exchange_strong(expected, 0);
    {
        // First, so that its threads' work reaches nothing from here on (callingProcessEnded).
        std::lock_guard lock(mutex_);
        endedProcesses_.insert(process);
    }
    ++endingProcesses;
    // Rounds, as at the loop's end: a destructor may spawn for the process, and what it spawns
    // goes in the next round without ever running.
    for (;;) {
        // Copied out under the lock, because the cancelling and destroying below run code that may
        // take `mutex_` again.
        std::vector<std::pair<std::uint64_t, Frame>> ended;
        {
            std::lock_guard lock(mutex_);
            for (auto& [id, frame] : frames_) {
                // A task with a step on the stack is marked but stays in the table. Without the
                // check on `ended` it would be collected in each round and the loop would not
                // finish.
                if (frame.ctx && frame.ctx->process == process && !frame.ctx->ended)
                    ended.emplace_back(id, frame);
            }
        }
        if (ended.empty())
            break;
        std::sort(ended.begin(), ended.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        // Every task is marked first, so that no resumption queued for any of them runs, and
        // cancelled, so that background work it started sees its end.
        for (auto& [id, frame] : ended) {
            frame.ctx->ended = true;
            if (auto state = frame.state.lock())
                state->cancel->cancel();
        }
        for (auto& [id, frame] : ended) {
            // A frame cannot be destroyed beneath its own running step; `runItem` destroys it once
            // that step has returned.
            if (frame.ctx->executing == 0)
                destroyEndedFrame(frame.ctx);
        }
    }
    --endingProcesses;
}

bool LoopCore::hasEnded(std::uint64_t process) const {
    if (process == 0)
        return false;
    std::lock_guard lock(mutex_);
    return endedProcesses_.count(process) > 0;
}

void LoopCore::destroyEndedFrame(const std::shared_ptr<TaskContext>& ctx) {
    Frame frame;
    {
        std::lock_guard lock(mutex_);
        auto it = frames_.find(ctx->frameId);
        // The frame may have left the table since it was collected, for instance through another
        // frame's destructor; its handle must not be destroyed twice.
        if (it == frames_.end())
            return;
        frame = std::move(it->second);
        frames_.erase(it);
    }
    // Counted here as well, because `runItem` can get here after `endProcess` has returned and its
    // own count is gone.
    ++endingProcesses;
    frame.handle.destroy();
    if (auto state = frame.state.lock())
        state->abandon();
    --endingProcesses;
}

void LoopCore::requestQuit() {
    std::unique_lock lock(mutex_);
    quit_ = true;
    // No item is queued: the woken `step` goes round again and finds `quit_` set.
    wakeIdle(lock);
}

bool LoopCore::quitRequested() const {
    std::lock_guard lock(mutex_);
    return quit_;
}

void LoopCore::clearQuit() {
    std::lock_guard lock(mutex_);
    quit_ = false;
}

void LoopCore::runItem(LoopItem& item) {
    if (item.handle) {
        std::shared_ptr<TaskContext> ctx = item.ctx;
        if (ctx && ctx->ended)
            return;  // its process has ended: nothing of it runs any more
        if (ctx && ctx->executing > 0) {
            // The task is on the stack below a nested run: it goes on after that step returns.
            ctx->deferred.push_back(item.handle);
            return;
        }
        // Nested runs stack one step on another, so the outer task is put back afterwards.
        std::shared_ptr<TaskContext> previous = std::exchange(tl_task, ctx);
        if (ctx)
            ++ctx->executing;
        item.handle.resume();
        if (ctx)
            --ctx->executing;
        tl_task = std::move(previous);
        if (ctx && ctx->executing == 0 && ctx->ended) {
            // Its process ended while this step ran (below the end's caller): the frame goes now.
            ctx->deferred.clear();
            destroyEndedFrame(ctx);
            return;
        }
        // Resumptions set aside by a nested run go to the back of the queue in their order, and
        // are not resumed on the spot.
        if (ctx && ctx->executing == 0 && !ctx->deferred.empty()) {
            auto deferred = std::move(ctx->deferred);
            ctx->deferred.clear();
            for (auto h : deferred)
                post(LoopItem{nullptr, ctx, h});
        }
    } else if (item.fn) {
        // Plain work has no task, also when a nested run inside a task serves it: a main-queue
        // block is not part of the task that happens to spin the loop.
        std::shared_ptr<TaskContext> previous = std::exchange(tl_task, nullptr);
        item.fn();
        tl_task = std::move(previous);
    }
}

// Serves at most one item and returns true if it did. Ready work goes first, even past the
// deadline or after a quit request; false means that nothing was ready and the call may not wait,
// or not any longer.
bool LoopCore::step(double deadline, bool mayWait, bool honourQuit) {
    std::unique_lock lock(mutex_);
    for (;;) {
        collectDueTimersLocked(scheduler.now());
        if (!ready_.empty()) {
            LoopItem item = std::move(ready_.front());
            ready_.pop_front();
            lock.unlock();
            runItem(item);
            // Drops the function and its captures now, outside the lock and before the scheduler
            // may let other threads run.
            item = LoopItem{};
            scheduler.yieldIfOthersRunnable();
            return true;
        }
        double now = scheduler.now();
        if (!mayWait || (honourQuit && quit_) || now >= deadline)
            return false;
        // The wait ends at the deadline or the first timer, whichever is earlier: with a deadline
        // of 10 and a timer at 4 it ends at 4, and the next round collects the timer.
        double wake = deadline;
        if (!timers_.empty())
            wake = std::min(wake, timers_.begin()->first.first);
        if (!scheduler.isVirtual()) {
            // No baton to hand over: the loop waits on its own lock, so a post wakes it without
            // going through the scheduler's.
            idleWaiting_ = true;
            if (wake == kNever) {
                idleCv_.wait(lock);
            } else {
                idleCv_.wait_until(
                    lock, std::chrono::steady_clock::time_point(
                              std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                  std::chrono::duration<double>(wake))));
            }
            // A timeout or a spurious wake gets here without `wakeIdle`, so the flags are cleared
            // here too; a deferred wake that arrives later then does nothing.
            idleWaiting_ = false;
            wakeDeferred_ = false;
            continue;
        }
        Waiter waiter;
        // Published under the lock, so that a post arriving between the unlock and the wait finds
        // it, and cleared under the lock before this stack object goes away.
        idleWaiter_ = &waiter;
        lock.unlock();
        scheduler.wait(waiter, wake == kNever ? std::nullopt : std::optional<double>(wake));
        lock.lock();
        idleWaiter_ = nullptr;
    }
}

void LoopCore::tearDown() {
    // 1. From here on nothing is queued, and what was queued goes unrun (a worker waiting in
    //    syncOnMain is told so at once).
    std::deque<LoopItem> ready;
    TimerMap timers;
    {
        std::lock_guard lock(mutex_);
        // Set in the same locked section as the swaps, so that no item can slip in between and be
        // left behind.
        tearingDown_ = true;
        ready.swap(ready_);
        timers.swap(timers_);
    }
    dropTimers(timers);
    ready.clear();

    // 2. Cancel every task and every piece of background work, so that what waits for its
    //    cancellation ends.
    std::vector<std::shared_ptr<CancelState>> cancellations = scheduler.workCancellations();
    {
        std::lock_guard lock(mutex_);
        for (auto& [id, frame] : frames_) {
            if (auto state = frame.state.lock())
                cancellations.push_back(state->cancel);
        }
    }
    for (auto& cancel : cancellations)
        cancel->cancel();
    cancellations.clear();

    // 3. The threads run free to their end (timed waits return at once) while every frame they
    //    may write into still exists.
    scheduler.shutdown(teardownLimit.load());

    // 4. Destroy the suspended frames without resuming them, oldest first. Their destructors may
    //    cancel, post or spawn: what they post is refused, what they spawn is registered and
    //    destroyed in the next round.
    for (;;) {
        std::unordered_map<std::uint64_t, Frame> frames;
        {
            std::lock_guard lock(mutex_);
            frames.swap(frames_);
            ready.swap(ready_);
            timers.swap(timers_);
        }
        if (frames.empty() && ready.empty() && timers.empty())
            break;
        std::vector<std::pair<std::uint64_t, Frame>> oldestFirst(frames.begin(), frames.end());
        std::sort(oldestFirst.begin(), oldestFirst.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        for (auto& [id, frame] : oldestFirst) {
            frame.handle.destroy();
            if (auto state = frame.state.lock())
                state->abandon();
        }
        dropTimers(timers);
        ready.clear();
    }
}

// Takes `mutex_` itself, so call it without the lock. The functions are moved out under the lock
// and destroyed on return, when their destructors may use the loop again.
void LoopCore::dropTimers(TimerMap& timers) {
    // A timer's function may hold what holds the timer (a deadline's operation): let go of it.
    std::vector<std::shared_ptr<std::function<void()>>> fns;
    {
        std::lock_guard lock(mutex_);
        for (auto& [key, timer] : timers) {
            timer->cancelled = true;
            fns.push_back(std::move(timer->fn));
        }
    }
    timers.clear();
}

}  // namespace detail

// --- Timer ------------------------------------------------------------------------------------

void Timer::cancel() {
    detail::cancelTimer(state_);
}

bool Timer::isValid() const {
    // A one-shot is valid until its function starts, a repeating timer until it is cancelled or
    // its loop tears down.
    return state_ && !state_->cancelled && !state_->finished;
}

// --- MainLoop ---------------------------------------------------------------------------------

namespace {
// Stands at the top of each run function: it ties runs to the main thread and counts how deeply
// they nest.
struct RunGuard {
    explicit RunGuard(detail::LoopCore& core) : core_(core) {
        if (!core_.isMainThread())
            detail::fatal("main-loop runs belong to the main thread");
        // The sixteenth nested run is still allowed; the seventeenth aborts the process.
        if (++core_.depth > detail::kMaxRunDepth) {
            detail::fatal("main-loop runs nested deeper than 16");
        }
    }
    ~RunGuard() { --core_.depth; }
    detail::LoopCore& core_;
};
}  // namespace

std::unique_ptr<MainLoop> MainLoop::makeReal() {
    // The date is unused here, since a real clock reads calendar time from the system.
    return std::unique_ptr<MainLoop>(new MainLoop(false, Date{}));
}

std::unique_ptr<MainLoop> MainLoop::makeVirtual(Date start) {
    return std::unique_ptr<MainLoop>(new MainLoop(true, start));
}

MainLoop::MainLoop(bool virtualClock, Date start)
    : core_(std::make_shared<detail::LoopCore>(virtualClock, start)) {
    core_->mainThread = std::this_thread::get_id();
    core_->owner = this;
    core_->mainParticipant = core_->scheduler.adoptCallingThread();
    // The thread's earlier loop and participant are kept, so that loops can nest on one thread and
    // the destructor can put them back.
    core_->previousThreadCore = std::exchange(detail::tl_core, core_);
    core_->previousParticipant = std::exchange(detail::threadParticipant(), core_->mainParticipant);
    core_->center = std::make_unique<NotificationCenter>();
    core_->distributed = std::make_unique<DistributedNotificationCenter>();
    std::lock_guard lock(detail::g_loopsMutex);
    // Added last, so that a thread which finds the loop through the list also finds its
    // notification centres in place.
    detail::g_loops.push_back(core_);
}

MainLoop::~MainLoop() {
    if (!core_->isMainThread())
        detail::fatal("a main loop is destroyed on its main thread");
    // Comes first, while this is still the thread's loop and its centres exist, because frame
    // destructors may use both.
    core_->tearDown();
    core_->owner = nullptr;
    // Others may still hold the core; the flag makes `currentCore` return null on threads that
    // belong to it.
    core_->dead = true;
    {
        std::lock_guard lock(detail::g_loopsMutex);
        // Removed by value, which also works when a newer loop is still alive.
        std::erase(detail::g_loops, core_);
    }
    detail::tl_core = std::move(core_->previousThreadCore);
    detail::threadParticipant() = core_->previousParticipant;
    core_->scheduler.release(core_->mainParticipant);
    core_->mainParticipant = nullptr;
    core_->center.reset();
    core_->distributed.reset();
}

MainLoop* MainLoop::current() {
    auto core = detail::currentCore();
    return core ? core->owner.load() : nullptr;
}

bool MainLoop::isVirtual() const {
    return core_->scheduler.isVirtual();
}
bool MainLoop::isMainThread() const {
    return core_->isMainThread();
}
Instant MainLoop::now() const {
    return Instant(Duration(core_->nowSeconds()));
}
Date MainLoop::wallNow() const {
    return core_->wallNow();
}
void MainLoop::setWallNow(Date date) {
    core_->setWallNow(date);
}

void MainLoop::post(std::function<void()> fn) {
    // The result is dropped: work posted once teardown has begun is discarded without notice.
    detail::post(core_, std::move(fn));
}

Timer MainLoop::postAfter(Duration delay, std::function<void()> fn, CallSite where) {
    return Timer(core_->addTimer(delay, std::move(fn), 0, where));
}

Timer MainLoop::scheduleRepeating(Duration interval, std::function<void()> fn, CallSite where) {
    // At least 0.1 ms, because `addTimer` takes an interval of zero for a one-shot. The first
    // firing comes after one full interval.
    double seconds = std::max(interval.count(), 1e-4);
    return Timer(core_->addTimer(Duration(seconds), std::move(fn), seconds, where));
}

std::map<std::string, std::uint64_t> MainLoop::timerFirings() const {
    return core_->timerFirings();
}

void MainLoop::run() {
    RunGuard guard(*core_);
    // A quit requested before the run makes it return without serving anything.
    while (!core_->quitRequested())
        core_->step(detail::kNever, true, true);
    // One request ends one run: the inner of two nested runs clears the flag and the outer goes
    // on.
    core_->clearQuit();
}

void MainLoop::quit() {
    core_->requestQuit();
}

bool MainLoop::isQuitting() const {
    return core_->quitRequested();
}

void MainLoop::runFor(Duration duration) {
    RunGuard guard(*core_);
    double deadline = core_->nowSeconds() + duration.count();
    // A quit request does not shorten this. Items that are ready when the deadline comes are still
    // served, so a chain of posts can carry it past the duration.
    while (core_->step(deadline, true, false) || core_->nowSeconds() < deadline) {
    }
}

bool MainLoop::runUntil(const std::function<bool()>& pred, Duration timeout) {
    return runUntil(pred, now() + timeout);
}

bool MainLoop::runUntil(const std::function<bool()>& pred, Instant deadline) {
    RunGuard guard(*core_);
    double end = deadline.time_since_epoch().count();
    for (;;) {
        // Checked before the first step and after each one, so a true predicate wins over a
        // deadline already passed. A change made by another thread is noticed only once an item, a
        // wake or the deadline ends the wait.
        if (pred())
            return true;
        if (core_->nowSeconds() >= end)
            return false;
        core_->step(end, true, false);
    }
}

bool MainLoop::runOnce(Instant until) {
    RunGuard guard(*core_);
    return core_->step(until.time_since_epoch().count(), true, false);
}

std::size_t MainLoop::runUntilIdle() {
    RunGuard guard(*core_);
    std::size_t served = 0;
    for (;;) {
        // With the present as deadline and no waiting, timers due later stay untouched.
        if (core_->step(core_->nowSeconds(), false, false)) {
            ++served;
            continue;
        }
        // The queue is empty, but threads that can still run may post more, so they get their turn
        // before the loop counts as idle.
        if (!core_->scheduler.othersRunnable())
            break;
        core_->scheduler.yieldIfOthersRunnable();
    }
    return served;
}

void MainLoop::setTeardownLimit(Duration limit) {
    core_->teardownLimit = std::max(0.0, limit.count());
}

std::uint64_t MainLoop::beginProcess() {
    return core_->beginProcess();
}

void MainLoop::endProcess(std::uint64_t process) {
    if (!core_->isMainThread())
        detail::fatal("a hosted process ends on the loop's main thread");
    core_->endProcess(process);
}

int MainLoop::runDepth() const {
    return core_->depth;
}
std::size_t MainLoop::liveTaskCount() const {
    return core_->liveFrames();
}
std::size_t MainLoop::liveWorkCount() const {
    return core_->scheduler.workCount();
}
NotificationCenter& MainLoop::notificationCenter() {
    return *core_->center;
}
DistributedNotificationCenter& MainLoop::distributedNotificationCenter() {
    return *core_->distributed;
}

MainLoop& mainLoop() {
    MainLoop* loop = MainLoop::current();
    if (!loop)
        detail::fatal("no main loop");
    return *loop;
}

bool isMainThread() {
    auto core = detail::currentCore();
    // With no loop at all, any thread counts as the main one.
    return !core || core->isMainThread();
}

std::uint64_t callingProcess() {
    return detail::currentProcess();
}

bool processHasEnded(std::uint64_t process) {
    if (process == 0)
        return false;
    const auto& own = detail::threadCore();
    // A thread's own loop is asked even when it is dead, where `currentCore` would give null, so
    // work that outlives its loop still learns that its process has ended.
    auto core = own ? own : detail::currentCore();
    return core && core->hasEnded(process);
}

bool callingProcessEnded() {
    return processHasEnded(detail::currentProcess());
}

}  // namespace tovelin::platform
