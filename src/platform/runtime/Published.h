#pragma once
// Observable state.
//
// - Signal<Args...>: a list of subscribers called in subscription order. Synchronous subscribers
//   run inside emit(), in the emitting thread; main-loop subscribers get one loop item per emit,
//   carrying a copy of the arguments. A subscriber that ends before its item runs is not called
//   (a replay of the current value included).
// - Subscription: ends the subscription when destroyed (or at cancel()); movable. Ending it
//   releases the subscriber's closure and captures at once (after the call running it, if any),
//   not at the next emit. Safe to drop from inside its own callback and after the signal is gone;
//   queued loop deliveries of a live subscription still arrive after the signal is gone.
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
/// One subscriber: its closure, held here alone so that ending the subscription releases it (and
/// its captures) at once, while queued loop deliveries reach it weakly.
struct SubscriptionSlot {
    std::mutex mutex;
    std::shared_ptr<void> handler;  // null once the subscription ended

    template <class Handler>
    std::shared_ptr<Handler> get() {
        std::lock_guard lock(mutex);
        return std::static_pointer_cast<Handler>(handler);
    }
    bool isActive() {
        std::lock_guard lock(mutex);
        return handler != nullptr;
    }
    void end() {
        std::shared_ptr<void> released;  // destroyed outside the lock: its captures may do anything
        std::lock_guard lock(mutex);
        released = std::move(handler);
    }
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
            slot_->end();
        slot_.reset();
    }
    bool isActive() const { return slot_ && slot_->isActive(); }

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
        return Subscription(add(std::move(fn), delivery));
    }

    /// Subscribes and hands `current` to the new subscriber first: at once when synchronous, else
    /// as a loop item, which a subscription ended before it runs does not see.
    Subscription subscribeReplaying(Handler fn, Delivery delivery, const Args&... current) {
        if (delivery == Delivery::synchronous) {
            fn(current...);
            return subscribe(std::move(fn), delivery);
        }
        auto slot = add(std::move(fn), delivery);
        deliverOnLoop(slot, current...);
        return Subscription(std::move(slot));
    }

    void emit(const Args&... args) const {
        std::vector<Entry> entries;
        {
            std::lock_guard lock(state_->mutex);
            std::erase_if(state_->entries, [](const Entry& e) { return !e.slot->isActive(); });
            entries = state_->entries;
        }
        for (const Entry& e : entries) {
            if (e.delivery == Delivery::synchronous) {
                // Looked up again per subscriber: one ended by an earlier one is not called.
                if (auto handler = e.slot->template get<Handler>())
                    (*handler)(args...);
            } else {
                deliverOnLoop(e.slot, args...);
            }
        }
    }

    std::size_t subscriberCount() const {
        std::lock_guard lock(state_->mutex);
        std::size_t n = 0;
        for (const Entry& e : state_->entries)
            n += e.slot->isActive() ? 1 : 0;
        return n;
    }

  private:
    struct Entry {
        std::shared_ptr<detail::SubscriptionSlot> slot;
        Delivery delivery;
    };
    struct State {
        std::mutex mutex;
        std::vector<Entry> entries;
    };

    std::shared_ptr<detail::SubscriptionSlot> add(Handler fn, Delivery delivery) {
        auto slot = std::make_shared<detail::SubscriptionSlot>();
        slot->handler = std::make_shared<Handler>(std::move(fn));
        std::lock_guard lock(state_->mutex);
        state_->entries.push_back(Entry{slot, delivery});
        return slot;
    }

    static void deliverOnLoop(const std::shared_ptr<detail::SubscriptionSlot>& slot,
                              const Args&... args) {
        std::weak_ptr<detail::SubscriptionSlot> weak = slot;
        detail::post(detail::currentCore(), [weak, values = std::make_tuple(args...)] {
            auto slot = weak.lock();
            auto handler = slot ? slot->template get<Handler>() : nullptr;
            if (handler)
                std::apply(*handler, values);
        });
    }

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
        if (options.replayCurrent)
            return changes_.subscribeReplaying(std::move(fn), options.delivery, get());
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
        if (options.replayCurrent)
            return changes_.subscribeReplaying(std::move(fn), options.delivery, get());
        return changes_.subscribe(std::move(fn), options.delivery);
    }

  private:
    ObservableObject* owner_ = nullptr;
    mutable std::mutex mutex_;
    T value_;
    Signal<T> changes_;
};

}  // namespace tovelin::platform
