#pragma once
// A binding is a two-way reference to a value someone else owns: a get/set pair. Controls read
// through `get()` every render and write through `set()` on every user change; the owner decides
// what a write means (a view state marks its window dirty, a published field publishes).
//
// `field(&Record::member)` makes a binding to one field of a record binding: a write reads the
// whole record, changes the field and assigns the whole record back once, so a published record
// publishes exactly once per set, even when the value did not change.
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace tovelin::platform::ui {

template <class T>
class Binding {
  public:
    Binding() = default;
    Binding(std::function<T()> get, std::function<void(T)> set)
        : get_(std::move(get)), set_(std::move(set)) {}

    /// A binding that always reads `value` and ignores writes (previews, fixed rows).
    static Binding constant(T value) {
        return Binding([value] { return value; }, [](T) {});
    }
    /// A binding to a variable the caller keeps alive for the binding's life.
    static Binding to(T* variable) {
        return Binding([variable] { return *variable; },
                       [variable](T v) { *variable = std::move(v); });
    }

    bool isValid() const { return static_cast<bool>(get_); }
    T get() const { return get_ ? get_() : T{}; }
    T operator*() const { return get(); }
    void set(T value) const {
        if (set_)
            set_(std::move(value));
    }

    /// A binding to one member of the bound record; each set assigns the whole record once.
    template <class F, class R = T>
    Binding<F> field(F R::*member) const {
        Binding self = *this;
        return Binding<F>([self, member] { return self.get().*member; },
                          [self, member](F v) {
                              T record = self.get();
                              record.*member = std::move(v);
                              self.set(std::move(record));
                          });
    }

    /// A derived binding: `to` reads the derived value, `from` writes it back as a whole value.
    template <class U>
    Binding<U> map(std::function<U(const T&)> to, std::function<T(const U&)> from) const {
        Binding self = *this;
        return Binding<U>([self, to] { return to(self.get()); },
                          [self, from](U v) { self.set(from(v)); });
    }

    /// A Boolean binding that is true while the optional holds a value; writing false clears it
    /// (writing true keeps what is there). For sheets bound to an optional item.
    Binding<bool> isPresent() const requires requires(T t) {
        t.has_value();
        t.reset();
    }
    {
        Binding self = *this;
        return Binding<bool>([self] { return self.get().has_value(); },
                             [self](bool present) {
                                 if (!present)
                                     self.set(T{});
                             });
    }

  private:
    std::function<T()> get_;
    std::function<void(T)> set_;
};

/// A binding from a binding, or from anything that gives one (a view state).
template <class B>
auto asBinding(const B& source) {
    if constexpr (requires { source.binding(); }) {
        return source.binding();
    } else {
        return source;
    }
}

}  // namespace tovelin::platform::ui
