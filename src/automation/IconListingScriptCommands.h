#pragma once
// The read-only script commands that print the other applications' menu-bar icons, one line per
// icon with tab-separated columns and no header, lines joined by line feeds with none after the
// last: "list icons" (identifier and name, from a refresh of the known owners awaited for at
// most 15 s), "list icon zones" (zone, movable, owner, identifier, name, from the cached
// classification refreshed when empty or 15 s old), "list authoritative icon zones" (the same
// from a fresh scan awaited for at most 5 s) and "list icon zone geometry" (with the left edge,
// width, centre and whether a drag may start on the icon clear of the camera housing). Zone
// listings print the Always Hidden icons first, then the Hidden, then the Visible ones, each from
// left to right. Without the Accessibility permission nothing is scanned and the command fails.
#include <string>

#include "automation/ScriptIconLookup.h"
#include "automation/TovelinScriptCommand.h"
#include "menubar/move/AccessibilityInteractionPolicy.h"

namespace tovelin {

/// The geometry columns of one icon, as printed.
struct ScriptIconGeometryFields {
    std::string x = "unknown";
    std::string width = "unknown";
    std::string centerX = "unknown";
    /// "safe", "unsafe", "offscreen" or "unknown".
    std::string dragSourceSafety = "unknown";
};

/// "false" for the clock and Control Center (by menu-extra identifier, or by Control Center's
/// item names), "true" otherwise.
bool scriptIconIsMovable(const RunningApp& app);
std::string zoneListingLine(const ScriptIconEntry& entry);
std::string zoneGeometryListingLine(const ScriptIconEntry& entry,
                                    const std::vector<ScreenGeometry>& screens);
ScriptIconGeometryFields scriptIconGeometryFields(const RunningApp& app,
                                                  const std::vector<ScreenGeometry>& screens);

class ListIconsCommand : public TovelinScriptCommand {
  public:
    using TovelinScriptCommand::TovelinScriptCommand;
    platform::appkit::ScriptResult performDefaultImplementation() override;
};

class ListIconZonesCommand : public TovelinScriptCommand {
  public:
    using TovelinScriptCommand::TovelinScriptCommand;
    platform::appkit::ScriptResult performDefaultImplementation() override;
};

class ListAuthoritativeIconZonesCommand : public TovelinScriptCommand {
  public:
    using TovelinScriptCommand::TovelinScriptCommand;
    platform::appkit::ScriptResult performDefaultImplementation() override;
};

class ListIconZoneGeometryCommand : public TovelinScriptCommand {
  public:
    using TovelinScriptCommand::TovelinScriptCommand;
    platform::appkit::ScriptResult performDefaultImplementation() override;
};

}  // namespace tovelin
