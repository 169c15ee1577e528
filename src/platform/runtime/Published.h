#pragma once
// Observable state.
//
// - Signal<Args...>: a list of subscribers called in subscription order. Synchronous subscribers
//   run inside emit(), in the emitting thread; main-loop subscribers get one loop item per emit,
//   carrying a copy of the arguments. A subscriber that ends before its item runs is not called.
// - Subscription: ends the subscription when destroyed (or at cancel()); movable. Safe to drop
//   from inside its own callback and after the signal is gone.
// - Published<T> is an observable property: set(v) ALWAYS publishes, equal or not. In order:
//   willChange (and the owner's objectWillChange) fire, the subscribers receive v — while get()
//   still reads the old value, as a property publisher delivers before the store — then v is
//   stored. subscribe() can replay the current value at once, and deliver synchronously or on
//   the main loop (one item per assignment, carrying that value).
// - ObservableObject has objectWillChange; a Published or Observed made with its owner fires it.
// - Observed<T> is the change-only kind: set(v) with v equal to the current value does nothing;
//   otherwise the owner's objectWillChange fires, v is stored, then the subscribers receive it.
// Thread-safe; properties are meant for the main thread, like everything the system owns.
#include <functional>
#include <memory>
#include <mutex>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/runtime/detail/Core.h"

namespace tovelin::platform {

enum class Delivery { synchronous, mainLoop };

struct SubscribeOptions {
    bool replayCurrent = false;
    Delivery delivery = Delivery::synchronous;
};

namespace detail {
struct SubscriptionSlot {
    std::atomic<bool> active{true};
};
}  // namespace detail

/// Ends its subscription when destroyed.
class [[nodiscard]] Subscription {
  public:
    Subscription() = default;
    explicit Subscription(std::shared_ptr<detail::SubscriptionSlot> slot)
        : slot_(std::move(slot)) {}
    Subscription(Subscription&&) noexcept = default;
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            cancel();
            slot_ = std::move(other.slot_);
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { cancel(); }

    void cancel() {
        if (slot_)
            slot_->active.store(false, std::memory_order_release);
        slot_.reset();
    }
    bool isActive() const { return slot_ && slot_->active.load(std::memory_order_acquire); }

  private:
    std::shared_ptr<detail::SubscriptionSlot> slot_;
};

template <class... Args>
class Signal {
  public:
    using Handler = std::function<void(const Args&...)>;

    Signal() : state_(std::make_shared<State>()) {}
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;

    Subscription subscribe(Handler fn, Delivery delivery = Delivery::synchronous) {
        auto slot = std::make_shared<detail::SubscriptionSlot>();
        std::lock_guard lock(state_->mutex);
        state_->entries.push_back(Entry{slot, std::make_shared<Handler>(std::move(fn)), delivery});
        return Subscription(slot);
    }

    void emit(const Args&... args) const {
        std::vector<Entry> entries;
        std::vector<Entry> ended;  // released outside the lock: their captures may do anything
        {
            std::lock_guard lock(state_->mutex);
            for (Entry& e : state_->entries) {
                (e.slot->active.load() ? entries : ended).push_back(std::move(e));
            }
            state_->entries = entries;
        }
        for (const Entry& e : entries) {
            if (!e.slot->active.load(std::memory_order_acquire))
                continue;
            if (e.delivery == Delivery::synchronous) {
                (*e.handler)(args...);
            } else {
                std::weak_ptr<detail::SubscriptionSlot> weakSlot = e.slot;
                auto handler = e.handler;
                detail::post(detail::currentCore(),
                             [weakSlot, handler, values = std::make_tuple(args...)] {
                                 auto slot = weakSlot.lock();
                                 if (!slot || !slot->active.load(std::memory_order_acquire))
                                     return;
                                 std::apply(*handler, values);
                             });
            }
        }
    }

    std::size_t subscriberCount() const {
        std::lock_guard lock(state_->mutex);
        std::size_t n = 0;
        for (const Entry& e : state_->entries)
            n += e.slot->active.load() ? 1 : 0;
        return n;
    }

  private:
    struct Entry {
        std::shared_ptr<detail::SubscriptionSlot> slot;
        std::shared_ptr<Handler> handler;
        Delivery delivery;
    };
    struct State {
        std::mutex mutex;
        std::vector<Entry> entries;
    };
    std::shared_ptr<State> state_;
};

class ObservableObject {
  public:
    ObservableObject() = default;
    ObservableObject(const ObservableObject&) = delete;
    ObservableObject& operator=(const ObservableObject&) = delete;
    virtual ~ObservableObject() = default;

    Signal<>& objectWillChange() const { return objectWillChange_; }

  private:
    mutable Signal<> objectWillChange_;
};

template <class T>
class Published {
  public:
    explicit Published(T initial = T{}) : value_(std::move(initial)) {}
    Published(ObservableObject* owner, T initial) : owner_(owner), value_(std::move(initial)) {}
    Published(const Published&) = delete;
    Published& operator=(const Published&) = delete;

    T get() const {
        std::lock_guard lock(mutex_);
        return value_;
    }
    operator T() const { return get(); }
    /// The stored value without a copy: main thread only, valid until the next set().
    const T& peek() const { return value_; }

    void set(T v) {
        willChange_.emit();
        if (owner_)
            owner_->objectWillChange().emit();
        changes_.emit(v);
        std::lock_guard lock(mutex_);
        value_ = std::move(v);
    }
    Published& operator=(T v) {
        set(std::move(v));
        return *this;
    }
    /// Read-modify-write of the whole value: one publication.
    template <class F>
    void modify(F&& f) {
        T v = get();
        std::forward<F>(f)(v);
        set(std::move(v));
    }

    Subscription subscribe(std::function<void(const T&)> fn, SubscribeOptions options = {}) {
        if (options.replayCurrent) {
            T current = get();
            if (options.delivery == Delivery::synchronous) {
                fn(current);
            } else {
                detail::post(detail::currentCore(), [fn, current] { fn(current); });
            }
        }
        return changes_.subscribe(std::move(fn), options.delivery);
    }
    Signal<>& willChange() { return willChange_; }

  private:
    ObservableObject* owner_ = nullptr;
    mutable std::mutex mutex_;
    T value_;
    Signal<> willChange_;
    Signal<T> changes_;
};

template <class T>
class Observed {
  public:
    explicit Observed(T initial = T{}) : value_(std::move(initial)) {}
    Observed(ObservableObject* owner, T initial) : owner_(owner), value_(std::move(initial)) {}
    Observed(const Observed&) = delete;
    Observed& operator=(const Observed&) = delete;

    T get() const {
        std::lock_guard lock(mutex_);
        return value_;
    }
    operator T() const { return get(); }

    /// Stores and notifies only when v differs from the current value; true when it did.
    bool set(T v) {
        {
            std::lock_guard lock(mutex_);
            if (value_ == v)
                return false;
        }
        if (owner_)
            owner_->objectWillChange().emit();
        {
            std::lock_guard lock(mutex_);
            value_ = v;
        }
        changes_.emit(v);
        return true;
    }
    Observed& operator=(T v) {
        set(std::move(v));
        return *this;
    }

    Subscription subscribe(std::function<void(const T&)> fn, SubscribeOptions options = {}) {
        if (options.replayCurrent) {
            T current = get();
            if (options.delivery == Delivery::synchronous) {
                fn(current);
            } else {
                detail::post(detail::currentCore(), [fn, current] { fn(current); });
            }
        }
        return changes_.subscribe(std::move(fn), options.delivery);
    }

  private:
    ObservableObject* owner_ = nullptr;
    mutable std::mutex mutex_;
    T value_;
    Signal<T> changes_;
};

}  // namespace tovelin::platform
