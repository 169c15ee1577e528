/*
 * Implements a reader-writer lock in which readers count themselves in before they look for a
 * writer, while a writer raises its flag before it looks at the counts. Both sides use the default
 * sequentially consistent order, so at least one of them sees the other. A per-thread list of held
 * locks lets a nested shared lock skip the flag; without it, a reader would wait for a writer that
 * waits for that reader.
 */
#include "platform/desktop/ReadMostlyMutex.h"

#include <algorithm>
#include <vector>

namespace tovelin::platform::desktop {

namespace {

std::atomic<std::size_t> gThreads{0};
thread_local const std::size_t tl_thread = gThreads.fetch_add(1, std::memory_order_relaxed);

/// The locks this thread holds shared, with how many times: a nested shared lock goes in without
/// looking for a writer, who waits for this thread's first one to leave anyway.
struct Held {
    const ReadMostlyMutex* lock;
    unsigned depth;
};
thread_local std::vector<Held> tl_held;

Held* held(const ReadMostlyMutex* lock) {
    auto it = std::find_if(tl_held.begin(), tl_held.end(),
                           [lock](const Held& h) { return h.lock == lock; });
    return it == tl_held.end() ? nullptr : &*it;
}

}  // namespace

ReadMostlyMutex::Slot& ReadMostlyMutex::mine() {
    return slots_[tl_thread % kSlots];
}

void ReadMostlyMutex::lock_shared() {
    if (Held* h = held(this)) {
        ++h->depth;
        return;
    }
    Slot& slot = mine();
    for (;;) {
        // The count goes up before the flag is read. In the other order a writer could raise the
        // flag and find the slot empty in between, and both would go in.
        slot.readers.fetch_add(1);
        if (!writing_.load())
            break;
        // A writer announced itself first: make way, and come back once it is done.
        if (slot.readers.fetch_sub(1) == 1)
            slot.readers.notify_all();
        writing_.wait(true);
    }
    tl_held.push_back({this, 1});
}

bool ReadMostlyMutex::try_lock_shared() {
    if (Held* h = held(this)) {
        ++h->depth;
        return true;
    }
    Slot& slot = mine();
    slot.readers.fetch_add(1);
    if (writing_.load()) {
        if (slot.readers.fetch_sub(1) == 1)
            slot.readers.notify_all();
        return false;
    }
    tl_held.push_back({this, 1});
    return true;
}

void ReadMostlyMutex::unlock_shared() {
    Held* h = held(this);
    if (h && --h->depth > 0)
        return;
    // The last entry fills the gap, as the order of held locks carries no meaning.
    if (h) {
        *h = tl_held.back();
        tl_held.pop_back();
    }
    Slot& slot = mine();
    if (slot.readers.fetch_sub(1) == 1 && writing_.load())
        slot.readers.notify_all();
}

void ReadMostlyMutex::drain() {
    for (Slot& slot : slots_)
        for (unsigned n = slot.readers.load(); n != 0; n = slot.readers.load())
            slot.readers.wait(n);
}

void ReadMostlyMutex::lock() {
    writers_.lock();
    writing_.store(true);
    drain();
}

bool ReadMostlyMutex::try_lock() {
    if (!writers_.try_lock())
        return false;
    writing_.store(true);
    const bool free = std::all_of(slots_.begin(), slots_.end(),
                                  [](const Slot& slot) { return slot.readers.load() == 0; });
    // unlock() also wakes readers that met the flag during this attempt and went to wait.
    if (!free)
        unlock();
    return free;
}

void ReadMostlyMutex::unlock() {
    writing_.store(false);
    writing_.notify_all();
    writers_.unlock();
}

}  // namespace tovelin::platform::desktop
