/*
 * Finds menu-bar icons by asking the system-wide Accessibility element what lies at points along
 * one horizontal line per screen. Hits that belong to a wanted process and are menu extras are
 * collected, neighbouring hits of one item are merged into runs, and the runs become item
 * positions with a name, an identity and a width. Data flows one way through these three stages,
 * and the step between points also serves as merge tolerance and as part of the width, so
 * positions are only as fine as the step. Hit tests use event coordinates, while the recorded line
 * height is in AppKit coordinates.
 */
#include "menubar/scan/AccessibilitySystemWideMenuBarScanner.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "menubar/scan/AccessibilityMenuBarScanningService.h"
#include "menubar/scan/AccessibilityMenuExtraService.h"
#include "menubar/scan/AppCategory.h"
#include "menubar/scan/IdentityText.h"
#include "platform/appkit/Bundle.h"
#include "platform/appkit/RunningApplication.h"
#include "platform/appkit/Screen.h"
#include "platform/ax/Attributes.h"
#include "platform/ax/Element.h"
#include "platform/runtime/Clock.h"
#include "platform/runtime/Task.h"

namespace tovelin {

namespace ax = platform::ax;
using platform::appkit::RunningApplication;
using Hit = AccessibilitySystemWideMenuBarScanner::SystemWideHitSample;
using Segment = AccessibilitySystemWideMenuBarScanner::SystemWideMenuBarSegment;

namespace {

/// A text attribute as the scanner reads it: a string or an attributed string's plain string.
std::optional<std::string> textAttribute(const ax::Element& element, const char* attribute) {
    auto value = element.copyAttributeValue(attribute);
    if (!value)
        return std::nullopt;
    return value->asString();
}

std::optional<std::string> trimmedAttribute(const ax::Element& element, const char* attribute) {
    auto text = textAttribute(element, attribute);
    if (!text)
        return std::nullopt;
    return trimmedIdentityText(*text);
}

/// Whether a failed hit test took the whole messaging time-out: the process under the point does
/// not answer. A millisecond is allowed for the rounding of clock readings.
bool hitTestWaitedOutTheTimeOut(ax::AXError error, platform::Instant asked, double timeOut) {
    const double waited = std::chrono::duration<double>(platform::now() - asked).count();
    // With a time-out of 1 s, cannotComplete after 0.9995 s counts as waited out; the same error
    // after 0.2 s does not and costs the scan only that point.
    return error == ax::AXError::cannotComplete && waited >= timeOut - 0.001;
}

// Compares the raw texts, with two absent ones counting as equal. Role and subrole are not part of
// a Segment, so mergeSegments compares them separately.
bool sameItem(const Hit& a, const Segment& run) {
    return a.lineY == run.lineY && a.pid == run.pid && a.bundleID == run.bundleID &&
           a.rawIdentifier == run.rawIdentifier && a.rawTitle == run.rawTitle &&
           a.rawDescription == run.rawDescription;
}

}  // namespace

std::vector<MenuBarItemPosition> AccessibilitySystemWideMenuBarScanner::scanMenuBarItems(
    const std::set<int>& ownerPIDs, double step, double lineYOffset,
    const std::vector<platform::Rect>& unansweredFrames) {
    // Without owners every hit would be filtered out, so no message is sent at all.
    if (ownerPIDs.empty() || platform::isCancelled())
        return {};
    const ax::Element systemWide = ax::Element::systemWide();
    // The limit in force is read from the element, because the waited-out test compares the
    // measured time with it.
    const double timeOut = systemWide.messagingTimeout().value_or(ax::kDefaultMessagingTimeout);
    // A whole number of at least 1, so the column loop below always advances: a step of 0.2 rounds
    // to 0 and becomes 1.
    const double wholeStep = std::max(1.0, std::round(step));

    const std::vector<platform::appkit::Screen> screens = platform::appkit::Screen::screens();
    std::vector<platform::Rect> frames;
    double totalWidth = 0;
    for (const auto& screen : screens) {
        frames.push_back(screen.frame());
        totalWidth += frames.back().width();
    }
    // The top of the first screen is the reference for turning AppKit's upward y into the downward
    // event y. With a top of 900 and an offset of 12, the line is at 888 in AppKit terms and at 12
    // for the hit test.
    const double primaryTop = frames.empty() ? 0 : frames.front().maxY();
    const std::optional<std::string> ownBundle =
        platform::appkit::Bundle::main().bundleIdentifier();

    std::vector<Hit> hits;
    hits.reserve(static_cast<std::size_t>(std::max(1.0, std::ceil(totalWidth / wholeStep))));
    // Per owner: the running application and its bundle identifier, looked up once per scan.
    std::map<int, std::optional<std::pair<RunningApplication, std::string>>> owners;

    for (const platform::Rect& frame : frames) {
        if (platform::isCancelled())
            return {};
        // The line lies `lineYOffset` below this screen's top. The hit tests take it in event
        // coordinates; the hits record it in AppKit terms, as the screen frames it comes from, so
        // that of two screens one above the other the lower line orders first.
        const platform::Point appKitLine{frame.minX(), frame.maxY() - lineYOffset};
        const platform::Point line = platform::toEventPoint(appKitLine, primaryTop);
        const double first = std::floor(frame.minX());
        // Stops short of the right edge, which may already belong to a neighbouring screen: a
        // frame from 0 to 1440 is probed at columns up to 1439.
        const double last = std::floor(frame.maxX() - 1);
        for (double column = first; column <= last; column += wholeStep) {
            if (platform::isCancelled())
                return {};
            const platform::Point point{column, line.y};
            // Points in these frames are not asked about, which spares the scan a wait there. The
            // frames must be in event coordinates, like `point`.
            if (std::any_of(unansweredFrames.begin(), unansweredFrames.end(),
                            [&](const platform::Rect& r) { return r.contains(point); }))
                continue;
            const platform::Instant asked = platform::now();
            auto element = systemWide.elementAtPosition(static_cast<float>(column),
                                                        static_cast<float>(line.y));
            // Gives up on the remaining columns and screens but keeps what was found, since each
            // further point over that process could cost another full time-out. Cancellation, by
            // contrast, returns nothing.
            if (!element && hitTestWaitedOutTheTimeOut(element.error(), asked, timeOut))
                return makeItemPositions(mergeSegments(std::move(hits), step), step);
            if (!element || element->isNull())
                continue;
            auto pid = element->pid();
            if (!pid || !ownerPIDs.contains(*pid))
                continue;
            // The entry starts out empty and stays so when the application or its bundle cannot be
            // found, so a failed lookup is remembered too and later hits of that process are
            // skipped without repeating it.
            auto [it, inserted] = owners.try_emplace(*pid);
            if (inserted) {
                if (auto application = RunningApplication::withProcessIdentifier(*pid))
                    if (auto bundle = AccessibilityMenuBarScanningService::ownerBundleIdentifier(
                            *application))
                        it->second.emplace(*application, *bundle);
            }
            if (!it->second)
                continue;
            const auto& [application, bundleID] = *it->second;
            if (ownBundle && bundleID == *ownBundle)
                continue;
            // Role and subrole are checked before the identifying texts are read, so the three
            // further attribute requests are made only for menu extras.
            const std::string role = textAttribute(*element, ax::attribute::role).value_or("");
            if (role != ax::role::menuBarItem)
                continue;
            const std::string subrole =
                textAttribute(*element, ax::attribute::subrole).value_or("");
            if (subrole != ax::subrole::menuExtra)
                continue;
            Hit hit;
            hit.pid = *pid;
            hit.bundleID = bundleID;
            hit.appName = application.localizedName().value_or(bundleID);
            hit.lineY = appKitLine.y;
            hit.x = column;
            hit.role = role;
            hit.subrole = subrole;
            hit.rawIdentifier = trimmedAttribute(*element, ax::attribute::identifier);
            hit.rawTitle = trimmedAttribute(*element, ax::attribute::title);
            hit.rawDescription = trimmedAttribute(*element, ax::attribute::description);
            hits.push_back(std::move(hit));
        }
    }
    return makeItemPositions(mergeSegments(std::move(hits), step), step);
}

std::vector<Segment> AccessibilitySystemWideMenuBarScanner::mergeSegments(std::vector<Hit> hits,
                                                                          double step) {
    if (hits.empty())
        return {};
    // Merging looks only at the newest run, so hits of one line must be adjacent and ordered from
    // left to right.
    std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) {
        if (a.lineY != b.lineY)
            return a.lineY < b.lineY;
        return a.x < b.x;
    });
    const double tolerance = step >= 1 ? step : 1;
    std::vector<Segment> segments;
    Segment run;
    std::string runRole;
    std::string runSubrole;
    const auto open = [&](const Hit& hit) {
        run = Segment{hit.pid, hit.bundleID,      hit.appName,  hit.lineY,         hit.x,
                      hit.x,   hit.rawIdentifier, hit.rawTitle, hit.rawDescription};
        runRole = hit.role;
        runSubrole = hit.subrole;
    };
    open(hits.front());
    for (std::size_t i = 1; i < hits.size(); ++i) {
        const Hit& hit = hits[i];
        // With a step of 4, hits at 100, 104 and 108 form one run; a hit at 116 lies beyond 108 +
        // 4 and opens a new one even for the same item. A different item in between also ends the
        // run.
        if (sameItem(hit, run) && hit.role == runRole && hit.subrole == runSubrole &&
            hit.x <= run.endX + tolerance) {
            run.endX = hit.x;
            continue;
        }
        segments.push_back(run);
        open(hit);
    }
    // The loop stores a run only when the next one opens, so the last is stored here.
    segments.push_back(run);
    return segments;
}

std::vector<MenuBarItemPosition> AccessibilitySystemWideMenuBarScanner::makeItemPositions(
    const std::vector<Segment>& segments, double step) {
    if (segments.empty())
        return {};
    // Counts runs over all screens and processes of a bundle; the count decides below whether a
    // run without an identifier can be kept.
    std::map<std::string, int> segmentsPerBundle;
    for (const Segment& segment : segments)
        ++segmentsPerBundle[segment.bundleID];
    const double stepWidth = std::max(step, 1.0);

    std::set<std::string> seen;
    std::vector<MenuBarItemPosition> result;
    for (const Segment& segment : segments) {
        // `endX` is the last column that hit, not the right edge, so one step is added. A run from
        // 100 to 108 with a step of 4 is 12 wide, and a single hit is 4 wide.
        const double width = std::max(segment.endX - segment.startX + stepWidth, 1.0);
        std::optional<std::string> label;
        // The title is preferred; the description serves when the title is absent or blank after
        // trimming.
        for (const auto* candidate : {&segment.rawTitle, &segment.rawDescription}) {
            if (*candidate) {
                std::string trimmed = trimmedIdentityText(**candidate);
                if (!trimmed.empty()) {
                    label = std::move(trimmed);
                    break;
                }
            }
        }
        std::optional<std::string> identifier = AccessibilityMenuExtraService::menuExtraIdentifier(
            segment.bundleID, segment.rawIdentifier, label, true, width);
        // Without an identifier, the bundle alone must name the item, which works only if it has a
        // single run. Two such runs could not be told apart, so both are dropped.
        if (!identifier && segmentsPerBundle[segment.bundleID] != 1)
            continue;

        RunningApp app;
        // An Apple item with an identifier is named after the menu extra rather than its process,
        // so that several extras of one process remain distinct.
        if (identifier && segment.bundleID.starts_with("com.apple.")) {
            app.bundleId = segment.bundleID;
            app.name = systemMenuExtraName(*identifier, label ? label : segment.appName);
            if (auto icon = systemMenuExtraIcon(*identifier, app.name))
                app.icon = std::make_shared<const platform::Image>(std::move(*icon));
            app.category = AppCategory::system;
            app.policy = RunningApp::Policy::accessory;
        } else if (auto application = RunningApplication::withProcessIdentifier(segment.pid)) {
            app = RunningApp::fromApplication(*application, segment.bundleID);
        } else {
            // The process can no longer be looked up, for instance because it quit after the hit,
            // so the entry is built from what the hit recorded.
            app.bundleId = segment.bundleID;
            app.name = label.value_or(segment.appName);
            app.category = segment.bundleID.starts_with("com.apple.") ? AppCategory::system
                                                                      : AppCategory::other;
            app.policy = RunningApp::Policy::accessory;
        }
        // Set after the branches because fromApplication replaces the whole object, and before
        // uniqueId() is asked for. A hit test does not tell an item's place among its owner's
        // children, so the index is cleared.
        app.xPosition = segment.startX;
        app.width = width;
        app.menuExtraIdentifier = identifier;
        app.statusItemIndex.reset();
        // The first run with a given id wins. Runs from mergeSegments come ordered by line and
        // then x, so for an icon found on two screens the one with the lower AppKit line is kept.
        if (!seen.insert(app.uniqueId()).second)
            continue;
        result.push_back({std::move(app), segment.startX, width});
    }
    // The final order is by x alone, across all screens; items with equal x keep the order of
    // their runs.
    std::stable_sort(
        result.begin(), result.end(),
        [](const MenuBarItemPosition& a, const MenuBarItemPosition& b) { return a.x < b.x; });
    return result;
}

}  // namespace tovelin
