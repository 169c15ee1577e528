/*
 * Registers the diagnostics service with a collector that only forwards to the state report, so
 * the text is built when the collector runs, not when the service is made.
 */
#include "automation/TovelinDiagnostics.h"

#include "automation/StateReport.h"
#include "platform/runtime/Registry.h"

namespace tovelin {

std::shared_ptr<VellDiagnosticsService> diagnosticsService() {
    return platform::Registry::instance<VellDiagnosticsService>([] {
        return std::make_shared<VellDiagnosticsService>("Tovelin", "com.tovelin.app", "Tovelin",
                                                        [] { return collectSettingsSummary(); });
    });
}

platform::Async<std::string> collectSettingsSummary() {
    co_return co_await collectStateReport();
}

}  // namespace tovelin
