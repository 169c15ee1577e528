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
// of the process counted) and the context switches per scan, of every thread and of the main thread
// alone ("switches/scan", "main_switches/scan"). Run without taskset, with --benchmark_repetitions
// to get medians and --benchmark_enable_random_interleaving=true, so that the pinned and free runs
// of one crowd alternate in time and a drift of the machine's speed over the run does not enter
// "cpu_vs_pinned" (on a shared virtual machine it moves the pinned figures by half over minutes).
//
// CPU per message is judged per kind of message, since the full scan mixes two whose shares
// change with the crowd: its hit tests are a fixed number (one per sampled column of the screens'
// menu-bar lines), its tree messages (attribute values, counts and children of the applications'
// own elements) grow with the items. The sweep ("BM_SystemWideSweep": the full scan's hit-test
// stage on its own) gives "cpu_us/hit_test"; the known-owner scan, of tree messages only, gives
// "cpu_us/tree"; the full scan gives both, its tree figure being its CPU beyond the sweep's for
// its hit tests, the sweep being timed on the full scan's own desktop just before its loop (so that
// the split holds in any order of the runs). Each kind has its "…_vs_50".
#include <benchmark/benchmark.h>
#include <sched.h>
#include <sys/resource.h>
#include <time.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <tuple>

#include "menubar/scan/AccessibilityMenuBarScanningService.h"
#include "menubar/scan/AccessibilityService.h"
#include "menubar/scan/AccessibilitySystemWideMenuBarScanner.h"
#include "platform/desktop/AccessibilityWorld.h"
#include "platform/desktop/Desktop.h"
#include "platform/desktop/StatusItemPreferences.h"
#include "platform/foundation/Preferences.h"
#include "platform/foundation/ProcessContext.h"
#include "platform/runtime/MainLoop.h"
#include "platform/runtime/Registry.h"
#include "support/AllocationCounter.h"

namespace {

using namespace tovelin;
using namespace tovelin::platform;
using tovelin::bench::allocationsSoFar;
using namespace tovelin::platform::desktop;
using Positions = std::vector<MenuBarItemPosition>;
using Owners = std::vector<RunningApp>;

double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

/// Context switches so far, voluntary and forced: of every thread of the process, or of the calling
/// thread only. A switch is a hand-off between threads (or a wait for one), which is what the free
/// runs pay for beyond the pinned ones.
long switchesSoFar(bool thisThreadOnly) {
    rusage usage{};
    getrusage(thisThreadOnly ? RUSAGE_THREAD : RUSAGE_SELF, &usage);
    return usage.ru_nvcsw + usage.ru_nivcsw;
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

    /// The full scan's hit-test stage on its own: every screen's menu-bar line sampled, as the
    /// full scan samples it, for an owner that no hit belongs to, so that only the hit tests are
    /// sent (the full scan's own owners, a few window-backed ones, are hit too rarely to read
    /// any attributes of theirs).
    Positions sweep() {
        const auto parameters = AccessibilityMenuBarScanningService::systemWideParameters();
        return AccessibilitySystemWideMenuBarScanner::scanMenuBarItems({-1}, parameters.step,
                                                                       parameters.lineYOffset);
    }

    /// Messages per scan by kind, and in all.
    std::map<AxMessage, double> countMessages(benchmark::State& state) {
        const double scans = static_cast<double>(state.iterations());
        const AxMessage kinds[] = {AxMessage::attributeValue, AxMessage::valueCount,
                                   AxMessage::attributeValues, AxMessage::hitTest};
        std::map<AxMessage, double> perScan;
        double total = 0;
        for (AxMessage kind : kinds) {
            perScan[kind] = static_cast<double>(world->messageCount(kind)) / scans;
            total += perScan[kind];
            state.counters[std::string(name(kind)) + "/scan"] = perScan[kind];
        }
        state.counters["messages/scan"] = total;
        return perScan;
    }
};

/// What each run measured, for the growth, per-kind and pinning figures of the runs after it.
struct Measured {
    double cpuPerScan = 0;
    double perMessage = 0;
    double hitTests = 0;      // per scan
    double treeMessages = 0;  // per scan: every kind but hit tests
    /// CPU per message of each kind, where this run tells it: "tree" (reads of an application's
    /// own elements: attribute values, counts, children) and "hit test".
    std::map<std::string, double> perKind;
};
using Key = std::tuple<std::string, int, bool>;  // scan, items, pinned
std::map<Key, Measured>& measured() {
    static std::map<Key, Measured> m;
    return m;
}
const Measured* find(const std::string& kind, int items, bool pinned) {
    auto it = measured().find({kind, items, pinned});
    return it == measured().end() ? nullptr : &it->second;
}

/// CPU per hit test of the sweep on `fixture`'s desktop: a few sweeps, each of hit tests only.
double sweepCpuPerHitTest(Fixture& fixture) {
    constexpr int kSweeps = 20;
    (void)fixture.sweep();
    fixture.world->resetMessageCounts();
    const double start = processCpuSeconds();
    for (int i = 0; i < kSweeps; ++i)
        benchmark::DoNotOptimize(fixture.sweep());
    const double cpu = processCpuSeconds() - start;
    const auto hitTests = static_cast<double>(fixture.world->messageCount(AxMessage::hitTest));
    fixture.world->resetMessageCounts();
    return hitTests > 0 ? cpu / hitTests : 0;
}

/// The CPU per message of each kind. A scan of tree messages only gives the tree figure; the
/// sweep, of hit tests only, the hit-test one; a scan of both (the full scan) gives its tree
/// figure as what it costs beyond `hitTestCpu` for each of its hit tests.
void splitByKind(double hitTestCpu, Measured& m) {
    if (m.hitTests == 0 && m.treeMessages > 0)
        m.perKind["tree"] = m.cpuPerScan / m.treeMessages;
    if (m.treeMessages == 0 && m.hitTests > 0)
        m.perKind["hit_test"] = m.cpuPerScan / m.hitTests;
    if (m.hitTests > 0 && m.treeMessages > 0 && hitTestCpu > 0) {
        m.perKind["hit_test"] = hitTestCpu;
        m.perKind["tree"] = (m.cpuPerScan - m.hitTests * hitTestCpu) / m.treeMessages;
    }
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
        const double hitTestCpu = kind == "full" ? sweepCpuPerHitTest(fixture) : 0;
        fixture.world->resetMessageCounts();
        std::size_t found = 0;
        const std::uint64_t allocationsStart = allocationsSoFar();
        const long switchesStart = switchesSoFar(false);
        const long mainSwitchesStart = switchesSoFar(true);
        const double cpuStart = processCpuSeconds();
        for (auto _ : state) {
            auto result = scan(fixture, prepared);
            found = result.size();
            benchmark::DoNotOptimize(result);
        }
        const double cpuPerScan =
            (processCpuSeconds() - cpuStart) / static_cast<double>(state.iterations());
        const double iterations = static_cast<double>(state.iterations());
        state.counters["switches/scan"] =
            static_cast<double>(switchesSoFar(false) - switchesStart) / iterations;
        state.counters["main_switches/scan"] =
            static_cast<double>(switchesSoFar(true) - mainSwitchesStart) / iterations;
        const double allocations = static_cast<double>(allocationsSoFar() - allocationsStart) /
                                   static_cast<double>(state.iterations());
        const std::map<AxMessage, double> byKind = fixture.countMessages(state);
        Measured now;
        now.cpuPerScan = cpuPerScan;
        for (const auto& [message, perScan] : byKind)
            (message == AxMessage::hitTest ? now.hitTests : now.treeMessages) += perScan;
        const double messages = now.hitTests + now.treeMessages;
        now.perMessage = messages > 0 ? cpuPerScan / messages : 0;
        splitByKind(hitTestCpu, now);
        state.counters["allocs/message"] = messages > 0 ? allocations / messages : 0;
        state.counters["found"] = static_cast<double>(found);
        state.counters["cpu_ms"] = cpuPerScan * 1e3;
        state.counters["cpu_us/message"] = now.perMessage * 1e6;
        for (const auto& [message, cpu] : now.perKind)
            state.counters["cpu_us/" + message] = cpu * 1e6;
        std::optional<std::pair<int, Measured>> smaller;
        for (const auto& [key, value] : measured())
            if (std::get<0>(key) == kind && std::get<2>(key) == pinned && std::get<1>(key) < items)
                if (!smaller || std::get<1>(key) > smaller->first)
                    smaller = std::pair{std::get<1>(key), value};
        if (smaller && smaller->second.cpuPerScan > 0)
            state.counters["exponent"] = std::log(cpuPerScan / smaller->second.cpuPerScan) /
                                         std::log(static_cast<double>(items) / smaller->first);
        if (const Measured* first = find(kind, 50, pinned); first && first->perMessage > 0) {
            state.counters["per_message_vs_50"] = now.perMessage / first->perMessage;
            for (const auto& [message, cpu] : now.perKind)
                if (auto at50 = first->perKind.find(message);
                    at50 != first->perKind.end() && at50->second > 0)
                    state.counters[message + "_vs_50"] = cpu / at50->second;
        }
        if (!pinned)
            if (const Measured* p = find(kind, items, true); p && p->cpuPerScan > 0)
                state.counters["cpu_vs_pinned"] = cpuPerScan / p->cpuPerScan;
        measured()[{kind, items, pinned}] = now;
    }
    Affinity::pin(false);
}

void BM_SystemWideSweep(benchmark::State& state) {
    measure(
        state, "sweep", [](Fixture&) { return 0; }, [](Fixture& f, int) { return f.sweep(); });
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

BENCHMARK(BM_SystemWideSweep)->Apply(crowds);
BENCHMARK(BM_FullScan)->Apply(crowds);
BENCHMARK(BM_KnownOwnerScan)->Apply(crowds);
BENCHMARK(BM_OwnerDiscovery)->Apply(crowds);
