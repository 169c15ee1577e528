#pragma once
// The icons of one scan split into the three zones, each list in the order of the input.
// A plain value.
#include <vector>

#include "menubar/scan/RunningApp.h"

namespace tovelin {

struct SearchClassifiedApps {
    std::vector<RunningApp> visible;
    std::vector<RunningApp> hidden;
    std::vector<RunningApp> alwaysHidden;

    bool operator==(const SearchClassifiedApps&) const = default;
};

}  // namespace tovelin
