#pragma once
// The usage-event sender: one HTTP POST per reported moment of the application's life (a launch,
// a manual update check, an update found, an update being installed) to the event endpoint, with
// everything it reports in the query. No answer is read and no failure reaches the caller.
//
// The endpoint's base address (scheme, host, optional port and path, "https://events.example")
// is read from the application's defaults under `kEndpointDefaultsKey` at each event; while the
// key is unset, empty or not an http(s) address nothing is sent at all.
//
// One process-wide instance; `trackEvent` is virtual so that tests can stand in for it. Callers
// run it in a task of its own so that nothing waits for it. Main thread (the request itself runs
// in background work).
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Http.h"
#include "platform/runtime/Task.h"

namespace tovelin {

class EventTracker {
  public:
    /// Where the endpoint's base address is set (application domain "com.tovelin.app").
    static constexpr const char* kEndpointDefaultsKey = "Tovelin_UsageEventEndpoint";
    /// The event of every start-up.
    static constexpr const char* kLaunchEvent = "app_launch_v1";

    static std::shared_ptr<EventTracker> shared();
    virtual ~EventTracker() = default;

    /// Sends `event`, with the update's version and build when given and not empty.
    virtual platform::Async<void> trackEvent(std::string event,
                                             std::optional<std::string> targetVersion,
                                             std::optional<std::string> targetBuild);

    /// The request `trackEvent` sends now: POST to "<base>/api/event" with the query items sorted
    /// by name, a 10 s time-out. None while no endpoint is set or its address forms no URL.
    static std::optional<platform::HttpRequest> eventRequest(
        const std::string& event, const std::optional<std::string>& targetVersion,
        const std::optional<std::string>& targetBuild);
};

}  // namespace tovelin
