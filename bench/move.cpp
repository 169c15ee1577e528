// One Visible → Hidden → Visible round trip of a third-party icon by the standard move, on the
// default desktop and on the crowded one (60 applications, 150 icons, two screens), with the
// icons hidden before each move, every real service running and the desktop's settle time at 0.
//
// The round trip runs once on the virtual clock, where only the waits the move mandates move the
// clock (its pauses, polls, warm-up attempts and drag delays; Accessibility answers take no time):
// that is the sum of the mandated waits on this path. Then it runs on the real clock; the counters
// report the real wall time per round trip against that sum (the goal is at most 1.05), the
// process CPU time, and the Accessibility messages per move, by kind.
//
// One Visible → Hidden move on each desktop, with the Always Hidden section off, is also held to
// the waits the move itself must make on the virtual clock (its shield, its drag, its settle
// reads): a wait for a separator that does not exist shows as a ratio above 1.05.
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/MenuBarManager.h"
#include "menubar/move/MenuBarStandardIconMoveWorkflow.h"
#include "menubar/scan/AccessibilityService.h"
#include "platform/appkit/Application.h"
#include "platform/desktop/AccessibilityWorld.h"
#include "platform/desktop/Desktop.h"
#include "platform/desktop/InputWorld.h"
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

/// A running Tovelin on a desktop, on the virtual or the real clock.
struct Fixture {
    TemporaryProcessContext context;
    std::shared_ptr<Preferences> preferences = std::make_shared<Preferences>();
    std::shared_ptr<Preferences> previousPreferences = Preferences::install(preferences);
    std::shared_ptr<LogStore> logs = std::make_shared<LogStore>();
    std::shared_ptr<LogStore> previousLogs = LogStore::install(logs);
    std::unique_ptr<MainLoop> loop;
    std::shared_ptr<Desktop> desktop;
    std::shared_ptr<MenuBarManager> manager;
    std::string icon;
    /// The last move's own duration on this fixture's clock, and the span of its drags there:
    /// from the first event it posted to the last (seconds).
    double lastMove = 0;
    double lastDragSpan = 0;

    Fixture(bool virtualClock, Scenario scenario, std::string iconIdentifier)
        : icon(std::move(iconIdentifier)) {
        logs->setEchoesToStandardError(false);
        context.context().environment.emplace("TOVELIN_UI_TESTING", "1");
        loop = virtualClock ? MainLoop::makeVirtual() : MainLoop::makeReal();
        scenario.settleTime = 0;
        desktop = Desktop::make(scenario);
        (void)start::makeCurrent(desktop, scenario);
        Registry::reset();
        appkit::Application::resetShared();
        TovelinSettings stored;
        stored.hasCompletedOnboarding = true;
        stored.hasCompletedHealthWizard = true;
        (void)PersistenceService::shared()->saveSettings(stored);
        manager = MenuBarManager::shared();
        loop->runFor(seconds(4));  // the launch, its first hide and its validation
        (void)move(false);         // the icon starts in Visible
    }
    ~Fixture() {
        manager.reset();
        Registry::install<MenuBarManager>(nullptr);
        appkit::Application::resetShared();
        Desktop::install(nullptr);
        desktop.reset();
        loop.reset();
        Registry::reset();
        LogStore::install(previousLogs);
        Preferences::install(previousPreferences);
    }

    /// One move of the icon, as the browse views ask for it (the icons hidden first).
    bool move(bool toHidden) {
        auto service = AccessibilityService::shared();
        service->invalidateMenuBarItemCaches(std::nullopt);
        auto scan = spawn(
            [](std::shared_ptr<AccessibilityService> s) {
                return s->listMenuBarItemsWithPositions();
            },
            service);
        loop->runUntil([&] { return scan.isDone(); }, seconds(60));
        MenuBarStandardIconMoveWorkflow::Request request;
        for (const auto& position : scan.result().value_or(std::vector<MenuBarItemPosition>{})) {
            if (position.app.menuExtraIdentifier != icon)
                continue;
            request.bundleID = position.app.bundleId;
            request.menuExtraId = position.app.menuExtraIdentifier;
            request.statusItemIndex = position.app.statusItemIndex;
            request.preferredCenterX = position.app.centerX();
        }
        request.toHidden = toHidden;
        request.clearAlwaysHiddenPinAfterMove = true;
        auto input = InputWorld::of(desktop);
        const std::size_t postsBefore = input->postCount();
        const Instant begin = loop->now();
        if (!manager->standardIconMoveWorkflow().moveIcon(request))
            return false;
        Task<bool> task = manager->activeMoveTask;
        loop->runUntil([&] { return task.isDone(); }, seconds(60));
        lastMove = (loop->now() - begin).count();
        std::optional<Instant> firstPost, lastPost;
        for (const PostedEvent& posted : input->postedEvents()) {
            if (!posted.synthesized || posted.index <= postsBefore)
                continue;
            firstPost = firstPost.value_or(posted.at);
            lastPost = posted.at;
        }
        lastDragSpan = firstPost ? (*lastPost - *firstPost).count() : 0;
        return task.result().value_or(false);
    }
    /// The round trip's own duration on this fixture's clock, in seconds.
    double roundTrip() {
        const Instant begin = loop->now();
        const bool moved = move(true) && move(false);
        if (!moved) {
            fprintf(stderr, "the round trip did not verify:\n");
            for (const auto& entry : logs->latest(40))
                fprintf(stderr, "  %s: %s\n", entry.category.c_str(),
                        entry.composedMessage.c_str());
        }
        return (loop->now() - begin).count();
    }
};

void roundTrip(benchmark::State& state, const std::function<Scenario()>& scenario,
               const std::string& icon) {
    double mandated = 0;
    {
        Fixture onVirtualClock(true, scenario(), icon);
        mandated = onVirtualClock.roundTrip();
    }
    Fixture fixture(false, scenario(), icon);
    auto world = AccessibilityWorld::of(fixture.desktop);
    world->resetMessageCounts();
    double wall = 0;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        fixture.roundTrip();
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    }
    const double trips = static_cast<double>(state.iterations());
    state.counters["mandatedWaits_s"] = mandated;
    state.counters["wall_s"] = wall / trips;
    state.counters["wall/mandated"] = mandated > 0 ? wall / trips / mandated : 0;
    double messages = 0;
    for (AxMessage kind : {AxMessage::attributeValue, AxMessage::valueCount,
                           AxMessage::attributeValues, AxMessage::hitTest}) {
        const double perMove = static_cast<double>(world->messageCount(kind)) / (2 * trips);
        messages += perMove;
        state.counters[std::string(name(kind)) + "/move"] = perMove;
    }
    state.counters["messages/move"] = messages;
}

/// One Visible → Hidden move with the Always Hidden section off, on the virtual clock: its own
/// duration against the waits it must make there (the shield's settle of 0.3 s, its drag from the
/// first event posted to the last, two settle reads of 0.05 s). The goal is at most 1.05.
void oneMoveToHidden(benchmark::State& state, const std::function<Scenario()>& scenario,
                     const std::string& icon) {
    for (auto _ : state) {
        Fixture fixture(true, scenario(), icon);
        if (!fixture.move(true))
            state.SkipWithError("the move did not verify");
        const double mandated = 0.3 + fixture.lastDragSpan + 2 * 0.05;
        state.counters["move_s"] = fixture.lastMove;
        state.counters["mandatedWaits_s"] = mandated;
        state.counters["move/mandated"] = fixture.lastMove / mandated;
    }
}

void BM_MoveToHiddenDefaultDesktop(benchmark::State& state) {
    oneMoveToHidden(
        state, [] { return Scenario::defaultDesktop(); }, "com.example.dropsync.status");
}

void BM_MoveToHiddenCrowdedDesktop(benchmark::State& state) {
    oneMoveToHidden(
        state, [] { return Scenario::crowdedDesktop(); }, "com.bench.app1.item-0");
}

void BM_RoundTripDefaultDesktop(benchmark::State& state) {
    roundTrip(
        state, [] { return Scenario::defaultDesktop(); }, "com.example.dropsync.status");
}

void BM_RoundTripCrowdedDesktop(benchmark::State& state) {
    roundTrip(
        state, [] { return Scenario::crowdedDesktop(); }, "com.bench.app1.item-0");
}

}  // namespace

BENCHMARK(BM_MoveToHiddenDefaultDesktop)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_MoveToHiddenCrowdedDesktop)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RoundTripDefaultDesktop)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_RoundTripCrowdedDesktop)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(3);
