#pragma once
// The process's single instances (the manager, the Accessibility service, the search service…).
// Each type's `X::shared()` asks the registry, which creates the instance on the first call with
// the type's own factory — as a lazily created global would be — so when a service starts its
// monitors stays tied to its first use. Tests may install a fake first, or let the real one be
// created on first use; `reset()` drops every instance and runs between tests, after the loop has
// destroyed its suspended tasks. Instances are held by shared_ptr so tasks can keep weak
// references. Callable from any thread; a factory may itself ask for other instances.
#include <functional>
#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>

namespace tovelin::platform {

class Registry {
  public:
    /// The instance of `T`, created by `factory` on the first call.
    template <class T, class Factory>
    static std::shared_ptr<T> instance(Factory&& factory) {
        if (auto existing = find<T>())
            return existing;
        // Created outside the lock: a factory may ask for the instances it depends on.
        std::shared_ptr<T> created = factory();
        std::lock_guard lock(mutex());
        auto& slot = slots()[std::type_index(typeid(T))];
        if (!slot)  // another thread may have created it meanwhile: the first one stays
            slot = created;
        return std::static_pointer_cast<T>(slot);
    }

    /// Puts `value` (a fake, or a specially made real one) in place of `T`'s instance; with null,
    /// the next `instance` call creates a fresh one.
    template <class T>
    static void install(std::shared_ptr<T> value) {
        std::shared_ptr<void> replaced;
        {
            std::lock_guard lock(mutex());
            auto& slot = slots()[std::type_index(typeid(T))];
            replaced = std::move(slot);
            slot = std::move(value);
        }
    }

    /// The instance of `T` if one was created or installed.
    template <class T>
    static std::shared_ptr<T> find() {
        std::lock_guard lock(mutex());
        auto it = slots().find(std::type_index(typeid(T)));
        if (it == slots().end())
            return nullptr;
        return std::static_pointer_cast<T>(it->second);
    }

    /// Drops every instance. The instances are destroyed outside the lock, so a destructor may
    /// still look others up (and finds them gone).
    static void reset() {
        std::unordered_map<std::type_index, std::shared_ptr<void>> dropped;
        {
            std::lock_guard lock(mutex());
            dropped.swap(slots());
        }
    }

  private:
    static std::mutex& mutex();
    static std::unordered_map<std::type_index, std::shared_ptr<void>>& slots();
};

}  // namespace tovelin::platform
