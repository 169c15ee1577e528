/*
 * Fits windows to a wanted content size and switches them between two kinds of chrome.
 * `vellWindowContentSize` puts an anchor behind a view; the anchor's `body` calls `syncWindow` at
 * once and again from the main queue. `syncWindow` chooses between `fitInitialCanvas` and `apply`,
 * guided by the hugging flag and by the coordinator, which both calls share. Both operations set
 * the chrome first, then measure the content area and resize and centre the window if needed.
 */
#include "uikit/system/VellWindowContentSync.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/appkit/Screen.h"
#include "platform/runtime/MainLoop.h"
#include "platform/ui/State.h"

namespace tovelin {

namespace appkit = platform::appkit;
namespace ui = platform::ui;
using platform::Point;
using platform::Rect;
using platform::Size;

namespace {

// Past this excess the first fit treats the window as another canvas and shrinks it.
constexpr double kOversizeTolerance = 80;
constexpr double kStandardMinWidthCap = 800;
constexpr double kStandardMinHeightCap = 500;

const Size& unboundedSize() {
    static const Size s{std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};
    return s;
}

// An opaque window must be fully covered by its background, so the colour's alpha has to stay 1.
void applyDarkBackground(appkit::Window& window) {
    window.setBackgroundColor(ui::Color::rgb(0.04, 0.08, 0.18, 1));
    window.setOpaque(true);
}

// The minimum is the full wanted size, so the user can enlarge the window but not shrink it below
// its content. Restoration is off so that an older frame does not replace the fit.
void applyHuggingChrome(appkit::Window& window, Size size) {
    window.setStyleMask(window.styleMask() | appkit::WindowStyle::fullSizeContentView);
    window.setTitleVisibility(appkit::TitleVisibility::hidden);
    window.setTitlebarAppearsTransparent(true);
    window.setMovableByWindowBackground(true);
    window.setRestorable(false);
    window.setFrameAutosaveName("");
    window.setMinSize(size);
    window.setMaxSize(unboundedSize());
}

// Takes back the hugging title, style bit and dragging. The minimum is capped: a wanted 1200 x 400
// gives a minimum of 800 x 400.
void applyStandardChrome(appkit::Window& window, Size size) {
    window.setStyleMask(window.styleMask() & ~appkit::WindowStyle::fullSizeContentView);
    window.setTitleVisibility(appkit::TitleVisibility::visible);
    window.setTitlebarAppearsTransparent(false);
    window.setMovableByWindowBackground(false);
    window.setMinSize(
        {std::min(size.width, kStandardMinWidthCap), std::min(size.height, kStandardMinHeightCap)});
    window.setMaxSize(unboundedSize());
}

// A window without a content view measures 0 x 0 and so counts as too small for any ordinary size.
Size contentViewSize(const appkit::Window& window) {
    const auto& content = window.contentView();
    return content ? content->frameSize() : Size{0, 0};
}

// Reads the frame after the resize, so the new size is centred. In a 1440 x 900 area at the
// origin, a 720 x 600 frame belongs at (360, 150); one at (365, 150) is within the tolerance and
// stays.
void recenter(appkit::Window& window) {
    const Rect frame = window.frame();
    Rect area = frame;  // with no screen at all the window stays where it is
    if (auto screen = window.screen()) {
        area = screen->visibleFrame();
    } else if (auto main = appkit::Screen::main()) {
        area = main->visibleFrame();
    }
    const Point target{area.midX() - frame.size.width / 2, area.midY() - frame.size.height / 2};
    const double tolerance = VellWindowContentSync::sizeTolerance;
    if (std::abs(frame.origin.x - target.x) > tolerance ||
        std::abs(frame.origin.y - target.y) > tolerance) {
        window.setFrame({target, frame.size}, true);
    }
}

/// Per anchor: whether its first fit was made.
struct AnchorCoordinator {
    bool didFitInitialCanvas = false;
};

/// The anchor's plain view: zero-sized and hidden; it only knows the window it lives in.
struct AnchorPlatformView {
    ui::WindowLocator locator;
    Rect frame{0, 0, 0, 0};
    bool isHidden = true;
    std::shared_ptr<appkit::Window> window() const { return locator.window(); }
};

// Without a window the flag stays false, so the first fit is still due when one appears. Passes
// without hugging leave the flag alone too.
void syncWindow(const std::shared_ptr<appkit::Window>& window, AnchorCoordinator& coordinator,
                Size size, bool hugging) {
    if (!window)
        return;
    if (!hugging) {
        VellWindowContentSync::apply(window.get(), false, size);
    } else if (coordinator.didFitInitialCanvas) {
        VellWindowContentSync::apply(window.get(), true, size);
    } else {
        VellWindowContentSync::fitInitialCanvas(window.get(), size);
        coordinator.didFitInitialCanvas = true;
    }
}

struct VellWindowContentSyncAnchor {
    Size size;
    bool hugging = false;

    // No equality: the anchor is updated every time the view it stands behind is.
    ui::Node body(ui::Scope& s) const {
        auto coordinator = *s.stateWith<std::shared_ptr<AnchorCoordinator>>(
            "coordinator", [] { return std::make_shared<AnchorCoordinator>(); });
        auto platformView = *s.stateWith<std::shared_ptr<AnchorPlatformView>>("view", [&] {
            return std::make_shared<AnchorPlatformView>(AnchorPlatformView{s.windowLocator()});
        });

        syncWindow(platformView->window(), *coordinator, size, hugging);
        // The view may join its window only after this update: try once more on the main queue.
        platform::mainLoop().post([size = size, hugging = hugging, platformView, coordinator] {
            // The closure has its own copies of the values and shares the view and coordinator, so
            // it does not need the anchor to outlive the update. If the first call already fitted
            // the window, this one only applies chrome.
            syncWindow(platformView->window(), *coordinator, size, hugging);
        });
        return ui::Empty().frame(0, 0).hidden();
    }
};

}  // namespace

void VellWindowContentSync::fitInitialCanvas(appkit::Window* window, Size size) {
    if (!window)
        return;
    applyDarkBackground(*window);
    applyHuggingChrome(*window, size);
    // Measured after the chrome, because the full-size content style changes how much of the
    // window the content area covers.
    if (needsResize(contentViewSize(*window), size)) {
        window->setContentSize(size);
        recenter(*window);
    }
}

void VellWindowContentSync::apply(appkit::Window* window, bool hugging, Size size) {
    if (!window)
        return;
    applyDarkBackground(*window);
    if (hugging) {
        applyHuggingChrome(*window, size);
        // Stops before any resize, so a window the user has enlarged keeps its size.
        return;
    }
    applyStandardChrome(*window, size);
    const Size current = contentViewSize(*window);
    if (current.width + sizeTolerance < size.width ||
        current.height + sizeTolerance < size.height) {
        window->setContentSize(size);
        recenter(*window);
    }
}

// For a target width of 720, widths from 712 up to just under 800 are accepted; 711 and 800 ask
// for a resize. Height follows the same limits.
bool VellWindowContentSync::needsResize(Size current, Size target) {
    return current.width >= target.width + kOversizeTolerance ||
           current.width + sizeTolerance < target.width ||
           current.height + sizeTolerance < target.height ||
           current.height >= target.height + kOversizeTolerance;
}

// Signs do not matter: 720 x 600 against 700 x 650 gives 50.
double VellWindowContentSync::largestDelta(Size a, Size b) {
    return std::max(std::abs(a.width - b.width), std::abs(a.height - b.height));
}

ui::Node vellWindowContentSize(ui::Node view, Size size, bool hugging) {
    return std::move(view).background(ui::view(VellWindowContentSyncAnchor{size, hugging}));
}

}  // namespace tovelin
