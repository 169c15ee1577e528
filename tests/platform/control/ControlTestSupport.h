#pragma once
// A virtual-time loop, a private process context whose runtime folder is the test's own, and a
// way to run a real socket call from a background thread while the loop serves the server's
// requests.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/control/ControlFolder.h"
#include "platform/control/ControlServer.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/ProcessContext.h"
#include "platform/runtime/Runtime.h"

namespace tovelin::platform::control::testing {

class ControlTest : public ::testing::Test {
  protected:
    ControlTest() : loop_(MainLoop::makeVirtual()) {
        runtimeFolder_ = context_.root() + "/run";
        FileSystem::current()->createDirectory(runtimeFolder_, true, 0700);
        context_.context().environment["XDG_RUNTIME_DIR"] = runtimeFolder_;
    }

    /// Runs `fn` (which blocks on real sockets) off the main thread while the loop serves.
    template <class F>
    auto offMain(F fn) {
        auto task = background(std::move(fn));
        loop_->runUntil([&] { return task.isDone(); }, seconds(120));
        EXPECT_TRUE(task.isDone());
        return *task.result();
    }

    /// A server under a made-up pid (so several can run in one test process), answering with
    /// `handler`.
    std::unique_ptr<ControlServer> startServer(int pid, ControlRequestHandler handler,
                                               ControlServerOptions options = {}) {
        auto folder = prepareControlFolder();
        EXPECT_TRUE(folder) << folder.error().description();
        options.folder = *folder;
        options.processIdentifier = pid;
        if (options.identity.empty()) {
            options.identity = {{"pid", pid}};
        }
        auto server = ControlServer::start(std::move(options), std::move(handler));
        EXPECT_TRUE(server) << server.error().description();
        return server ? std::move(*server) : nullptr;
    }

    TemporaryProcessContext context_;
    std::unique_ptr<MainLoop> loop_;
    std::string runtimeFolder_;
};

/// Pids above the kernel's pid_max: never a running process.
inline constexpr int kDeadPid = 99999001;

}  // namespace tovelin::platform::control::testing
