#pragma once
// What a move that failed owes the person: the icon in the section it stood in before. A drop that
// landed a slot off, or a lane the desktop would not let the icon rest in, can leave the icon in a
// third section (or in the one asked, unseen by every check); a move reported failed must then
// take it back, or the person's arrangement changes behind a failure. Main thread, inside the move
// task, with every section the move showed still shown.
#include <cstdint>
#include <optional>
#include <string>

#include "menubar/move/MenuBarMoveVerifier.h"
#include "menubar/move/MenuBarPhysicalMoveOrigin.h"
#include "platform/geometry/Geometry.h"
#include "platform/runtime/Task.h"

namespace tovelin {

class MenuBarManager;

class MenuBarFailedMoveRestore {
  public:
    using Zone = MenuBarMoveVerifier::Zone;

    /// The moved icon, and how the move dragged it. Where the icon was last seen plays no part:
    /// it moved since, and only an exact identity is dragged again.
    struct Icon {
        std::string bundleID;
        std::optional<std::string> menuExtraId;
        std::optional<std::int64_t> statusItemIndex;
        MenuBarPhysicalMoveOrigin physicalMoveOrigin =
            MenuBarPhysicalMoveOrigin::explicitUserAction;
        /// Where the pointer goes back after a drag (event coordinates).
        platform::Point pointerPosition;
        std::optional<platform::Rect> referenceScreenFrame;
    };

    /// The section the icon stands in now, read from its frame and our separators' live frames;
    /// none when either cannot be read.
    static std::optional<Zone> zoneNow(MenuBarManager& manager, const Icon& icon);

    /// After a failed move of an icon that stood in `from` when its first drag began: when it
    /// stands elsewhere now, one more drag takes it back. Only an icon known by an exact identity
    /// is dragged again. True when the icon stands in `from` at the end (or nobody can tell).
    static platform::Async<bool> putBack(MenuBarManager& manager, Icon icon, Zone from,
                                         bool exactIdentity);
};

}  // namespace tovelin
