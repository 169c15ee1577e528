/*
 * Wraps content in a view whose appear and disappear handlers add and remove a key-down monitor,
 * sharing its token through the "monitor" state.
 */
#include "uikit/system/VellKeyDownMonitor.h"

#include <optional>
#include <utility>

#include "platform/ui/State.h"

namespace tovelin {

using platform::appkit::Event;
using platform::appkit::EventType;
using namespace platform::ui;

platform::ui::Node VellKeyDownMonitor::body(Scope& scope) const {
    State<std::optional<Event::MonitorToken>> monitor =
        scope.state<std::optional<Event::MonitorToken>>("monitor", std::nullopt);
    // Copied out of the member so that the handlers, which run after `body` has returned, do not
    // depend on this view object.
    std::function<bool(const Event&)> perform = action;
    Node shown = content;
    return std::move(shown)
        .onAppear([monitor, perform] {
            if (monitor.get())
                return;
            monitor.set(Event::addLocalMonitorForEvents(
                platform::appkit::maskOf(EventType::keyDown),
                [perform](const Event& event) -> std::optional<Event> {
                    // Returning no event consumes the key. An empty `perform` is allowed and lets
                    // every key through.
                    if (perform && perform(event))
                        return std::nullopt;
                    return event;
                }));
        })
        .onDisappear([monitor] {
            if (!monitor.get())
                return;
            // Removal needs the stored token, so the state is cleared only afterwards; clearing it
            // lets the next appearance install a new monitor.
            Event::removeMonitor(*monitor.get());
            monitor.set(std::nullopt);
        });
}

platform::ui::Node onLocalKeyDown(platform::ui::Node content,
                                  std::function<bool(const Event&)> perform) {
    return view(VellKeyDownMonitor{std::move(perform), std::move(content)});
}

}  // namespace tovelin
