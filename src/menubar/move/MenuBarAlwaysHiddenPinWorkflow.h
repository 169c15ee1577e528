#pragma once
// The always-hidden pins: the stored list of pin ids in the settings (`alwaysHiddenPinnedItemIds`),
// their text grammar, and the rules that match a pin against live icons. The workflow object is
// created by the manager on first use and holds it without owning it; everything it remembers
// lives in the settings record and in manager fields.
//
// This header holds the pure rules: parsing and validating pin ids, the bundle identifiers they
// name, resolving a pin to a live icon and the inside test of the Always Hidden zone. They may be
// called from any thread. The operations the manager calls (enforcement, its scheduling, the
// reconciliation after a user's drag) run on the main thread and are virtual so that tests can
// stand in for the workflow; the audit, the moves and the separator-order repair join them with
// the move engine.
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "menubar/move/MenuBarPhysicalMoveOrigin.h"
#include "menubar/scan/MenuBarItemPosition.h"
#include "menubar/scan/RunningApp.h"
#include "menubar/scan/TovelinAlwaysHiddenPin.h"
#include "platform/runtime/Task.h"

namespace tovelin {

class MenuBarManager;

class MenuBarAlwaysHiddenPinWorkflow {
  public:
    /// Longest pin id that may be stored, in characters.
    static constexpr std::size_t kMaximumPinIDLength = 500;

    /// Pin enforcement waits this long after a user's zone move settled.
    static constexpr double kManualMoveSettleWindow = 1.5;

    explicit MenuBarAlwaysHiddenPinWorkflow(MenuBarManager& manager) : manager(manager) {}
    virtual ~MenuBarAlwaysHiddenPinWorkflow() = default;

    /// Checks that the pinned icons lie in Always Hidden, moving them there only when an origin
    /// is given (else an audit); true when the pins hold afterwards. Refused (false) while the
    /// manager's gate refuses to enforce the visibility intent.
    virtual platform::Async<bool> enforceAlwaysHiddenPins(
        std::string reason, std::optional<MenuBarPhysicalMoveOrigin> origin);
    /// Replaces the pending enforcement with one that waits `delay` seconds (and for the settle
    /// window of a user's move) and then enforces the pins, for the launched application
    /// `bundleID` when given. Skipped, with a log line, while the external-monitor policy applies.
    virtual void scheduleAlwaysHiddenPinEnforcement(std::string reason,
                                                    std::optional<std::string> bundleID,
                                                    double delay);
    /// Pins or unpins icons from their observed positions after the user moved them.
    virtual platform::Async<void> reconcilePins();
    /// Puts the always-hidden separator back left of the separator (and clear of the camera
    /// housing), keeping a user's explicit positions when asked. Logged and left to the move
    /// engine until it comes.
    virtual platform::Async<void> repairAlwaysHiddenSeparatorOrder(std::string reason,
                                                                   bool preserveExplicitPositions);
    /// The bundle identifiers the manager's stored pins name.
    std::set<std::string> pinnedBundleIDs() const;

    /// Adds the icon's identity string as a pin (validated; the list stays sorted and free of
    /// duplicates) and saves; true when it was added.
    void pin(const RunningApp& app);
    bool pin(const std::string& bundleID, const std::optional<std::string>& menuExtraId,
             std::optional<std::int64_t> statusItemIndex);
    /// Removes every stored pin that names the identity (an identifier or index not given matches
    /// every one of the owner's) and saves; true when one was removed.
    bool unpin(const std::string& bundleID, const std::optional<std::string>& menuExtraId,
               std::optional<std::int64_t> statusItemIndex);

    /// One stored pin id parsed; none when it is empty or malformed.
    static std::optional<TovelinAlwaysHiddenPin> parsePinID(std::string_view id);
    /// True when the text holds a control character (below U+0020, or U+007F).
    static bool isInvalidPinID(std::string_view id);
    /// The trimmed id when it may be stored: non-empty, at most 500 characters, no control
    /// character; none otherwise.
    static std::optional<std::string> storablePinID(std::string_view id);
    /// The pin id of an icon from its identity parts (its identity string).
    static std::string pinID(std::string_view bundleID,
                             const std::optional<std::string>& menuExtraId,
                             std::optional<std::int64_t> statusItemIndex);
    /// The bundle identifiers the ids name; system menu extras and malformed ids name none.
    static std::set<std::string> pinnedBundleIDs(const std::vector<std::string>& pinIds);

    /// The live icon a pin stands for: its exact identity, else (for all but menu-extra pins)
    /// the owner's only live icon. `byIdentity` keeps the later of two icons sharing one.
    static std::optional<MenuBarItemPosition> liveItem(
        const TovelinAlwaysHiddenPin& pin,
        const std::map<std::string, MenuBarItemPosition>& byIdentity,
        const std::map<std::string, std::vector<MenuBarItemPosition>>& byBundle);
    /// Builds the two lookups `liveItem` takes from one scan, in scan order.
    static std::map<std::string, MenuBarItemPosition> itemsByIdentity(
        const std::vector<MenuBarItemPosition>& items);
    static std::map<std::string, std::vector<MenuBarItemPosition>> itemsByBundle(
        const std::vector<MenuBarItemPosition>& items);

    /// Whether a live icon lies inside Always Hidden, left of the boundary by a margin of 30 %
    /// of its width (at least 4 points).
    static bool isInsideAlwaysHidden(const MenuBarItemPosition& item, double boundaryX);

    MenuBarManager& manager;
};

}  // namespace tovelin
