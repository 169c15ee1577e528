#pragma once
// Heap allocations counted by the benchmark programs that link bench/support/AllocationCounter.cpp:
// it replaces the global allocation functions (malloc and free behind them) with ones that count
// every allocation of every thread. Each thread counts on a cache line of its own: one counter that
// every thread wrote would itself hand a line between the CPUs at every allocation, and the
// figures of a run on free cores would measure the counting.
#include <cstdint>

namespace tovelin::bench {

/// Allocations so far, of every thread of the process.
std::uint64_t allocationsSoFar();

}  // namespace tovelin::bench
