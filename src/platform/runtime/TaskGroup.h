#pragma once
// Structured concurrency: task groups, races and deadlines.
//
// - A TaskGroup made inside a task inherits that task's cancellation; its children (main-loop
//   coroutines through add(), functions on runtime-managed threads through addBackground())
//   inherit the group's. cancelAll() cancels every child; it never waits.
// - A group is done only after every child has ended. Drain it before it goes out of scope: with
//   next() until it answers nullopt, with waitAll(), or with cancelAndDrain() (cancel the rest,
//   then wait for them), which is how a body that stops early leaves. A group destroyed with
//   children still running is a programming error and ends the process with a message (the
//   children would run on with nobody to take their results); only the loop's teardown, which
//   destroys suspended tasks as they are, destroys groups mid-flight.
// - One task at a time awaits next(): a second one awaiting while the first waits ends the process.
// - A background child may add further background children to its own group while it runs (the
//   group cannot end meanwhile); everything else of a group is the main thread's.
// - firstMatch(group, pred): the first result (in the order children end) that pred accepts
//   wins, then the rest are cancelled and drained. race(group) is the same for the first answer.
// - awaitWithDeadline(task, d) returns at the deadline while the task runs on.
// Main thread; the results arrive through the loop.
#include <coroutine>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "platform/runtime/CallSite.h"
#include "platform/runtime/Task.h"
#include "platform/runtime/Threads.h"
#include "platform/runtime/detail/Core.h"

namespace tovelin::platform {

template <class T>
class TaskGroup {
  public:
    /// What next() gives per finished child (std::monostate for void children).
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    TaskGroup() : state_(std::make_shared<State>()) {
        state_->cancel = detail::CancelState::make(detail::currentCancelState());
    }
    ~TaskGroup() {
        const int left = running();
        if (left == 0)
            return;
        cancelAll();
        if (!detail::loopTearingDown()) {
            detail::fatal("a task group was destroyed with " + std::to_string(left) +
                          (left == 1 ? " child" : " children") +
                          " still running (drain it first: next() until nullopt, waitAll() or "
                          "cancelAndDrain())");
        }
    }
    TaskGroup(const TaskGroup&) = delete;
    TaskGroup& operator=(const TaskGroup&) = delete;

    /// Adds a child task on the main loop: fn(args...) as spawn() takes them.
    template <class F, class... Args>
    void add(F&& fn, Args&&... args) {
        auto task = detail::spawnWithCancel<T>(detail::CancelState::make(state_->cancel),
                                               std::forward<F>(fn), std::forward<Args>(args)...);
        track(task);
    }
    /// Adds a child function run on a runtime-managed thread.
    template <class F>
    void addBackground(F fn, CallSite where = CallSite::here()) {
        auto task = detail::backgroundWithCancel(detail::CancelState::make(state_->cancel),
                                                 std::move(fn), where);
        track(task);
    }

    void cancelAll() { state_->cancel->cancel(); }
    bool isCancelled() const { return state_->cancel->isCancelled(); }
    /// Children that have not ended yet.
    int running() const {
        std::lock_guard lock(state_->mutex);
        return state_->running;
    }

    /// `std::optional<Value> r = co_await group.next();` the next child result in the order they
    /// end; nullopt once every child has ended and every result was taken.
    auto next() { return Awaiter{state_, false}; }
    /// `co_await group.waitAll();` waits for every child and drops the results not taken.
    auto waitAll() { return AllAwaiter{Awaiter{state_, true}}; }
    /// `co_await group.cancelAndDrain();` cancels every child, then waits for all of them and
    /// drops their results: how a body that has what it needs leaves.
    auto cancelAndDrain() {
        cancelAll();
        return waitAll();
    }

  private:
    struct State {
        std::mutex mutex;
        std::shared_ptr<detail::CancelState> cancel;
        std::deque<Value> results;
        int running = 0;
        std::shared_ptr<detail::LoopCore> waiterCore;
        std::shared_ptr<detail::TaskContext> waiterCtx;
        std::coroutine_handle<> waiter;
        bool waiterWantsAll = false;

        bool readyLocked(bool all) const { return running == 0 || (!all && !results.empty()); }
    };

    template <class R>
    void track(const Task<R>& task) {
        {
            std::lock_guard lock(state_->mutex);
            ++state_->running;
        }
        std::weak_ptr<State> weak = state_;
        detail::TaskState<R>* child = task.state().get();
        child->onDone([weak, child] {
            auto s = weak.lock();
            if (!s)
                return;
            std::unique_lock lock(s->mutex);
            if constexpr (std::is_void_v<R>) {
                (void)child;  // a void child has no value to take
                s->results.emplace_back();
            } else {
                s->results.push_back(*child->value());
            }
            --s->running;
            if (s->waiter && s->readyLocked(s->waiterWantsAll)) {
                auto core = std::move(s->waiterCore);
                auto ctx = std::move(s->waiterCtx);
                auto h = std::exchange(s->waiter, {});
                lock.unlock();
                detail::postResume(core, std::move(ctx), h);
            }
        });
    }

    struct Awaiter {
        std::shared_ptr<State> state;
        bool all;
        bool await_ready() const {
            std::lock_guard lock(state->mutex);
            return state->readyLocked(all);
        }
        bool await_suspend(std::coroutine_handle<> h) {
            std::lock_guard lock(state->mutex);
            if (state->readyLocked(all))
                return false;
            if (state->waiter)
                detail::fatal("two tasks await one task group's next() at once");
            state->waiterCore = detail::currentCore();
            state->waiterCtx = detail::currentTaskContext();
            state->waiter = h;
            state->waiterWantsAll = all;
            return true;
        }
        std::optional<Value> await_resume() const {
            std::lock_guard lock(state->mutex);
            if (all) {
                state->results.clear();
                return std::nullopt;
            }
            if (state->results.empty())
                return std::nullopt;
            std::optional<Value> v(std::move(state->results.front()));
            state->results.pop_front();
            return v;
        }
    };
    struct AllAwaiter {
        Awaiter inner;
        bool await_ready() const { return inner.await_ready(); }
        bool await_suspend(std::coroutine_handle<> h) { return inner.await_suspend(h); }
        void await_resume() const { (void)inner.await_resume(); }
    };

    std::shared_ptr<State> state_;
};

/// The first child result (in the order the children end) that `matches` accepts; then the other
/// children are cancelled and every one is awaited before it returns. nullopt when none matched.
template <class T, class Pred>
Async<std::optional<typename TaskGroup<T>::Value>> firstMatch(TaskGroup<T>& group, Pred matches) {
    std::optional<typename TaskGroup<T>::Value> found;
    for (;;) {
        std::optional<typename TaskGroup<T>::Value> result = co_await group.next();
        if (!result)
            break;
        if (matches(*result)) {
            found = std::move(result);
            break;
        }
    }
    co_await group.cancelAndDrain();
    co_return found;
}

/// The first child answer; the other children are cancelled and awaited before it returns.
/// nullopt for a group without children.
template <class T>
Async<std::optional<typename TaskGroup<T>::Value>> race(TaskGroup<T>& group) {
    std::optional<typename TaskGroup<T>::Value> first =
        co_await firstMatch(group, [](const typename TaskGroup<T>::Value&) { return true; });
    co_return first;
}

/// Races main-loop children made from the callables (each as spawn() takes it, without
/// arguments): the first answer, after every child has ended.
template <class F, class... Fs>
Async<std::optional<typename TaskGroup<detail::SpawnValue<F>>::Value>> race(F first, Fs... rest) {
    TaskGroup<detail::SpawnValue<F>> group;
    group.add(std::move(first));
    (group.add(std::move(rest)), ...);
    std::optional<typename TaskGroup<detail::SpawnValue<F>>::Value> answer = co_await race(group);
    co_return answer;
}

/// `std::optional<T> v = co_await awaitWithDeadline(task, d);` the task's value if it ends within
/// d, else nullopt at the deadline, the task running on. For Task<void> it gives true when the task
/// ended in time.
template <class T>
class DeadlineAwaiter {
  public:
    using Result = std::conditional_t<std::is_void_v<T>, bool, std::optional<T>>;

    DeadlineAwaiter(Task<T> task, Duration d) : task_(std::move(task)), duration_(d) {}

    bool await_ready() const { return !task_.valid() || task_.isDone(); }
    bool await_suspend(std::coroutine_handle<> h) {
        auto op = std::make_shared<Op>();
        op->core = detail::currentCore();
        op->ctx = detail::currentTaskContext();
        op->handle = h;
        op_ = op;
        // The timer reaches the operation weakly: a deadline pending when the loop goes must not
        // keep it (and the loop's core) alive through the timer it holds.
        std::weak_ptr<Op> weak = op;
        op->timer = detail::postAfter(op->core, duration_, [weak] {
            if (auto o = weak.lock())
                o->finish(false);
        });
        task_.state()->onDone([op] { op->finish(true); });
        return true;
    }
    Result await_resume() const {
        bool done = task_.valid() && task_.isDone();
        if constexpr (std::is_void_v<T>) {
            return done;
        } else {
            return done ? task_.result() : std::nullopt;
        }
    }

  private:
    struct Op {
        std::mutex mutex;
        bool finished = false;
        std::shared_ptr<detail::LoopCore> core;
        std::shared_ptr<detail::TaskContext> ctx;
        std::coroutine_handle<> handle;
        std::shared_ptr<detail::TimerState> timer;
        void finish(bool byTask) {
            std::shared_ptr<detail::TimerState> t;
            {
                std::lock_guard lock(mutex);
                if (finished)
                    return;
                finished = true;
                t = std::move(timer);
            }
            if (byTask && t)
                detail::cancelTimer(t);
            detail::postResume(core, std::move(ctx), handle);
        }
    };
    Task<T> task_;
    Duration duration_;
    std::shared_ptr<Op> op_;
};

template <class T>
DeadlineAwaiter<T> awaitWithDeadline(Task<T> task, Duration d) {
    return DeadlineAwaiter<T>(std::move(task), d);
}

}  // namespace tovelin::platform
