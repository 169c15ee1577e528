#pragma once
// The move under way, written down before its first drag and removed once it has ended (done,
// failed or cancelled, its way back taken). A quit waits for a move to take back what its drags
// did; a kill -9 cannot. Killed between two of its drags (the road past the camera housing, then
// the move's own), or between a drop that landed a slot off and its way back, the program would
// leave the icon in a section nobody asked for, for good: nothing at the next start knows a move
// was cut short. The record says which icon, the section it left, the one asked and the icon it
// stood left of; the next start, finding one, takes the icon back into the section it left (by
// the way back a failed move takes), before anything else judges the layout, then removes it.
//
// An icon found in the section it left, or in the one asked (the move's last drop had landed and
// only its answer was lost), stays where it is. The record is small, written atomically beside
// the settings ("move-pending.json"), and read as outside input: a file that is too large, does
// not decode or names no icon exactly is ignored with a log line and removed; nothing is dragged
// that the record cannot name by an exact identity.
//
// Main thread. Written and removed by the move steps (MenuBarMoveSteps), inside the one move task;
// read once by the status-item set-up when the items are created, before any move can start, and
// taken back by the first hide.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "menubar/move/MenuBarMoveVerifier.h"
#include "platform/runtime/Task.h"

namespace tovelin {

class MenuBarManager;

class MenuBarMoveRecord {
  public:
    using Zone = MenuBarMoveVerifier::Zone;

    static constexpr std::string_view kFileName = "move-pending.json";
    /// A record larger than this is no record of ours.
    static constexpr std::uint64_t kMaximumBytes = 16 * 1024;

    /// An icon by the identity a drag finds it by.
    struct Icon {
        std::string bundleID;
        std::optional<std::string> menuExtraId;
        std::optional<std::int64_t> statusItemIndex;
        bool operator==(const Icon&) const = default;
    };

    struct Record {
        Icon icon;
        /// The section the icon stood in before the move's first drag, and the one asked.
        Zone from = Zone::visible;
        Zone to = Zone::visible;
        /// The icon of the same section that stood right of it, when known exactly: the way
        /// back lets go just inside its left end, so that the icon comes back in its order.
        std::optional<Icon> rightNeighbour;
        bool operator==(const Record&) const = default;

        nlohmann::json toJson() const;
        /// None, with the reason in `why`, for anything but a record of a move.
        static std::optional<Record> fromJson(const nlohmann::json& json, std::string& why);
    };

    /// Writes the record of the move that is about to drag (replacing any other); false when the
    /// disk refused it.
    static bool write(MenuBarManager& manager, const Record& record);
    /// The move has ended: its record goes.
    static void clear(MenuBarManager& manager);
    /// The record a move cut short left behind, when there is one that can be read; a bad one is
    /// removed, with a log line.
    static std::optional<Record> read(MenuBarManager& manager);

    /// At start, before the layout is judged: takes the icon of `record` back into the section it
    /// left, as a move task of its own (after the move under way, if any), then removes the
    /// record. Returns once it has ended.
    static platform::Async<void> takeBack(MenuBarManager& manager, Record record);

    /// A failed move whose way back could not find its icon, its owner not answering: the icon
    /// may stand in the section the road or the drop left it in. The record stays, and once the
    /// icon answers again (within `kAnswerWait`) it is taken back as a move cut short is. Not after
    /// another hand pressed in the menu bar meanwhile (the person arranged the bar since), nor once
    /// a move of the icon started (it says where the icon goes).
    static void takeBackOnceItAnswers(MenuBarManager& manager, Record record);
    /// How long a failed move's icon is waited for; how often it is looked for meanwhile.
    static constexpr double kAnswerWait = 600;
    static constexpr double kAnswerPoll = 2;
};

}  // namespace tovelin
