#pragma once
// One click attempt of an icon activation and its answer: what the activation asks the click
// service to do, raced against a time-out (SearchService::performTimedClickAttempt). Plain values.
#include <optional>
#include <string>

#include "menubar/scan/RunningApp.h"
#include "platform/geometry/Geometry.h"

namespace tovelin {

struct SearchClickAttemptRequest {
    /// The resolved live item to click.
    RunningApp target;
    /// Where to click when the Accessibility path cannot be used (top-left global coordinates).
    std::optional<platform::Point> fallbackCenter;
    bool isRightClick = false;
    /// A synthesized click before the Accessibility actions.
    bool preferHardwareFirst = false;
    /// The fallback centre is current and may be clicked directly.
    bool allowImmediateFallbackCenter = false;
    /// The caller needs a reaction check to finish: the time-out is at least 1800 ms.
    bool requireObservableReaction = false;
};

struct SearchClickAttemptResult {
    /// The click service's success flag; false on time-out.
    bool success = false;
    /// The time-out won the race.
    bool timedOut = false;
    /// The click service's verification text, or "failed (timed out)".
    std::string verification;

    bool operator==(const SearchClickAttemptResult&) const = default;
};

}  // namespace tovelin
