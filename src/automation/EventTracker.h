#pragma once
// The usage-event sender: one HTTP POST per reported moment of the application's life (a launch,
// a manual update check, an update found, an update being installed) to the event endpoint, with
// everything it reports in the query. No answer is read and no failure reaches the caller. Until
// an endpoint's base address is configured nothing is sent at all.
//
// One process-wide instance; `trackEvent` is virtual so that tests can stand in for it. Callers
// run it in a task of its own so that nothing waits for it. Main thread (the request itself runs
// in background work).
#include <memory>
#include <optional>
#include <string>

#include "platform/runtime/Task.h"

namespace tovelin {

class EventTracker {
  public:
    static std::shared_ptr<EventTracker> shared();
    virtual ~EventTracker() = default;

    /// Sends `event`, with the update's version and build when given and not empty.
    virtual platform::Async<void> trackEvent(std::string event,
                                             std::optional<std::string> targetVersion,
                                             std::optional<std::string> targetBuild);

    /// Scheme and host of the event endpoint ("https://events.example"); none sends nothing.
    std::optional<std::string> endpointBaseAddress;
};

}  // namespace tovelin
