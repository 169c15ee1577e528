#pragma once
// Starting the simulated desktop an executable runs on: the scenario file it was given, or the
// built-in default. Main thread, before the application starts.
#include <memory>
#include <optional>
#include <string>

#include "platform/desktop/Desktop.h"
#include "platform/desktop/Scenario.h"
#include "platform/foundation/Result.h"

namespace tovelin::platform::desktop {

/// The scenario at `path` (through the file-system facade), or the default desktop without one.
Result<Scenario> loadScenario(const std::optional<std::string>& path);

/// Loads the scenario, builds its desktop and makes it current: the pointer position the
/// application reads comes from it, and the scenario's desktop root (when it sets one) becomes the
/// process context's. A broken file is an error that names what was wrong; nothing is started.
Result<std::shared_ptr<Desktop>> startDesktop(const std::optional<std::string>& scenarioPath);

/// Makes `desktop` current with fresh system stores filled from its scenario's system state (the
/// keychain's items, the login item's status), so nothing carries over from an earlier desktop,
/// and points the pointer readers at it. A malformed entry is an error that names it; the
/// desktop is current all the same.
Result<void> makeCurrent(const std::shared_ptr<Desktop>& desktop, const Scenario& scenario);

/// Makes no desktop current any more.
void stopDesktop();

}  // namespace tovelin::platform::desktop
