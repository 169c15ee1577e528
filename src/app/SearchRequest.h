#pragma once
// The search a person asks for from outside the menu bar — the "search" URL command and the Quick
// Search intent — as one flow, so that its authentication gate is the same on both doors: when
// the settings require it the person authenticates once ("Unlock hidden icons"), and a refusal
// (or a prompt already open) ends the request with nothing revealed and no window opened; then
// the hidden icons are revealed for the search without a second prompt, and the browse window
// opens on the Icon Panel with the search text, trimmed (a request without one leaves the search
// field as it was). Main thread.
#include <optional>
#include <string>

#include "platform/runtime/Task.h"

namespace tovelin {

/// `refusedLog` is the default-level line logged when the authentication is refused.
platform::Async<void> performSearchRequest(std::optional<std::string> query,
                                           std::string refusedLog);

}  // namespace tovelin
