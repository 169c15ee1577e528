#include "menubar/move/MenuBarAlwaysHiddenIconMoveWorkflow.h"

#include "platform/foundation/Logger.h"

namespace tovelin {

namespace {

const platform::Logger kLog{"com.tovelin.app", "MenuBarAlwaysHiddenIconMoveWorkflow"};

}  // namespace

// The moves across the always-hidden separator come with the pins; until then they are refused
// before anything is shown or dragged.
bool MenuBarAlwaysHiddenIconMoveWorkflow::moveIconAlwaysHidden(Request request, bool toAlwaysHidden,
                                                               bool alwaysHiddenSeparatorAwaited) {
    (void)alwaysHiddenSeparatorAwaited;
    kLog.error(
        "moveIconAlwaysHidden refused for %{private}s (toAlwaysHidden=%{bool,public}d): "
        "always-hidden moves are not available",
        request.bundleID, toAlwaysHidden);
    return false;
}

bool MenuBarAlwaysHiddenIconMoveWorkflow::moveIconFromAlwaysHiddenToHidden(Request request) {
    kLog.error(
        "moveIconFromAlwaysHiddenToHidden refused for %{private}s: always-hidden moves are "
        "not available",
        request.bundleID);
    return false;
}

}  // namespace tovelin
