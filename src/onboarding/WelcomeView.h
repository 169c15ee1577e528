#pragma once
// The welcome window's pager: one page at a time (the action page, the three walkthrough pages,
// the promise and the permission page), a row of progress segments, and Back / Next, or Get
// Started on the last page, underneath. A page change replaces the page view: the new one slides
// in from the side the user moves towards, the old one out to the other side, both fading. The
// direction is set before the animated index change, so that change's transitions already use
// it. Get Started calls `onComplete`; the pager itself completes nothing.
//
// The current page lives as long as the view, so bringing the window forward keeps it; a new
// window starts at the first page. Main thread.
#include <functional>

#include "platform/ui/Node.h"
#include "platform/ui/State.h"

namespace tovelin {

namespace ui = platform::ui;

struct WelcomeView {
    static constexpr int totalPages = 6;

    explicit WelcomeView(std::function<void()> onComplete) : onComplete(std::move(onComplete)) {}

    std::function<void()> onComplete;
    ui::Node body(ui::Scope&) const;
};

/// The page at `index` of the pager (the action page for any index outside the list).
ui::Node welcomePage(int index);

}  // namespace tovelin
