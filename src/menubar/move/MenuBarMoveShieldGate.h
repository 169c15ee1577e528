#pragma once
// What a move must settle before its shield shows every section while the icons are hidden: the
// shield reveals what the settings guard behind authentication, so the person is asked first (once,
// through the visibility policy's authentication with its lockout), and a move the system makes on
// its own, with nobody there to answer, does not reveal at all. Shared by every move kind and by
// the hide-all-other enforcement. Main thread.
#include "menubar/move/MenuBarPhysicalMoveOrigin.h"
#include "platform/runtime/Task.h"

namespace tovelin {

class MenuBarManager;

struct MenuBarMoveShieldGate {
    /// The icons are hidden and the settings require authentication to show them.
    static bool needsAuthentication(MenuBarManager& manager, bool wasHidden);
    /// Nobody is there to answer a prompt for a move of this origin.
    static bool nobodyToAnswer(MenuBarPhysicalMoveOrigin origin) {
        return origin == MenuBarPhysicalMoveOrigin::systemWakeRecovery;
    }
    /// The one prompt: false while another prompt is open, during the lockout, or when refused.
    static platform::Async<bool> authenticate(MenuBarManager& manager);
};

}  // namespace tovelin
