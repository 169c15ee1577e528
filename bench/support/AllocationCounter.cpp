/*
 * Each operator new adds one to a slot its thread picks at its first allocation, and
 * allocationsSoFar sums the slots; the deletes count nothing, so freeing never lowers the total.
 */
#include "AllocationCounter.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

// g++ flags malloc and free at the inlined call sites of the replacements below.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

struct alignas(64) AllocationCounter {
    std::atomic<std::uint64_t> count{0};
};
constexpr std::size_t kAllocationCounters = 256;
// Constant-initialized, so allocations made by static constructors in other files can already be
// counted.
AllocationCounter gAllocationCounters[kAllocationCounters];
std::atomic<std::size_t> gNextAllocationCounter{0};
thread_local std::size_t tl_allocationCounter = kAllocationCounters;  // none taken yet

void countAllocation() {
    // Slots are dealt in turn and wrap: the 257th thread gets 256 % 256 = 0 and shares the first
    // thread's, so the add must stay atomic.
    if (tl_allocationCounter == kAllocationCounters)
        tl_allocationCounter = gNextAllocationCounter.fetch_add(1) % kAllocationCounters;
    gAllocationCounters[tl_allocationCounter].count.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

namespace tovelin::bench {

std::uint64_t allocationsSoFar() {
    std::uint64_t total = 0;
    for (const AllocationCounter& counter : gAllocationCounters)
        total += counter.count.load(std::memory_order_relaxed);
    return total;
}

}  // namespace tovelin::bench

void* operator new(std::size_t size) {
    countAllocation();
    // malloc(0) may return null, which would be taken for a failure here.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
// Counts once, through the single-object form.
void* operator new[](std::size_t size) {
    return operator new(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
