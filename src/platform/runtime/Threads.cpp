#include "platform/runtime/Threads.h"

#include <algorithm>
#include <deque>
#include <thread>

#include "platform/runtime/detail/LoopCore.h"

namespace tovelin::platform {

namespace detail {

namespace {
thread_local std::shared_ptr<CancelState> tl_cancel;
// Blocking points of threads when no loop exists run on this free, real-clock scheduler.
Scheduler g_freeScheduler(false, 0.0);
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

void startThread(std::function<void()> body, std::shared_ptr<CancelState> cancel) {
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
    Participant* p = core->scheduler.addThread();
    std::thread([core, p, body = std::move(body), cancel = std::move(cancel)]() mutable {
        threadCore() = core;
        threadParticipant() = p;
        tl_cancel = std::move(cancel);
        core->scheduler.begin(p);
        body();
        body = nullptr;  // the captures go while the thread still holds the baton
        tl_cancel.reset();
        core->scheduler.exit(p);
        threadParticipant() = nullptr;
        threadCore().reset();
    }).detach();
}

struct SemaphoreState {
    std::mutex mutex;
    int count = 0;
    std::deque<std::pair<Scheduler*, Waiter*>> waiters;
};

struct WorkItemState {
    std::atomic<bool> cancelled{false};
    std::atomic<bool> started{false};
    Semaphore cancelSignal{0};
};

void runOnMainAndWait(std::function<void()> fn) {
    auto core = currentCore();
    if (!core || core->isMainThread()) {
        fn();
        return;
    }
    Scheduler& scheduler = core->scheduler;
    Waiter waiter;
    waiter.participant = scheduler.self();
    // Signals when the posted item goes: after it ran, or when the loop drops it unrun.
    struct Signaller {
        Scheduler* scheduler;
        Waiter* waiter;
        ~Signaller() { scheduler->signal(*waiter); }
    };
    auto ran = std::make_shared<bool>(false);
    std::shared_ptr<Signaller> signaller(new Signaller{&scheduler, &waiter});
    bool posted = post(core, [fn, ran, signaller] {
        fn();
        *ran = true;
    });
    signaller.reset();
    if (posted)
        scheduler.wait(waiter, std::nullopt);
    if (!*ran)
        fn();  // the loop went away before serving it
}

}  // namespace detail

// --- WorkItem and the global queue -----------------------------------------------------------

void WorkItem::cancel() const {
    if (!state_ || state_->started)
        return;
    if (!state_->cancelled.exchange(true))
        state_->cancelSignal.signal();
}
bool WorkItem::isCancelled() const {
    return state_ && state_->cancelled;
}
bool WorkItem::hasStarted() const {
    return state_ && state_->started;
}

void GlobalQueue::async(std::function<void()> fn) const {
    detail::startThread(std::move(fn), nullptr);
}

WorkItem GlobalQueue::after(Duration delay, std::function<void()> fn) const {
    auto state = std::make_shared<detail::WorkItemState>();
    Instant due = now() + delay;
    detail::startThread(
        [state, due, fn = std::move(fn)] {
            Duration left = due - now();
            if (left.count() > 0 && state->cancelSignal.wait(left))
                return;
            if (state->cancelled)
                return;
            state->started = true;
            if (state->cancelled)
                return;
            fn();
        },
        nullptr);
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
