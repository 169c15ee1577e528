// What the running application costs while nobody uses it: `tovelin`'s launch on the default
// desktop (the application delegate, the manager, its status items, the control socket), then,
// after the first hide, 60 s on the real clock with nothing happening. Reported: the main loop's
// timer and sleep wakeups per minute by the place in the source that scheduled them, the CPU time
// of those 60 s, and the resident memory at their start and end. The home and runtime folders are
// fresh temporary ones, so a run starts as a first launch would and leaves nothing behind.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "app/MenuBarManager.h"
#include "app/TovelinAppDelegate.h"
#include "app/TovelinControlService.h"
#include "menubar/statusitems/HidingService.h"
#include "platform/appkit/Application.h"
#include "platform/foundation/LogStore.h"
#include "platform/foundation/ProcessContext.h"
#include "platform/runtime/MainLoop.h"
#include "platform/runtime/Registry.h"
#include "platform/start/DesktopStart.h"

namespace {

using namespace tovelin;
using namespace tovelin::platform;

constexpr double kIdleSeconds = 60;

double cpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double residentMegabytes() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

void BM_IdleAfterFirstHide(benchmark::State& state) {
    namespace fs = std::filesystem;
    auto root = fs::temp_directory_path() / ("tovelin-idle-" + std::to_string(::getpid()));
    fs::create_directories(root / "home");
    fs::create_directories(root / "run");
    fs::permissions(root / "run", fs::perms::owner_all);
    auto context = std::make_shared<ProcessContext>(ProcessContext::fromRealProcess({"tovelin"}));
    context->home = (root / "home").string();
    context->temporaryDirectory = context->home;
    context->desktopRoot = context->home + "/.tovelin/desktop";
    context->environment["XDG_RUNTIME_DIR"] = (root / "run").string();
    context->environment["TOVELIN_UI_TESTING"] = "1";
    auto previousContext = ProcessContext::install(context);
    auto logs = std::make_shared<LogStore>();
    logs->setEchoesToStandardError(false);
    auto previousLogs = LogStore::install(logs);

    for (auto _ : state) {
        auto loop = MainLoop::makeReal();
        auto desktop = start::startDesktop(std::nullopt);
        if (!desktop) {
            state.SkipWithError("the desktop did not start");
            break;
        }
        auto server = TovelinControlService::start();
        auto application = appkit::Application::shared();
        auto delegate = std::make_shared<TovelinAppDelegate>();
        application->setDelegate(delegate);
        application->finishLaunching();
        auto manager = MenuBarManager::shared();
        bool hidden = loop->runUntil(
            [&] { return manager->hidingService->state.peek() == HidingState::hidden; },
            seconds(30));
        if (!hidden) {
            state.SkipWithError("the first hide did not come");
            break;
        }

        auto firingsBefore = loop->timerFirings();
        double cpuBefore = cpuSeconds();
        double rssBefore = residentMegabytes();
        loop->runFor(seconds(kIdleSeconds));
        double cpu = cpuSeconds() - cpuBefore;
        double rssAfter = residentMegabytes();

        double perMinute = 60.0 / kIdleSeconds;
        double total = 0;
        std::printf("Idle wakeups per minute by source:\n");
        for (const auto& [source, count] : loop->timerFirings()) {
            auto before = firingsBefore.find(source);
            double fired =
                static_cast<double>(count) - (before == firingsBefore.end() ? 0.0 : before->second);
            if (fired <= 0)
                continue;
            std::printf("  %8.1f  %s\n", fired * perMinute, source.c_str());
            state.counters["wakeups/min " + source] = fired * perMinute;
            total += fired * perMinute;
        }
        state.counters["wakeups/min total"] = total;
        state.counters["cpu s"] = cpu;
        state.counters["rss MB start"] = rssBefore;
        state.counters["rss MB end"] = rssAfter;

        if (server)
            (*server)->stop();
        application->setDelegate({});
        delegate.reset();
        manager.reset();
        loop.reset();
        Registry::reset();
        appkit::Application::resetShared();
        start::stopDesktop();
    }

    LogStore::install(previousLogs);
    ProcessContext::install(previousContext);
    std::error_code ignored;
    fs::remove_all(root, ignored);
}
BENCHMARK(BM_IdleAfterFirstHide)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
