#pragma once
#include <cstdint>
// The visibility policy: every reveal or hide request (the main icon, pointer gestures, shortcuts,
// script and URL commands, App Intents, search activation, automatic triggers) passes through it
// on its way to the hiding service. A reveal asks for authentication first when the settings
// require it (five failures lock prompting out for 30 s after the latest one; a cancelled prompt
// counts as failed), records why the icons were revealed (only when they were hidden), pins the
// reveal of a settings action, shows them, warms the separator geometry and arms auto-rehide
// (not for search or find-icon reveals, pinned reveals or under the external-monitor policy,
// which cancels the rehide instead); a hide clears a pinned reveal. The fire-time guard asks it
// why an auto-rehide must wait (`hideBlockingReason`).
//
// It also suppresses the front application's menus for the duration of an inline reveal (a
// scroll, a click or a Command-drag in the menu bar) whose icons reach them: 140 ms after the
// reveal it compares the front application's menu frame with the leftmost revealed icon, makes
// this application active when they overlap (2-point margin), reasserts the accessory policy and
// an empty Dock badge at about 0.15, 1, 3 and 6 s, and gives the menu bar back to the remembered
// application when the reveal ends.
//
// Created by the manager on first use and kept for its life; it holds the manager without owning
// it and keeps its state in manager fields. The operations are virtual so that tests can stand in
// for the workflow. Main thread; the tasks it starts hold the manager weakly.
#include <memory>
#include <optional>
#include <string>

#include "menubar/statusitems/MenuBarRevealTrigger.h"
#include "platform/geometry/Geometry.h"
#include "platform/runtime/Task.h"

namespace tovelin {

class MenuBarManager;

class MenuBarVisibilityWorkflow {
  public:
    static constexpr const char* kAuthenticationReason = "Show hidden menu bar icons";
    /// The in-process notification the move engine posts when the Visible lane is crowded.
    static constexpr const char* kVisibleLaneCrowdingNotification =
        "MenuBarManager.visibleLaneCrowdingNotification";

    explicit MenuBarVisibilityWorkflow(MenuBarManager& manager) : manager(manager) {}
    virtual ~MenuBarVisibilityWorkflow() = default;

    /// Starts a task that reveals with the trigger `automation`, after the icon moves under way
    /// have ended; returns at once.
    virtual void showHiddenItems();
    /// Starts a task that clears a pinned reveal, cancels the rehide and hides, after the icon
    /// moves under way have ended; returns at once.
    virtual void hideHiddenItems();
    /// Returns once no icon move runs and no series of moves is under way (at once when none is);
    /// holds the manager only weakly. A cancelled wait returns early. `request` names what waits,
    /// in the log.
    static platform::Async<void> waitForRunningMoves(std::weak_ptr<MenuBarManager> manager,
                                                     const char* request);
    /// A request's reveal: `showHiddenItemsNow` (or, `alreadyAuthenticated`, its variant without
    /// a second prompt) once `waitForRunningMoves` has returned; false without a reveal when the
    /// manager went meanwhile. Every door but a move's own reveal comes this way: a reveal under
    /// a move's shield is hidden again by its teardown, and a move would wait for itself.
    static platform::Async<bool> showHiddenItemsAfterRunningMoves(
        std::weak_ptr<MenuBarManager> manager, MenuBarRevealTrigger trigger, const char* request,
        bool alreadyAuthenticated = false);
    /// The reveal with every policy step; true only when the icons were hidden before the call.
    /// With authentication required it prompts whatever the state (under the external-monitor
    /// policy only while hidden); a refusal or a prompt already open answers false.
    virtual platform::Async<bool> showHiddenItemsNow(MenuBarRevealTrigger trigger);
    /// The reveal of a request that has already passed its own authentication prompt: one
    /// request asks once, so the reveal's gate lets it through without a second prompt.
    platform::Async<bool> showHiddenItemsNowAfterAuthentication(MenuBarRevealTrigger trigger);
    /// Reveals (through the authentication gate) when hidden, else hides and clears a pin (after
    /// a move under way, whose shield is what shows); arms auto-rehide after a reveal whatever the
    /// trigger. No geometry warm-up.
    virtual platform::Async<void> toggleHiddenItems(MenuBarRevealTrigger trigger);
    /// The device-owner prompt with `reason`; true on success. Refuses without prompting during
    /// the lockout. Neither reads nor sets `isAuthenticating`: its callers do.
    virtual platform::Async<bool> authenticate(std::string reason);
    /// "none" or the first of "move-in-progress", "browse-session-active", "browse-visible",
    /// "status-menu-open", "mouse-in-menu-bar-interaction-region" that holds.
    virtual std::string hideBlockingReason();
    /// Arms auto-rehide after a search activation unless auto-rehide is off, the external-monitor
    /// policy applies or the browse window holds the icons open.
    virtual void scheduleSearchRehide(double after);

    // ---- Application-menu suppression ------------------------------------------------------
    /// Starts the delayed overlap check, or ends the suppression with the reason that applies.
    virtual void updateAppMenuSuppression();
    /// Ends the suppression (cancelling the pending check and the policy hold) and gives the
    /// menu bar back; nothing more when none is active.
    virtual void restoreApplicationMenus(const std::string& reason);
    /// The overlap check itself.
    virtual platform::Async<void> evaluateAppMenuOverlap();
    /// The union of the front application's enabled menu-bar items; none for this application.
    virtual std::optional<platform::Rect> frontmostApplicationMenuFrame();
    /// The left edge of the leftmost icon in the Visible and Hidden zones, from a fresh scan.
    virtual platform::Async<std::optional<double>> leftmostRevealedIconX();
    void suppressApplicationMenus();
    void startAppMenuDockPolicyHold();
    void reassertAccessoryPolicy(const std::string& reason);

    MenuBarManager& manager;

    /// Set only across the start of an authenticated request's reveal: its gate then passes
    /// without prompting (and clears it).
    bool revealAlreadyAuthenticated = false;
    /// How many requests' reveals (`showHiddenItemsAfterRunningMoves`) were asked for: a hide
    /// that waited for the moves under way is dropped when a reveal was asked after it.
    std::uint64_t revealRequests = 0;
    /// The same for hides (a hide asked for, or a toggle that hides): a reveal that waited for
    /// the moves under way is dropped when a hide was asked after it.
    std::uint64_t hideRequests = 0;

  private:
    /// The reveal's authentication gate: false while a prompt is open or when it is refused.
    platform::Async<bool> passRevealGate(MenuBarManager& owner);
};

}  // namespace tovelin
