#pragma once
// A virtual-time loop per test and a trace of what happened when.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/runtime/Runtime.h"

namespace tovelin::platform::testing {

class VirtualLoopTest : public ::testing::Test {
  protected:
    VirtualLoopTest() : loop(MainLoop::makeVirtual()), start(loop->now()) {}

    /// Seconds of virtual time since the test began.
    double elapsed() const { return (loop->now() - start).count(); }

    /// Thread-safe trace of labelled events.
    void note(const std::string& what) {
        std::lock_guard lock(traceMutex);
        trace.push_back(what);
    }
    std::vector<std::string> takeTrace() {
        std::lock_guard lock(traceMutex);
        return std::exchange(trace, {});
    }

    std::unique_ptr<MainLoop> loop;
    Instant start;
    std::mutex traceMutex;
    std::vector<std::string> trace;
};

}  // namespace tovelin::platform::testing
