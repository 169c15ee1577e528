#pragma once
// Who survives when Tovelin is launched while another instance of the same bundle runs: the
// build numbers read from the bundles, and the decision the launch takes once its grace period
// is over. Pure functions; the delegate feeds them the running applications it finds. Any thread.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

namespace tovelin {

/// "CFBundleVersion" read as a whole decimal number: text, white space (not line ends) trimmed at
/// both ends, an optional "+" or "-", digits only, within the 64-bit range; none otherwise (and
/// for a missing value).
std::optional<std::int64_t> bundleBuildNumber(const nlohmann::json* version);

/// The largest of the readable build numbers; none when none was readable.
std::optional<std::int64_t> highestBuildNumber(
    const std::vector<std::optional<std::int64_t>>& buildNumbers);

enum class HandoffDecision {
    keep,      // the other instance is gone: this launch lives on
    yield,     // activate the surviving instance and terminate this launch
    takeOver,  // this launch is newer: ask the survivors to terminate and live on
};

/// The decision after the grace period, from the instances seen at launch and those still
/// running, this launch's build number and the survivors' highest one. An unreadable number on
/// either side yields, so an update never fights a build it cannot compare with.
HandoffDecision decideHandoff(bool othersAtLaunch, bool survivors, std::optional<std::int64_t> ours,
                              std::optional<std::int64_t> theirs);

/// The process to activate when yielding: the lowest pid other than ours; none when none.
std::optional<int> survivingInstanceToActivate(const std::vector<int>& survivorPids,
                                               int currentPid);

}  // namespace tovelin
