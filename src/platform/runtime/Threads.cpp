#include "platform/runtime/Threads.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <thread>
#include <utility>

#include "platform/runtime/detail/LoopCore.h"

namespace tovelin::platform {

namespace detail {

namespace {
thread_local std::shared_ptr<CancelState> tl_cancel;
// Blocking points of threads when no loop exists run on this free, real-clock scheduler.
Scheduler g_freeScheduler(false, 0.0);

// The process's worker threads, shared by every loop, as the system's global queues share theirs.
// A piece of work goes to an idle worker, else to a new one; so the pool grows exactly while its
// workers are busy or blocked, and a worker left idle for a while ends. A worker that hands the
// baton to new work as its own piece ends (virtual clock) takes that work on itself. Never
// destroyed: idle workers may still wait on it at exit.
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
        {
            std::lock_guard lock(mutex_);
            if (idle_ > queued_.size()) {
                queued_.push_back(std::move(work));
                available_.notify_one();
                return;
            }
        }
        std::thread([this, work = std::move(work)]() mutable { serve(std::move(work)); }).detach();
    }

  private:
    static constexpr std::chrono::seconds kIdleLimit{5};

    void serve(std::function<void()> work) {
        for (;;) {
            work();
            work = nullptr;
            if (tl_next) {
                work = std::exchange(tl_next, nullptr);
                continue;
            }
            std::unique_lock lock(mutex_);
            ++idle_;
            bool got = available_.wait_for(lock, kIdleLimit, [&] { return !queued_.empty(); });
            --idle_;
            if (!got)
                return;
            work = std::move(queued_.front());
            queued_.pop_front();
        }
    }

    static thread_local bool tl_mayTakeOver;
    static thread_local std::function<void()> tl_next;

    std::mutex mutex_;
    std::condition_variable available_;
    std::deque<std::function<void()>> queued_;
    std::size_t idle_ = 0;
};
thread_local bool WorkerPool::tl_mayTakeOver = false;
thread_local std::function<void()> WorkerPool::tl_next;

// One piece of work on a worker: bound to its loop and its participant while it runs.
void runOnWorker(const std::shared_ptr<LoopCore>& core, Participant* p, std::function<void()>& body,
                 std::shared_ptr<CancelState>& cancel) {
    threadCore() = core;
    threadParticipant() = p;
    tl_cancel = std::move(cancel);
    core->scheduler.begin(p);
    body();
    body = nullptr;  // the captures go while the thread still holds the baton
    tl_cancel.reset();
    {
        WorkerPool::TakeOver takeOver;
        core->scheduler.exit(p);
    }
    threadParticipant() = nullptr;
    threadCore().reset();
}

// The same on a thread of its own, which ends with the work (no pool to hand new work to).
void runOnOwnThread(const std::shared_ptr<LoopCore>& core, Participant* p,
                    std::function<void()>& body, std::shared_ptr<CancelState>& cancel) {
    threadCore() = core;
    threadParticipant() = p;
    tl_cancel = std::move(cancel);
    core->scheduler.begin(p);
    body();
    body = nullptr;
    tl_cancel.reset();
    core->scheduler.exit(p);
    threadParticipant() = nullptr;
    threadCore().reset();
}
}  // namespace

std::shared_ptr<CancelState>& threadCancel() {
    return tl_cancel;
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
    core->scheduler.addWork(
        [core, body = std::move(body), cancel = std::move(cancel)](Participant* p) mutable {
            WorkerPool::shared().run(
                [core, p, body = std::move(body), cancel = std::move(cancel)]() mutable {
                    runOnWorker(core, p, body, cancel);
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
    core->scheduler.addWork(
        [core, body = std::move(body), cancel = std::move(cancel)](Participant* p) mutable {
            std::thread([core, p, body = std::move(body), cancel = std::move(cancel)]() mutable {
                runOnOwnThread(core, p, body, cancel);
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
