#include "automation/TovelinDiagnostics.h"

#include "platform/runtime/Registry.h"

namespace tovelin {

std::shared_ptr<VellDiagnosticsService> diagnosticsService() {
    return platform::Registry::instance<VellDiagnosticsService>([] {
        return std::make_shared<VellDiagnosticsService>("Tovelin", "com.tovelin.app", "Tovelin",
                                                        [] { return collectSettingsSummary(); });
    });
}

platform::Async<std::string> collectSettingsSummary() {
    // The sections of the state report (hiding, geometry, item health, preferences, settings and
    // the scanner's diagnostics) are written by the Health tab's report; until then the summary
    // says only that it is the application's.
    co_return std::string("Tovelin state report");
}

}  // namespace tovelin
