/*
 * Takes a snapshot of the power sources from the current PowerWorld and looks up a source's
 * description within it. A lookup reads only the snapshot passed in, so later changes in the world
 * do not affect it.
 */
#include "platform/system/PowerSources.h"

#include "platform/desktop/PowerWorld.h"

namespace tovelin::platform::system {

std::optional<PowerSourcesInfo> copyPowerSourcesInfo() {
    auto world = desktop::PowerWorld::current();
    if (!world)
        return std::nullopt;
    auto list = world->snapshotList();
    if (!list)
        return std::nullopt;
    return PowerSourcesInfo(std::move(*list));
}

std::optional<PropertyList> powerSourceDescription(const PowerSourcesInfo& info,
                                                   const PropertyList& source) {
    // The list's entries are the descriptions themselves; a value from elsewhere is no source.
    const auto* entries = info.list().ifArray();
    if (!entries)
        return std::nullopt;
    for (const auto& entry : *entries) {
        // Entries are compared by value, so an equal copy of an entry is found too.
        if (entry == source)
            return entry;
    }
    return std::nullopt;
}

}  // namespace tovelin::platform::system
