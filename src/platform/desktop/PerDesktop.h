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
        std::lock_guard lock(mutex_);
        std::erase_if(states_, [](const auto& entry) { return entry.first.expired(); });
        auto it = states_.find(std::weak_ptr<Desktop>(desktop));
        if (it != states_.end())
            return it->second;
        auto state = std::make_shared<T>(desktop);
        states_.emplace(std::weak_ptr<Desktop>(desktop), state);
        return state;
    }

  private:
    std::mutex mutex_;
    std::map<std::weak_ptr<Desktop>, std::shared_ptr<T>, std::owner_less<>> states_;
};

}  // namespace tovelin::platform::desktop
