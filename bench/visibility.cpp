// The main icon's toggle on the default desktop with every real service, the real clock and an
// instant platform (no Accessibility latency, frames settle at once): process CPU time and
// Accessibility messages per toggle (hide then show, each through the visibility policy as a
// click would run it), resident memory before and after 10,000 toggles in one process, and one
// inline reveal (a click in the menu bar) on the default desktop with what it sets off: the
// separator warm-up, the overlap check's full scan and the item cache's pre-warm. Run with
// --benchmark_repetitions to get medians.
#include <benchmark/benchmark.h>
#include <time.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <limits>
#include <memory>
#include <string>

#include "app/MenuBarManager.h"
#include "menubar/statusitems/HidingService.h"
#include "menubar/statusitems/MenuBarVisibilityWorkflow.h"
#include "platform/appkit/Application.h"
#include "platform/desktop/AccessibilityWorld.h"
#include "platform/desktop/Desktop.h"
#include "platform/desktop/Scenario.h"
#include "platform/desktop/StatusItemPreferences.h"
#include "platform/foundation/LogStore.h"
#include "platform/foundation/Preferences.h"
#include "platform/foundation/ProcessContext.h"
#include "platform/runtime/MainLoop.h"
#include "platform/runtime/Registry.h"
#include "platform/start/DesktopStart.h"
#include "settings/PersistenceService.h"

namespace {

using namespace tovelin;
using namespace tovelin::platform;
using namespace tovelin::platform::desktop;

Scenario instantDefaultDesktop() {
    Scenario s = Scenario::defaultDesktop();
    s.settleTime = 0;
    for (ApplicationSpec& app : s.applications)
        app.accessibility->erase("latency");
    return s;
}

double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

/// Resident memory of this process in kilobytes (0 where the system does not say).
double residentKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6));
    }
    return 0;
}

/// The launched application on the default desktop, its first hide done.
struct Fixture {
    TemporaryProcessContext context;
    std::shared_ptr<LogStore> logs = quietLogs();
    std::shared_ptr<LogStore> previousLogs = LogStore::install(logs);
    std::shared_ptr<Preferences> preferences = std::make_shared<Preferences>();
    std::shared_ptr<Preferences> previousPreferences = Preferences::install(preferences);
    std::unique_ptr<MainLoop> loop = MainLoop::makeReal();
    Scenario scenario;
    std::shared_ptr<Desktop> desktop;
    std::shared_ptr<MenuBarManager> manager;

    explicit Fixture(Scenario desktopScenario = instantDefaultDesktop())
        : scenario(std::move(desktopScenario)),
          desktop(Desktop::make(scenario, {std::make_shared<InMemoryStatusItemPreferences>()})) {
        (void)start::makeCurrent(desktop, scenario);
        Registry::reset();
        appkit::Application::resetShared();
        context.context().environment.emplace("TOVELIN_UI_TESTING", "1");
        TovelinSettings stored;
        stored.hasCompletedOnboarding = true;
        stored.hasCompletedHealthWizard = true;
        (void)PersistenceService::shared()->saveSettings(stored);
        manager = MenuBarManager::shared();
        loop->runUntil([&] { return manager->hidingService->state.get() == HidingState::hidden; },
                       seconds(10));
        loop->runFor(seconds(3));  // the start-up validation has run
    }
    ~Fixture() {
        manager.reset();
        Registry::install<MenuBarManager>(nullptr);
        appkit::Application::resetShared();
        start::stopDesktop();
        desktop.reset();
        loop.reset();
        Registry::reset();
        Preferences::install(previousPreferences);
        LogStore::install(previousLogs);
    }

    static std::shared_ptr<LogStore> quietLogs() {
        auto store = std::make_shared<LogStore>();
        store->setEchoesToStandardError(false);
        return store;
    }

    void toggle() {
        auto weak = std::weak_ptr<MenuBarManager>(manager);
        Task<void> task = spawn(
            [](std::weak_ptr<MenuBarManager> owner) -> Async<void> {
                if (auto m = owner.lock())
                    co_await m->visibilityWorkflow().toggleHiddenItems(MenuBarRevealTrigger::click);
            },
            weak);
        loop->runUntil([&] { return task.isDone(); }, seconds(10));
        loop->runUntilIdle();
    }
    /// Hide then show, from the shown state, and the rehide the reveal armed cancelled.
    void hideThenShow() {
        toggle();
        toggle();
        manager->hidingService->cancelRehide();
    }
};

void BM_ToggleHideThenShow(benchmark::State& state) {
    Fixture fixture;
    fixture.toggle();  // shown: every round starts there
    auto world = AccessibilityWorld::of(fixture.desktop);
    fixture.hideThenShow();
    world->resetMessageCounts();
    for (auto _ : state)
        fixture.hideThenShow();
    const double rounds = static_cast<double>(state.iterations());
    double total = 0;
    for (AxMessage kind : {AxMessage::attributeValue, AxMessage::valueCount,
                           AxMessage::attributeValues, AxMessage::hitTest}) {
        const double perToggle = static_cast<double>(world->messageCount(kind)) / rounds;
        total += perToggle;
        state.counters[std::string(name(kind)) + "/toggle"] = perToggle;
    }
    state.counters["messages/toggle"] = total;
}

/// The same round with the work each reveal and conceal leaves behind (the menu-bar cache
/// pre-warm 0.2 s later) run before the next toggle: what one toggle costs in all.
void BM_ToggleWithFollowUps(benchmark::State& state) {
    Fixture fixture;
    fixture.toggle();
    auto world = AccessibilityWorld::of(fixture.desktop);
    fixture.hideThenShow();
    fixture.loop->runFor(seconds(0.5));
    world->resetMessageCounts();
    for (auto _ : state) {
        fixture.toggle();
        fixture.loop->runFor(seconds(0.3));
        fixture.toggle();
        fixture.loop->runFor(seconds(0.3));
        fixture.manager->hidingService->cancelRehide();
    }
    const double rounds = static_cast<double>(state.iterations());
    double total = 0;
    for (AxMessage kind : {AxMessage::attributeValue, AxMessage::valueCount,
                           AxMessage::attributeValues, AxMessage::hitTest}) {
        const double perRound = static_cast<double>(world->messageCount(kind)) / rounds;
        total += perRound;
        state.counters[std::string(name(kind)) + "/toggle"] = perRound;
    }
    state.counters["messages/toggle"] = total;
}

/// A reveal by a click in the menu bar on the default desktop as it stands (its items settle over
/// their time), from hidden: the show, the separator warm-up, the overlap check's full scan 140 ms
/// later and the item cache's pre-warm 200 ms later (the loop runs 0.3 s for them). The hide that
/// brings the next round back to hidden is not counted.
///
/// How many messages one reveal sends is not a constant on the real clock: the overlap check's
/// full scan and the pre-warm are timed steps, and whether each one scans, finds the item cache
/// (valid 5 s) fresh, or joins a refresh already in flight depends on when the previous round's
/// steps ran. "messages/reveal" is the mean over the rounds, "messages/reveal_max" a reveal that
/// did every step in full (the show, the warm-up, the overlap check's full scan, the pre-warm) and
/// "messages/reveal_min" the leanest round; "cpu_ms/full_reveal" is the process CPU of the rounds
/// that sent as many as the fullest (the benchmark's own CPU column is the mean of all rounds).
void BM_InlineReveal(benchmark::State& state) {
    Fixture fixture(Scenario::defaultDesktop());
    auto world = AccessibilityWorld::of(fixture.desktop);
    auto messages = [&] {
        std::uint64_t total = 0;
        for (AxMessage kind : {AxMessage::attributeValue, AxMessage::valueCount,
                               AxMessage::attributeValues, AxMessage::hitTest})
            total += world->messageCount(kind);
        return total;
    };
    auto reveal = [&] {
        auto weak = std::weak_ptr<MenuBarManager>(fixture.manager);
        Task<void> task = spawn(
            [](std::weak_ptr<MenuBarManager> owner) -> Async<void> {
                if (auto m = owner.lock())
                    (void)co_await m->visibilityWorkflow().showHiddenItemsNow(
                        MenuBarRevealTrigger::click);
            },
            weak);
        fixture.loop->runUntil([&] { return task.isDone(); }, seconds(10));
        fixture.loop->runFor(seconds(0.3));
    };
    auto hide = [&] {
        fixture.manager->hidingService->cancelRehide();
        fixture.toggle();
        fixture.loop->runFor(seconds(0.3));
    };
    reveal();  // caches warm
    hide();
    std::uint64_t counted = 0;
    std::uint64_t fewest = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t most = 0;
    double fullCpu = 0;
    int fullRounds = 0;
    for (auto _ : state) {
        const std::uint64_t before = messages();
        const double cpuBefore = processCpuSeconds();
        reveal();
        const double cpu = processCpuSeconds() - cpuBefore;
        const std::uint64_t sent = messages() - before;
        counted += sent;
        fewest = std::min(fewest, sent);
        if (sent > most) {
            most = sent;
            fullCpu = 0;
            fullRounds = 0;
        }
        if (sent == most) {
            fullCpu += cpu;
            ++fullRounds;
        }
        state.PauseTiming();
        hide();
        state.ResumeTiming();
    }
    state.counters["messages/reveal"] =
        static_cast<double>(counted) / static_cast<double>(state.iterations());
    state.counters["messages/reveal_min"] = static_cast<double>(fewest);
    state.counters["messages/reveal_max"] = static_cast<double>(most);
    if (fullRounds > 0)
        state.counters["cpu_ms/full_reveal"] = fullCpu / fullRounds * 1e3;
}

void BM_TenThousandToggles(benchmark::State& state) {
    for (auto _ : state) {
        Fixture fixture;
        fixture.toggle();
        fixture.hideThenShow();
        const double before = residentKilobytes();
        for (int k = 0; k < 10000; ++k)
            fixture.hideThenShow();
        const double after = residentKilobytes();
        state.counters["rss_before_kB"] = before;
        state.counters["rss_after_kB"] = after;
        state.counters["rss_growth_kB"] = after - before;
    }
}

}  // namespace

BENCHMARK(BM_ToggleHideThenShow)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();
BENCHMARK(BM_ToggleWithFollowUps)
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime()
    ->Iterations(20);
BENCHMARK(BM_InlineReveal)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(20);
BENCHMARK(BM_TenThousandToggles)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->Iterations(1);
