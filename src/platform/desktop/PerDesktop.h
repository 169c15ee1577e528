#pragma once
// State that belongs to one desktop but lives beside it (its Accessibility side, its input side):
// made on first use for each desktop and dropped once that desktop is gone. Any thread.
#include <map>
#include <memory>
#include <mutex>

#include "platform/desktop/Desktop.h"

namespace tovelin::platform::desktop {

template <class T>
class PerDesktop {
  public:
    /// The state of `desktop`, made with T(desktop) on first use; none for no desktop.
    std::shared_ptr<T> of(const std::shared_ptr<Desktop>& desktop) {
        if (!desktop)
            return nullptr;
        // The state this thread met last, without the lock: every Accessibility message asks,
        // from many threads at once. The weak reference holds that desktop's control block, so
        // an equal owner is that very desktop, never a newer one at the same address.
        thread_local Seen seen;
        if (!seen.desktop.owner_before(desktop) && !desktop.owner_before(seen.desktop))
            if (auto state = seen.state.lock())
                return state;
        auto state = find(desktop);
        seen = {desktop, state};
        return state;
    }

  private:
    struct Seen {
        std::weak_ptr<Desktop> desktop;
        std::weak_ptr<T> state;
    };

    std::shared_ptr<T> find(const std::shared_ptr<Desktop>& desktop) {
        std::lock_guard lock(mutex_);
        std::erase_if(states_, [](const auto& entry) { return entry.first.expired(); });
        auto it = states_.find(std::weak_ptr<Desktop>(desktop));
        if (it != states_.end())
            return it->second;
        auto state = std::make_shared<T>(desktop);
        states_.emplace(std::weak_ptr<Desktop>(desktop), state);
        return state;
    }

    std::mutex mutex_;
    std::map<std::weak_ptr<Desktop>, std::shared_ptr<T>, std::owner_less<>> states_;
};

}  // namespace tovelin::platform::desktop
