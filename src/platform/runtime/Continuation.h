#pragma once
// Continuations turn a callback into an awaited result:
//
//     int code = co_await withContinuation<int>([](Continuation<int> c) {
//         startSomething([c](int result) { c.resume(result); });
//     });
//
// The start function runs at once, inside the awaiting task. The continuation is a copyable
// handle that may be resumed from any thread; the first resume wins, later ones are ignored (and
// return false). The task goes on through the loop, never inline in the resuming thread. A
// continuation dropped without a resume leaves the task suspended until the loop is destroyed.
#include <coroutine>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

#include "platform/runtime/detail/Core.h"

namespace tovelin::platform {

namespace detail {
template <class T>
struct ContinuationState {
    std::mutex mutex;
    bool resumed = false;
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
    std::shared_ptr<LoopCore> core;
    std::shared_ptr<TaskContext> ctx;
    std::coroutine_handle<> handle;

    template <class... U>
    bool resume(U&&... v) {
        std::shared_ptr<LoopCore> c;
        std::shared_ptr<TaskContext> x;
        std::coroutine_handle<> h;
        {
            std::lock_guard lock(mutex);
            if (resumed)
                return false;
            resumed = true;
            if constexpr (std::is_void_v<T>) {
                value = true;
            } else {
                value.emplace(std::forward<U>(v)...);
            }
            c = std::move(core);
            x = std::move(ctx);
            h = std::exchange(handle, {});
        }
        if (h)
            postResume(c, std::move(x), h);
        return true;
    }
};
}  // namespace detail

template <class T = void>
class Continuation {
  public:
    explicit Continuation(std::shared_ptr<detail::ContinuationState<T>> s) : state_(std::move(s)) {}

    /// Resumes the awaiting task with v; false when it was already resumed. Any thread.
    template <class U = T, class = std::enable_if_t<!std::is_void_v<U>>>
    bool resume(U v) const {
        return state_->resume(std::move(v));
    }
    template <class U = T, class = std::enable_if_t<std::is_void_v<U>>>
    bool resume() const {
        return state_->resume();
    }

  private:
    std::shared_ptr<detail::ContinuationState<T>> state_;
};

template <class T>
class ContinuationAwaiter {
  public:
    explicit ContinuationAwaiter(std::function<void(Continuation<T>)> start)
        : start_(std::move(start)), state_(std::make_shared<detail::ContinuationState<T>>()) {}

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) {
        {
            std::lock_guard lock(state_->mutex);
            state_->core = detail::currentCore();
            state_->ctx = detail::currentTaskContext();
            state_->handle = h;
        }
        auto start = std::move(start_);
        start(Continuation<T>(state_));
    }
    T await_resume() {
        if constexpr (!std::is_void_v<T>) {
            std::lock_guard lock(state_->mutex);
            return std::move(*state_->value);
        }
    }

  private:
    std::function<void(Continuation<T>)> start_;
    std::shared_ptr<detail::ContinuationState<T>> state_;
};

template <class T = void>
ContinuationAwaiter<T> withContinuation(std::function<void(Continuation<T>)> start) {
    return ContinuationAwaiter<T>(std::move(start));
}

}  // namespace tovelin::platform
