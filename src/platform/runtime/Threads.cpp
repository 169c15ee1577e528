#include "platform/runtime/Threads.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <thread>
#include <utility>
#include <vector>

#include "platform/runtime/Processes.h"
#include "platform/runtime/detail/LoopCore.h"

namespace tovelin::platform {

namespace detail {

namespace {
thread_local std::shared_ptr<CancelState> tl_cancel;
thread_local std::uint64_t tl_process = 0;
// Blocking points of threads when no loop exists run on this free, real-clock scheduler.
Scheduler g_freeScheduler(false, 0.0);

// The process's worker threads, shared by every loop, as the system's global queues share theirs.
// Work waits in one queue; a worker takes the oldest piece, and takes the next one itself when it
// is done, so a burst of short pieces is served by the worker already awake rather than spread
// over one woken thread each: every hand-off to another CPU costs more than such a piece, and
// pays again in caches that are cold there. Another worker is called (woken, or started when none
// is idle) only when work waits and none is running: when the last running worker blocks, or, as
// a watchdog, when the queue has not moved for kStall while work waits (a long piece, or one
// stuck on a lock the runtime does not see). A piece that blocks therefore never holds up the
// pieces queued behind it, the pool grows exactly while its workers are blocked or slow, and a
// worker left idle for a while ends. A worker that hands the baton to new work as its own piece
// ends (virtual clock) takes that work on itself. Never destroyed: idle workers may still wait on
// it at exit.
class WorkerPool {
  public:
    static WorkerPool& shared() {
        static auto* pool = new WorkerPool;
        return *pool;
    }

    /// While alive on a worker, work handed to the pool waits for that worker instead.
    struct TakeOver {
        TakeOver() { tl_mayTakeOver = true; }
        ~TakeOver() { tl_mayTakeOver = false; }
    };

    void run(std::function<void()> work) {
        if (tl_mayTakeOver && !tl_next) {
            tl_next = std::move(work);
            return;
        }
        Call call;
        {
            std::lock_guard lock(mutex_);
            // Work that no worker comes for at once waits behind a running one: the watchdog
            // looks after it. Work a worker is called for needs no watching.
            const bool waits = running_ > 0 || calling_;
            queued_.push_back(std::move(work));
            call = callWorkerLocked();
            if (waits)
                watchLocked();
        }
        callWorker(call);
    }

    /// The calling worker's piece blocks (or ends its blocking): queued work must not wait for it,
    /// nor a main thread whose wake it put off.
    static void blocks(bool blocked) {
        if (!tl_worker)
            return;
        WorkerPool& pool = shared();
        Call call = Call::none;
        Wakes wakes;
        {
            std::lock_guard lock(pool.mutex_);
            if (blocked) {
                --pool.running_;
                call = pool.callWorkerLocked();
                wakes = pool.takeWakesLocked();
            } else {
                ++pool.running_;
            }
        }
        pool.callWorker(call);
        give(wakes);
    }

    /// Only while work is queued: a worker with nothing behind its piece wakes main at once.
    static bool deferWake(const std::weak_ptr<LoopCore>& core) {
        if (!tl_worker)
            return false;
        WorkerPool& pool = shared();
        std::lock_guard lock(pool.mutex_);
        if (pool.queued_.empty())
            return false;
        if (pool.wakes_.empty())
            pool.wakesSince_ = std::chrono::steady_clock::now();
        pool.wakes_.push_back(core);
        pool.watchLocked();
        return true;
    }

  private:
    static constexpr std::chrono::seconds kIdleLimit{5};
    static constexpr std::chrono::milliseconds kStall{1};

    enum class Call { none, wake, start };
    using Wakes = std::vector<std::weak_ptr<LoopCore>>;

    Wakes takeWakesLocked() { return std::exchange(wakes_, {}); }
    /// The put-off wakes that are due: every one when `all`, else those older than kStall.
    Wakes dueWakesLocked(bool all) {
        if (wakes_.empty() || (!all && std::chrono::steady_clock::now() - wakesSince_ < kStall))
            return {};
        return takeWakesLocked();
    }
    /// The due ones given with `lock` released for the while.
    void giveDueWakes(std::unique_lock<std::mutex>& lock, bool all) {
        Wakes wakes = dueWakesLocked(all);
        if (wakes.empty())
            return;
        lock.unlock();
        give(wakes);
        lock.lock();
    }
    /// Outside the lock.
    static void give(Wakes& wakes) {
        for (const auto& weak : wakes)
            if (auto core = weak.lock())
                core->wakeDeferred();
        wakes.clear();
    }

    /// With work queued, no worker running and none on its way to it: the one to call (a woken
    /// idle worker, else a new thread), marked as on its way. Under the lock.
    Call callWorkerLocked() {
        if (running_ > 0)
            return Call::none;
        return callAnotherLocked();
    }
    /// The same whether or not workers run (the watchdog's call). Under the lock.
    Call callAnotherLocked() {
        if (queued_.empty() || calling_)
            return Call::none;
        calling_ = true;
        return idle_ > 0 ? Call::wake : Call::start;
    }
    /// Outside the lock, so that the woken worker does not wake only to wait for it.
    void callWorker(Call call) {
        if (call == Call::wake)
            available_.notify_one();
        else if (call == Call::start)
            std::thread([this] { serve(); }).detach();
    }

    /// The next piece of work for a worker that is done with its last one (or, `called`, for a
    /// new one); empty when it waited kIdleLimit in vain (the worker ends).
    std::function<void()> next(bool called) {
        std::unique_lock lock(mutex_);
        if (called)
            calling_ = false;  // a new thread has arrived
        else
            --running_;
        // A main thread whose wake was put off waits no longer than this worker has work.
        giveDueWakes(lock, queued_.empty());
        const auto until = std::chrono::steady_clock::now() + kIdleLimit;
        while (queued_.empty()) {
            ++idle_;
            const bool timedOut = available_.wait_until(lock, until) == std::cv_status::timeout;
            --idle_;
            // Whoever returns from the wait answers the call, found work or not: a call is never
            // left pending with nobody to come.
            calling_ = false;
            if (timedOut && queued_.empty())
                return nullptr;
        }
        std::function<void()> work = std::move(queued_.front());
        queued_.pop_front();
        ++taken_;
        ++running_;
        return work;
    }

    /// Makes sure the watchdog looks: started on first need, woken when it sleeps. Under the lock.
    void watchLocked() {
        if (!watchdog_) {
            watchdog_ = true;
            std::thread([this] { watch(); }).detach();
        } else if (watchdogParked_) {
            watchdogCv_.notify_one();
        }
    }

    /// Calls another worker whenever work has waited kStall with the queue not moving, and gives
    /// the main threads' put-off wakes that are due. Sleeps while there is neither.
    void watch() {
        std::unique_lock lock(mutex_);
        for (;;) {
            giveDueWakes(lock, false);
            if (queued_.empty() && wakes_.empty()) {
                watchdogParked_ = true;
                watchdogCv_.wait(lock, [this] { return !queued_.empty() || !wakes_.empty(); });
                watchdogParked_ = false;
                continue;
            }
            const std::uint64_t seen = taken_;
            watchdogCv_.wait_for(lock, kStall);
            if (queued_.empty() || taken_ != seen)
                continue;
            Call call = callAnotherLocked();
            lock.unlock();
            callWorker(call);
            lock.lock();
        }
    }

    void serve() {
        tl_worker = true;
        bool called = true;
        for (;;) {
            std::function<void()> work = next(std::exchange(called, false));
            if (!work)
                return;
            work();
            work = nullptr;
            while (tl_next) {
                work = std::exchange(tl_next, nullptr);
                work();
                work = nullptr;
            }
        }
    }

    static thread_local bool tl_mayTakeOver;
    static thread_local std::function<void()> tl_next;
    static thread_local bool tl_worker;

    std::mutex mutex_;
    std::condition_variable available_;
    std::condition_variable watchdogCv_;
    std::deque<std::function<void()>> queued_;
    std::size_t idle_ = 0;
    long running_ = 0;         // workers in a piece that is not blocked
    std::uint64_t taken_ = 0;  // pieces taken off the queue, for the watchdog
    bool calling_ = false;     // a worker is woken or started and has not come to the queue yet
    bool watchdog_ = false;
    bool watchdogParked_ = false;
    Wakes wakes_;  // main threads' wakes put off by workers, oldest from wakesSince_
    std::chrono::steady_clock::time_point wakesSince_;
};
thread_local bool WorkerPool::tl_worker = false;
thread_local bool WorkerPool::tl_mayTakeOver = false;
thread_local std::function<void()> WorkerPool::tl_next;

// One piece of work on a worker: bound to its loop and its participant while it runs.
void runOnWorker(const std::shared_ptr<LoopCore>& core, Participant* p, std::function<void()>& body,
                 std::shared_ptr<CancelState>& cancel, std::uint64_t process) {
    threadCore() = core;
    threadParticipant() = p;
    tl_cancel = std::move(cancel);
    tl_process = process;
    core->scheduler.begin(p);
    body();
    body = nullptr;  // the captures go while the thread still holds the baton
    tl_cancel.reset();
    tl_process = 0;
    {
        WorkerPool::TakeOver takeOver;
        core->scheduler.exit(p);
    }
    threadParticipant() = nullptr;
    threadCore().reset();
}

// The same on a thread of its own, which ends with the work (no pool to hand new work to).
void runOnOwnThread(const std::shared_ptr<LoopCore>& core, Participant* p,
                    std::function<void()>& body, std::shared_ptr<CancelState>& cancel,
                    std::uint64_t process) {
    threadCore() = core;
    threadParticipant() = p;
    tl_cancel = std::move(cancel);
    tl_process = process;
    core->scheduler.begin(p);
    body();
    body = nullptr;
    tl_cancel.reset();
    tl_process = 0;
    core->scheduler.exit(p);
    threadParticipant() = nullptr;
    threadCore().reset();
}
}  // namespace

void workerBlocks(bool blocked) {
    WorkerPool::blocks(blocked);
}

bool deferWakeToWorker(const std::weak_ptr<LoopCore>& core) {
    return WorkerPool::deferWake(core);
}

std::shared_ptr<CancelState>& threadCancel() {
    return tl_cancel;
}

std::uint64_t& threadProcess() {
    return tl_process;
}

Scheduler& currentScheduler() {
    if (auto core = currentCore())
        return core->scheduler;
    if (auto& own = threadCore())
        return own->scheduler;  // a thread of a loop being destroyed
    return g_freeScheduler;
}

void startThread(std::function<void()> body, std::shared_ptr<CancelState> cancel, Origin origin) {
    auto core = currentCore();
    if (!core) {
        WorkerPool::shared().run([body = std::move(body), cancel = std::move(cancel)]() mutable {
            tl_cancel = std::move(cancel);
            body();
            body = nullptr;
            tl_cancel.reset();
        });
        return;
    }
    std::shared_ptr<CancelState> visible = cancel;
    // The work belongs to the process of the code that starts it, as a thread does.
    const std::uint64_t process = currentProcess();
    core->scheduler.addWork(
        [core, process, body = std::move(body),
         cancel = std::move(cancel)](Participant* p) mutable {
            WorkerPool::shared().run(
                [core, p, process, body = std::move(body), cancel = std::move(cancel)]() mutable {
                    runOnWorker(core, p, body, cancel, process);
                });
        },
        std::move(visible), origin);
}

void startOwnThread(std::function<void()> body, std::shared_ptr<CancelState> cancel,
                    Origin origin) {
    auto core = currentCore();
    if (!core) {
        std::thread([body = std::move(body), cancel = std::move(cancel)]() mutable {
            tl_cancel = std::move(cancel);
            body();
            body = nullptr;
            tl_cancel.reset();
        }).detach();
        return;
    }
    std::shared_ptr<CancelState> visible = cancel;
    const std::uint64_t process = currentProcess();
    core->scheduler.addWork(
        [core, process, body = std::move(body),
         cancel = std::move(cancel)](Participant* p) mutable {
            std::thread([core, p, process, body = std::move(body),
                         cancel = std::move(cancel)]() mutable {
                runOnOwnThread(core, p, body, cancel, process);
            }).detach();
        },
        std::move(visible), origin);
}

struct SemaphoreState {
    std::mutex mutex;
    int count = 0;
    std::deque<std::pair<Scheduler*, Waiter*>> waiters;
};

struct WorkItemState {
    // Visible as isCancelled() inside the item once it runs; teardown sets it too.
    std::shared_ptr<CancelState> cancel = CancelState::make();
    std::atomic<bool> started{false};
    Semaphore cancelSignal{0};
};

bool runsInlineOnMain() {
    // A thread of a loop goes through that loop even once it ended; only the main thread, or a
    // thread in a program without any loop, runs the work itself.
    if (const auto& own = threadCore())
        return own->isMainThread();
    auto core = currentCore();
    return !core || core->isMainThread();
}

bool runOnMainAndWait(const std::function<void()>& fn) {
    std::shared_ptr<LoopCore> core = threadCore() ? threadCore() : currentCore();
    if (!core)
        return false;
    // A thread of an ended process is gone: nothing of it reaches main any more.
    if (callingProcessEnded())
        return false;
    Scheduler& scheduler = core->scheduler;
    Waiter waiter;
    waiter.participant = scheduler.self();
    // Signals when the posted item goes: after it ran, or when the loop drops it unrun.
    struct Signaller {
        Scheduler* scheduler;
        Waiter* waiter;
        ~Signaller() { scheduler->signal(*waiter); }
    };
    auto ran = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<Signaller> signaller(new Signaller{&scheduler, &waiter});
    bool posted = post(core, [fn, ran, signaller] {
        fn();
        *ran = true;
    });
    signaller.reset();
    if (posted)
        scheduler.wait(waiter, std::nullopt);
    return *ran;
}

}  // namespace detail

// --- WorkItem and the global queue -----------------------------------------------------------

void WorkItem::cancel() const {
    if (!state_ || state_->cancel->isCancelled())
        return;
    state_->cancel->cancel();
    state_->cancelSignal.signal();
}
bool WorkItem::isCancelled() const {
    return state_ && state_->cancel->isCancelled();
}
bool WorkItem::hasStarted() const {
    return state_ && state_->started;
}

void GlobalQueue::async(std::function<void()> fn, CallSite where) const {
    detail::startThread(std::move(fn), detail::CancelState::make(),
                        detail::Origin{"global-queue work", where});
}

WorkItem GlobalQueue::after(Duration delay, std::function<void()> fn, CallSite where) const {
    auto state = std::make_shared<detail::WorkItemState>();
    Instant due = now() + delay;
    detail::startThread(
        [state, due, fn = std::move(fn)] {
            Duration left = due - now();
            if (left.count() > 0 && state->cancelSignal.wait(left))
                return;
            if (state->cancel->isCancelled())
                return;
            state->started = true;
            fn();
        },
        state->cancel, detail::Origin{"delayed global-queue work", where});
    return WorkItem(state);
}

// --- Semaphore ---------------------------------------------------------------------------------

Semaphore::Semaphore(int value) : state_(std::make_shared<detail::SemaphoreState>()) {
    state_->count = value;
}

Semaphore::~Semaphore() = default;

void Semaphore::signal() {
    std::lock_guard lock(state_->mutex);
    if (state_->waiters.empty()) {
        ++state_->count;
        return;
    }
    auto [scheduler, waiter] = state_->waiters.front();
    state_->waiters.pop_front();
    // Signalled under the semaphore's lock: the waiter cannot leave (and drop its Waiter) first.
    scheduler->signal(*waiter);
}

void Semaphore::wait() {
    detail::Scheduler& scheduler = detail::currentScheduler();
    detail::Waiter waiter;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->count > 0) {
            --state_->count;
            return;
        }
        waiter.participant = scheduler.self();
        state_->waiters.emplace_back(&scheduler, &waiter);
    }
    scheduler.wait(waiter, std::nullopt);
    std::lock_guard lock(state_->mutex);
    // Woken without a unit (the loop went away): leave the queue.
    std::erase_if(state_->waiters, [&](const auto& w) { return w.second == &waiter; });
}

bool Semaphore::wait(Duration timeout) {
    detail::Scheduler& scheduler = detail::currentScheduler();
    detail::Waiter waiter;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->count > 0) {
            --state_->count;
            return true;
        }
        if (timeout.count() <= 0)
            return false;
        waiter.participant = scheduler.self();
        state_->waiters.emplace_back(&scheduler, &waiter);
    }
    bool got = scheduler.wait(waiter, scheduler.now() + timeout.count());
    std::lock_guard lock(state_->mutex);
    auto it = std::find_if(state_->waiters.begin(), state_->waiters.end(),
                           [&](const auto& w) { return w.second == &waiter; });
    if (it != state_->waiters.end()) {
        state_->waiters.erase(it);
        return false;
    }
    // Not in the queue any more: a signal handed this waiter its unit, even if it raced the
    // time-out.
    (void)got;
    return true;
}

void blockingSleep(Duration d) {
    detail::Scheduler& scheduler = detail::currentScheduler();
    detail::Waiter waiter;
    waiter.participant = scheduler.self();
    scheduler.wait(waiter, scheduler.now() + std::max(0.0, d.count()));
}

}  // namespace tovelin::platform
