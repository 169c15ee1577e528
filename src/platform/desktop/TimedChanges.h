#pragma once
// A scenario's timeline for one part of the machine (its Wi-Fi, its Focus modes): a list of
// changes, each an object with "after" (seconds from the start, 0 to 86400) and what happens then.
// The part says which changes it knows; the start of the desktop schedules them on the loop.
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Result.h"

namespace tovelin::platform::desktop {

using TimedChanges = std::vector<std::pair<double, nlohmann::json>>;

/// The "changes" member of `part` (none: no changes). A list entry that is no object, has no
/// valid "after" or is not a change `isKnown` accepts is an error "changes[i]: expected …" with
/// `expected` describing the form.
Result<TimedChanges> readTimedChanges(const nlohmann::json& part,
                                      const std::function<bool(const nlohmann::json&)>& isKnown,
                                      const std::string& expected);

}  // namespace tovelin::platform::desktop
