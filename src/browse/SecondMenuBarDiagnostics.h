#pragma once
// What the browse window last did, as the support report and the activation-diagnostics script
// command print it ("secondMenuBar:" and one line per field). A plain value kept by the browse
// window controller; the ISO texts come from the search service's timestamp function.
#include <cstdint>
#include <string>

namespace tovelin {

struct SecondMenuBarDiagnostics {
    std::string showRequestedAt = "never";
    std::string currentMode = "nil";
    bool windowVisible = false;
    std::string windowFrame = "nil";
    bool refreshForced = false;
    std::int64_t visibleCount = 0;
    std::int64_t hiddenCount = 0;
    std::int64_t alwaysHiddenCount = 0;
    std::int64_t relayoutPassCount = 0;
    std::string lastRelayoutAt = "never";
    std::string lastRelayoutReason = "none";

    /// Twelve lines, "secondMenuBar:" first, without a final line feed.
    std::string reportText() const;
    bool operator==(const SecondMenuBarDiagnostics&) const = default;
};

}  // namespace tovelin
