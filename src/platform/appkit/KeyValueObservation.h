#pragma once
// An observation token (NSKeyValueObservation and the like): the observation, handler or tracking
// area it stands for ends when the token is destroyed or invalidated, once. Move-only; the end
// runs in the thread that drops the token.
#include <functional>
#include <utility>

namespace tovelin::platform::appkit {

class KeyValueObservation {
  public:
    KeyValueObservation() = default;
    /// A token that runs `end` when it goes.
    explicit KeyValueObservation(std::function<void()> end) : end_(std::move(end)) {}
    KeyValueObservation(KeyValueObservation&& o) noexcept : end_(std::exchange(o.end_, nullptr)) {}
    KeyValueObservation& operator=(KeyValueObservation&& o) noexcept {
        if (this != &o) {
            invalidate();
            end_ = std::exchange(o.end_, nullptr);
        }
        return *this;
    }
    KeyValueObservation(const KeyValueObservation&) = delete;
    KeyValueObservation& operator=(const KeyValueObservation&) = delete;
    ~KeyValueObservation() { invalidate(); }

    void invalidate() {
        if (auto end = std::exchange(end_, nullptr))
            end();
    }
    bool isActive() const { return static_cast<bool>(end_); }

  private:
    std::function<void()> end_;
};

}  // namespace tovelin::platform::appkit
