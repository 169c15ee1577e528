// The application's entry point: the simulated desktop it runs on (the scenario given with
// `--desktop FILE`, else the built-in default), the display page when `--display [PORT]` asks for
// it (its address is printed on one line of standard output), then the main loop on the real
// clocks, served until SIGINT or SIGTERM asks it to quit.
#include <fmt/core.h>
#include <pthread.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/display/Display.h"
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

/// `--display` with an optional port (0, any free port, when none follows).
std::optional<int> displayPort(const std::vector<std::string>& arguments) {
    for (size_t i = 1; i < arguments.size(); ++i) {
        if (arguments[i] != "--display")
            continue;
        if (i + 1 < arguments.size()) {
            const std::string& next = arguments[i + 1];
            if (!next.empty() && next.size() <= 5 &&
                next.find_first_not_of("0123456789") == std::string::npos) {
                int port = std::stoi(next);
                if (port <= 65535)
                    return port;
            }
        }
        return 0;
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

    std::shared_ptr<display::Display> shownDisplay;
    if (auto port = displayPort(arguments)) {
        display::Display::Options options;
        options.server.port = *port;
        auto started = display::Display::start(*desktop, options);
        if (!started) {
            fmt::print(stderr, "tovelin: cannot start the display: {}\n", started.error().message);
            return 1;
        }
        shownDisplay = *started;
        fmt::print("tovelin: the display is at {}\n", shownDisplay->address());
        std::fflush(stdout);
    }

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
    shownDisplay.reset();
    start::stopDesktop();
    fmt::print(stderr, "tovelin stopped\n");
    return 0;
}
