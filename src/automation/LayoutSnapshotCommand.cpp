/*
 * Answers a script with one flat JSON record of the menu bar's layout: item geometry, settings,
 * reveal and browse state, scanner counters and status-item checks. The record is built on the
 * main thread in one pass, which takes the measurements first and hands them to the rules that
 * derive the always-hidden edges, the gap to the screen's right edge and the nearness verdict. The
 * outer function rebuilds the whole record until some geometry can be read or the deadline passes,
 * then adds the attempt count and the timeout flag. Serialising comes last and has a fixed answer
 * for a record that cannot be written.
 */
#include "automation/LayoutSnapshotCommand.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <nlohmann/json.hpp>

#include "app/MenuBarManager.h"
#include "browse/SearchService.h"
#include "browse/SearchWindowController.h"
#include "menubar/scan/AccessibilityService.h"
#include "menubar/scan/MenuBarGeometryResolver.h"
#include "menubar/statusitems/HidingService.h"
#include "menubar/statusitems/MenuBarVisibilityWorkflow.h"
#include "menubar/statusitems/StatusBarController.h"
#include "platform/appkit/Screen.h"
#include "triggers/HoverService.h"

namespace tovelin {

using platform::isFinite;

namespace appkit = platform::appkit;
using platform::Rect;

namespace {

constexpr double kSnapshotDeadline = 8;
// Off the main thread this bounds the work: 8 s in slices of 0.25 s is at most 32 sleeps, so 33
// builds.
constexpr double kSnapshotSlice = 0.25;
// An estimated boundary must end more than this far left of the main separator to be reported.
constexpr double kAlwaysHiddenMargin = 8;
// Stands in for the always-hidden separator's width when only one of its edges could be read.
constexpr double kAlwaysHiddenWidth = 20;
constexpr double kNotchTolerance = 8;
constexpr const char* kSuppressionHint =
    "possible macOS menu bar suppression: check System Settings > Menu Bar > Allow in Menu Bar "
    "for Tovelin";

bool isVisible(const std::shared_ptr<appkit::StatusItem>& item) {
    return item && item->isVisible();
}

// An item, its button and the button's window can each be missing; every gap ends in null, which
// the frame helpers below accept.
std::shared_ptr<appkit::StatusBarWindow> windowOf(const std::shared_ptr<appkit::StatusItem>& item) {
    auto button = item ? item->button() : nullptr;
    return button ? button->window() : nullptr;
}

std::optional<Rect> frameOf(const std::shared_ptr<appkit::StatusBarWindow>& window) {
    if (!window)
        return std::nullopt;
    return window->frame();
}

// Empty both without a window and for a window that is on no screen.
std::optional<Rect> screenFrameOf(const std::shared_ptr<appkit::StatusBarWindow>& window) {
    if (!window)
        return std::nullopt;
    auto screen = window->screen();
    if (!screen)
        return std::nullopt;
    return screen->frame();
}

// Keeps "not known" apart from "false", which a JSON boolean could not do.
std::string spansText(const std::optional<bool>& value) {
    return value ? (*value ? "true" : "false") : "unknown";
}

}  // namespace

// Works out the always-hidden separator's edges from whichever raw reading is usable, the origin
// first. With the main separator at 1000 and an origin of 900 but no usable boundary, the boundary
// is estimated as 920. With only a usable boundary of 950, the origin becomes 930.
LayoutSnapshotAlwaysHiddenGeometry LayoutSnapshotRules::alwaysHiddenGeometry(
    bool expanded, std::optional<double> separatorX, std::optional<double> rawOriginX,
    std::optional<double> rawBoundaryX) {
    LayoutSnapshotAlwaysHiddenGeometry geometry;
    // Nothing is derived unless the bar is expanded and the main separator has a finite position,
    // since every test below compares against that position.
    if (!expanded || !isFinite(separatorX))
        return geometry;
    const double s = *separatorX;
    const std::optional<double> sanitized =
        SearchService::sanitizedAlwaysHiddenBoundary(rawBoundaryX, s, kAlwaysHiddenMargin);
    // An origin at or right of the main separator is discarded, and the boundary alone decides
    // below.
    if (isFinite(rawOriginX) && *rawOriginX < s) {
        geometry.originX = rawOriginX;
        if (sanitized) {
            geometry.boundaryX = sanitized;
        } else {
            const double estimate = *rawOriginX + kAlwaysHiddenWidth;
            // An origin of 980 against a separator at 1000 gives 1000, which is not below 992: the
            // boundary stays empty, yet the geometry still counts as reliable because the origin
            // was read.
            if (std::isfinite(estimate) && estimate < s - kAlwaysHiddenMargin)
                geometry.boundaryX = estimate;
        }
        geometry.reliable = true;
        return geometry;
    }
    if (!sanitized)
        return geometry;
    geometry.boundaryX = sanitized;
    geometry.originX = *sanitized - kAlwaysHiddenWidth;
    geometry.reliable = true;
    return geometry;
}

// The distance from the main item's left edge to the screen's right edge, so it includes the
// item's own width: a screen ending at 1440 and an item starting at 1300 give 140. The window's
// frame is preferred and the resolver's edge is the fallback.
std::optional<double> LayoutSnapshotRules::mainRightGap(std::optional<double> screenMaxX,
                                                        const std::optional<Rect>& mainWindowFrame,
                                                        std::optional<double> mainLeftEdgeX) {
    if (!isFinite(screenMaxX))
        return std::nullopt;
    // A negative gap would put the item beyond the screen's right edge; such values and those of
    // 1000 or more are treated as misreadings.
    auto inRange = [](double gap) { return gap >= 0 && gap < 1000; };
    if (mainWindowFrame && mainWindowFrame->width() > 0 && mainWindowFrame->width() < 1000 &&
        std::isfinite(mainWindowFrame->minX())) {
        const double gap = *screenMaxX - mainWindowFrame->minX();
        if (inRange(gap))
            return gap;
    }
    // Also reached when the window's frame was plausible but its gap was out of range.
    if (isFinite(mainLeftEdgeX)) {
        const double gap = *screenMaxX - *mainLeftEdgeX;
        if (inRange(gap))
            return gap;
    }
    return std::nullopt;
}

bool LayoutSnapshotRules::mainNearControlCenter(std::optional<double> notchRightSafeMinX,
                                                std::optional<double> mainLeftEdgeX,
                                                std::optional<double> mainRightGap,
                                                std::optional<double> screenWidth) {
    // With a known area right of the camera housing, that area alone decides and the right gap is
    // ignored. If it starts at 800, a left edge of 792 passes and 791 does not; a missing edge
    // answers false.
    if (notchRightSafeMinX && *notchRightSafeMinX > 0)
        return mainLeftEdgeX && *mainLeftEdgeX > 0 &&
               *mainLeftEdgeX >= *notchRightSafeMinX - kNotchTolerance;
    if (!mainRightGap || !screenWidth)
        return false;
    // The limit is 18% of the width, held between 300 and 480: a width of 1440 gives 259.2 and so
    // 300, 2000 gives 360, 3000 gives 540 and so 480.
    const double threshold = std::clamp(0.18 * *screenWidth, 300.0, 480.0);
    return *mainRightGap > 0 && *screenWidth > 0 && *mainRightGap <= threshold;
}

// Keeps two cases apart for the reader: a missing value is written as null, while a NaN leaves the
// key untouched, so it is absent from a fresh record.
void LayoutSnapshotRules::setMeasurement(nlohmann::json& record, const char* key,
                                         const std::optional<double>& value) {
    if (!value) {
        record[key] = nullptr;
        return;
    }
    if (std::isnan(*value))
        return;
    record[key] = *value;
}

std::string LayoutSnapshotRules::jsonText(const nlohmann::json& record) {
    // A text that is not UTF-8 makes the writer fail: the answer is then the fixed record.
    try {
        // The indent of -1 keeps the answer on one line, and characters outside ASCII are written
        // as they are rather than escaped.
        return record.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
    } catch (const nlohmann::json::exception&) {
        // This answer has none of the usual keys, so a reader must not count on any other key
        // being present.
        return R"({"snapshotTimeout":true})";
    }
}

// Must run on the main thread, as the caller below arranges. Later writes replace earlier ones
// under the same key, so the order of the sections matters.
nlohmann::json buildLayoutSnapshot(MenuBarManager& manager) {
    MenuBarGeometryResolver& resolver = manager.geometryResolver();
    const TovelinSettings& settings = manager.settings.peek();
    auto browse = SearchWindowController::shared();
    const auto& known = AccessibilityService::shared()->knownOwnerRefreshDiagnostics;
    auto mainItem = manager.mainStatusItem();
    auto separatorItem = manager.separatorItem();
    auto alwaysHiddenItem = manager.alwaysHiddenSeparatorItem();
    auto mainWindow = windowOf(mainItem);
    auto separatorWindow = windowOf(separatorItem);
    // Without a hiding service the bar counts as expanded, which lets the always-hidden geometry
    // be derived.
    const HidingState hidingState =
        manager.hidingService ? manager.hidingService->state.peek() : HidingState::expanded;
    const bool expanded = hidingState == HidingState::expanded;

    // ---- Measurements ------------------------------------------------------------------------
    const std::optional<double> m = resolver.getMainStatusItemLeftEdgeX();
    const std::optional<double> s = resolver.getSeparatorOriginX(true);
    const std::optional<double> separatorRight = resolver.getSeparatorRightEdgeX(true);
    const std::optional<double> rawO = resolver.getAlwaysHiddenSeparatorOriginX();
    const std::optional<double> rawB = resolver.getAlwaysHiddenSeparatorBoundaryX();
    const auto alwaysHidden = LayoutSnapshotRules::alwaysHiddenGeometry(expanded, s, rawO, rawB);

    std::optional<appkit::Screen> screen = mainWindow ? mainWindow->screen() : std::nullopt;
    // A main item with no window, or on no screen, is measured against the main screen. If there
    // is none either, the width, the notch edge and the right gap all come out as null.
    if (!screen)
        screen = appkit::Screen::main();
    std::optional<double> w, n, screenMaxX;
    if (screen) {
        w = screen->frame().width();
        screenMaxX = screen->frame().maxX();
        // Screens without a camera housing report no such area; `n` then stays empty and the
        // nearness verdict rests on the right gap.
        if (auto area = screen->auxiliaryTopRightArea())
            n = area->minX();
    }
    const std::optional<Rect> mainFrame = frameOf(mainWindow);
    const std::optional<double> g = LayoutSnapshotRules::mainRightGap(screenMaxX, mainFrame, m);

    // ---- Status-item checks ------------------------------------------------------------------
    const bool mainWindowValid = mainItem && StatusBarController::isItemOnMenuBar(mainItem);
    const bool separatorWindowValid =
        separatorItem && StatusBarController::isItemOnMenuBar(separatorItem);
    // Filled from the values measured above, so the order check judges the same readings that the
    // record reports.
    StatusItemPositionReadback readback;
    readback.hidingState = hidingState;
    readback.mainOnMenuBar = mainWindowValid;
    readback.separatorVisible = isVisible(separatorItem);
    readback.separatorOriginX = s;
    readback.mainLeftEdgeX = m;
    // The main item must pass its own check. The separator may fail its check and still be
    // accepted when the order of the two items is valid.
    const bool startupItemsValid =
        mainWindowValid &&
        (separatorWindowValid || StatusBarController::hasValidSeparatorOrder(readback));
    std::string suppressionHint = "none";
    // The hint needs both an invalid start-up state and at least one item whose frame is off the
    // menu bar; invalid items with both frames in place leave it at "none".
    if (!startupItemsValid &&
        (StatusBarController::isItemFrameOffMenuBar(isVisible(mainItem), mainFrame,
                                                    screenFrameOf(mainWindow)) ||
         StatusBarController::isItemFrameOffMenuBar(
             isVisible(separatorItem), frameOf(separatorWindow), screenFrameOf(separatorWindow))))
        suppressionHint = kSuppressionHint;
    const std::optional<bool> spansDisplays = StatusBarController::spansDisplaysPreference();

    nlohmann::json r = nlohmann::json::object();

    // ---- State and policy --------------------------------------------------------------------
    r["hidingState"] = expanded ? "expanded" : "hidden";
    // False also when either edge is missing, so read it together with the measurements, which are
    // null in that case.
    r["separatorBeforeMain"] = s && m && *s < *m;
    r["alwaysHiddenBeforeSeparator"] =
        alwaysHidden.reliable && alwaysHidden.originX && s && *alwaysHidden.originX < *s;
    r["alwaysHiddenGeometryReliable"] = alwaysHidden.reliable;
    r["alwaysHiddenSectionEnabledRequested"] = settings.alwaysHiddenSectionEnabled;
    r["alwaysHiddenSectionEnabledEffective"] = settings.alwaysHiddenSectionEnabled;
    r["alwaysHiddenSeparatorPresent"] = alwaysHiddenItem != nullptr;
    r["alwaysHiddenSeparatorLiveFrameReadable"] =
        resolver.liveAlwaysHiddenSeparatorFrame().has_value();
    r["mainNearControlCenter"] = LayoutSnapshotRules::mainNearControlCenter(n, m, g, w);
    r["autoRehideEnabled"] = settings.autoRehide;
    r["rehideOnAppChange"] = settings.rehideOnAppChange;
    r["rehideDelay"] = settings.rehideDelay;
    r["findIconRehideDelay"] = settings.findIconRehideDelay;
    r["isRevealPinned"] = manager.isRevealPinned.peek();
    r["isMenuOpen"] = manager.isMenuOpen.peek();
    r["isBrowseVisible"] = browse->window != nullptr && browse->window->isVisible();
    r["isBrowseSessionActive"] = browse->isBrowseSessionActive;
    r["isMoveInProgress"] = browse->isMoveInProgress;
    // A missing hover service reads as false here and in the next key.
    r["hoverSuspended"] = manager.hoverService && manager.hoverService->isSuspended;
    r["hoverMouseInMenuBar"] = manager.hoverService && manager.hoverService->isMouseInMenuBar;
    r["autoRehideBlockReason"] = manager.visibilityWorkflow().hideBlockingReason();
    r["shouldSkipHideForExternalMonitor"] = manager.shouldSkipHideForExternalMonitor();
    r["isOnExternalMonitor"] = StatusItemScreenResolver::isExternalDisplay(
        manager.statusItemScreenResolver().resolveScreen(mainItem, separatorItem));

    // ---- Scanner counters ----------------------------------------------------------------------
    r["knownOwnerRefreshAttempts"] = known.attemptCount;
    r["knownOwnerRefreshAccepted"] = known.acceptedCount;
    r["knownOwnerRefreshFullFallbacks"] = known.fullFallbackCount;
    r["knownOwnerRefreshLastOutcome"] = known.lastOutcome;
    r["knownOwnerRefreshLastSeededItems"] = known.lastSeededItemCount;
    r["knownOwnerRefreshLastSeededOwners"] = known.lastSeededOwnerCount;
    r["knownOwnerRefreshLastFirstResult"] = known.lastFirstResultCount;
    r["knownOwnerRefreshLastFirstCoverage"] = known.lastFirstCoverage;
    r["knownOwnerRefreshLastRetryOwners"] = known.lastRetryOwnerCount;
    r["knownOwnerRefreshLastRetryResult"] = known.lastRetryResultCount;
    r["knownOwnerRefreshLastRetryCoverage"] = known.lastRetryCoverage;

    // ---- Status-item checks ------------------------------------------------------------------
    r["mainStatusItemVisibleFlag"] = isVisible(mainItem);
    r["separatorStatusItemVisibleFlag"] = isVisible(separatorItem);
    r["mainStatusItemWindowValid"] = mainWindowValid;
    r["separatorStatusItemWindowValid"] = separatorWindowValid;
    r["startupItemsValid"] = startupItemsValid;
    r["systemMenuBarSuppressionHint"] = suppressionHint;
    // Relies on "none" being the only text that means no hint.
    r["possibleSystemMenuBarSuppression"] = suppressionHint != "none";
    // The inverse of the raw preference: spanning displays gives "false" here and "true" in the
    // raw key. An unset preference gives "unknown" in both.
    r["missionControlDisplaysHaveSeparateSpaces"] =
        spansDisplays ? spansText(!*spansDisplays) : spansText(std::nullopt);
    r["missionControlSpansDisplaysRaw"] = spansText(spansDisplays);

    // ---- Browse window -------------------------------------------------------------------------
    const nlohmann::json browseGeometry = browse->browseWindowGeometrySnapshot();
    // Merged into the top level, not nested: a browse key would replace one of the same name
    // written above, and the measurements below would replace it in turn.
    for (const auto& [key, value] : browseGeometry.items())
        r[key] = value;

    // ---- Measurements --------------------------------------------------------------------------
    auto measure = [&r](const char* key, const std::optional<double>& value) {
        LayoutSnapshotRules::setMeasurement(r, key, value);
    };
    measure("mainIconLeftEdgeX", m);
    measure("separatorOriginX", s);
    measure("separatorRightEdgeX", separatorRight);
    measure("alwaysHiddenSeparatorOriginX", alwaysHidden.originX);
    measure("alwaysHiddenSeparatorBoundaryX", alwaysHidden.boundaryX);
    measure("rawAlwaysHiddenSeparatorOriginX", rawO);
    measure("rawAlwaysHiddenSeparatorBoundaryX", rawB);
    measure("screenWidth", w);
    measure("notchRightSafeMinX", n);
    measure("mainRightGap", g);
    // Null when the always-hidden item does not exist, which differs from an item of length 0.
    measure("alwaysHiddenSeparatorLength",
            alwaysHiddenItem ? std::optional<double>(alwaysHiddenItem->length()) : std::nullopt);
    measure("persistedMainPreferredPosition",
            StatusBarController::storedPosition(StatusBarController::mainAutosaveName()));
    measure("persistedSeparatorPreferredPosition",
            StatusBarController::storedPosition(StatusBarController::separatorAutosaveName()));

    // One readable edge of the main item or the separator is enough. This flag ends the wait in
    // the function below; the always-hidden edges and the screen have no say in it.
    r["geometryAvailable"] = m.has_value() || s.has_value() || separatorRight.has_value();
    return r;
}

// The first record is built before any waiting, so a readable layout is answered at once with an
// attempt count of 1. When the time runs out the last record is still returned, with whatever it
// holds and the timeout flag set.
std::string layoutSnapshotJSON() {
    // Each build is its own main-thread call, which leaves that thread free between attempts when
    // the command runs on another one.
    auto build = [] {
        return onScriptMainThread([] { return buildLayoutSnapshot(*MenuBarManager::shared()); });
    };
    const auto deadline = platform::now() + platform::seconds(kSnapshotDeadline);
    nlohmann::json record = build();
    int attempts = 1;
    // (A loop that has gone answers no record at all.)
    auto available = [&] { return record.is_object() && record.value("geometryAvailable", false); };
    // The geometry appears as the loop serves the items' windows and timers: one turn at a time
    // on the main thread (a slice elsewhere), the record built afresh after each.
    auto* loop = platform::MainLoop::current();
    const bool onMain = loop && loop->isMainThread();
    while (!available() && platform::now() < deadline) {
        // Sleeping on the main thread would stop the very loop that the geometry waits for.
        if (onMain)
            loop->runOnce(platform::now() + platform::seconds(kSnapshotSlice));
        else
            platform::blockingSleep(platform::seconds(kSnapshotSlice));
        record = build();
        ++attempts;
    }
    // Writing a key turns a null record into an object, so even then the script receives valid
    // JSON: just the attempt count and a timeout flag of true.
    record["snapshotAttempts"] = attempts;
    record["snapshotTimeout"] = !available();
    return LayoutSnapshotRules::jsonText(record);
}

platform::appkit::ScriptResult LayoutSnapshotCommand::performDefaultImplementation() {
    return layoutSnapshotJSON();
}

}  // namespace tovelin
