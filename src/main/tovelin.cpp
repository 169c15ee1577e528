// The application's entry point: the simulated desktop it runs on (the scenario given with
// `--desktop FILE`, else the built-in default), then the main loop on the real clocks, served
// until SIGINT or SIGTERM asks it to quit.
#include <fmt/core.h>
#include <pthread.h>

#include <atomic>
#include <csignal>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/ProcessContext.h"
#include "platform/runtime/MainLoop.h"
#include "platform/start/DesktopStart.h"

namespace {

std::optional<std::string> scenarioPath(const std::vector<std::string>& arguments) {
    for (size_t i = 1; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == "--desktop")
            return arguments[i + 1];
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tovelin::platform;
    const std::vector<std::string> arguments(argv, argv + argc);

    // The stop signals are blocked in every thread and taken by one watcher, which asks the loop
    // to quit: the loop then ends its current step and returns from run().
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    ProcessContext::install(
        std::make_shared<const ProcessContext>(ProcessContext::fromRealProcess(arguments)));
    auto loop = MainLoop::makeReal();

    auto desktop = start::startDesktop(scenarioPath(arguments));
    if (!desktop) {
        fmt::print(stderr, "tovelin: cannot start the desktop: {}\n", desktop.error().message);
        return 1;
    }
    for (const auto& line : (*desktop)->describeMenuBar())
        fmt::print(stderr, "menu bar: {}\n", line);

    std::atomic<bool> signalled{false};
    std::thread watcher([&] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        signalled = true;
        loop->quit();
    });

    fmt::print(stderr, "tovelin started\n");
    loop->run();

    // The loop may have quit for another reason: wake the watcher so it ends too.
    if (!signalled)
        pthread_kill(watcher.native_handle(), SIGTERM);
    watcher.join();
    start::stopDesktop();
    fmt::print(stderr, "tovelin stopped\n");
    return 0;
}
