#pragma once
// The hiding service: it hides the icons left of the separator by giving the separator (and the
// always-hidden separator) a length of 10000 points, shows them by giving back the short length,
// and re-hides them automatically after a delay. It publishes the current `HidingState`, which
// the zone classification and the manager read. One instance, owned by the manager; main thread.
//
// This header holds what the rest of the system reads of it today: the published state and the
// generation of the pending auto-rehide. Showing, hiding and the rehide timer join it as the
// status items grow.
#include <cstdint>

#include "menubar/statusitems/HidingState.h"
#include "platform/runtime/Published.h"

namespace tovelin {

class HidingService : public platform::ObservableObject {
  public:
    /// The published hiding state; observers receive every assignment.
    platform::Published<HidingState> state{this, HidingState::expanded};
    bool isAnimating = false;
    bool isTransitioning = false;
    /// Advanced by every schedule or cancel of the auto-rehide, so stale rehides stand down.
    std::uint64_t rehideGeneration = 0;
};

}  // namespace tovelin
