#include "app/DuplicateInstanceHandoff.h"

#include <algorithm>
#include <charconv>

#include "platform/foundation/Text.h"

namespace tovelin {

std::optional<std::int64_t> bundleBuildNumber(const nlohmann::json* version) {
    if (version == nullptr || !version->is_string()) {
        return std::nullopt;
    }
    const std::string text =
        platform::trimmed(version->get<std::string>(), platform::TrimSet::whitespace);
    std::string_view digits = text;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty() ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    // Parsed with its sign so the lowest 64-bit value is reachable and anything past either end
    // is an overflow.
    const std::string signedDigits = (negative ? "-" : "") + std::string(digits);
    std::int64_t value = 0;
    const auto [end, error] =
        std::from_chars(signedDigits.data(), signedDigits.data() + signedDigits.size(), value);
    if (error != std::errc() || end != signedDigits.data() + signedDigits.size()) {
        return std::nullopt;
    }
    return value;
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
    if (!ours || !theirs || *theirs >= *ours) {
        return HandoffDecision::yield;
    }
    return HandoffDecision::takeOver;
}

std::optional<int> survivingInstanceToActivate(const std::vector<int>& survivorPids,
                                               int currentPid) {
    std::optional<int> lowest;
    for (int pid : survivorPids) {
        if (pid != currentPid && (!lowest || pid < *lowest)) {
            lowest = pid;
        }
    }
    return lowest;
}

}  // namespace tovelin
