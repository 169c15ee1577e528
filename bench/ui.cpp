// The view layer under the browse window's load: a panel of 150 icon tiles (a header with a search
// field and a mode picker over a scrolling grid of six columns; every tile a component with its
// icon, name, tooltip, accessibility label, tap action, drag payload and a context menu of four
// items), on the virtual clock.
//
// - Rerender/N: one change (the selection moves to the next tile) and the render that follows,
//   with N tiles in the grid: the cost should not grow with N.
// - RerenderChanged/K: K of the 150 tiles change (their badge flips) and the render that follows:
//   the cost should grow with K.
// - RerenderOneTile/N: one tile's own state changes (it is hovered): only that tile is evaluated
//   again, whatever N.
// - KeyPress/handled: an arrow key with the search field focused, taken by the panel's key
//   handler. KeyPress/unhandled: a key nothing in the panel takes (shortcuts, default actions and
//   the main menu all asked).
//
// And the program's own Icon Panel, opened on a desktop of 150 applications with one icon each,
// every service real, on the virtual clock:
// - IconPanel/selection: one change — an arrow key moves the keyboard selection to the next tile —
//   sent to the panel's window, and the render that follows.
//
// Each reports wall time per iteration and the heap allocations per iteration ("allocs"). Run
// with --benchmark_repetitions to get medians.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "app/MenuBarManager.h"
#include "browse/SearchWindowController.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/Event.h"
#include "platform/desktop/Desktop.h"
#include "platform/desktop/Scenario.h"
#include "platform/desktop/StatusItemPreferences.h"
#include "platform/foundation/LogStore.h"
#include "platform/foundation/Preferences.h"
#include "platform/foundation/ProcessContext.h"
#include "platform/runtime/MainLoop.h"
#include "platform/runtime/Registry.h"
#include "platform/start/DesktopStart.h"
#include "platform/ui/Host.h"
#include "platform/ui/HostingView.h"
#include "platform/ui/Inspector.h"
#include "platform/ui/Node.h"
#include "platform/ui/State.h"
#include "settings/PersistenceService.h"
#include "support/AllocationCounter.h"

namespace {

using namespace tovelin::platform;
using namespace tovelin::platform::ui;

struct TileData {
    std::string bundleId, name, symbol;
    bool badged = false;
    bool operator==(const TileData&) const = default;
};

std::vector<TileData> makeTiles(int count) {
    static const char* kSymbols[] = {"wifi", "battery.100", "speaker.wave.2", "cloud", "bolt"};
    std::vector<TileData> out;
    for (int i = 0; i < count; ++i) {
        out.push_back({"com.example.application" + std::to_string(i),
                       "Application Number " + std::to_string(i), kSymbols[i % 5], false});
    }
    return out;
}

struct Handles;

struct Tile {
    TileData data;
    bool selected = false;
    Handles* handles = nullptr;
    bool operator==(const Tile& o) const { return data == o.data && selected == o.selected; }

    Node body(Scope& s) const;
};

/// What the benchmark reaches into: the panel's own state and one tile's, handed out by their
/// bodies.
struct Handles {
    State<int> selected;
    State<std::vector<TileData>> tiles;
    State<bool> hovered;  // of the eighth tile
};

Node Tile::body(Scope& s) const {
    auto hovered = s.state("hovered", false);
    if (data.bundleId == "com.example.application7")
        handles->hovered = hovered;
    return VStack(ZStack(RoundedRectangle(10, true).fill(selected || *hovered
                                                             ? Color::accentColor()
                                                             : Color::white().opacity(0.06)),
                         Symbol(data.symbol).font(Font::system(22)).foreground(Color::white()))
                      .frame(44, 44)
                      .overlay(when(data.badged, Circle().fill(Color::red()).frame(8, 8)),
                               Alignment::topTrailing()),
                  Text(data.name).font(Font::caption()).lineLimit(1).frame(72, std::nullopt))
        .spacing(4)
        .padding(6)
        .help(data.name)
        .accessibilityLabel(data.name)
        .accessibilityTrait(selected ? "selected" : "button");
}

struct Panel {
    int count = 150;
    Handles* handles = nullptr;

    Node body(Scope& s) const {
        auto selected = s.state("selected", 0);
        auto tiles = s.stateWith<std::vector<TileData>>("tiles", [&] { return makeTiles(count); });
        auto search = s.state<std::string>("search", "");
        auto mode = s.state<std::string>("mode", "grid");
        handles->selected = selected;
        handles->tiles = tiles;
        std::vector<GridColumn> columns(6, GridColumn{72, 8});
        int index = 0;
        std::vector<Node> cells;
        cells.reserve(tiles->size());
        for (const TileData& t : *tiles) {
            int i = index++;
            std::string id = t.bundleId;
            cells.push_back(view(Tile{t, i == *selected, handles})
                                .id(id)
                                .onTap([selected, i] { selected.set(i); })
                                .draggable(id)
                                .contextMenu([] {
                                    return std::vector<Node>{Button("Activate", [] {}),
                                                             Button("Copy Icon ID", [] {}),
                                                             Divider(), Button("Hide Icon", [] {})};
                                }));
        }
        return VStack(HStack(TextField("Search", search).testId("search"),
                             Picker<std::string>("Mode", mode, {{"grid", "Grid"}, {"bar", "Bar"}})
                                 .style("picker", "segmented"),
                             Button("Settings", [] {}))
                          .padding(8),
                      ScrollView(LazyVGrid(std::move(columns), std::move(cells)).padding(12)))
            .frame(640, 520)
            .onKeyPress({KeyEquivalent::leftArrow(), KeyEquivalent::rightArrow()},
                        {KeyPhase::down, KeyPhase::repeat},
                        [](const KeyPress&) { return KeyPressResult::handled; });
    }
};

struct Fixture {
    std::unique_ptr<MainLoop> loop = MainLoop::makeVirtual();
    Handles handles;
    std::shared_ptr<Host> host;

    explicit Fixture(int count) {
        host = Host::make(view(Panel{count, &handles}));
        host->setProposedSize(Size{640, 520});
        host->renderIfNeeded();
    }
    ~Fixture() { host->teardown(); }
};

void report(benchmark::State& state, std::size_t allocations) {
    state.counters["allocs"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
}

void Rerender(benchmark::State& state) {
    Fixture f(static_cast<int>(state.range(0)));
    int next = 0;
    std::size_t allocations = 0;
    for (auto _ : state) {
        const std::uint64_t before = tovelin::bench::allocationsSoFar();
        next = (next + 1) % static_cast<int>(state.range(0));
        f.handles.selected.set(next);
        f.host->renderIfNeeded();
        allocations += tovelin::bench::allocationsSoFar() - before;
    }
    report(state, allocations);
}
BENCHMARK(Rerender)->Arg(150)->Arg(600)->Unit(benchmark::kMillisecond);

void RerenderChanged(benchmark::State& state) {
    Fixture f(150);
    auto changed = static_cast<std::size_t>(state.range(0));
    std::size_t allocations = 0;
    for (auto _ : state) {
        const std::uint64_t before = tovelin::bench::allocationsSoFar();
        f.handles.tiles.update([changed](std::vector<TileData>& tiles) {
            for (std::size_t i = 0; i < changed; ++i)
                tiles[i].badged = !tiles[i].badged;
        });
        f.host->renderIfNeeded();
        allocations += tovelin::bench::allocationsSoFar() - before;
    }
    report(state, allocations);
}
BENCHMARK(RerenderChanged)->Arg(1)->Arg(10)->Arg(50)->Arg(150)->Unit(benchmark::kMillisecond);

void RerenderOneTile(benchmark::State& state) {
    Fixture f(static_cast<int>(state.range(0)));
    std::size_t allocations = 0;
    for (auto _ : state) {
        const std::uint64_t before = tovelin::bench::allocationsSoFar();
        f.handles.hovered.set(!*f.handles.hovered);
        f.host->renderIfNeeded();
        allocations += tovelin::bench::allocationsSoFar() - before;
    }
    report(state, allocations);
}
BENCHMARK(RerenderOneTile)->Arg(150)->Arg(600)->Unit(benchmark::kMicrosecond);

void KeyPress(benchmark::State& state, bool handled) {
    Fixture f(150);
    if (handled)
        (void)Inspector(f.host).find(by::id("search")).focus();
    f.host->renderIfNeeded();
    auto event = handled ? appkit::Event::key(appkit::EventType::keyDown,
                                              appkit::keycode::rightArrow, "\xef\x9c\x83")
                         : appkit::Event::key(appkit::EventType::keyDown, appkit::keycode::q, "q",
                                              appkit::ModifierFlags::control);
    std::size_t allocations = 0;
    for (auto _ : state) {
        const std::uint64_t before = tovelin::bench::allocationsSoFar();
        bool taken = f.host->keyDown(event);
        benchmark::DoNotOptimize(taken);
        if (taken != handled)
            state.SkipWithError("the key went the wrong way");
        allocations += tovelin::bench::allocationsSoFar() - before;
    }
    report(state, allocations);
}
BENCHMARK_CAPTURE(KeyPress, handled, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(KeyPress, unhandled, false)->Unit(benchmark::kMicrosecond);

// ---- The Icon Panel -----------------------------------------------------------------------------

/// The minimal laptop desktop and 150 applications with one icon each.
desktop::Scenario crowdOfOwners(int count) {
    desktop::Scenario s = desktop::Scenario::minimal();
    s.settleTime = 0;
    for (int i = 0; i < count; ++i) {
        desktop::ApplicationSpec app;
        app.id = "com.example.owner" + std::to_string(i);
        app.bundleIdentifier = app.id;
        app.name = "Owner " + std::to_string(i);
        app.pid = 1000 + i;
        app.bundlePath = "/Applications/" + *app.name + ".app";
        app.executablePath = *app.bundlePath + "/Contents/MacOS/Owner";
        s.applications.push_back(app);
        desktop::StatusItemSpec item;
        item.owner = app.id;
        item.identifier = "owner" + std::to_string(i) + ".status";
        item.width = 24;
        item.menu = {"Open"};
        s.menuBar.push_back(item);
    }
    return s;
}

/// The launched program with its Icon Panel open on the All tab, every icon listed.
struct PanelFixture {
    TemporaryProcessContext context;
    std::shared_ptr<LogStore> logs = quietLogs();
    std::shared_ptr<LogStore> previousLogs = LogStore::install(logs);
    std::shared_ptr<Preferences> preferences = std::make_shared<Preferences>();
    std::shared_ptr<Preferences> previousPreferences = Preferences::install(preferences);
    std::unique_ptr<MainLoop> loop = MainLoop::makeVirtual();
    desktop::Scenario scenario = crowdOfOwners(150);
    std::shared_ptr<desktop::Desktop> world = desktop::Desktop::make(
        scenario, {std::make_shared<desktop::InMemoryStatusItemPreferences>()});
    std::shared_ptr<tovelin::MenuBarManager> manager;
    std::shared_ptr<appkit::Window> window;
    std::shared_ptr<Host> host;
    std::size_t tiles = 0;

    PanelFixture() {
        (void)start::makeCurrent(world, scenario);
        Registry::reset();
        appkit::Application::resetShared();
        context.context().environment.emplace("TOVELIN_UI_TESTING", "1");
        tovelin::TovelinSettings stored;
        stored.hasCompletedOnboarding = true;
        stored.hasCompletedHealthWizard = true;
        (void)tovelin::PersistenceService::shared()->saveSettings(stored);
        manager = tovelin::MenuBarManager::shared();
        loop->runFor(seconds(5));
        auto browse = tovelin::SearchWindowController::shared();
        browse->show(tovelin::SearchWindowMode::findIcon, std::nullopt);
        loop->runFor(seconds(2));
        window = browse->window;
        Inspector panel = *inspect(*window);
        host = panel.host().shared_from_this();
        tiles = panel.findAll(by::type("MenuBarAppTile")).size();
        // The grid has the keyboard focus, its first tile the selection.
        window->keyDown(appkit::Event::key(appkit::EventType::keyDown, appkit::keycode::downArrow,
                                           "\xef\x9c\x81"));
        host->renderIfNeeded();
    }
    ~PanelFixture() {
        tovelin::SearchWindowController::shared()->close(false);
        loop->runFor(seconds(1));
        host.reset();
        window.reset();
        manager.reset();
        Registry::install<tovelin::MenuBarManager>(nullptr);
        appkit::Application::resetShared();
        start::stopDesktop();
        world.reset();
        loop->runUntilIdle();
        Registry::reset();
        loop.reset();
        Preferences::install(previousPreferences);
        LogStore::install(previousLogs);
    }

    static std::shared_ptr<LogStore> quietLogs() {
        auto store = std::make_shared<LogStore>();
        store->setEchoesToStandardError(false);
        return store;
    }
};

void IconPanelSelection(benchmark::State& state) {
    PanelFixture f;
    if (f.tiles < 150)
        state.SkipWithError("the panel does not list the 150 icons");
    // Right, then left: the selection moves by one each time and never stays put.
    const appkit::Event keys[] = {
        appkit::Event::key(appkit::EventType::keyDown, appkit::keycode::rightArrow, "\xef\x9c\x83"),
        appkit::Event::key(appkit::EventType::keyDown, appkit::keycode::leftArrow, "\xef\x9c\x82")};
    std::size_t allocations = 0, turn = 0;
    for (auto _ : state) {
        const std::uint64_t before = tovelin::bench::allocationsSoFar();
        const bool taken = f.window->keyDown(keys[turn++ % 2]);
        f.host->renderIfNeeded();
        if (!taken)
            state.SkipWithError("the panel did not take the arrow key");
        allocations += tovelin::bench::allocationsSoFar() - before;
    }
    report(state, allocations);
}
BENCHMARK(IconPanelSelection)->Name("IconPanel/selection")->Unit(benchmark::kMillisecond);

}  // namespace
