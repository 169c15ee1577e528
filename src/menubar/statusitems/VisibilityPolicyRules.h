#pragma once
// The rules of the visibility policy that depend only on what they are given: why an auto-rehide
// must wait (the browse window, the status menu, the pointer in the band below the menu bar), the
// authentication gate's lockout, when a reveal arms auto-rehide, which reveals are inline ones
// whose icons may overlap the front application's menus and when that overlap counts, and how a
// click on the main icon and an opening of the status menu are read. Pure; the visibility and
// action workflows read the state and act on the answers.
#include <optional>
#include <string>
#include <vector>

#include "browse/SearchClassifiedApps.h"
#include "menubar/statusitems/HidingState.h"
#include "menubar/statusitems/MenuBarRevealTrigger.h"
#include "platform/appkit/Event.h"
#include "platform/geometry/Geometry.h"
#include "platform/runtime/Time.h"
#include "settings/TovelinSettings.h"

namespace tovelin {

/// What the fire-time guard of auto-rehide looks at.
struct HideBlockingInputs {
    bool moveInProgress = false;       // a move started from the browse window runs
    bool browseSessionActive = false;  // a browse session holds the icons open
    bool browseWindowVisible = false;
    bool statusMenuOpen = false;
    bool hoverSuspended = false;
    /// This application is active and one of its windows is visible, key and not miniaturized.
    bool ownKeyWindowShown = false;
    /// Global AppKit coordinates (y up).
    platform::Point pointer;
    std::vector<platform::Rect> screenFrames;
};

/// The pointer band below the menu bar that holds an auto-rehide: more than 24 and at most 200
/// points below the top edge of the pointer's screen.
inline constexpr double kMenuBarInteractionTop = 24;
inline constexpr double kMenuBarInteractionBottom = 200;

/// "none", or the first reason that holds: "move-in-progress", "browse-session-active",
/// "browse-visible", "status-menu-open", "mouse-in-menu-bar-interaction-region" (the pointer band,
/// not while the hover monitor is suspended or one of our windows is key).
std::string hideBlockingReason(const HideBlockingInputs& inputs);

/// The authentication gate's lockout: after `maxFailedAttempts` failures, prompts are refused
/// until `lockoutDuration` seconds have passed since the latest one; the first request after that
/// starts counting afresh.
struct AuthenticationLockout {
    enum class Verdict { prompt, resetAndPrompt, refuse };
    Verdict verdict = Verdict::prompt;
    /// For a refusal: the whole seconds left.
    long remainingSeconds = 0;
};
AuthenticationLockout checkAuthenticationLockout(int failedAttempts,
                                                 std::optional<platform::Date> lastFailedAuthTime,
                                                 platform::Date now, int maxFailedAttempts = 5,
                                                 double lockoutDuration = 30);

/// A reveal arms auto-rehide unless it is for a search or a find-icon move, auto-rehide is off,
/// the reveal is pinned or the external-monitor policy applies.
bool revealArmsRehide(MenuBarRevealTrigger trigger, bool autoRehide, bool isRevealPinned,
                      bool skipForExternalMonitor);

/// Reveals made in the menu bar itself (a scroll, a click, a Command-drag): their icons can land on
/// the front application's menus.
bool isInlineRevealTrigger(MenuBarRevealTrigger trigger);

/// Why the application-menu suppression must end now, or none when the overlap check may run: the
/// setting is off ("settingDisabled"), the Dock icon shows ("dockIconEnabled"), no Accessibility
/// permission ("axNotGranted"), a passive reveal ("passiveReveal"), the icons hidden
/// ("sectionHidden").
std::optional<std::string> appMenuSuppressionEndReason(bool hideApplicationMenusOnInlineReveal,
                                                       bool showDockIcon, bool accessibilityGranted,
                                                       HidingState hidingState,
                                                       MenuBarRevealTrigger lastTrigger);

/// The leftmost left edge among the Visible and Hidden icons of known, positive width.
std::optional<double> leftmostRevealedIconX(const SearchClassifiedApps& classified);

/// The revealed icons reach the menus: the leftmost one starts at most 2 points right of them.
bool revealedIconsOverlapMenus(double leftmostIconX, const platform::Rect& menuFrame);

/// The status menu opened from a right click (or our own pop-up): not so when nothing asked for it
/// and the current event is missing, or is neither a right-mouse event nor a Control-left one
/// and not of button 1.
bool isStatusMenuOpeningFromRightClick(const std::optional<platform::appkit::Event>& currentEvent,
                                       bool pendingExplicitStatusMenuRightClick);

/// A left click that toggles while the icons are hidden may fall back to the second menu bar:
/// `useSecondMenuBar` on and authentication not required.
bool armsSecondMenuBarFallback(const TovelinSettings& settings, HidingState notedState);
/// 0.35 s later the fallback opens the second menu bar when the reveal did not happen (still
/// hidden), the settings still ask for it and the browse window is not showing.
bool secondMenuBarFallbackOpens(const TovelinSettings& settings, HidingState notedState,
                                HidingState currentState, bool browseWindowVisible);

}  // namespace tovelin
