/*
 * Reads the optional list of timed changes out of one part of a scenario and checks each entry,
 * stopping at the first bad one, so a caller gets the full list or an error.
 */
#include "platform/desktop/TimedChanges.h"

#include <nlohmann/json.hpp>

namespace tovelin::platform::desktop {

Result<TimedChanges> readTimedChanges(const nlohmann::json& part,
                                      const std::function<bool(const nlohmann::json&)>& isKnown,
                                      const std::string& expected) {
    TimedChanges changes;
    auto list = part.find("changes");
    if (list == part.end())
        return changes;
    if (!list->is_array())
        return fail(makeError("Scenario", 1, "changes: expected a list"));
    for (std::size_t i = 0; i < list->size(); ++i) {
        const auto& change = (*list)[i];
        // For a non-object the end iterator is a placeholder; the tests below run left to right,
        // so it is never dereferenced.
        auto after = change.is_object() ? change.find("after") : change.end();
        if (!change.is_object() || after == change.end() || !after->is_number() ||
            after->get<double>() < 0 || after->get<double>() > 86400 || !isKnown(change))
            return fail(makeError("Scenario", 1,
                                  "changes[" + std::to_string(i) + "]: expected " + expected));
        // Keeps the list's order, without sorting by time.
        changes.emplace_back(after->get<double>(), change);
    }
    return changes;
}

}  // namespace tovelin::platform::desktop
