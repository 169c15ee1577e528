// Memory that does not grow with input: the simulated desktop's resident memory over a long run of
// input on the default desktop (frames settle at once), after a warm-up that fills whatever is
// bounded. "moves": 10,000 Command-drags of an icon past its neighbour and back, posted at the
// session tap as the move engine posts them (a move, thirteen events, then a drop); "pointer":
// 200,000 pointer moves of a person's hand across the menu bar, as the display page sends them.
// Reported: resident memory before and after ("rss_before_kb", "rss_after_kb") and the growth
// ("rss_growth_kb"), which stays under 1 MB. One iteration each; run with --benchmark_repetitions
// for medians.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>

#include "platform/desktop/Desktop.h"
#include "platform/desktop/InputWorld.h"
#include "platform/desktop/Scenario.h"
#include "platform/desktop/StatusItemPreferences.h"
#include "platform/events/Event.h"
#include "platform/foundation/Preferences.h"
#include "platform/foundation/ProcessContext.h"
#include "platform/runtime/MainLoop.h"
#include "platform/runtime/Registry.h"
#include "support/ProcessStatus.h"

namespace {

using namespace tovelin::platform;
using namespace tovelin::platform::desktop;
namespace events = tovelin::platform::events;

/// Resident memory of this process in kilobytes (0 where the system does not say).
double residentKilobytes() {
    return tovelin::bench::statusKilobytes("VmRSS");
}

/// A real-clock loop, a private process context and preferences, and the default desktop with
/// frames that settle at once.
struct Fixture {
    TemporaryProcessContext context;
    std::shared_ptr<Preferences> preferences = std::make_shared<Preferences>();
    std::shared_ptr<Preferences> previousPreferences = Preferences::install(preferences);
    std::unique_ptr<MainLoop> loop = MainLoop::makeReal();
    std::shared_ptr<Desktop> desktop;
    std::shared_ptr<Desktop> previousDesktop;
    std::shared_ptr<InputWorld> input;

    Fixture()
        : desktop(Desktop::make(instantDefaultDesktop(),
                                {std::make_shared<InMemoryStatusItemPreferences>()})),
          previousDesktop(Desktop::install(desktop)),
          input(InputWorld::of(desktop)) {}
    ~Fixture() {
        input.reset();
        Desktop::install(previousDesktop);
        desktop.reset();
        loop.reset();
        Registry::reset();
        Preferences::install(previousPreferences);
    }

    static Scenario instantDefaultDesktop() {
        Scenario s = Scenario::defaultDesktop();
        s.settleTime = 0;
        return s;
    }

    void post(events::EventType type, Point appKit, events::EventFlags flags, bool synthesized) {
        auto event = events::createMouseEvent(std::nullopt, type, desktop->toEventPoint(appKit),
                                              events::MouseButton::left);
        if (!event)
            return;
        event->flags = flags;
        if (synthesized)
            input->post(events::EventTapLocation::session, *event);
        else
            input->userInput(*event);
    }

    /// Two neighbouring icons of other applications, right one first.
    std::pair<ItemId, ItemId> neighbours() const {
        std::vector<StatusItemInfo> movable;
        for (const StatusItemInfo& item : desktop->statusItems())
            if (item.inMenuBar && !item.inTopBar && !item.fixed && item.onScreen &&
                item.owner != desktop->selfPid())
                movable.push_back(item);
        std::sort(movable.begin(), movable.end(),
                  [](const auto& a, const auto& b) { return a.frame.minX() > b.frame.minX(); });
        return {movable.at(0).id, movable.at(1).id};
    }

    /// The right icon dragged just past the left one's left edge: the two change places.
    void swap(ItemId right, ItemId left) {
        const Point from = desktop->statusItem(right)->frame.center();
        const Rect past = desktop->statusItem(left)->frame;
        const Point to{past.minX() + 2, past.midY()};
        post(events::EventType::mouseMoved, from, 0, true);
        post(events::EventType::leftMouseDown, from, events::flag::command, true);
        for (int k = 1; k <= 10; ++k)
            post(events::EventType::leftMouseDragged,
                 {from.x + (to.x - from.x) * k / 10, from.y + (to.y - from.y) * k / 10},
                 events::flag::command, true);
        post(events::EventType::leftMouseUp, to, events::flag::command, true);
        loop->runUntilIdle();
    }
    void moves(int count) {
        auto [a, b] = neighbours();
        for (int i = 0; i < count; ++i) {
            swap(a, b);  // a now stands left of b: it is the left one of the next swap
            std::swap(a, b);
        }
    }

    void pointerMoves(int count) {
        const Rect bar = desktop->screens().front().menuBarFrame();
        for (int i = 0; i < count; ++i) {
            const double x = bar.minX() + static_cast<double>(i % 1000) / 1000 * bar.width();
            post(events::EventType::mouseMoved, {x, bar.midY()}, 0, false);
            if (i % 64 == 0)
                loop->runUntilIdle();
        }
    }
};

template <class Run>
void measureGrowth(benchmark::State& state, int warmUp, int count, Run run) {
    for (auto _ : state) {
        Fixture fixture;
        run(fixture, warmUp);
        const double before = residentKilobytes();
        run(fixture, count);
        const double after = residentKilobytes();
        state.counters["rss_before_kb"] = before;
        state.counters["rss_after_kb"] = after;
        state.counters["rss_growth_kb"] = after - before;
        state.counters["journal"] = static_cast<double>(fixture.input->postedEvents().size());
    }
}

void BM_RssOverMoves(benchmark::State& state) {
    measureGrowth(state, 1000, 10000, [](Fixture& f, int n) { f.moves(n); });
}

void BM_RssOverPointerEvents(benchmark::State& state) {
    measureGrowth(state, 20000, 200000, [](Fixture& f, int n) { f.pointerMoves(n); });
}

}  // namespace

BENCHMARK(BM_RssOverMoves)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RssOverPointerEvents)->Iterations(1)->Unit(benchmark::kMillisecond);
