#pragma once
// Screen capture of the application's own windows (ScreenCaptureKit's single-window screenshot):
// the window as it is drawn, as PNG bytes at a scale in pixels per point. The pictures come from
// the display's renderer, which the program's start connects; without one nothing can be
// captured. Main thread.
#include <functional>
#include <optional>
#include <string>

#include "platform/foundation/Result.h"

namespace tovelin::platform::appkit {
class Window;
}

namespace tovelin::platform::system {

struct ScreenCapture {
    using Renderer = std::function<Result<std::string>(const appkit::Window&, double scale)>;

    /// The window drawn as PNG; an error when it cannot be (no renderer, nothing to draw).
    static Result<std::string> captureWindowPNG(const appkit::Window& window, double scale);
    /// Connects the renderer (none disconnects it).
    static void installRenderer(Renderer renderer);

    /// Only the window's content view as drawn (what AppKit caches of a view's display for a
    /// bitmap), at its size, without the title bar; an error when it cannot be drawn.
    static Result<std::string> captureContentViewPNG(const appkit::Window& window, double scale);
    static void installContentRenderer(Renderer renderer);
};

}  // namespace tovelin::platform::system
