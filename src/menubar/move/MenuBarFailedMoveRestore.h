#pragma once
// What a move that failed owes the person: the icon in the section it stood in before. A drop that
// landed a slot off, or a lane the desktop would not let the icon rest in, can leave the icon in a
// third section (or in the one asked, unseen by every check); a move reported failed must then
// take it back, or the person's arrangement changes behind a failure. Main thread, inside the move
// task, with every section the move showed still shown.
//
// A drag can carry another icon too: one that slid under the press point, or one a drop let go a
// slot off pushed across. The icon meant may then stand where it started while the other one
// changed sections; a failed move compares every other icon's section before its first drag and
// after its last, and takes back each icon its drags carried.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "menubar/move/MenuBarMoveVerifier.h"
#include "menubar/move/MenuBarPhysicalMoveOrigin.h"
#include "menubar/scan/MenuBarItemPosition.h"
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
    /// A section's name in log lines and in the record of a move under way ("visible",
    /// "hidden", "alwaysHidden").
    static const char* zoneText(Zone zone);

    /// After a failed move of an icon that stood in `from` when its first drag began: when it
    /// stands elsewhere now, one more drag takes it back. Only an icon known by an exact identity
    /// is dragged again; it lets go at `dropX` when given (a place in `from` the caller needs the
    /// icon at), else at the section's own drop point. One left in Visible or Hidden under the
    /// camera housing, where no press picks it up, is first slid out to the right of it by our main
    /// icon, shortened for the drag (by less than its width, `mainSlideRoom`) and given its length
    /// back after it. One left
    /// in Always Hidden while only the Hidden section is shown, off every screen there, is
    /// dragged with every section shown for that drag alone. True when the icon stands in `from`
    /// at the end (or nobody can tell).
    static platform::Async<bool> putBack(MenuBarManager& manager, Icon icon, Zone from,
                                         bool exactIdentity,
                                         std::optional<double> dropX = std::nullopt);
    /// How far our main icon, shortened, slides every icon left of it to the right (0 when it is
    /// not on the bar).
    static double mainSlideRoom(MenuBarManager& manager);

    /// The section of every other application's icon on the bar, read live, how many Command
    /// presses in the menu bar another hand than ours made so far, and how many our drags posted:
    /// a press of another hand was the person's, who may have dragged an icon or a separator of
    /// ours across on purpose.
    struct Sections {
        struct Entry {
            MenuBarItemPosition item;
            Zone zone = Zone::visible;
        };
        bool read = false;
        std::vector<RunningApp> owners;
        /// By the icon's unique identity.
        std::map<std::string, Entry> icons;
        /// How many icons each owner has on the bar.
        std::map<std::string, int> iconsOfOwner;
        /// None when nobody watches the menu bar's presses.
        std::optional<std::uint64_t> othersPressesSeen;
        std::uint64_t pressesPosted = 0;
        /// The windows of our separator and always-hidden separator (-1 for one not made): a
        /// separator made, made again or taken away since another reading stands elsewhere than
        /// the one that reading judged the icons against.
        std::pair<std::int64_t, std::int64_t> separatorWindows{-1, -1};
    };

    /// Reads the sections now; `owners` from an earlier reading scans the same owners again. Read
    /// again when our separators moved while the icons were read (unread when they never stand
    /// still).
    static platform::Async<Sections> sectionsNow(MenuBarManager& manager,
                                                 std::vector<RunningApp> owners = {});

    /// Which icons of `before` stand in another section in `after` and were carried by the
    /// move of `moved`: known by an exact identity in both readings, not of the moved icon's
    /// owner, and only when our drags pressed in between and every Command press was one of
    /// theirs (a person's drag moves icons, or our separators, where the person wants them), and
    /// both readings judged the icons against the same separators (one made or taken away in
    /// between, as the Always Hidden section switched on or off, moves no icon). The
    /// moves of pins and of the hide-all-other rule wait in the move queue behind this move, so
    /// they cannot be among them.
    static std::vector<Sections::Entry> carriedIcons(const Sections& before, const Sections& after,
                                                     const std::string& movedBundleID);

    /// Another hand Command-pressed in the menu bar since `before` was read and since our latest
    /// press (false when nobody watches the presses): the person arranged the bar after our last
    /// drag, and what stands there now is theirs.
    static bool anotherHandPressedAfterOurDrags(MenuBarManager& manager, const Sections& before);

    /// After a failed move of `moved` (its own put-back done): drags back every other icon the
    /// move's drags carried into another section since `before`.
    static platform::Async<void> putBackCarried(MenuBarManager& manager, Icon moved,
                                                Sections before);
};

}  // namespace tovelin
