#pragma once
// Ends a tile drag of the Icon Panel wherever the mouse button is released or Escape is pressed:
// an in-application monitor (left and right mouse-up, key-down; Escape is key code 53) that never
// swallows what it sees, and a system-wide one (mouse-ups that go to other applications). Their
// handlers only schedule the end of the drag on the main loop. Main thread.
#include <functional>
#include <optional>

#include "platform/appkit/Event.h"
#include "platform/events/GlobalMonitor.h"

namespace tovelin {

class BrowsePanelModeStripDragMonitor {
  public:
    BrowsePanelModeStripDragMonitor() = delete;

    static constexpr int kEscapeKeyCode = 53;

    /// The handler of the in-application monitor: the event, unchanged.
    static platform::appkit::Event handleLocalEvent(const platform::appkit::Event& event,
                                                    const std::function<void()>& endDrag);
    static void handleGlobalEvent(const platform::appkit::Event& event,
                                  const std::function<void()>& endDrag);
    /// Installs both unless the in-application one is there already.
    static void installMonitors(std::optional<platform::appkit::Event::MonitorToken>& local,
                                std::optional<platform::events::GlobalMonitorToken>& global,
                                std::function<void()> endDrag);
    static void removeMonitors(std::optional<platform::appkit::Event::MonitorToken>& local,
                               std::optional<platform::events::GlobalMonitorToken>& global);
};

}  // namespace tovelin
