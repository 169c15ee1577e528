#pragma once
// View state and the scope a component's body is built in.
//
// `scope.state("name", initial)` gives the component's state named "name": created with `initial`
// the first time the component's identity is rendered, kept while the identity stays in the tree,
// dropped when it goes (a view that comes back starts afresh). A `State<T>` handle is cheap to
// copy into actions; `set()` stores the value and marks the window dirty, so it renders again at
// the end of the loop turn (never inside the action). A handle that outlives its view writes into
// a box nobody reads, which is harmless.
//
// Observation is explicit: `scope.observe(object)` evaluates the component again whenever the
// observable object (or a published property) announces a change; the subscription lives as long
// as the component's identity. A state write or an observed change evaluates again only the
// component that owns the state or observes (and what its new body changes below it).
//
// `scope.appStorage("key", fallback)` is a view state kept in user defaults: it reads the stored
// value (the fallback when there is none, or one of another type), writes store it, and the
// component is evaluated again whenever the key changes, through this view or anywhere else in
// the process.
#include <any>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "platform/foundation/UserDefaults.h"
#include "platform/runtime/NotificationCenter.h"
#include "platform/runtime/Published.h"
#include "platform/ui/Binding.h"
#include "platform/ui/Environment.h"
#include "platform/ui/Types.h"

namespace tovelin::platform::appkit {
class Window;
}  // namespace tovelin::platform::appkit

namespace tovelin::platform::ui {

class Host;

/// What a plain AppKit view placed in the tree knows of where it lives: the window its view tree
/// is the content of at the moment of asking (none while the tree is in no window, or once the
/// tree is gone). Cheap to copy into a task that asks again later.
class WindowLocator {
  public:
    WindowLocator() = default;
    explicit WindowLocator(std::weak_ptr<Host> host) : host_(std::move(host)) {}
    std::shared_ptr<appkit::Window> window() const;

  private:
    std::weak_ptr<Host> host_;
};

namespace detail {
/// Where a state change is reported: the host, if it still lives.
struct StateBoxBase {
    std::weak_ptr<Host> host;
    std::string identity;  // the component that owns it
    virtual ~StateBoxBase() = default;
    void changed() const;
    // Changes made outside an animation render before the animated ones of the same turn (so a
    // direction set first shapes the transitions of an animated page change): an animated write
    // keeps the value the earlier changes saw until that first render.
    virtual void swapPreAnimation() = 0;
    virtual void dropPreAnimation() = 0;
};
template <class T>
struct StateBox : StateBoxBase {
    T value;
    std::optional<T> preAnimation;
    explicit StateBox(T v) : value(std::move(v)) {}
    void swapPreAnimation() override {
        if (preAnimation)
            std::swap(value, *preAnimation);
    }
    void dropPreAnimation() override { preAnimation.reset(); }
};
/// True when a write now must keep the box's value for a first, unanimated render.
bool keepsPreAnimation(const StateBoxBase& box);
void noteAnimatedWrite(std::shared_ptr<StateBoxBase> box);

template <class T, class F>
void writeState(const std::shared_ptr<StateBox<T>>& box, F&& write) {
    if (keepsPreAnimation(*box)) {
        if (!box->preAnimation)
            box->preAnimation = box->value;
        noteAnimatedWrite(box);
    }
    std::forward<F>(write)(box->value);
    box->changed();
}
}  // namespace detail

template <class T>
class State {
  public:
    State() = default;
    explicit State(std::shared_ptr<detail::StateBox<T>> box) : box_(std::move(box)) {}

    const T& get() const { return box_->value; }
    const T& operator*() const { return box_->value; }
    const T* operator->() const { return &box_->value; }
    /// Stores the value and marks the window dirty (even when it is equal).
    void set(T value) const {
        detail::writeState(box_, [&](T& v) { v = std::move(value); });
    }
    /// Changes the value in place, then marks the window dirty.
    template <class F>
    void update(F&& f) const {
        detail::writeState(box_, std::forward<F>(f));
    }
    Binding<T> binding() const {
        auto box = box_;
        return Binding<T>([box] { return box->value; },
                          [box](T v) { detail::writeState(box, [&](T& x) { x = std::move(v); }); });
    }
    operator Binding<T>() const { return binding(); }  // NOLINT: a state binds where asked

  private:
    std::shared_ptr<detail::StateBox<T>> box_;
};

/// Moves the view's scroll views so that the view with an explicit id is shown.
class ScrollProxy {
  public:
    ScrollProxy() = default;
    explicit ScrollProxy(std::weak_ptr<Host> host) : host_(std::move(host)) {}
    void scrollTo(const std::string& id, std::optional<UnitPoint> anchor = std::nullopt) const;

  private:
    std::weak_ptr<Host> host_;
};

/// A view state stored in user defaults (see the top of this file). Values are texts, Booleans,
/// integers or doubles.
template <class T>
class AppStorage {
  public:
    AppStorage() = default;
    AppStorage(UserDefaults defaults, std::string key, T fallback,
               std::function<void()> changed = {})
        : defaults_(std::make_shared<UserDefaults>(std::move(defaults))),
          key_(std::move(key)),
          fallback_(std::move(fallback)),
          changed_(std::move(changed)) {}

    T get() const {
        if (!defaults_)
            return fallback_;
        std::optional<T> stored;
        if constexpr (std::is_same_v<T, bool>) {
            stored = defaults_->boolean(key_);
        } else if constexpr (std::is_integral_v<T>) {
            if (auto v = defaults_->integer(key_))
                stored = static_cast<T>(*v);
        } else if constexpr (std::is_floating_point_v<T>) {
            if (auto v = defaults_->doubleValue(key_))
                stored = static_cast<T>(*v);
        } else {
            stored = defaults_->string(key_);
        }
        return stored.value_or(fallback_);
    }
    T operator*() const { return get(); }
    /// Stores the value (the defaults announce the change, which evaluates the view again).
    void set(T value) const {
        if (!defaults_)
            return;
        if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
            (void)defaults_->set(key_, PropertyList(static_cast<std::int64_t>(value)));
        } else {
            (void)defaults_->set(key_, PropertyList(std::move(value)));
        }
        if (changed_)
            changed_();
    }
    Binding<T> binding() const {
        AppStorage self = *this;
        return Binding<T>([self] { return self.get(); }, [self](T v) { self.set(std::move(v)); });
    }
    operator Binding<T>() const { return binding(); }  // NOLINT: a stored state binds where asked
    const std::string& key() const { return key_; }

  private:
    std::shared_ptr<UserDefaults> defaults_;
    std::string key_;
    T fallback_{};
    std::function<void()> changed_;
};

/// What a component's body is given: its identity, its state store and its environment.
class Scope {
  public:
    Scope(std::shared_ptr<Host> host, const std::string& identity,
          std::shared_ptr<const Environment> environment);

    template <class T>
    State<T> state(const std::string& key, T initial) {
        return stateWith<T>(key, [&] { return std::move(initial); });
    }
    /// State whose initial value is computed only when the state is created.
    template <class T, class F>
    State<T> stateWith(const std::string& key, F&& makeInitial) {
        auto& slot = stateSlot(key);
        auto box = std::dynamic_pointer_cast<detail::StateBox<T>>(slot);
        if (!box) {
            box = std::make_shared<detail::StateBox<T>>(std::forward<F>(makeInitial)());
            box->host = host_;
            box->identity = *identity_;
            slot = box;
        }
        return State<T>(box);
    }
    /// A view state kept in user defaults under `key` (the application's own unless given).
    template <class T>
    AppStorage<T> appStorage(const std::string& key, T fallback,
                             std::optional<UserDefaults> defaults = std::nullopt) {
        UserDefaults store = defaults ? *defaults : UserDefaults::standard();
        observeDefaults(store.domain(), key);
        return AppStorage<T>(std::move(store), key, std::move(fallback), invalidator());
    }

    const Environment& environment() const { return *environment_; }
    const std::string& identity() const { return *identity_; }
    /// The nearest presentation's (or the window's) dismiss action.
    std::function<void()> dismiss() const;
    ScrollProxy scrollProxy() const { return ScrollProxy(host_); }
    /// How a view of this component finds the window it is in, now or later.
    WindowLocator windowLocator() const { return WindowLocator(host_); }
    /// An action that marks the window dirty (for observers of the view's own).
    std::function<void()> invalidator() const;

    /// Re-renders whenever the object announces a change (objectWillChange).
    void observe(const ObservableObject& object);
    /// Re-renders whenever the property is assigned.
    template <class T>
    void observe(Published<T>& property) {
        keepOnce("observe:" + addressKey(&property), [&] {
            auto invalidate = invalidator();
            return std::make_shared<Subscription>(
                property.willChange().subscribe([invalidate] { invalidate(); }));
        });
    }
    template <class T>
    void observe(Observed<T>& property) {
        keepOnce("observe:" + addressKey(&property), [&] {
            auto invalidate = invalidator();
            return std::make_shared<Subscription>(
                property.subscribe([invalidate](const T&) { invalidate(); }));
        });
    }
    /// Runs `handler` for every notification of that name (and sender, when given) posted to the
    /// default centre while the identity lives; the latest render's handler is the one called.
    void onReceive(const std::string& name, NotificationHandler handler,
                   const void* object = nullptr);
    /// Keeps what `make()` returns (a subscription, a monitor token) for as long as the identity
    /// lives; `make` runs only the first time under `key`.
    void keepOnce(const std::string& key, const std::function<std::shared_ptr<void>()>& make);

  private:
    std::shared_ptr<detail::StateBoxBase>& stateSlot(const std::string& key);
    void observeDefaults(const std::string& domain, const std::string& key);
    static std::string addressKey(const void* p);

    std::shared_ptr<Host> host_;
    const std::string* identity_;
    std::shared_ptr<const Environment> environment_;
};

/// A binding to a published property (the property must outlive the binding: properties of
/// the shared services do). A write is one assignment, so it always publishes.
template <class T>
Binding<T> bind(Published<T>& property) {
    Published<T>* p = &property;
    return Binding<T>([p] { return p->get(); }, [p](T v) { p->set(std::move(v)); });
}
/// The same through the owner's weak reference: reads give T{} and writes do nothing once the
/// owner is gone.
template <class Owner, class T>
Binding<T> bind(std::weak_ptr<Owner> owner, Published<T> Owner::*member) {
    return Binding<T>(
        [owner, member] {
            auto o = owner.lock();
            return o ? ((*o).*member).get() : T{};
        },
        [owner, member](T v) {
            if (auto o = owner.lock())
                ((*o).*member).set(std::move(v));
        });
}

/// Runs `body` with `animation` as the animation of the changes it makes (recorded on the next
/// render and in the transitions it causes).
void withAnimation(std::optional<Animation> animation, const std::function<void()>& body);
/// The animation of the `withAnimation` now running, if any.
std::optional<Animation> currentAnimation();

}  // namespace tovelin::platform::ui
