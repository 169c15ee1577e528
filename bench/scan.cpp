// The Accessibility scans on crowded desktops: 50, 150, 300 and 600 status items of other
// applications (two fifths as many applications: the first half with three icons, the rest with
// two; a few of them window-only, one found only by hit tests, some with shared identifiers) on
// two screens, with the system hosts' items, no message latency, the real clock. Each scan runs
// twice: with the whole process pinned to one CPU, and with every core free.
//
// Reported per scan: process CPU time ("cpu_ms"), the Accessibility messages by kind and in all,
// CPU per message ("cpu_us/message") and, against the next smaller crowd of the same run, the
// growth exponent of the scan's CPU in the number of items ("exponent": 1 is linear) and the CPU
// per message relative to the smallest crowd ("per_message_vs_50"). The free runs also give their
// CPU against the pinned run of the same crowd ("cpu_vs_pinned": above 1 is time lost to threads
// waiting for one another), and the heap allocations per message ("allocs/message", every thread
// of the process counted). Run without taskset, with --benchmark_repetitions to get medians.
#include <benchmark/benchmark.h>
#include <sched.h>
#include <time.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <tuple>

#include "menubar/scan/AccessibilityMenuBarScanningService.h"
#include "menubar/scan/AccessibilityService.h"
#include "platform/desktop/AccessibilityWorld.h"
#include "platform/desktop/Desktop.h"
#include "platform/desktop/StatusItemPreferences.h"
#include "platform/foundation/Preferences.h"
#include "platform/foundation/ProcessContext.h"
#include "platform/runtime/MainLoop.h"
#include "platform/runtime/Registry.h"

// Counting replacements of the global allocation functions (malloc and free behind them, which
// g++ flags at the inlined call sites of this file).
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
std::atomic<std::uint64_t> gAllocations{0};
}  // namespace

void* operator new(std::size_t size) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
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

namespace {

using namespace tovelin;
using namespace tovelin::platform;
using namespace tovelin::platform::desktop;
using Positions = std::vector<MenuBarItemPosition>;
using Owners = std::vector<RunningApp>;

double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

/// Every thread of the process on one CPU, or back on the CPUs the process started with. Threads
/// started later inherit it from the thread that starts them.
class Affinity {
  public:
    static void pin(bool toOneCpu) {
        static const cpu_set_t original = [] {
            cpu_set_t set;
            CPU_ZERO(&set);
            sched_getaffinity(0, sizeof set, &set);
            return set;
        }();
        cpu_set_t set = original;
        if (toOneCpu) {
            const int cpu = sched_getcpu();
            CPU_ZERO(&set);
            CPU_SET(cpu, &set);
        }
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
            const pid_t tid = static_cast<pid_t>(std::stol(task.path().filename().string()));
            sched_setaffinity(tid, sizeof set, &set);
        }
    }
};

/// A real-clock loop, a private process context and preferences, and a crowded desktop.
struct Fixture {
    TemporaryProcessContext context;
    std::shared_ptr<Preferences> preferences = std::make_shared<Preferences>();
    std::shared_ptr<Preferences> previousPreferences = Preferences::install(preferences);
    std::unique_ptr<MainLoop> loop = MainLoop::makeReal();
    std::shared_ptr<Desktop> desktop;
    std::shared_ptr<Desktop> previousDesktop;
    std::shared_ptr<AccessibilityWorld> world;
    std::shared_ptr<AccessibilityService> service = AccessibilityService::make();

    explicit Fixture(int items)
        : desktop(Desktop::make(Scenario::crowdedDesktop(items),
                                {std::make_shared<InMemoryStatusItemPreferences>()})),
          previousDesktop(Desktop::install(desktop)),
          world(AccessibilityWorld::of(desktop)) {}

    ~Fixture() {
        service.reset();
        Desktop::install(previousDesktop);
        desktop.reset();
        loop.reset();
        Registry::reset();
        Preferences::install(previousPreferences);
    }

    template <class T>
    T run(Task<T> task) {
        loop->runUntil([&] { return task.isDone(); }, seconds(120));
        return task.result().value_or(T{});
    }
    Positions fullScan() {
        service->menuBarItemCacheTime = AccessibilityService::kDistantPast;
        auto svc = service;
        return run(spawn([svc]() -> Async<Positions> {
            Positions p = co_await svc->listMenuBarItemsWithPositions();
            co_return p;
        }));
    }
    Positions knownScan(const Owners& owners) {
        auto svc = service;
        return run(spawn([svc, owners]() -> Async<Positions> {
            Positions p = co_await svc->listKnownMenuBarItemsWithPositions(owners);
            co_return p;
        }));
    }
    Owners discover() {
        service->menuBarOwnersCacheTime = AccessibilityService::kDistantPast;
        auto svc = service;
        return run(spawn([svc]() -> Async<Owners> {
            Owners o = co_await svc->listMenuBarOwners();
            co_return o;
        }));
    }

    /// Messages per scan by kind, and in all.
    double countMessages(benchmark::State& state) {
        const double scans = static_cast<double>(state.iterations());
        const AxMessage kinds[] = {AxMessage::attributeValue, AxMessage::valueCount,
                                   AxMessage::attributeValues, AxMessage::hitTest};
        double total = 0;
        for (AxMessage kind : kinds) {
            const double perScan = static_cast<double>(world->messageCount(kind)) / scans;
            total += perScan;
            state.counters[std::string(name(kind)) + "/scan"] = perScan;
        }
        state.counters["messages/scan"] = total;
        return total;
    }
};

/// What each run measured, for the growth and pinning figures of the runs after it.
struct Measured {
    double cpuPerScan = 0;
    double perMessage = 0;
};
std::map<std::tuple<std::string, int, bool>, Measured>& measured() {
    static std::map<std::tuple<std::string, int, bool>, Measured> m;
    return m;
}

/// Runs `scan` as the benchmark's loop on a crowd of `state.range(0)` items, pinned when
/// `state.range(1)` is 1, and reports CPU, messages and the figures that compare runs.
template <class Prepare, class Scan>
void measure(benchmark::State& state, const std::string& kind, Prepare prepare, Scan scan) {
    const int items = static_cast<int>(state.range(0));
    const bool pinned = state.range(1) != 0;
    Affinity::pin(pinned);
    {
        Fixture fixture(items);
        auto prepared = prepare(fixture);
        (void)scan(fixture, prepared);  // metadata and category caches warm
        fixture.world->resetMessageCounts();
        std::size_t found = 0;
        const std::uint64_t allocationsStart = gAllocations.load();
        const double cpuStart = processCpuSeconds();
        for (auto _ : state) {
            auto result = scan(fixture, prepared);
            found = result.size();
            benchmark::DoNotOptimize(result);
        }
        const double cpuPerScan =
            (processCpuSeconds() - cpuStart) / static_cast<double>(state.iterations());
        const double allocations = static_cast<double>(gAllocations.load() - allocationsStart) /
                                   static_cast<double>(state.iterations());
        const double messages = fixture.countMessages(state);
        state.counters["allocs/message"] = messages > 0 ? allocations / messages : 0;
        const double perMessage = messages > 0 ? cpuPerScan / messages : 0;
        state.counters["found"] = static_cast<double>(found);
        state.counters["cpu_ms"] = cpuPerScan * 1e3;
        state.counters["cpu_us/message"] = perMessage * 1e6;
        auto& m = measured();
        m[{kind, items, pinned}] = {cpuPerScan, perMessage};
        std::optional<std::pair<int, Measured>> smaller;
        for (const auto& [key, value] : m)
            if (std::get<0>(key) == kind && std::get<2>(key) == pinned && std::get<1>(key) < items)
                if (!smaller || std::get<1>(key) > smaller->first)
                    smaller = std::pair{std::get<1>(key), value};
        if (smaller && smaller->second.cpuPerScan > 0)
            state.counters["exponent"] = std::log(cpuPerScan / smaller->second.cpuPerScan) /
                                         std::log(static_cast<double>(items) / smaller->first);
        if (auto first = m.find({kind, 50, pinned}); first != m.end() && first->second.perMessage)
            state.counters["per_message_vs_50"] = perMessage / first->second.perMessage;
        if (!pinned)
            if (auto p = m.find({kind, items, true}); p != m.end() && p->second.cpuPerScan > 0)
                state.counters["cpu_vs_pinned"] = cpuPerScan / p->second.cpuPerScan;
    }
    Affinity::pin(false);
}

void BM_FullScan(benchmark::State& state) {
    measure(
        state, "full", [](Fixture&) { return 0; }, [](Fixture& f, int) { return f.fullScan(); });
}

void BM_KnownOwnerScan(benchmark::State& state) {
    measure(
        state, "known", [](Fixture& f) { return f.discover(); },
        [](Fixture& f, const Owners& owners) { return f.knownScan(owners); });
}

void BM_OwnerDiscovery(benchmark::State& state) {
    measure(
        state, "discovery", [](Fixture&) { return 0; },
        [](Fixture& f, int) { return f.discover(); });
}

void crowds(benchmark::internal::Benchmark* b) {
    b->ArgNames({"items", "pinned"});
    for (int items : {50, 150, 300, 600})
        for (int pinned : {1, 0})
            b->Args({items, pinned});
    b->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
}

}  // namespace

BENCHMARK(BM_FullScan)->Apply(crowds);
BENCHMARK(BM_KnownOwnerScan)->Apply(crowds);
BENCHMARK(BM_OwnerDiscovery)->Apply(crowds);
