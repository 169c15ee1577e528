#include "menubar/move/MenuBarOperationCoordinator.h"

namespace tovelin {

MenuBarOperationCoordinator::MoveGateVerdict MenuBarOperationCoordinator::moveGateVerdict(
    const StatusItemHealthSnapshot& s, bool requiresAlwaysHiddenSeparator) {
    if (!s.hasScreens)
        return MoveGateVerdict::noScreens;
    if (s.structure != StatusItemStructure::ready) {
        // Windows the system detached while the icons are hidden still carry a move of an icon
        // that is named exactly, as long as both own items stay visible.
        const bool imprecise = s.requestFlag.value_or(true);
        if (s.hidingPhase != StatusItemHidingPhase::hidden ||
            s.structure != StatusItemStructure::unattachedWindows || imprecise ||
            s.mainItemVisible != true || s.separatorVisible != true)
            return MoveGateVerdict::structureNotReady;
    } else if (s.hidingPhase == StatusItemHidingPhase::transitioning) {
        return MoveGateVerdict::hidingBusy;
    }
    if (s.bootstrapPhase == MenuBarBootstrapPhase::awaitingAnchor)
        return MoveGateVerdict::awaitingAnchor;
    if (requiresAlwaysHiddenSeparator && !s.hasAlwaysHiddenSeparator)
        return MoveGateVerdict::alwaysHiddenSeparatorUnavailable;
    if (s.moveInProgress)
        return MoveGateVerdict::moveInProgress;
    return MoveGateVerdict::ok;
}

}  // namespace tovelin
