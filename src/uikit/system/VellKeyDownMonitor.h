#pragma once
// Lets a view react to key presses while it is on screen: `onLocalKeyDown(content, perform)`
// installs one application-local key-down monitor when the content appears and removes it when
// the content disappears (its window closing included). Every key-down event the application
// receives, before the focused control, goes to `perform`; true means the view handled the key,
// which is then consumed and reaches no other responder; false leaves it to normal key handling.
// Keys typed into other applications are never seen, nor keys after the view has gone.
//
// The monitor's token is the view's state: installed at most once per appearance (a second
// appear without a disappear keeps the first monitor), cleared on disappear, and a new monitor
// for every later appearance. Appear, disappear and the monitor's handler all run on the main
// thread, the only place the token is touched.
#include <functional>

#include "platform/appkit/Event.h"
#include "platform/ui/Node.h"

namespace tovelin {

struct VellKeyDownMonitor {
    /// True when the view handled the key.
    std::function<bool(const platform::appkit::Event&)> action;
    platform::ui::Node content;

    platform::ui::Node body(platform::ui::Scope& scope) const;
};

/// `content` with a `VellKeyDownMonitor` that calls `perform` for each key-down while it is shown.
platform::ui::Node onLocalKeyDown(platform::ui::Node content,
                                  std::function<bool(const platform::appkit::Event&)> perform);

}  // namespace tovelin
