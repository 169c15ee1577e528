#pragma once
// Makes a window fit the content size its view asks for and gives it the library's dark chrome.
//
// A view opts in with `vellWindowContentSize(view, size, hugging)`: a hidden, zero-sized anchor
// behind the content finds, at each update, the window its view tree is the content of and
// applies `VellWindowContentSync` to it; each update also queues one more try on the main queue,
// so a view put into its window only after the update is fitted too. With hugging the first pass
// that finds a window makes the first fit (content size and centring) once per anchor, and every
// later pass only re-applies chrome and the minimum size; without hugging every pass applies the
// standard chrome and grows the window when the wanted size has grown past the tolerance (it
// never shrinks it). `size` is the wanted size of the content area, not of the frame.
//
// The operations can be called on any window directly; each does nothing without one. No state
// of its own. Main thread.
#include <memory>

#include "platform/appkit/Window.h"
#include "platform/geometry/Geometry.h"
#include "platform/ui/Node.h"

namespace tovelin {

struct VellWindowContentSync {
    VellWindowContentSync() = delete;

    /// The largest shortfall that still fits, and the largest distance from the centred
    /// position at which a window is left in place.
    static constexpr double sizeTolerance = 8;

    /// The first fit: dark opaque background, hugging chrome, and the content size set (and the
    /// window centred) when the content area does not fit `size`.
    static void fitInitialCanvas(platform::appkit::Window* window, platform::Size size);
    static void fitInitialCanvas(const std::shared_ptr<platform::appkit::Window>& window,
                                 platform::Size size) {
        fitInitialCanvas(window.get(), size);
    }
    /// Chrome again; without hugging also the standard chrome and growth to `size`.
    static void apply(platform::appkit::Window* window, bool hugging, platform::Size size);
    static void apply(const std::shared_ptr<platform::appkit::Window>& window, bool hugging,
                      platform::Size size) {
        apply(window.get(), hugging, size);
    }
    static void apply(const std::shared_ptr<platform::appkit::Window>& window,
                      platform::Size size) {
        apply(window.get(), false, size);
    }
    /// True when the content area is more than the tolerance too small, or at least 80 points
    /// too large, in either dimension.
    static bool needsResize(platform::Size current, platform::Size target);
    /// The larger of the width and the height difference.
    static double largestDelta(platform::Size a, platform::Size b);
};

/// `view` with the window content sync anchor of `size` and `hugging` behind it.
platform::ui::Node vellWindowContentSize(platform::ui::Node view, platform::Size size,
                                         bool hugging = false);

}  // namespace tovelin
