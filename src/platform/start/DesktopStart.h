#pragma once
// Starting the simulated desktop an executable (or a test) runs on: the scenario file it was
// given, or the built-in default, made into a world and connected to the facades.
//
// This sits above both the world (platform/desktop) and the facades: it is the one place that
// knows the two. It makes the world current, connects the application's event queue (events the
// window server sends to this application reach its local monitors as AppKit events), points the
// pointer readers at the world, and installs the system stores the scenario fills (the keychain's
// items, the login item's status, the authentication agent's answers). Only src/main and the
// tests' fixtures call it. Main thread, before the application starts.
#include <memory>
#include <optional>
#include <string>

#include "platform/desktop/Desktop.h"
#include "platform/desktop/Scenario.h"
#include "platform/foundation/Result.h"

namespace tovelin::platform::start {

/// The scenario at `path` (through the file-system facade), or the default desktop without one.
Result<desktop::Scenario> loadScenario(const std::optional<std::string>& path);

/// Loads the scenario, builds its desktop and makes it current: the pointer position the
/// application reads comes from it, and the scenario's desktop root (when it sets one) becomes the
/// process context's. Other applications' preference domains persist in files below the desktop
/// root ("Library/Preferences/<bundle>.plist"), so their items keep their places and visibility
/// from one run to the next. A broken file is an error that names what was wrong; nothing is
/// started.
Result<std::shared_ptr<desktop::Desktop>> startDesktop(
    const std::optional<std::string>& scenarioPath);

/// Makes `desktop` current with fresh system stores filled from its scenario's system state (the
/// keychain's items, the login item's status, the authentication agent; empty update feeds,
/// notification centre and shortcut registry; window capture drawn by the display's renderer), so
/// nothing carries over from an earlier desktop, writes the scenario's Spaces setting where the
/// system reads it, connects the application's event queue, points the pointer readers at it and
/// schedules the scenario's system events on the current loop (none without a loop). A malformed
/// entry is an error that names it; the desktop is current all the same.
Result<void> makeCurrent(const std::shared_ptr<desktop::Desktop>& desktop,
                         const desktop::Scenario& scenario);

/// Makes no desktop current any more.
void stopDesktop();

}  // namespace tovelin::platform::start
