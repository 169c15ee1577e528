// What the browse views ask of the move engine before its moves exist: a zone move and a reorder
// are refused, with a line in the log, so the views show the move as failed and change nothing.
#include "menubar/move/MenuBarIconReorderWorkflow.h"
#include "menubar/move/MenuBarMoveQueueWorkflow.h"
#include "platform/foundation/Logger.h"

namespace tovelin {

platform::Async<std::optional<platform::Task<bool>>> MenuBarMoveQueueWorkflow::enqueueZoneMove(
    RunningApp app, MenuBarZoneMoveRequest request, MenuBarPhysicalMoveOrigin origin) {
    platform::Logger{"com.tovelin.app", "MenuBarMoveQueueWorkflow"}.error(
        "Zone move %{public}s of %{private}s (%{public}s) refused: no move engine",
        rawValue(request), app.uniqueId(), rawValue(origin));
    co_return std::nullopt;
}

bool MenuBarIconReorderWorkflow::reorderIcon(const Request& request) {
    platform::Logger{"com.tovelin.app", "MenuBarIconReorderWorkflow"}.error(
        "Reorder of %{private}s refused: no move engine", request.sourceBundleID);
    return false;
}

}  // namespace tovelin
