// What a full scan of a crowded desktop costs in virtual time when every Accessibility message
// takes 1 ms and one application does not answer at all.
#include <gtest/gtest.h>

#include <iostream>
#include <nlohmann/json.hpp>

#include "ScanTestSupport.h"
#include "menubar/scan/AccessibilityMenuBarScanningService.h"
#include "menubar/scan/AccessibilityService.h"
#include "platform/desktop/AccessibilityWorld.h"
#include "platform/runtime/Clock.h"

namespace tovelin {
namespace {

using namespace platform;
using namespace platform::desktop;
using Positions = std::vector<MenuBarItemPosition>;

/// 60 applications with 150 icons on a notched laptop and an external display, as the
/// benchmark's desktop: 30 with three icons, 30 with two, every tenth sharing one identifier,
/// two window-only, one icon found by hit tests only.
Scenario crowdedDesktop() {
    test::ScenarioBuilder builder;
    builder.screen(Rect{0, 0, 1512, 982}).builtIn().notch().screen(Rect{1512, 0, 1920, 1080});
    builder.systemItems().app("com.apple.systemuiserver", "SystemUIServer");
    builder.item("com.apple.menuextra.spotlight", 28);
    for (int i = 0; i < 60; ++i) {
        const std::string bundle = "com.bench.app" + std::to_string(i);
        builder.app(bundle, "App" + std::to_string(i));
        for (int k = 0; k < (i < 30 ? 3 : 2); ++k) {
            builder.item(i % 10 == 0 ? bundle + ".shared" : bundle + ".item-" + std::to_string(k),
                         20 + (i + k) % 5 * 4);
            if (i == 57 || i == 58)
                builder.windowOnly();
        }
    }
    Scenario s = builder.build();
    for (int i : {57, 58})
        test::application(s, "com.bench.app" + std::to_string(i)).hasExtrasMenuBar = false;
    test::barItem(s, "com.bench.app16.item-0").accessibility = {{"hitTestOnly", true}};
    return s;
}

TEST(ScanDurationTest, CrowdedFullScanWithOneHungApplication) {
    test::TestDesktop desktop(crowdedDesktop(), {.inMemoryPreferences = true});
    auto world = AccessibilityWorld::of(desktop.desktopPointer());
    world->setLatency(0, seconds(0.001));
    for (const auto& p : desktop.desktop().runningApplications())
        world->setLatency(p.pid, seconds(0.001));
    auto service = AccessibilityService::make();
    const auto scan = [&] {
        service->menuBarItemCacheTime = AccessibilityService::kDistantPast;
        auto svc = service;
        const Instant start = now();
        Positions result = test::finish(desktop, spawn([svc]() -> Async<Positions> {
                                            Positions p =
                                                co_await svc->listMenuBarItemsWithPositions();
                                            co_return p;
                                        }));
        return std::pair{result, (now() - start).count()};
    };

    const auto [healthy, healthyDuration] = scan();
    // Every icon but the hit-test-only one of an owner whose other icon its tree shows.
    EXPECT_EQ(healthy.size(), 152u);

    const Pid hung = desktop.pid("com.bench.app1");
    world->setResponding(hung, false);
    world->resetMessageCounts();
    const auto [result, duration] = scan();
    std::cout << "full scan, 1 ms per message: " << healthyDuration << " s; with one hung "
              << "application: " << duration << " s; " << world->totalMessageCount()
              << " messages (" << world->messageCount(AxMessage::hitTest) << " hit tests)\n";
    RecordProperty("healthySeconds", std::to_string(healthyDuration));
    RecordProperty("hungSeconds", std::to_string(duration));

    // The hung application costs the scan one messaging time-out (its children run in parallel
    // with everyone else's), not one per icon: its windows stand in for its icons, and no hit
    // test waits on it.
    EXPECT_GE(duration, 6.0);
    EXPECT_LT(duration, 6.0 + healthyDuration + 0.5);
    for (int k = 0; k < 3; ++k) {
        const std::string identity = "com.bench.app1::statusItem:" + std::to_string(k);
        EXPECT_NE(test::find(result, identity), nullptr) << identity;
    }
    EXPECT_EQ(world->messageCount(hung), 1u);
}

}  // namespace
}  // namespace tovelin
