/*
 * Carries out the cancelling, finishing and waiting of tasks. Cancellation states form a tree in
 * which a child owns its parent and the parent lists children by raw pointer; cancelling fires the
 * state's hook, then walks down. A finished task posts its waiting coroutines to their loops, then
 * runs its callbacks. In a sleep, a timer and the cancel hook compete to finish one shared
 * operation. Hooks, callbacks and resumes run after the mutex guarding them is released.
 */
#include "platform/runtime/Task.h"

#include <algorithm>

namespace tovelin::platform {

namespace detail {

std::shared_ptr<CancelState> CancelState::make(const std::shared_ptr<CancelState>& parent) {
    auto state = std::make_shared<CancelState>();
    if (parent) {
        std::lock_guard lock(parent->mutex_);
        // Tested under the parent's lock because cancel() sets its flag before taking that lock:
        // either the flag is seen here, or the child is linked in time for cancel()'s walk to find
        // it.
        if (parent->isCancelled()) {
            state->cancelled_ = true;
        } else {
            state->parent_ = parent;
            state->nextSibling_ = parent->firstChild_;
            if (parent->firstChild_)
                parent->firstChild_->previousSibling_ = state.get();
            parent->firstChild_ = state.get();
            state->linked_ = true;
        }
    }
    return state;
}

CancelState::~CancelState() {
    if (!parent_)
        return;
    std::lock_guard lock(parent_->mutex_);
    unlinkFromParentLocked();
}

void CancelState::unlinkFromParentLocked() {
    // The caller holds parent_->mutex_. parent_ stays set after cancel() has unlinked a child, so
    // linked_ tells the destructor whether anything is left to undo.
    if (!linked_)
        return;
    if (previousSibling_) {
        previousSibling_->nextSibling_ = nextSibling_;
    } else {
        parent_->firstChild_ = nextSibling_;
    }
    if (nextSibling_)
        nextSibling_->previousSibling_ = previousSibling_;
    previousSibling_ = nextSibling_ = nullptr;
    linked_ = false;
}

void CancelState::cancel() {
    if (cancelled_.exchange(true, std::memory_order_acq_rel))
        return;
    std::function<void()> hook;
    // Outlives the lock below: dropping a child's last reference runs its destructor, which locks
    // this same mutex.
    std::vector<std::shared_ptr<CancelState>> children;
    {
        std::lock_guard lock(mutex_);
        hook = std::move(hook_);
        hook_ = nullptr;
        // A child whose last reference went is waiting for this lock to leave the list: it is
        // skipped (lock() gives null) and simply unlinked here.
        while (CancelState* child = firstChild_) {
            if (auto alive = child->weak_from_this().lock())
                children.push_back(std::move(alive));
            child->unlinkFromParentLocked();
        }
    }
    if (hook)
        hook();
    for (auto& child : children)
        child->cancel();
}

std::uint64_t CancelState::setHook(std::function<void()> hook) {
    {
        std::lock_guard lock(mutex_);
        if (!isCancelled()) {
            hook_ = std::move(hook);
            return ++hookId_;
        }
    }
    // Already cancelled, so the hook runs before setHook returns, and the caller must hold no lock
    // that it takes. clearHook ignores the id 0.
    hook();
    return 0;
}

void CancelState::clearHook(std::uint64_t id) {
    std::function<void()> old;
    std::lock_guard lock(mutex_);
    // A stale id leaves a newer hook alone: once hook 2 has replaced hook 1, clearHook(1) does
    // nothing.
    if (id != 0 && hookId_ == id) {
        old = std::move(hook_);
        hook_ = nullptr;
    }
}

bool TaskStateBase::isDone() const {
    std::lock_guard lock(mutex_);
    return done_;
}

bool TaskStateBase::addAwaiter(std::coroutine_handle<> handle) {
    // complete() sets done_ and takes the list under this lock, so an awaiter is either queued in
    // time or gets false and goes on without suspending.
    std::lock_guard lock(mutex_);
    if (done_)
        return false;
    awaiters_.push_back(Awaiter{currentCore(), currentTaskContext(), handle});
    return true;
}

void TaskStateBase::onDone(std::function<void()> fn) {
    {
        std::lock_guard lock(mutex_);
        if (!done_) {
            onDone_.push_back(std::move(fn));
            return;
        }
    }
    fn();
}

void TaskStateBase::complete() {
    std::vector<Awaiter> awaiters;
    std::vector<std::function<void()>> callbacks;
    {
        std::lock_guard lock(mutex_);
        done_ = true;
        awaiters.swap(awaiters_);
        callbacks.swap(onDone_);
    }
    for (auto& a : awaiters)
        postResume(a.core.lock(), std::move(a.ctx), a.handle);
    for (auto& fn : callbacks)
        fn();
}

void TaskStateBase::abandon() {
    std::vector<Awaiter> awaiters;
    std::vector<std::function<void()>> callbacks;
    // done_ stays false and the callbacks are dropped without running, their captures destroyed
    // after the unlock.
    std::lock_guard lock(mutex_);
    awaiters.swap(awaiters_);
    callbacks.swap(onDone_);
}

}  // namespace detail

bool isCancelled() {
    // Asked in every loop over a crowd's windows and owners: a look, not a share of the state.
    const detail::CancelState* state = detail::currentCancelStateInPlace();
    return state && state->isCancelled();
}

struct SleepAwaiter::Op {
    std::mutex mutex;
    bool finished = false;
    bool fullTime = false;
    std::shared_ptr<detail::LoopCore> core;
    std::shared_ptr<detail::TaskContext> ctx;
    std::coroutine_handle<> handle;
    std::shared_ptr<detail::TimerState> timer;
    std::shared_ptr<detail::CancelState> cancel;
    std::uint64_t hookId = 0;

    void finish(bool full) {
        std::shared_ptr<detail::TimerState> t;
        std::shared_ptr<detail::LoopCore> c;
        std::shared_ptr<detail::TaskContext> x;
        {
            std::lock_guard lock(mutex);
            // The later of timer and hook stops here, so the handle is posted only once.
            if (finished)
                return;
            finished = true;
            fullTime = full;
            t = std::move(timer);
            c = core;
            x = ctx;
        }
        if (!full)
            detail::cancelTimer(t);
        detail::postResume(c, std::move(x), handle);
    }
};

bool SleepAwaiter::await_ready() {
    auto cancel = detail::currentCancelState();
    cancelledAtStart_ = cancel && cancel->isCancelled();
    return cancelledAtStart_;
}

void SleepAwaiter::await_suspend(std::coroutine_handle<> h) {
    auto op = std::make_shared<Op>();
    op->core = detail::currentCore();
    if (!op->core)
        detail::fatal("sleep needs a main loop");
    op->ctx = detail::currentTaskContext();
    op->handle = h;
    op->cancel = detail::currentCancelState();
    op_ = op;
    std::weak_ptr<Op> weak = op;
    // The hook and the timer reach the operation weakly: a frame destroyed with its loop takes the
    // operation along.
    auto timer = detail::postAfter(
        op->core, duration_,
        [weak] {
            if (auto o = weak.lock())
                o->finish(true);
        },
        where_);
    {
        std::lock_guard lock(op->mutex);
        if (!op->finished)
            op->timer = timer;
    }
    if (op->cancel) {
        // A cancellation since await_ready makes setHook call finish(false) at once. That locks
        // op->mutex, so it must be free here, and needs the timer stored above to cancel it.
        std::uint64_t id = op->cancel->setHook([weak] {
            if (auto o = weak.lock())
                o->finish(false);
        });
        std::lock_guard lock(op->mutex);
        op->hookId = id;
    }
}

bool SleepAwaiter::await_resume() {
    // await_suspend did not run, so op_ is null.
    if (cancelledAtStart_)
        return false;
    std::uint64_t id = 0;
    bool full = false;
    {
        std::lock_guard lock(op_->mutex);
        id = op_->hookId;
        full = op_->fullTime;
    }
    if (op_->cancel)
        op_->cancel->clearHook(id);
    // Tells who won, not whether the task is cancelled now: if the timer fires and cancel() comes
    // before the resume, finish(false) returns early and this is still true.
    return full;
}

// Cancellation is not looked at: a cancelled task is queued and resumed like any other.
void YieldAwaiter::await_suspend(std::coroutine_handle<> h) const {
    auto core = detail::currentCore();
    if (!core)
        detail::fatal("yield needs a main loop");
    detail::postResume(core, detail::currentTaskContext(), h);
}

}  // namespace tovelin::platform
