/*
 * Turns scanned menu-bar icons into tab-separated text for scripts. Every command checks the
 * permission before it asks for icons, and the three zone commands share one routine, differing
 * only in which lookup it uses and whether it adds geometry. That routine formats its rows in a
 * single main-thread call, against one reading of the screens, so the rows of a listing agree with
 * each other. The free-form name ends each line, after the columns a script would split on.
 */
#include "automation/IconListingScriptCommands.h"

#include <fmt/format.h>
#include <cmath>

#include "browse/SearchService.h"
#include "import/SummaryText.h"

namespace tovelin {

namespace {

// Fixed notation, so 812.5 prints as "812.50" and a whole number keeps its two zeros.
std::string twoDecimals(double value) {
    return fmt::format("{:.2f}", value);
}

platform::appkit::ScriptResult zoneListing(TovelinScriptCommand& command, bool authoritative,
                                           bool geometry) {
    if (!scriptProcessIsTrusted()) {
        command.fail(ScriptCommandMessages::accessibilityRequired);
        return {};
    }
    auto entries = authoritative ? authoritativeScriptIconEntries() : listingScriptIconEntries();
    // `entries` may be captured by reference because the call hands back the finished text, so the
    // lambda has ended before the vector goes.
    return onScriptMainThread([&entries, geometry] {
        const auto screens =
            geometry ? ScreenSnapshot::current().screens : std::vector<ScreenGeometry>{};
        std::vector<std::string> lines;
        for (const auto& entry : entries)
            lines.push_back(geometry ? zoneGeometryListingLine(entry, screens)
                                     : zoneListingLine(entry));
        return joinedLines(lines);
    });
}

// The coroutine's own `search` pointer keeps the service alive while the refresh is suspended.
platform::Async<std::vector<RunningApp>> menuBarAppsRefresh() {
    std::shared_ptr<SearchService> search = SearchService::shared();
    std::vector<RunningApp> apps = co_await search->refreshMenuBarApps();
    co_return apps;
}

}  // namespace

bool scriptIconIsMovable(const RunningApp& app) {
    if (app.menuExtraIdentifier &&
        (*app.menuExtraIdentifier == "com.apple.menuextra.clock" ||
         *app.menuExtraIdentifier == "com.apple.menuextra.controlcenter"))
        return false;
    // Reached also by icons whose identifier did not match above. The names are compared exactly,
    // so Control Center's other items count as movable.
    if (app.bundleId == "com.apple.controlcenter" &&
        (app.name == "Clock" || app.name == "Control Center"))
        return false;
    return true;
}

std::string zoneListingLine(const ScriptIconEntry& entry) {
    return fmt::format("{}\t{}\t{}\t{}\t{}", scriptIconZoneRawValue(entry.zone),
                       scriptIconIsMovable(entry.app) ? "true" : "false", entry.app.bundleId,
                       entry.app.uniqueId(), entry.app.name);
}

std::string zoneGeometryListingLine(const ScriptIconEntry& entry,
                                    const std::vector<ScreenGeometry>& screens) {
    auto fields = scriptIconGeometryFields(entry.app, screens);
    return fmt::format("{}\t{}\t{}\t{}\t{}\t{}\t{}\t{}\t{}", scriptIconZoneRawValue(entry.zone),
                       scriptIconIsMovable(entry.app) ? "true" : "false", entry.app.bundleId,
                       entry.app.uniqueId(), fields.x, fields.width, fields.centerX,
                       fields.dragSourceSafety, entry.app.name);
}

ScriptIconGeometryFields scriptIconGeometryFields(const RunningApp& app,
                                                  const std::vector<ScreenGeometry>& screens) {
    ScriptIconGeometryFields fields;
    // Without a finite position nothing can be derived, and all four columns stay "unknown"; the
    // icon still gets its line.
    if (!app.xPosition || !std::isfinite(*app.xPosition))
        return fields;
    const double x = *app.xPosition;
    double w = app.width.value_or(22);
    // Written as a negation so that a NaN width becomes 1 too; `w < 1` would let it through.
    if (!(w > 1))
        w = 1;
    const double c = x + w * 0.5;
    fields.x = twoDecimals(x);
    fields.width = twoDecimals(w);
    fields.centerX = twoDecimals(c);
    const ScreenGeometry* screen = nullptr;
    for (const auto& candidate : screens) {
        // The centre may lie up to 2 beyond an edge: on a screen ending at 1440, 1442 still
        // matches. Where neighbours overlap, the first listed screen wins.
        if (candidate.frame.minX() - 2 <= c && c <= candidate.frame.maxX() + 2) {
            screen = &candidate;
            break;
        }
    }
    // The three numbers above are still printed for an icon that no screen holds.
    if (!screen) {
        fields.dragSourceSafety = "offscreen";
        return fields;
    }
    // The tested strip hangs from the screen's top edge: a safe area of 32 makes it 56 high, none
    // makes it 24.
    const double h = std::max(screen->safeAreaTop + 24, 24.0);
    const platform::Rect frame{x, screen->frame.maxY() - h, w, h};
    fields.dragSourceSafety =
        AccessibilityInteractionPolicy::notchSafeDragSource(screen->frame, screens, frame)
            ? "safe"
            : "unsafe";
    return fields;
}

platform::appkit::ScriptResult ListIconsCommand::performDefaultImplementation() {
    if (!scriptProcessIsTrusted()) {
        fail(ScriptCommandMessages::accessibilityRequired);
        return {};
    }
    auto apps = runLoopWait<std::vector<RunningApp>>(15, menuBarAppsRefresh);
    // Only a missing result is a timeout; an empty list goes on and is answered as a success.
    if (!apps) {
        fail(ScriptCommandMessages::timedOut);
        return {};
    }
    std::vector<std::string> lines;
    for (const auto& app : *apps)
        lines.push_back(app.uniqueId() + "\t" + app.name);
    return joinedLines(lines);
}

platform::appkit::ScriptResult ListIconZonesCommand::performDefaultImplementation() {
    return zoneListing(*this, false, false);
}

platform::appkit::ScriptResult ListAuthoritativeIconZonesCommand::performDefaultImplementation() {
    return zoneListing(*this, true, false);
}

platform::appkit::ScriptResult ListIconZoneGeometryCommand::performDefaultImplementation() {
    return zoneListing(*this, true, true);
}

}  // namespace tovelin
