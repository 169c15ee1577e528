#pragma once
// A reader-writer lock for state that every Accessibility message reads, from many threads at
// once, and that changes seldom. A shared lock that counts its readers in one word makes every
// reader write that word: with a scan's threads spread over the cores, the word's cache line
// travels from core to core on every message, and the messages cost several times what they cost
// on one core. Here each thread counts itself in a slot of its own (a cache line apart from the
// others), so readers on different cores write nothing in common; a writer announces itself and
// waits for every slot to drain. Meets the standard's SharedMutex requirements for
// std::shared_lock, std::unique_lock and std::lock_guard. A thread that holds the lock shared may
// take it shared again (the standard's shared mutex on this system allows it too) even while a
// writer waits.
#include <array>
#include <atomic>
#include <cstddef>
#include <mutex>

namespace tovelin::platform::desktop {

class ReadMostlyMutex {
  public:
    ReadMostlyMutex() = default;
    ReadMostlyMutex(const ReadMostlyMutex&) = delete;
    ReadMostlyMutex& operator=(const ReadMostlyMutex&) = delete;

    void lock_shared();
    bool try_lock_shared();
    void unlock_shared();

    void lock();
    bool try_lock();
    void unlock();

  private:
    static constexpr std::size_t kSlots = 32;
    struct alignas(64) Slot {
        std::atomic<unsigned> readers{0};
    };

    /// This thread's slot (threads are dealt slots in turn; two may share one).
    Slot& mine();
    /// Waits until every reader that came before the writer announced itself has left.
    void drain();

    std::array<Slot, kSlots> slots_{};
    alignas(64) std::atomic<bool> writing_{false};
    std::mutex writers_;
};

}  // namespace tovelin::platform::desktop
