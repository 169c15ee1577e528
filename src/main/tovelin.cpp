// The application's entry point. The simulated desktop stands for the machine the program runs
// on (the scenario given with `--desktop FILE`, else the built-in default); then the process
// entry runs as the application's own: the "--unregister" verb, the accessory policy and the dark
// appearance, the bundle-identifier check, the choice of delegate, SIGTERM ignored in the
// no-keychain automation mode, and the main loop on the real clocks until the application
// terminates or SIGINT or SIGTERM stops it. `--display [PORT]` also serves the display page (its
// address is printed on one line of standard output). The command line is read whole before
// anything starts: `--help` and `--version` print and exit 0, and an unknown option or a bad
// value prints what is wrong and the usage to standard error and exits 2.
//
// `tovelin tovelin://…` while Tovelin runs hands the URL to the running instance and exits; with
// none running it starts and opens the URL once launched, as the system does. Never two on one
// home: a launch that cannot hold the home's instance lock (app/TovelinInstanceLock.h) and
// cannot hand over to its holder says why and exits 1.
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
#include <variant>
#include <vector>

#include "app/RiziroDiriNotice.h"
#include "app/TerminationGuard.h"
#include "app/TovelinAppDelegate.h"
#include "app/TovelinCommandLine.h"
#include "app/TovelinControlService.h"
#include "app/TovelinInstanceLock.h"
#include "app/TovelinProcessEntry.h"
#include "onboarding/ApplicationImages.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/AssetCatalog.h"
#include "platform/appkit/Bundle.h"
#include "platform/control/ControlClient.h"
#include "platform/control/ControlFolder.h"
#include "platform/control/ControlProtocol.h"
#include "platform/display/Display.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/ProcessContext.h"
#include "platform/runtime/MainLoop.h"
#include "platform/runtime/Registry.h"
#include "platform/start/DesktopStart.h"

namespace {

using namespace tovelin;
using namespace tovelin::platform;

constexpr int kUsageExit = 2;

/// Interrupted atomic writes (a kill -9 between the temporary file and its rename) leave their
/// temporary files beside the target: cleared at every start from each folder the program
/// writes preference files into atomically. Tovelin's own settings folders are swept by the
/// persistence service when it loads them.
void sweepInterruptedWrites() {
    auto context = ProcessContext::current();
    const std::string preferences = context->preferencesDirectory();
    for (const std::string& folder :
         {preferences, preferences + "/ByHost", context->desktopRoot + "/Library/Preferences"}) {
        auto removed = FileSystem::current()->removeAbandonedTemporaryFiles(folder);
        if (removed && !removed->empty())
            fmt::print(stderr, "tovelin: removed {} temporary files of interrupted writes in {}\n",
                       removed->size(), folder);
    }
}

/// The page's key for a fixed port, kept from one run to the next so a page left open
/// reconnects when Tovelin is back at the same address. It lives beside the control socket, in
/// the folder only this user can reach (whoever can read it can already drive Tovelin through
/// that socket), readable by this user alone. None when it cannot be kept: a fresh key then.
std::optional<std::string> keptDisplayKey(int port) {
    auto folder = control::prepareControlFolder();
    if (!folder)
        return std::nullopt;
    auto files = FileSystem::current();
    const std::string path = fmt::format("{}/display-{}.key", *folder, port);
    if (auto kept = files->readFile(path);
        kept && kept->size() == 32 &&
        kept->find_first_not_of("0123456789abcdef") == std::string::npos)
        return *kept;
    std::string key = display::DisplayServer::makeToken();
    WriteOptions options;
    options.permissions = 0600;
    if (!files->writeFile(path, key, options))
        return std::nullopt;
    return key;
}

/// Hands the URL to a running instance: its exit status, or none when no instance runs. A
/// running instance that is too busy to take it is still running: this launch never starts a
/// second one beside it.
std::optional<int> handOverURL(const std::string& url) {
    control::RunningInstanceOptions options;
    options.excludingProcess = ProcessContext::current()->processIdentifier;
    options.timeout = std::chrono::seconds(10);
    auto reply = control::requestRunningInstance({{"command", "open"}, {"url", url}}, options);
    if (!reply) {
        if (control::isControlError(reply.error(), control::ControlErrorCode::notRunning))
            return std::nullopt;
        fmt::print(stderr, "tovelin: {}\n", reply.error().description());
        return 1;
    }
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

    // "--unregister" is the one verb, whatever stands beside it; the rest is read whole first.
    TovelinCommandLine line;
    if (!hasUnregisterArgument(arguments)) {
        auto parsed = TovelinCommandLine::parse(arguments);
        if (const auto* problem = std::get_if<std::string>(&parsed)) {
            fmt::print(stderr, "tovelin: {}\n\n{}", *problem, TovelinCommandLine::usage());
            return kUsageExit;
        }
        line = std::get<TovelinCommandLine>(parsed);
        if (line.help) {
            fmt::print("{}", TovelinCommandLine::usage());
            return 0;
        }
        if (line.version) {
            fmt::print("Tovelin {}\n", TOVELIN_VERSION);
            return 0;
        }
    }
    const auto& urls = line.urls;
    if (!urls.empty())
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
    auto desktop = start::startDesktop(line.scenarioPath);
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
    // One Tovelin per home, before anything of the application starts: a launch that cannot
    // hold the instance lock goes on only to hand over to the instance that holds it.
    const bool notice = shouldShowMacOS27Notice();
    const bool mayHandOver = !notice && !isNoKeychainAutomationMode();
    if (auto refused = TovelinInstanceLock::shared()->refusalBeforeLaunch(mayHandOver)) {
        fmt::print(stderr, "tovelin: {}\n", *refused);
        start::stopDesktop();
        return 1;
    }
    for (const auto& line : (*desktop)->describeMenuBar())
        fmt::print(stderr, "menu bar: {}\n", line);
    application->setActivationPolicy(appkit::ApplicationActivationPolicy::accessory);
    application->setAppearance(std::string("NSAppearanceNameDarkAqua"));
    addApplicationImages();
    application->setApplicationIconImage(appkit::AssetCatalog::image("AppIcon"));
    if (auto mismatch = bundleIdentifierMismatch(appkit::Bundle::main().bundleIdentifier())) {
        fmt::print(stderr, "Fatal error: {}\n", *mismatch);
        std::abort();
    }

    std::shared_ptr<display::Display> shownDisplay;
    sweepInterruptedWrites();
    if (auto port = line.displayPort) {
        display::Display::Options options;
        options.server.port = *port;
        if (*port != 0)
            options.server.token = keptDisplayKey(*port);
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
    if (notice) {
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
    const auto refused = TovelinInstanceLock::shared()->refusal();
    Registry::reset();
    start::stopDesktop();
    if (refused) {
        fmt::print(stderr, "tovelin: {}\n", *refused);
        return 1;
    }
    fmt::print(stderr, "tovelin stopped\n");
    return 0;
}
