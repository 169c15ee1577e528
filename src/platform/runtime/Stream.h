#pragma once
// A stream of values from producers (any thread) to one consuming task (a second task awaiting
// next() while the first waits ends the process: one consumer at a time):
//
//     Stream<int> s;
//     s.onTermination([](StreamTermination why) { ... });
//     s.yield(1); s.finish();                       // producer side
//     for (;;) { std::optional<int> v = co_await s.next(); if (!v) break; ... }   // consumer
//
// Values are buffered without bound and read in order; after finish() the buffered values are
// still read, then next() gives nullopt. When the consuming task is cancelled (while it waits, or
// before it asks) the stream ends at once: next() gives nullopt, buffered values are dropped.
// The termination handler runs once — at finish(), at that cancellation, at cancel(), or when the
// last handle goes — in the thread that caused it. The handle is copyable shared state.
#include <coroutine>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/runtime/detail/Core.h"

namespace tovelin::platform {

enum class StreamTermination { finished, cancelled };

namespace detail {
template <class T>
struct StreamState {
    std::mutex mutex;
    std::deque<T> buffer;
    bool terminated = false;    // no more values accepted
    bool cancelledEnd = false;  // ended by cancellation: buffered values dropped
    std::function<void(StreamTermination)> onTermination;
    std::shared_ptr<LoopCore> waiterCore;
    std::shared_ptr<TaskContext> waiterCtx;
    std::coroutine_handle<> waiter;
    std::uint64_t hookId = 0;
    std::shared_ptr<CancelState> hookOwner;

    ~StreamState() {
        if (!terminated && onTermination)
            onTermination(StreamTermination::cancelled);
    }

    bool yield(T v) {
        std::unique_lock lock(mutex);
        if (terminated)
            return false;
        buffer.push_back(std::move(v));
        wakeLocked(lock);
        return true;
    }
    void end(StreamTermination why) {
        std::function<void(StreamTermination)> handler;
        {
            std::unique_lock lock(mutex);
            if (terminated)
                return;
            terminated = true;
            if (why == StreamTermination::cancelled) {
                cancelledEnd = true;
                buffer.clear();
            }
            handler = std::move(onTermination);
            onTermination = nullptr;
            wakeLocked(lock);
        }
        if (handler)
            handler(why);
    }
    // Resumes the waiting consumer; unlocks.
    void wakeLocked(std::unique_lock<std::mutex>& lock) {
        if (!waiter)
            return;
        auto core = std::move(waiterCore);
        auto ctx = std::move(waiterCtx);
        auto h = std::exchange(waiter, {});
        lock.unlock();
        postResume(core, std::move(ctx), h);
    }
};
}  // namespace detail

template <class T>
class Stream {
  public:
    Stream() : state_(std::make_shared<detail::StreamState<T>>()) {}

    /// Adds a value (any thread); false once the stream ended.
    bool yield(T value) const { return state_->yield(std::move(value)); }
    /// Ends the stream after the buffered values (any thread).
    void finish() const { state_->end(StreamTermination::finished); }
    /// Ends the stream at once, dropping buffered values (the consumer's side giving up).
    void cancel() const { state_->end(StreamTermination::cancelled); }
    /// The handler run once when the stream ends; set it before producing.
    void onTermination(std::function<void(StreamTermination)> handler) const {
        std::lock_guard lock(state_->mutex);
        state_->onTermination = std::move(handler);
    }
    bool isTerminated() const {
        std::lock_guard lock(state_->mutex);
        return state_->terminated;
    }

    /// `std::optional<T> v = co_await stream.next();`
    auto next() const { return NextAwaiter{state_}; }

    /// Internal: a producer door that does not keep the stream alive.
    std::weak_ptr<detail::StreamState<T>> weakState() const { return state_; }

  private:
    struct NextAwaiter {
        std::shared_ptr<detail::StreamState<T>> state;
        bool await_ready() const {
            if (auto c = detail::currentCancelState(); c && c->isCancelled()) {
                state->end(StreamTermination::cancelled);
                return true;
            }
            std::lock_guard lock(state->mutex);
            return !state->buffer.empty() || state->terminated;
        }
        bool await_suspend(std::coroutine_handle<> h) {
            {
                std::lock_guard lock(state->mutex);
                if (!state->buffer.empty() || state->terminated)
                    return false;
                if (state->waiter)
                    detail::fatal("two tasks await one stream's next() at once");
                state->waiterCore = detail::currentCore();
                state->waiterCtx = detail::currentTaskContext();
                state->waiter = h;
            }
            if (auto c = detail::currentCancelState()) {
                std::weak_ptr<detail::StreamState<T>> weak = state;
                auto id = c->setHook([weak] {
                    if (auto s = weak.lock())
                        s->end(StreamTermination::cancelled);
                });
                std::lock_guard lock(state->mutex);
                state->hookOwner = c;
                state->hookId = id;
            }
            return true;
        }
        std::optional<T> await_resume() const {
            std::shared_ptr<detail::CancelState> owner;
            std::uint64_t id = 0;
            std::optional<T> v;
            {
                std::lock_guard lock(state->mutex);
                owner = std::move(state->hookOwner);
                id = state->hookId;
                if (!state->buffer.empty()) {
                    v.emplace(std::move(state->buffer.front()));
                    state->buffer.pop_front();
                }
            }
            if (owner)
                owner->clearHook(id);
            return v;
        }
    };

    std::shared_ptr<detail::StreamState<T>> state_;
};

}  // namespace tovelin::platform
