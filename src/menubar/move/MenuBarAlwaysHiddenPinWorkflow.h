#pragma once
// The always-hidden pins: the stored list of pin ids in the settings (`alwaysHiddenPinnedItemIds`),
// their text grammar, and the rules that match a pin against live icons. The workflow object is
// created by the manager on first use and holds it without owning it; everything it remembers
// lives in the settings record and in manager fields.
//
// The pure rules (parsing and validating pin ids, the bundle identifiers they name, resolving a
// pin to a live icon, the inside test, the allow-list exemption, the separator order test) may be
// called from any thread. Everything else runs on the main thread: changing the pins, their audit
// and its scheduling (a pinned icon found outside Always Hidden is logged, never moved: only a move
// someone asks for brings it back), the repair of a misordered always-hidden separator with its
// follow-up, and the reconciliation after the person's own drags
// (MenuBarAlwaysHiddenPinEnforcement.cpp). The operations the manager calls are virtual so that
// tests can stand in for the workflow.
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
#include "platform/appkit/Screen.h"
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

    /// Audits the pinned icons against the live always-hidden boundary (the origin is not used:
    /// pins are never moved by their enforcement); true when there is nothing to do or no pinned
    /// icon stands outside. False while a move runs, within 1.5 s of one, without Accessibility,
    /// without the always-hidden separator or while the visibility intent may not be enforced.
    virtual platform::Async<bool> enforceAlwaysHiddenPins(
        std::string reason, std::optional<MenuBarPhysicalMoveOrigin> origin);
    /// The same, for the pins of one launched application when `bundleID` is given.
    platform::Async<bool> enforceAlwaysHiddenPinsFor(std::string reason,
                                                     std::optional<std::string> bundleID);
    /// Counts the candidates whose live icon stands outside Always Hidden; never moves anything.
    platform::Async<bool> auditAlwaysHiddenPins(std::vector<TovelinAlwaysHiddenPin> pins,
                                                std::string reason,
                                                std::optional<std::string> bundleID);
    /// Replaces the pending enforcement with one that waits `delay` seconds and audits, for the
    /// launched application `bundleID` when given. Skipped, with a log line, while the
    /// external-monitor policy applies or within 1.5 s of a move.
    virtual void scheduleAlwaysHiddenPinEnforcement(std::string reason,
                                                    std::optional<std::string> bundleID,
                                                    double delay);
    /// After the person's own drag: icons inside Always Hidden become pinned, pinned ones more
    /// than 20 points right of its boundary are unpinned (never the clock or Control Center).
    virtual platform::Async<void> reconcilePins();
    /// Rebuilds the always-hidden separator at its seed when it stands at or right of the
    /// separator, or next to the camera housing; at most every 5 s. A follow-up checks again
    /// 0.35 s later, applies the start-up position recovery when the order is still wrong, and
    /// schedules a pin audit.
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
    /// Whether a stored pin names the identity, matched as `unpin` matches.
    bool isPinned(const std::string& bundleID, const std::optional<std::string>& menuExtraId,
                  std::optional<std::int64_t> statusItemIndex) const;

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
    /// A pin the hide-all-other allow-list names: its bundle, its whole id, or its identifier.
    static bool isNamedByAllowList(const TovelinAlwaysHiddenPin& pin,
                                   const std::set<std::string>& allowList);
    /// The always-hidden separator's right edge at or right of the separator's origin. Beside or
    /// left of the camera housing is no wrong order: the boundary stands where the sections meet,
    /// and a rebuild that keeps every icon's section would put it back there.
    static bool isSeparatorOrderWrong(double separatorX, double alwaysHiddenRight);

    MenuBarManager& manager;
};

}  // namespace tovelin
