// The Accessibility scans on a crowded desktop: 60 applications with 150 status items (a few of
// them window-only, one found only by hit tests, some with shared identifiers) on two screens,
// no message latency, the real clock. Reports process CPU time per full scan, per known-owner
// scan and per owner discovery, and the Accessibility messages each costs, by kind, per scan and
// per item found. Run with --benchmark_repetitions to get medians.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "menubar/scan/AccessibilityMenuBarScanningService.h"
#include "menubar/scan/AccessibilityService.h"
#include "platform/desktop/AccessibilityWorld.h"
#include "platform/desktop/Desktop.h"
#include "platform/desktop/StatusItemPreferences.h"
#include "platform/foundation/Preferences.h"
#include "platform/foundation/ProcessContext.h"
#include "platform/runtime/MainLoop.h"
#include "platform/runtime/Registry.h"

namespace {

using namespace tovelin;
using namespace tovelin::platform;
using namespace tovelin::platform::desktop;
using Positions = std::vector<MenuBarItemPosition>;
using Owners = std::vector<RunningApp>;

/// A real-clock loop, a private process context and preferences, and the crowded desktop.
struct Fixture {
    TemporaryProcessContext context;
    std::shared_ptr<Preferences> preferences = std::make_shared<Preferences>();
    std::shared_ptr<Preferences> previousPreferences = Preferences::install(preferences);
    std::unique_ptr<MainLoop> loop = MainLoop::makeReal();
    std::shared_ptr<Desktop> desktop = Desktop::make(
        Scenario::crowdedDesktop(), {std::make_shared<InMemoryStatusItemPreferences>()});
    std::shared_ptr<Desktop> previousDesktop = Desktop::install(desktop);
    std::shared_ptr<AccessibilityWorld> world = AccessibilityWorld::of(desktop);
    std::shared_ptr<AccessibilityService> service = AccessibilityService::make();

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

    /// Messages per scan and per item found, by kind.
    void report(benchmark::State& state, std::size_t items) {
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
        state.counters["messages/item"] = items ? total / static_cast<double>(items) : 0;
        state.counters["items"] = static_cast<double>(items);
    }
};

void BM_FullScan(benchmark::State& state) {
    Fixture fixture;
    (void)fixture.fullScan();  // metadata and category caches warm
    fixture.world->resetMessageCounts();
    std::size_t items = 0;
    for (auto _ : state) {
        Positions positions = fixture.fullScan();
        items = positions.size();
        benchmark::DoNotOptimize(positions);
    }
    fixture.report(state, items);
}

void BM_KnownOwnerScan(benchmark::State& state) {
    Fixture fixture;
    const Owners owners = fixture.discover();
    (void)fixture.knownScan(owners);
    fixture.world->resetMessageCounts();
    std::size_t items = 0;
    for (auto _ : state) {
        Positions positions = fixture.knownScan(owners);
        items = positions.size();
        benchmark::DoNotOptimize(positions);
    }
    fixture.report(state, items);
}

void BM_OwnerDiscovery(benchmark::State& state) {
    Fixture fixture;
    (void)fixture.discover();
    fixture.world->resetMessageCounts();
    std::size_t owners = 0;
    for (auto _ : state) {
        Owners found = fixture.discover();
        owners = found.size();
        benchmark::DoNotOptimize(found);
    }
    fixture.report(state, owners);
}

}  // namespace

BENCHMARK(BM_FullScan)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_KnownOwnerScan)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_OwnerDiscovery)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
