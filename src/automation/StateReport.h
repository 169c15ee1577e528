#pragma once
// The plain-text state report support staff read when icons stand in the wrong place, hiding does
// nothing or the program's own status items vanished: lines of a key, a colon, a blank and a
// value, in sections — the hiding state and policy flags, the positions the geometry resolver
// sees, the health checks of the own status items, their buttons, the stored preferences behind
// their positions, the relevant settings, and the diagnostics blocks of the Accessibility scanner,
// the last icon activation and the browse window.
//
// The program never shows or sends this text itself: `collectStateReport` is what the shared
// diagnostics service's settings collector (`collectSettingsSummary`) returns; the service puts it
// into its report as the settings summary and redacts it there, like every other part. Anything
// that reaches a person goes through that service; do not copy this text anywhere directly.
//
// Every call reads the current state afresh and keeps nothing. The text is built on the main
// thread in one pass, so all its values belong to one moment. Unknown values print "nil" (or
// "none", "unknown" where the line says so); the text ends without a line feed.
#include <optional>
#include <string>

#include "platform/geometry/Geometry.h"
#include "platform/runtime/Task.h"

namespace tovelin {

class MenuBarManager;

/// "x=%.1f y=%.1f w=%.1f h=%.1f" of a rectangle's origin and size; "nil" without one. The one
/// frame format of every diagnostics text.
std::string describeFrame(const std::optional<platform::Rect>& frame);

/// `n` spaces before every line of `text` (empty ones too), the line feeds kept.
std::string indentLines(const std::string& text, int n);

/// The report of `manager` and the shared services, now. Main thread.
std::string stateReportText(MenuBarManager& manager);

/// The settings collector's text: the report of the shared manager, built on the
/// main thread whichever thread awaits it. Never fails; empty only once the main loop has gone.
platform::Async<std::string> collectStateReport();

}  // namespace tovelin
