#pragma once
// Icons that cannot be told apart by application and name: two or more icons of one application
// with the same name (trimmed, lower-cased) get a marker, numbered from left to right in the menu
// bar ("Sync 2 of 2"). The Icon Panel computes the markers over the list it shows; the second
// menu bar's tiles use the same marker and name text. Pure; main thread.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "menubar/scan/RunningApp.h"

namespace tovelin {

struct BrowseDuplicateMarker {
    int ordinal = 1;  // 1-based place in the group, in `browseItemOrder`
    int total = 2;    // never less than 2
    bool operator==(const BrowseDuplicateMarker&) const = default;
};

/// Identity string → marker, for the icons of groups of two or more.
using BrowseDuplicateMarkers = std::map<std::string, BrowseDuplicateMarker>;

BrowseDuplicateMarkers groupDuplicateIdentities(const std::vector<RunningApp>& apps);
/// Left to right by position (unpositioned icons last), then by identity string.
bool browseItemOrder(const RunningApp& a, const RunningApp& b);
/// "Sync", or "Sync 2 of 3" with a marker.
std::string duplicateDisplayName(const std::string& name,
                                 const std::optional<BrowseDuplicateMarker>& marker);

}  // namespace tovelin
