/*
 * Groups icons by a normalized key, sorts each group into menu bar order and numbers its members;
 * the name function only formats a marker.
 */
#include "browse/BrowseDuplicates.h"

#include <algorithm>
#include <limits>

#include "platform/foundation/Text.h"

namespace tovelin {

namespace {

std::string duplicateKey(const RunningApp& app) {
    // " Sync" and "sync" of one bundle share a key; the same name in another bundle does not.
    return app.bundleId + "\n" + platform::lowercased(platform::trimmed(app.name));
}

}  // namespace

bool browseItemOrder(const RunningApp& a, const RunningApp& b) {
    // A missing position becomes the largest double, which sorts it last.
    const double xa = a.xPosition.value_or(std::numeric_limits<double>::max());
    const double xb = b.xPosition.value_or(std::numeric_limits<double>::max());
    if (xa != xb)
        return xa < xb;
    // Breaking ties by identity keeps the numbering independent of the input order when positions
    // are equal or missing.
    return a.uniqueId() < b.uniqueId();
}

BrowseDuplicateMarkers groupDuplicateIdentities(const std::vector<RunningApp>& apps) {
    std::map<std::string, std::vector<const RunningApp*>> groups;
    for (const RunningApp& app : apps)
        groups[duplicateKey(app)].push_back(&app);
    BrowseDuplicateMarkers markers;
    for (auto& [key, group] : groups) {
        // A single icon gets no marker, so its name stays plain.
        if (group.size() < 2)
            continue;
        std::stable_sort(group.begin(), group.end(), [](const RunningApp* a, const RunningApp* b) {
            return browseItemOrder(*a, *b);
        });
        const int total = static_cast<int>(group.size());
        for (int i = 0; i < total; ++i)
            markers[group[static_cast<std::size_t>(i)]->uniqueId()] = {i + 1, total};
    }
    return markers;
}

std::string duplicateDisplayName(const std::string& name,
                                 const std::optional<BrowseDuplicateMarker>& marker) {
    if (!marker)
        return name;
    return name + " " + std::to_string(marker->ordinal) + " of " + std::to_string(marker->total);
}

}  // namespace tovelin
