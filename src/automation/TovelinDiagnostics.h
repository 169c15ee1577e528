#pragma once
// The application's one diagnostics service: the shared library's `VellDiagnosticsService` made
// on first use for "Tovelin" (log subsystem "com.tovelin.app", repository "Tovelin") with the
// application's state report as its settings summary. The Health tab's report and the About
// page's issue sheet use this same instance. Main thread for the collector; the service itself
// may be shared with any thread.
#include <memory>
#include <string>

#include "platform/runtime/Task.h"
#include "uikit/support/VellDiagnostics.h"

namespace tovelin {

/// The process-wide service (a test may install another through the registry first).
std::shared_ptr<VellDiagnosticsService> diagnosticsService();

/// The multi-line plain-text state report that becomes the report's settings summary; built on
/// the main thread in one pass, never fails.
platform::Async<std::string> collectSettingsSummary();

}  // namespace tovelin
