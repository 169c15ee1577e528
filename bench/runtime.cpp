// What the runtime's everyday paths cost, on the virtual clock the tests run on: a posted item, a
// spawned task that another task awaits, a timer firing, a group of 10,000 main-loop children,
// 1,000 background children (returning at once, or each blocked once, so that all are alive
// together; 10,000 blocked ones for the scale), and the heap a suspended task holds. Times are
// per item, child or task ("per_item"; wall time for the background children, whose work runs on
// other threads); the memory figure is bytes of heap per suspended task.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <memory>
#include <vector>

#include "platform/runtime/Runtime.h"

namespace {

using namespace tovelin::platform;

benchmark::Counter perItem(double items) {
    return benchmark::Counter(items, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void runToEnd(MainLoop& loop, const Task<void>& task) {
    loop.runUntil([&] { return task.isDone(); }, seconds(3600));
}

void BM_Post(benchmark::State& state) {
    auto loop = MainLoop::makeVirtual();
    constexpr int kBatch = 1000;
    long served = 0;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i)
            loop->post([&served] { ++served; });
        loop->runUntilIdle();
    }
    benchmark::DoNotOptimize(served);
    state.counters["per_item"] = perItem(static_cast<double>(state.iterations()) * kBatch);
}
BENCHMARK(BM_Post);

Async<int> answer(int value) {
    co_return value;
}

void BM_SpawnAndAwait(benchmark::State& state) {
    auto loop = MainLoop::makeVirtual();
    long sum = 0;
    for (auto _ : state) {
        Task<void> outer = spawn([&sum]() -> Async<void> {
            Task<int> inner = spawn(answer, 1);
            int v = co_await inner;
            sum += v;
        });
        loop->runUntilIdle();
    }
    benchmark::DoNotOptimize(sum);
    state.counters["per_item"] = perItem(static_cast<double>(state.iterations()));
}
BENCHMARK(BM_SpawnAndAwait);

void BM_Timer(benchmark::State& state) {
    auto loop = MainLoop::makeVirtual();
    constexpr int kBatch = 1000;
    long fired = 0;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i)
            loop->postAfter(seconds(0.001 * (i % 50)), [&fired] { ++fired; });
        loop->runFor(seconds(0.05));
    }
    benchmark::DoNotOptimize(fired);
    state.counters["per_item"] = perItem(static_cast<double>(state.iterations()) * kBatch);
}
BENCHMARK(BM_Timer);

void BM_MainLoopGroup(benchmark::State& state) {
    const int children = static_cast<int>(state.range(0));
    auto loop = MainLoop::makeVirtual();
    for (auto _ : state) {
        Task<void> parent = spawn([children]() -> Async<void> {
            TaskGroup<int> group;
            for (int i = 0; i < children; ++i)
                group.add(answer, i);
            long sum = 0;
            for (;;) {
                std::optional<int> r = co_await group.next();
                if (!r)
                    break;
                sum += *r;
            }
            benchmark::DoNotOptimize(sum);
        });
        runToEnd(*loop, parent);
    }
    state.counters["per_item"] = perItem(static_cast<double>(state.iterations()) * children);
}
BENCHMARK(BM_MainLoopGroup)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);

// range(1): 0, each child returns at once; 1, each blocks 1 ms first, so all are alive together.
void BM_BackgroundGroup(benchmark::State& state) {
    const int children = static_cast<int>(state.range(0));
    const bool blocking = state.range(1) != 0;
    auto loop = MainLoop::makeVirtual();
    for (auto _ : state) {
        Task<void> parent = spawn([children, blocking]() -> Async<void> {
            TaskGroup<int> group;
            for (int i = 0; i < children; ++i) {
                group.addBackground([i, blocking] {
                    if (blocking)
                        blockingSleep(seconds(0.001));
                    return i;
                });
            }
            co_await group.waitAll();
        });
        runToEnd(*loop, parent);
    }
    state.counters["per_item"] = perItem(static_cast<double>(state.iterations()) * children);
}
BENCHMARK(BM_BackgroundGroup)
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Args({10000, 1})
    ->ArgNames({"children", "blocking"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

Async<void> sleeper() {
    bool slept = co_await sleep(seconds(3600));
    benchmark::DoNotOptimize(slept);
}

void BM_SuspendedTaskMemory(benchmark::State& state) {
    constexpr int kTasks = 10000;
    double bytesPerTask = 0;
    for (auto _ : state) {
        auto loop = MainLoop::makeVirtual();
        loop->runUntilIdle();
        const std::size_t before = mallinfo2().uordblks;
        for (int i = 0; i < kTasks; ++i)
            spawn(sleeper);
        loop->runUntilIdle();
        const std::size_t after = mallinfo2().uordblks;
        bytesPerTask = static_cast<double>(after - before) / kTasks;
        state.PauseTiming();
        loop.reset();
        state.ResumeTiming();
    }
    state.counters["bytes_per_task"] = bytesPerTask;
}
BENCHMARK(BM_SuspendedTaskMemory)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
