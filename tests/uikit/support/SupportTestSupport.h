#pragma once
// What the support screens' tests share: the library's desktop fixture, a way to finish a
// coroutine on the virtual clock, and a diagnostics service whose settings summary is known.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../UikitTestSupport.h"
#include "platform/runtime/Runtime.h"
#include "uikit/support/VellDiagnostics.h"

namespace tovelin::test {

/// Runs the loop until the task ends (a virtual minute at most) and gives its value.
template <class T>
T finishTask(TestDesktop& desktop, const platform::Task<T>& task) {
    EXPECT_TRUE(desktop.runUntil([&] { return task.isDone(); }, 60));
    return task.result().value_or(T{});
}

inline platform::Async<VellDiagnosticReport> collect(
    std::shared_ptr<const VellDiagnosticsService> service) {
    VellDiagnosticReport report = co_await service->collectDiagnostics();
    co_return report;
}

inline std::shared_ptr<const VellDiagnosticsService> makeService(std::string summary = "state") {
    return std::make_shared<const VellDiagnosticsService>(
        "Tovelin", "com.tovelin.app", "Tovelin", [summary] { return collectedText(summary); });
}

}  // namespace tovelin::test
