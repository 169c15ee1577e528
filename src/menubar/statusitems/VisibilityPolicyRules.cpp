/*
 * Answers the visibility questions from the arguments alone, mostly as chains of tests in which
 * the first match returns. Where a reason text comes back, the order of the tests therefore
 * decides which one is reported when several hold. Nothing is stored here: the caller passes in
 * the time, the failure count and the hiding state, and carries out whatever the answer asks for.
 */
#include "menubar/statusitems/VisibilityPolicyRules.h"

#include <algorithm>

namespace tovelin {

std::string hideBlockingReason(const HideBlockingInputs& in) {
    if (in.moveInProgress)
        return "move-in-progress";
    if (in.browseSessionActive)
        return "browse-session-active";
    if (in.browseWindowVisible)
        return "browse-visible";
    if (in.statusMenuOpen)
        return "status-menu-open";
    // Stands after the four reasons above, so a suspended hover or an own key window lifts only
    // the pointer test; an open status menu still blocks the hide.
    if (in.hoverSuspended || in.ownKeyWindowShown)
        return "none";
    auto screen = std::find_if(in.screenFrames.begin(), in.screenFrames.end(),
                               [&](const platform::Rect& f) { return mouseInRect(in.pointer, f); });
    if (screen == in.screenFrames.end())
        return "none";
    // The y axis points up, so this is the distance below the screen's top edge. With the top at
    // 900, a pointer at y 850 is 50 points down and blocks; at y 880 it is 20 points down, above
    // the band, and does not.
    double belowTop = screen->maxY() - in.pointer.y;
    if (belowTop > kMenuBarInteractionTop && belowTop <= kMenuBarInteractionBottom)
        return "mouse-in-menu-bar-interaction-region";
    return "none";
}

AuthenticationLockout checkAuthenticationLockout(int failedAttempts,
                                                 std::optional<platform::Date> lastFailedAuthTime,
                                                 platform::Date now, int maxFailedAttempts,
                                                 double lockoutDuration) {
    using Verdict = AuthenticationLockout::Verdict;
    // Without a time of the last failure there is nothing to measure the lockout from, so the
    // prompt is allowed whatever the count.
    if (!lastFailedAuthTime || failedAttempts < maxFailedAttempts)
        return {Verdict::prompt, 0};
    double elapsed = now.timeIntervalSince(*lastFailedAuthTime);
    // The cast drops the fraction: 12.4 s into a 30 s lockout, 17 seconds are reported. In the
    // last second a refusal carries 0, so callers must go by the verdict and not by the seconds.
    if (elapsed < lockoutDuration)
        return {Verdict::refuse, static_cast<long>(lockoutDuration - elapsed)};
    // The failure count is the caller's, and clearing it is left to the caller too.
    return {Verdict::resetAndPrompt, 0};
}

bool revealArmsRehide(MenuBarRevealTrigger trigger, bool autoRehide, bool isRevealPinned,
                      bool skipForExternalMonitor) {
    if (trigger == MenuBarRevealTrigger::search || trigger == MenuBarRevealTrigger::findIcon)
        return false;
    return autoRehide && !isRevealPinned && !skipForExternalMonitor;
}

bool isInlineRevealTrigger(MenuBarRevealTrigger trigger) {
    return trigger == MenuBarRevealTrigger::scroll || trigger == MenuBarRevealTrigger::click ||
           trigger == MenuBarRevealTrigger::userDrag;
}

std::optional<std::string> appMenuSuppressionEndReason(bool hideApplicationMenusOnInlineReveal,
                                                       bool showDockIcon, bool accessibilityGranted,
                                                       HidingState hidingState,
                                                       MenuBarRevealTrigger lastTrigger) {
    if (!hideApplicationMenusOnInlineReveal)
        return "settingDisabled";
    if (showDockIcon)
        return "dockIconEnabled";
    if (!accessibilityGranted)
        return "axNotGranted";
    if (!isInlineRevealTrigger(lastTrigger))
        return "passiveReveal";
    if (hidingState != HidingState::expanded)
        return "sectionHidden";
    return std::nullopt;
}

std::optional<double> leftmostRevealedIconX(const SearchClassifiedApps& classified) {
    std::optional<double> leftmost;
    for (const auto* zone : {&classified.visible, &classified.hidden}) {
        for (const RunningApp& app : *zone) {
            // An icon of unknown or zero width is passed over even when its position is known, so
            // it cannot pull the edge to the left.
            if (!app.width || *app.width <= 0 || !app.xPosition)
                continue;
            if (!leftmost || *app.xPosition < *leftmost)
                leftmost = *app.xPosition;
        }
    }
    return leftmost;
}

bool revealedIconsOverlapMenus(double leftmostIconX, const platform::Rect& menuFrame) {
    // With menus ending at x 600, an icon starting at 602 still overlaps and one at 603 does not.
    return leftmostIconX <= menuFrame.maxX() + 2;
}

bool isStatusMenuOpeningFromRightClick(const std::optional<platform::appkit::Event>& event,
                                       bool pendingExplicitStatusMenuRightClick) {
    using platform::appkit::EventType;
    using platform::appkit::ModifierFlags;
    // Tested before the event, so an announced opening counts even when the current event is
    // missing or is a plain left click.
    if (pendingExplicitStatusMenuRightClick)
        return true;
    if (!event)
        return false;
    bool rightMouse =
        event->type == EventType::rightMouseDown || event->type == EventType::rightMouseUp;
    bool controlLeft =
        (event->type == EventType::leftMouseDown || event->type == EventType::leftMouseUp) &&
        has(event->modifierFlags, ModifierFlags::control);
    // The button number also catches right-button events of other types, such as a drag.
    return rightMouse || controlLeft || event->buttonNumber == 1;
}

bool armsSecondMenuBarFallback(const TovelinSettings& settings, HidingState notedState) {
    return settings.useSecondMenuBar && !settings.requireAuthToShowHiddenIcons &&
           notedState == HidingState::hidden;
}

bool secondMenuBarFallbackOpens(const TovelinSettings& settings, HidingState notedState,
                                HidingState currentState, bool browseWindowVisible) {
    // Both states must be hidden: a reveal that went through in the meantime makes the current one
    // `expanded`, and the fallback stays shut. The settings are tested again because they may have
    // changed since the click.
    return settings.useSecondMenuBar && !settings.leftClickOpensBrowseIcons &&
           !settings.requireAuthToShowHiddenIcons && notedState == HidingState::hidden &&
           currentState == HidingState::hidden && !browseWindowVisible;
}

}  // namespace tovelin
