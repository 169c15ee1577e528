// The application's entry point. The simulated desktop stands for the machine the program runs
// on (the scenario given with `--desktop FILE`, else the built-in default); then the process
// entry runs as the application's own: the "--unregister" verb, the accessory policy and the dark
// appearance, the bundle-identifier check, the choice of delegate, SIGTERM ignored in the
// no-keychain automation mode, and the main loop on the real clocks until the application
// terminates or SIGINT or SIGTERM stops it. `--display [PORT]` also serves the display page (its
// address is printed on one line of standard output).
//
// `tovelin tovelin://…` while Tovelin runs hands the URL to the running instance and exits; with
// none running it starts and opens the URL once launched, as the system does.
#include <fmt/core.h>
#include <pthread.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/RiziroDiriNotice.h"
#include "app/TerminationGuard.h"
#include "app/TovelinAppDelegate.h"
#include "app/TovelinControlService.h"
#include "app/TovelinProcessEntry.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/Bundle.h"
#include "platform/control/ControlClient.h"
#include "platform/control/ControlProtocol.h"
#include "platform/display/Display.h"
#include "platform/foundation/ProcessContext.h"
#include "platform/runtime/MainLoop.h"
#include "platform/runtime/Registry.h"
#include "platform/start/DesktopStart.h"

namespace {

using namespace tovelin;
using namespace tovelin::platform;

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

/// The "tovelin:" URLs among the arguments, as the system hands them to a launch.
std::vector<std::string> urlArguments(const std::vector<std::string>& arguments) {
    std::vector<std::string> urls;
    for (size_t i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == "--desktop") {
            ++i;
            continue;
        }
        if (arguments[i].rfind("tovelin:", 0) == 0)
            urls.push_back(arguments[i]);
    }
    return urls;
}

/// Hands the URL to a running instance: its exit status, or none when no instance runs.
std::optional<int> handOverURL(const std::string& url) {
    auto instances = control::discoverInstances(ProcessContext::current()->processIdentifier);
    if (!instances)
        return std::nullopt;
    auto target = control::primaryInstance(*instances);
    if (!target)
        return std::nullopt;
    auto reply = control::sendControlRequest(
        target->socketPath, {{"command", "open"}, {"url", url}}, std::chrono::seconds(10));
    if (!reply)
        return std::nullopt;
    if (auto outcome = control::replyOutcome(*reply); !outcome) {
        fmt::print(stderr, "tovelin: {}\n", outcome.error().description());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv, argv + argc);
    ProcessContext::install(
        std::make_shared<const ProcessContext>(ProcessContext::fromRealProcess(arguments)));

    const auto urls = urlArguments(arguments);
    if (!urls.empty() && !hasUnregisterArgument(arguments))
        if (auto handed = handOverURL(urls.front()))
            return *handed;

    // The stop signals are blocked in every thread and taken by one watcher, which stops the
    // loop. In the no-keychain automation mode SIGTERM is ignored instead: the application then
    // ends only through a termination it accepts.
    const bool ignoreTerm = isNoKeychainAutomationMode() && !shouldShowMacOS27Notice();
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    if (ignoreTerm)
        std::signal(SIGTERM, SIG_IGN);
    else
        sigaddset(&stopSignals, SIGTERM);
    // SIGUSR1 only wakes the watcher when the loop ended for another reason.
    sigaddset(&stopSignals, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    auto loop = MainLoop::makeReal();
    auto desktop = start::startDesktop(scenarioPath(arguments));
    if (!desktop) {
        fmt::print(stderr, "tovelin: cannot start the desktop: {}\n", desktop.error().message);
        return 1;
    }

    auto application = appkit::Application::shared();
    if (hasUnregisterArgument(arguments)) {
        int status = unregisterFromBackgroundServices(std::cout);
        start::stopDesktop();
        return status;
    }
    for (const auto& line : (*desktop)->describeMenuBar())
        fmt::print(stderr, "menu bar: {}\n", line);
    application->setActivationPolicy(appkit::ApplicationActivationPolicy::accessory);
    application->setAppearance(std::string("NSAppearanceNameDarkAqua"));
    if (auto mismatch = bundleIdentifierMismatch(appkit::Bundle::main().bundleIdentifier())) {
        fmt::print(stderr, "Fatal error: {}\n", *mismatch);
        std::abort();
    }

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
        if (signal != SIGUSR1) {
            signalled = true;
            loop->quit();
        }
    });

    std::shared_ptr<appkit::ApplicationDelegate> delegate;
    std::unique_ptr<control::ControlServer> server;
    if (shouldShowMacOS27Notice()) {
        delegate = std::make_shared<RiziroDiriNoticeDelegate>();
    } else {
        // Listening before the launch, so another instance finds this one from its first moment.
        auto started = TovelinControlService::start();
        if (started)
            server = std::move(*started);
        else
            fmt::print(stderr, "tovelin: no control socket: {}\n", started.error().description());
        delegate = std::make_shared<TovelinAppDelegate>();
    }
    application->setDelegate(delegate);
    loop->post([application, urls] {
        application->finishLaunching();
        if (!urls.empty())
            application->openURLs(urls);
    });

    fmt::print(stderr, "tovelin started\n");
    loop->run();

    if (!signalled)
        pthread_kill(watcher.native_handle(), SIGUSR1);
    watcher.join();
    if (server)
        server->stop();
    application->setDelegate({});
    delegate.reset();
    shownDisplay.reset();
    loop.reset();
    Registry::reset();
    start::stopDesktop();
    fmt::print(stderr, "tovelin stopped\n");
    return 0;
}
