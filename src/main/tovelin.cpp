// The application's entry point: the main loop on the real clocks, served until SIGINT or SIGTERM
// asks it to quit.
#include <fmt/core.h>
#include <pthread.h>

#include <atomic>
#include <csignal>
#include <thread>

#include "platform/runtime/MainLoop.h"

int main() {
    using tovelin::platform::MainLoop;

    // The stop signals are blocked in every thread and taken by one watcher, which asks the loop
    // to quit: the loop then ends its current step and returns from run().
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    auto loop = MainLoop::makeReal();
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
    fmt::print(stderr, "tovelin stopped\n");
    return 0;
}
