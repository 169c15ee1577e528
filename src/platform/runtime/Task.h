#pragma once
// Coroutine tasks on the main loop, with the semantics of structured async code:
//
// - `Async<T>` is an async function: lazy, it starts when awaited and runs inside the awaiting
//   task (same cancellation, same thread). Await it at once: `T v = co_await load();`.
// - `Task<T>` is an unstructured task made by `spawn(fn, args...)`. It is enqueued on the main
//   loop (it never runs inside spawn), its frame belongs to the runtime until it ends, and the
//   handle is shared state: copy it freely, await it from any number of coroutines (each gets a
//   copy of the value), drop every copy — the task neither stops nor goes away.
// - spawn moves the callable and its arguments into the task's frame, so a capturing lambda that
//   is a coroutine is safe when handed to spawn (and only then). Objects a task uses after a
//   suspension are reached through weak references, checked after each co_await.
// - Cancellation is a per-task flag: Task::cancel() sets it and cuts a current sleep short; it
//   never reaches tasks the cancelled one awaits. isCancelled() reads the executing task's flag.
//   What a task starts takes its cancellation (already set, or set later) only when structured:
//   background() functions and task-group children do; spawn() and global-queue work do not.
//   Plain loop items have no task, even when a nested run inside a task serves them.
// - Awaiters are resumed by posting to the loop, never inline from another thread.
// - `co_await` stands only as a whole statement or as a local's initializer (g++ 12 mishandles
//   temporaries elsewhere): `bool slept = co_await sleep(seconds(1));`.
// - An exception escaping a task body ends the process: bodies report failures as values.
// Main thread only, except Task::cancel(), isDone() and the awaiting of background tasks.
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "platform/runtime/Time.h"
#include "platform/runtime/detail/Core.h"

namespace tovelin::platform {

template <class T = void>
class Async;
template <class T = void>
class Task;

namespace detail {

template <class T>
struct AsyncPromiseBase {
    std::coroutine_handle<> continuation = std::noop_coroutine();
    struct FinalAwaiter {
        bool await_ready() const noexcept { return false; }
        template <class P>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<P> h) noexcept {
            return h.promise().continuation;
        }
        void await_resume() const noexcept {}
    };
    std::suspend_always initial_suspend() const noexcept { return {}; }
    FinalAwaiter final_suspend() const noexcept { return {}; }
    void unhandled_exception() const noexcept { fatal("an exception escaped an async function"); }
};

template <class T>
struct AsyncPromise : AsyncPromiseBase<T> {
    std::optional<T> value;
    Async<T> get_return_object() noexcept;
    template <class U>
    void return_value(U&& v) {
        value.emplace(std::forward<U>(v));
    }
    T take() { return std::move(*value); }
};

template <>
struct AsyncPromise<void> : AsyncPromiseBase<void> {
    Async<void> get_return_object() noexcept;
    void return_void() const noexcept {}
    void take() const noexcept {}
};

template <class A>
struct AwaitResult {
    using type = decltype(std::declval<A>().operator co_await().await_resume());
};

template <class T>
struct IsAsync : std::false_type {};
template <class T>
struct IsAsync<Async<T>> : std::true_type {
    using value_type = T;
};

}  // namespace detail

/// A lazily started async function; owns its frame. Await it exactly once.
template <class T>
class [[nodiscard]] Async {
  public:
    using promise_type = detail::AsyncPromise<T>;
    using value_type = T;

    explicit Async(std::coroutine_handle<promise_type> h) noexcept : handle_(h) {}
    Async(Async&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Async& operator=(Async&& other) noexcept {
        if (this != &other) {
            reset();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    Async(const Async&) = delete;
    Async& operator=(const Async&) = delete;
    ~Async() { reset(); }

    auto operator co_await() && noexcept {
        struct Awaiter {
            std::coroutine_handle<promise_type> handle;
            bool await_ready() const noexcept { return !handle || handle.done(); }
            std::coroutine_handle<> await_suspend(std::coroutine_handle<> awaiting) noexcept {
                handle.promise().continuation = awaiting;
                return handle;
            }
            T await_resume() {
                if (!handle)
                    detail::fatal("awaited an empty Async");
                return handle.promise().take();
            }
        };
        return Awaiter{handle_};
    }
    auto operator co_await() & noexcept { return std::move(*this).operator co_await(); }

  private:
    void reset() {
        if (handle_)
            handle_.destroy();
        handle_ = {};
    }
    std::coroutine_handle<promise_type> handle_;
};

namespace detail {
template <class T>
Async<T> AsyncPromise<T>::get_return_object() noexcept {
    return Async<T>(std::coroutine_handle<AsyncPromise<T>>::from_promise(*this));
}
inline Async<void> AsyncPromise<void>::get_return_object() noexcept {
    return Async<void>(std::coroutine_handle<AsyncPromise<void>>::from_promise(*this));
}

template <class T>
class TaskState : public TaskStateBase {
  public:
    template <class U>
    void setValue(U&& v) {
        std::lock_guard lock(mutex_);
        value_.emplace(std::forward<U>(v));
    }
    std::optional<T> value() const {
        std::lock_guard lock(mutex_);
        return value_;
    }

  private:
    std::optional<T> value_;
};
template <>
class TaskState<void> : public TaskStateBase {};

// The runtime-owned frame of a spawned task: it stores the result, resumes the awaiters,
// unregisters itself and destroys itself when the body ends.
template <class T>
struct TaskBody {
    struct promise_type {
        std::shared_ptr<TaskState<T>> state;
        std::shared_ptr<LoopCore> core;
        std::uint64_t frameId = 0;

        TaskBody get_return_object() noexcept {
            return TaskBody{std::coroutine_handle<promise_type>::from_promise(*this)};
        }
        std::suspend_always initial_suspend() const noexcept { return {}; }
        struct FinalAwaiter {
            bool await_ready() const noexcept { return false; }
            void await_suspend(std::coroutine_handle<promise_type> h) noexcept {
                auto state = std::move(h.promise().state);
                auto core = std::move(h.promise().core);
                unregisterFrame(core, h.promise().frameId);
                h.destroy();
                state->complete();
            }
            void await_resume() const noexcept {}
        };
        FinalAwaiter final_suspend() const noexcept { return {}; }
        void unhandled_exception() const noexcept { fatal("an exception escaped a task"); }
        void return_void() const noexcept {}
    };
    std::coroutine_handle<promise_type> handle;
};

template <class F, class... Args>
using SpawnResult = std::invoke_result_t<F&, Args&...>;

template <class F, class... Args>
using SpawnValue = std::conditional_t<IsAsync<SpawnResult<F, Args...>>::value,
                                      typename IsAsync<SpawnResult<F, Args...>>::value_type,
                                      SpawnResult<F, Args...>>;

template <class R, class F, class... Args>
TaskBody<R> spawnBody(std::shared_ptr<TaskState<R>> state, F fn, Args... args) {
    if constexpr (IsAsync<SpawnResult<F, Args...>>::value) {
        if constexpr (std::is_void_v<R>) {
            co_await std::invoke(fn, args...);
        } else {
            R value = co_await std::invoke(fn, args...);
            state->setValue(std::move(value));
        }
    } else {
        if constexpr (std::is_void_v<R>) {
            std::invoke(fn, args...);
        } else {
            state->setValue(std::invoke(fn, args...));
        }
    }
    co_return;
}

template <class R>
Task<R> makeTask(std::shared_ptr<TaskState<R>> state);

template <class R, class F, class... Args>
Task<R> spawnWithCancel(std::shared_ptr<CancelState> cancel, F&& fn, Args&&... args) {
    auto core = currentCore();
    if (!core)
        fatal("spawn needs a main loop");
    auto state = std::make_shared<TaskState<R>>();
    state->cancel = std::move(cancel);
    auto body = spawnBody<R>(state, std::decay_t<F>(std::forward<F>(fn)),
                             std::decay_t<Args>(std::forward<Args>(args))...);
    body.handle.promise().state = state;
    body.handle.promise().core = core;
    auto ctx = std::make_shared<TaskContext>();
    ctx->cancel = state->cancel;
    body.handle.promise().frameId = registerFrame(core, body.handle, state, ctx);
    startTask(core, std::move(ctx), body.handle);
    return makeTask<R>(std::move(state));
}

}  // namespace detail

/// Handle of a spawned (or background) task: shared state, copyable, awaitable any number of
/// times. A default-constructed handle is empty.
template <class T>
class Task {
  public:
    Task() = default;

    bool valid() const { return state_ != nullptr; }
    explicit operator bool() const { return valid(); }
    /// Sets the task's cancellation flag and cuts its current sleep short (any thread).
    void cancel() const {
        if (state_)
            state_->cancel->cancel();
    }
    bool isCancelled() const { return state_ && state_->cancel->isCancelled(); }
    /// True once the body returned (any thread). A task destroyed with its loop never is.
    bool isDone() const { return state_ && state_->isDone(); }
    /// The value once done (non-void tasks).
    template <class U = T, class = std::enable_if_t<!std::is_void_v<U>>>
    std::optional<U> result() const {
        return state_ ? state_->value() : std::nullopt;
    }

    friend bool operator==(const Task& a, const Task& b) { return a.state_ == b.state_; }

    /// Suspends until the task ends and gives its value (a copy). Returns at once when done.
    auto operator co_await() const noexcept {
        struct Awaiter {
            std::shared_ptr<detail::TaskState<T>> state;
            bool await_ready() const noexcept { return !state || state->isDone(); }
            bool await_suspend(std::coroutine_handle<> h) { return state->addAwaiter(h); }
            T await_resume() const {
                if constexpr (!std::is_void_v<T>) {
                    if (!state)
                        detail::fatal("awaited an empty Task");
                    return *state->value();
                }
            }
        };
        return Awaiter{state_};
    }

    /// Internal: the shared state.
    const std::shared_ptr<detail::TaskState<T>>& state() const { return state_; }

  private:
    template <class R>
    friend Task<R> detail::makeTask(std::shared_ptr<detail::TaskState<R>>);
    explicit Task(std::shared_ptr<detail::TaskState<T>> s) : state_(std::move(s)) {}
    std::shared_ptr<detail::TaskState<T>> state_;
};

namespace detail {
template <class R>
Task<R> makeTask(std::shared_ptr<TaskState<R>> state) {
    return Task<R>(std::move(state));
}
}  // namespace detail

/// Starts an unstructured task on the current loop: `fn(args...)` (a coroutine returning Async<R>,
/// or a plain function) runs as a new task, enqueued after the work already posted. fn and the
/// arguments are moved into the task's frame. The new task does not inherit the caller's
/// cancellation. Any thread.
template <class F, class... Args>
Task<detail::SpawnValue<F, Args...>> spawn(F&& fn, Args&&... args) {
    return detail::spawnWithCancel<detail::SpawnValue<F, Args...>>(
        detail::CancelState::make(), std::forward<F>(fn), std::forward<Args>(args)...);
}

/// True when the executing task (or the background function on this thread) was cancelled.
bool isCancelled();

/// `bool slept = co_await sleep(d);` suspends the task for d on the loop's clock. False when a
/// cancellation cut it short (or the task was already cancelled: then it does not suspend).
class SleepAwaiter {
  public:
    explicit SleepAwaiter(Duration d, CallSite where = {}) : duration_(d), where_(where) {}
    bool await_ready();
    void await_suspend(std::coroutine_handle<> h);
    bool await_resume();

  private:
    struct Op;
    Duration duration_;
    CallSite where_;
    std::shared_ptr<Op> op_;
    bool cancelledAtStart_ = false;
};
inline SleepAwaiter sleep(Duration d, CallSite where = CallSite::here()) {
    return SleepAwaiter(d, where);
}

/// `co_await yield();` lets the work already queued run, then goes on.
class YieldAwaiter {
  public:
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) const;
    void await_resume() const noexcept {}
};
inline YieldAwaiter yield() {
    return {};
}

}  // namespace tovelin::platform
