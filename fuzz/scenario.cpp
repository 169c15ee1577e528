// Scenario files are written by hand: whatever one holds, loading must fail with a message or
// build a desktop that lays out, lists its windows, takes a drop and writes itself back. A desktop
// that loads is then started as the application starts it (made current on a virtual-clock loop,
// its keychain and login item filled from the scenario) and read the way the system reads it: the
// preloaded keychain items through the system's keychain door, the login item's status, and one
// full Accessibility scan of the menu bar, which must end in bounded virtual time even when an
// application in the scenario never answers.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <string_view>
#include <vector>

#include "menubar/scan/AccessibilityService.h"
#include "platform/appkit/Application.h"
#include "platform/desktop/Desktop.h"
#include "platform/desktop/Scenario.h"
#include "platform/desktop/StatusItemPreferences.h"
#include "platform/foundation/LogStore.h"
#include "platform/foundation/Preferences.h"
#include "platform/foundation/ProcessContext.h"
#include "platform/runtime/MainLoop.h"
#include "platform/runtime/Registry.h"
#include "platform/runtime/Task.h"
#include "platform/start/DesktopStart.h"
#include "platform/system/Keychain.h"
#include "platform/system/LoginItem.h"

namespace {

using namespace tovelin;
using namespace tovelin::platform;
using namespace tovelin::platform::desktop;
using Positions = std::vector<MenuBarItemPosition>;

// No log lines on stderr: the scans log every miss.
struct QuietLogs {
    QuietLogs() {
        logs->setEchoesToStandardError(false);
        LogStore::install(logs);
    }
    std::shared_ptr<LogStore> logs = std::make_shared<LogStore>(256);
};

// What the world answers without the system on top: layout, window list, a drop, a hit test and
// the scenario written back.
void exerciseWorld(const Scenario& scenario) {
    Desktop::Options options;
    options.preferences = std::make_shared<InMemoryStatusItemPreferences>();
    auto desktop = Desktop::make(scenario, options);
    (void)desktop->describeMenuBar();
    (void)desktop->windowList(false, false);
    auto items = desktop->statusItems();
    if (!items.empty()) {
        (void)desktop->dropStatusItem(items.back().id,
                                      desktop->toEventPoint(items.front().frame.center()));
        (void)desktop->statusItemAt({100, 5});
    }
    auto again = Scenario::fromJson(scenario.toJson());
    if (!again)
        std::abort();  // what loaded must write back out loadably
}

// Each preloaded item reads back with its own bytes.
void readKeychain() {
    auto keychain = system::Keychain::current();
    for (const auto& item : keychain->items()) {
        auto read = keychain->copyMatching({item.service, item.account, true});
        if (read.status == system::errSecSuccess && read.data != item.data)
            std::abort();
    }
    (void)system::LoginItem::current()->status();
}

// One full scan on the started desktop. A scenario may make every message wait out the messaging
// time-out, so the scan gets a virtual budget; past it, it is cancelled and must then end.
void scanMenuBar(MainLoop& loop) {
    auto service = std::make_shared<AccessibilityService>();
    auto scan = spawn([service]() -> Async<Positions> {
        Positions positions = co_await service->listMenuBarItemsWithPositions();
        co_return positions;
    });
    const auto done = [&] { return scan.isDone(); };
    if (!loop.runUntil(done, seconds(120))) {
        scan.cancel();
        if (!loop.runUntil(done, seconds(60)))
            std::abort();  // a cancelled scan that goes on
    }
    const Positions positions = scan.result().value_or(Positions{});
    if (!std::is_sorted(positions.begin(), positions.end(),
                        [](const auto& a, const auto& b) { return a.x < b.x; }))
        std::abort();  // the scan answers its positions ordered by x
}

void startAndScan(const Scenario& scenario) {
    auto preferences = std::make_shared<Preferences>();
    auto previousPreferences = Preferences::install(preferences);
    {
        auto loop = MainLoop::makeVirtual();
        Desktop::Options options;
        options.preferences = std::make_shared<InMemoryStatusItemPreferences>();
        auto desktop = Desktop::make(scenario, options);
        // A malformed keychain or login-item entry is an error; the desktop is current all the
        // same, and the system runs on it.
        (void)start::makeCurrent(desktop, scenario);
        Registry::reset();
        appkit::Application::resetShared();
        readKeychain();
        scanMenuBar(*loop);
        appkit::Application::resetShared();
        start::stopDesktop();
        desktop.reset();
    }
    Registry::reset();
    Preferences::install(previousPreferences);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QuietLogs quiet;
    auto scenario = Scenario::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!scenario)
        return 0;
    // A private home for each input (the start writes the Spaces setting there), so that no run
    // sees what an earlier one stored.
    TemporaryProcessContext context;
    exerciseWorld(*scenario);
    startAndScan(*scenario);
    return 0;
}
