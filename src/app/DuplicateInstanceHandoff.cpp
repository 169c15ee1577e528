/*
 * Settles which copy of the program lives on when a second one starts. Build numbers are parsed
 * from the bundles' version values, the readable ones reduced to the highest, and that one weighed
 * against this launch's own. The functions work on their arguments alone, so the caller gathers
 * the versions and pids first.
 */
#include "app/DuplicateInstanceHandoff.h"

#include <nlohmann/json.hpp>

#include "platform/foundation/Text.h"

namespace tovelin {

std::optional<std::int64_t> bundleBuildNumber(const nlohmann::json* version) {
    if (version == nullptr || !version->is_string()) {
        return std::nullopt;
    }
    const std::string text =
        platform::trimmed(version->get<std::string>(), platform::TrimSet::whitespace);
    return platform::decimalInteger(text);
}

std::optional<std::int64_t> highestBuildNumber(
    const std::vector<std::optional<std::int64_t>>& buildNumbers) {
    std::optional<std::int64_t> highest;
    for (const auto& number : buildNumbers) {
        if (number && (!highest || *number > *highest)) {
            highest = number;
        }
    }
    return highest;
}

HandoffDecision decideHandoff(bool othersAtLaunch, bool survivors, std::optional<std::int64_t> ours,
                              std::optional<std::int64_t> theirs) {
    if (!othersAtLaunch || !survivors) {
        return HandoffDecision::keep;
    }
    // A tie yields as well, so of two equal builds the later launch ends: ours 120 against 120
    // yields, ours 121 against 120 takes over.
    if (!ours || !theirs || *theirs >= *ours) {
        return HandoffDecision::yield;
    }
    return HandoffDecision::takeOver;
}

std::optional<int> survivingInstanceToActivate(const std::vector<int>& survivorPids,
                                               int currentPid) {
    std::optional<int> lowest;
    for (int pid : survivorPids) {
        // Our own pid may be in the list and is skipped, so a launch is not told to activate
        // itself.
        if (pid != currentPid && (!lowest || pid < *lowest)) {
            lowest = pid;
        }
    }
    return lowest;
}

}  // namespace tovelin
