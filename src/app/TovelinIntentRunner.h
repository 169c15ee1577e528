#pragma once
// Performing the five intents (TovelinIntents.h) inside the running application: each reaches the
// central manager on the main thread and answers the intent's result, with a dialog text for the
// profile intent. The toggle returns before its effect has started; the others once they have
// done what they ask. Quick Search passes the reveal-authentication gate first, as the "search"
// URL command does, and stops there when it is refused. Main thread.
#include <optional>
#include <string>

#include "platform/runtime/Task.h"

namespace tovelin {

struct TovelinIntentResult {
    std::optional<std::string> dialog;
    /// The intent did nothing of what it was asked (no profile name, no such profile): the dialog
    /// says why. Shortcuts shows the dialog all the same; `tovelinctl` reports a failure.
    bool failed = false;
};

/// Performs the intent with this type name and parameter value (the empty text when none).
/// None for a name that is not one of the five.
platform::Async<std::optional<TovelinIntentResult>> performTovelinIntent(std::string typeName,
                                                                         std::string parameter);

}  // namespace tovelin
