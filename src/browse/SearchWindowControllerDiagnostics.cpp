// The second menu bar's relayout passes, the browse window's diagnostics record, and the two
// snapshots automation takes of the window: a PNG of its content and whether it stands where its
// placement rules put it.
#include <fmt/format.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "app/MenuBarManager.h"
#include "automation/ScriptSnapshotPathPolicy.h"
#include "browse/SearchServiceSupport.h"
#include "browse/SearchWindowController.h"
#include "platform/appkit/Screen.h"
#include "platform/foundation/Logger.h"
#include "platform/runtime/MainLoop.h"
#include "platform/system/ScreenCapture.h"

namespace tovelin {

namespace {

using Mode = SearchWindowMode;

const platform::Logger kSearchWindowControllerDiagnosticsLog{"com.tovelin.app",
                                                             "SearchWindowController"};

/// How far the window may stand from where its rules put it and still count as anchored.
constexpr double kAnchorTolerance = 12;

const char* flag(bool b) {
    return b ? "true" : "false";
}

// Runs two passes one after the other. The second delay starts once the first pass is done, so
// they fall about 0.18 s and 0.70 s after the spawn, and content still changing size at the first
// is fitted by the second.
platform::Async<void> relayoutPasses(std::weak_ptr<SearchWindowController> weak) {
    for (double delay : {0.18, 0.52}) {
        bool slept = co_await platform::sleep(platform::seconds(delay));
        // Ends the whole series, so that a cancelled run adds no pass to those of the run that
        // replaced it.
        if (!slept || platform::isCancelled())
            co_return;
        if (auto self = weak.lock())
            self->relayoutSecondMenuBar();
    }
}

// Pixels per point for the capture, taken from the screen the window is on, then from the main
// screen, and 2.0 when there is no screen to ask.
double captureScale(const platform::appkit::Window& window) {
    if (auto screen = window.screen())
        return screen->backingScaleFactor();
    if (auto main = platform::appkit::Screen::main())
        return main->backingScaleFactor();
    return 2.0;
}

}  // namespace

// The placeholders are filled by position, so the arguments must keep the order of the labels.
std::string SecondMenuBarDiagnostics::reportText() const {
    return fmt::format(
        "secondMenuBar:\n  showRequestedAt: {}\n  currentMode: {}\n  windowVisible: {}\n"
        "  windowFrame: {}\n  refreshForced: {}\n  visibleCount: {}\n  hiddenCount: {}\n"
        "  alwaysHiddenCount: {}\n  relayoutPassCount: {}\n  lastRelayoutAt: {}\n"
        "  lastRelayoutReason: {}",
        showRequestedAt, currentMode, flag(windowVisible), windowFrame, flag(refreshForced),
        visibleCount, hiddenCount, alwaysHiddenCount, relayoutPassCount, lastRelayoutAt,
        lastRelayoutReason);
}

std::string SearchWindowController::windowFrameText() const {
    if (!window)
        return "nil";
    const platform::Rect f = window->frame();
    return fmt::format("x={:.1f} y={:.1f} w={:.1f} h={:.1f}", f.minX(), f.minY(), f.width(),
                       f.height());
}

void SearchWindowController::scheduleSecondMenuBarRelayout() {
    if (currentMode != Mode::secondMenuBar)
        return;
    // A new request replaces the pending passes instead of adding to them, so a burst of calls
    // ends in one pair of passes, timed from the last call.
    cancelTask(secondMenuBarRelayoutTask);
    secondMenuBarRelayoutTask = platform::spawn(relayoutPasses, weak_from_this());
}

void SearchWindowController::relayoutSecondMenuBar() {
    // Tested again because a pass runs well after it was scheduled; by then the window may be
    // closed or in the other mode.
    if (currentMode != Mode::secondMenuBar || !isWindowVisible())
        return;
    // Placement comes first so that the frame recorded below is the one after the refit.
    positionWindow(*window, Mode::secondMenuBar, true);
    SecondMenuBarDiagnostics& d = lastSecondMenuBarDiagnostics;
    d.windowVisible = window->isVisible();
    d.windowFrame = windowFrameText();
    d.lastRelayoutAt = SearchServiceSupport::isoTimestamp(platform::mainLoop().wallNow());
    d.lastRelayoutReason = "refit";
    ++d.relayoutPassCount;
    kSearchWindowControllerDiagnosticsLog.info(
        "secondMenuBar relayout pass=%{public}ld frame=%{public}s",
        static_cast<long>(d.relayoutPassCount), d.windowFrame);
}

void SearchWindowController::recordSecondMenuBarRefresh(std::int64_t visibleCount,
                                                        std::int64_t hiddenCount,
                                                        std::int64_t alwaysHiddenCount,
                                                        bool forced) {
    // Notes the counts the caller found and moves nothing. relayoutPassCount stays as it is while
    // lastRelayoutAt is stamped here too, so that time has to be read together with
    // lastRelayoutReason.
    SecondMenuBarDiagnostics& d = lastSecondMenuBarDiagnostics;
    d.currentMode = std::string(searchWindowModeText(currentMode));
    d.refreshForced = forced;
    d.visibleCount = visibleCount;
    d.hiddenCount = hiddenCount;
    d.alwaysHiddenCount = alwaysHiddenCount;
    d.windowVisible = isWindowVisible();
    d.windowFrame = windowFrameText();
    d.lastRelayoutAt = SearchServiceSupport::isoTimestamp(platform::mainLoop().wallNow());
    d.lastRelayoutReason = "classified-refresh";
    kSearchWindowControllerDiagnosticsLog.info(
        "secondMenuBar refresh forced=%{bool,public}d visible=%{public}ld hidden=%{public}ld "
        "alwaysHidden=%{public}ld",
        forced, static_cast<long>(visibleCount), static_cast<long>(hiddenCount),
        static_cast<long>(alwaysHiddenCount));
}

SecondMenuBarDiagnostics SearchWindowController::currentSecondMenuBarDiagnostics() const {
    // Works on a copy: mode, visibility and frame are read afresh, the counts and times stay as
    // last recorded, and the stored record is not changed.
    SecondMenuBarDiagnostics d = lastSecondMenuBarDiagnostics;
    d.currentMode = std::string(searchWindowModeText(currentMode));
    d.windowVisible = isWindowVisible();
    d.windowFrame = windowFrameText();
    return d;
}

bool SearchWindowController::writeBrowsePanelSnapshot(const std::string& path) {
    if (!isWindowVisible() || !window->contentView())
        return false;
    auto content = window->contentView();
    // Pending layout and drawing are carried out before the capture, layout first because it can
    // change both the size tested below and what is drawn.
    content->layoutSubtreeIfNeeded();
    content->displayIfNeeded();
    const platform::Rect bounds = platform::Rect{{0, 0}, content->frameSize()}.integral();
    if (bounds.width() <= 0 || bounds.height() <= 0)
        return false;
    auto png =
        platform::system::ScreenCapture::captureContentViewPNG(*window, captureScale(*window));
    if (!png)
        return false;
    // The script checked the path some time before (its 0.7 s of settling): it is checked again
    // now, and only the path the check resolved is written, so a link or folder put in the way
    // meanwhile is refused.
    auto target = ScriptSnapshotPathPolicy::validate(path);
    if (!target) {
        kSearchWindowControllerDiagnosticsLog.error(
            "browse panel snapshot write failed: %{public}s",
            ScriptSnapshotPathPolicy::description(target.error()));
        return false;
    }
    if (auto written = ScriptSnapshotPathPolicy::write(*target, *png); !written) {
        kSearchWindowControllerDiagnosticsLog.error(
            "browse panel snapshot write failed: %{public}s", written.error().description());
        return false;
    }
    return true;
}

nlohmann::json SearchWindowController::browseWindowGeometrySnapshot() const {
    nlohmann::json snapshot;
    snapshot["browseWindowMode"] = std::string(searchWindowModeText(currentMode));
    snapshot["browseWindowFrame"] = windowFrameText();
    // These keys are set before the outcome is known, so a reader finds them in each snapshot:
    // false with two nulls means that there was no expected place to compare with.
    snapshot["browseWindowAnchorValid"] = false;
    snapshot["browseWindowAnchorDeltaX"] = nullptr;
    snapshot["browseWindowAnchorDeltaY"] = nullptr;
    if (auto expected = expectedOrigin()) {
        // window is used without a test of its own, so an expected origin has to imply that there
        // is a window.
        const platform::Point origin = window->frame().origin;
        const double dx = origin.x - expected->x;
        const double dy = origin.y - expected->y;
        snapshot["browseWindowAnchorDeltaX"] = dx;
        snapshot["browseWindowAnchorDeltaY"] = dy;
        // Both axes must be within the tolerance, limits included: offsets of 12 and -12 are
        // valid, 12.5 and 0 are not.
        snapshot["browseWindowAnchorValid"] =
            std::abs(dx) <= kAnchorTolerance && std::abs(dy) <= kAnchorTolerance;
    }
    return snapshot;
}

}  // namespace tovelin
