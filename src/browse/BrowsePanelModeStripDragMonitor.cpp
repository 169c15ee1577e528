/*
 * Two event monitors feed one callback that ends the drag. `installMonitors` fills the caller's
 * two tokens and `removeMonitors` empties them, so the caller owns the monitors' lifetime. An
 * Escape followed by the button's release can post `endDrag` twice before the monitors are gone,
 * so the callback has to tolerate a repeat.
 */
#include "browse/BrowsePanelModeStripDragMonitor.h"

#include "platform/runtime/MainLoop.h"

namespace tovelin {

namespace {

namespace appkit = platform::appkit;

// Posting lets the monitor's handler return before `endDrag` runs, so a callback that removes the
// monitors does not do so from inside one of them.
void endLater(const std::function<void()>& endDrag) {
    platform::mainLoop().post(endDrag);
}

}  // namespace

appkit::Event BrowsePanelModeStripDragMonitor::handleLocalEvent(
    const appkit::Event& event, const std::function<void()>& endDrag) {
    const bool ends = event.type == appkit::EventType::leftMouseUp ||
                      event.type == appkit::EventType::rightMouseUp ||
                      (event.type == appkit::EventType::keyDown && event.keyCode == kEscapeKeyCode);
    if (ends)
        endLater(endDrag);
    return event;
}

void BrowsePanelModeStripDragMonitor::handleGlobalEvent(const appkit::Event&,
                                                        const std::function<void()>& endDrag) {
    // Needs no test of the event type, since the global mask admits mouse-ups only.
    endLater(endDrag);
}

void BrowsePanelModeStripDragMonitor::installMonitors(
    std::optional<appkit::Event::MonitorToken>& local,
    std::optional<platform::events::GlobalMonitorToken>& global, std::function<void()> endDrag) {
    // The local token alone stands for the pair; installing over it would lose the token needed to
    // remove the first monitor.
    if (local)
        return;
    local = appkit::Event::addLocalMonitorForEvents(
        appkit::maskOf(appkit::EventType::leftMouseUp) |
            appkit::maskOf(appkit::EventType::rightMouseUp) |
            appkit::maskOf(appkit::EventType::keyDown),
        [endDrag](const appkit::Event& e) -> std::optional<appkit::Event> {
            // Returning the event passes it on; an empty result would swallow every key typed
            // during a drag.
            return handleLocalEvent(e, endDrag);
        });
    global = platform::events::addGlobalMonitorForEvents(
        appkit::maskOf(appkit::EventType::leftMouseUp) |
            appkit::maskOf(appkit::EventType::rightMouseUp),
        [endDrag](const appkit::Event& e) { handleGlobalEvent(e, endDrag); });
}

void BrowsePanelModeStripDragMonitor::removeMonitors(
    std::optional<appkit::Event::MonitorToken>& local,
    std::optional<platform::events::GlobalMonitorToken>& global) {
    if (local)
        appkit::Event::removeMonitor(*local);
    if (global)
        platform::events::removeGlobalMonitor(*global);
    // Emptied tokens make a second removal do nothing and let `installMonitors` work again.
    local.reset();
    global.reset();
}

}  // namespace tovelin
