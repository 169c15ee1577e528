#pragma once
// Lets one icon activation run at a time and drops quick repeats of the same icon. The search
// service owns one; an activation that `begin` accepts holds the gate until the service releases
// it (`SearchService::finishActivation`), on every path that took it. While it is held every other
// activation is refused, whichever icon it names; after a release the same icon is refused for
// the debounce interval, counted from the release, and any other icon is accepted at once.
// Main thread; a plain counter of state, no locks.
#include <optional>
#include <string>

#include "platform/foundation/Logger.h"
#include "platform/runtime/Time.h"

namespace tovelin {

class SearchActivationGate {
  public:
    explicit SearchActivationGate(double debounceInterval) : debounceInterval(debounceInterval) {}

    /// True when the caller now holds the gate for `appID` (an identity string); `label` (the
    /// icon's name) only shapes the log lines of a refusal.
    bool begin(const std::string& appID, const std::optional<std::string>& label,
               platform::Date now);
    /// Releases the gate after the activation of `appID` ended at `now`.
    void finish(const std::string& appID, platform::Date now);

    const double debounceInterval;
    const platform::Logger logger{"com.tovelin.app", "SearchActivationGate"};
    std::optional<std::string> inFlightAppID;
    std::optional<std::string> lastActivatedAppID;
    /// The distant past until the first release.
    platform::Date lastActivationAt{-63114076800.0};
};

}  // namespace tovelin
