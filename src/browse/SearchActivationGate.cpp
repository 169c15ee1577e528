/*
 * Keeps the identity in flight and the last one released; `begin` checks both, and a refusal
 * changes neither.
 */
#include "browse/SearchActivationGate.h"

namespace tovelin {

bool SearchActivationGate::begin(const std::string& appID, const std::optional<std::string>& label,
                                 platform::Date now) {
    if (inFlightAppID) {
        if (label)
            logger.info("Skipping activation for %{private}s: %{private}s is already in progress",
                        *label, *inFlightAppID);
        else
            logger.info("Skipping activation: %{private}s is already in progress", *inFlightAppID);
        return false;
    }
    // With an interval of 0.5, the same icon is refused 0.3 seconds after its release and accepted
    // at exactly 0.5.
    if (lastActivatedAppID == appID && now.timeIntervalSince(lastActivationAt) < debounceInterval) {
        logger.info("Debounced duplicate activation for %{private}s", label.value_or(appID));
        return false;
    }
    inFlightAppID = appID;
    return true;
}

void SearchActivationGate::finish(const std::string& appID, platform::Date now) {
    // Emptied whatever `appID` says; the argument only feeds the debounce.
    inFlightAppID.reset();
    lastActivatedAppID = appID;
    lastActivationAt = now;
}

}  // namespace tovelin
