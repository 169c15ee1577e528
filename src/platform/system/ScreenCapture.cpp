/*
 * Hands capture requests to two separately installed renderers, one for whole windows and one for
 * content views. Both slots share one mutex, and a capture through an empty slot returns an error.
 */
#include "platform/system/ScreenCapture.h"

#include <mutex>

namespace tovelin::platform::system {

namespace {

std::mutex rendererMutex;
ScreenCapture::Renderer& installedRenderer() {
    // Allocated once and never deleted, so the slot stays usable while other static objects are
    // destroyed at exit.
    static auto* renderer = new ScreenCapture::Renderer;
    return *renderer;
}
ScreenCapture::Renderer& installedContentRenderer() {
    static auto* renderer = new ScreenCapture::Renderer;
    return *renderer;
}

}  // namespace

Result<std::string> ScreenCapture::captureWindowPNG(const appkit::Window& window, double scale) {
    Renderer renderer;
    {
        std::lock_guard lock(rendererMutex);
        // Copied under the lock and called after it is released. A renderer can therefore install
        // another one without deadlocking, and a replacement does not disturb a capture already
        // running.
        renderer = installedRenderer();
    }
    if (!renderer)
        return fail(makeError("com.apple.ScreenCaptureKit.SCStreamErrorDomain", -3801,
                              "The window cannot be captured."));
    return renderer(window, scale);
}

void ScreenCapture::installRenderer(Renderer renderer) {
    std::lock_guard lock(rendererMutex);
    installedRenderer() = std::move(renderer);
}

Result<std::string> ScreenCapture::captureContentViewPNG(const appkit::Window& window,
                                                         double scale) {
    Renderer renderer;
    {
        std::lock_guard lock(rendererMutex);
        renderer = installedContentRenderer();
    }
    if (!renderer)
        return fail(makeError("NSCocoaErrorDomain", 256, "The view cannot be drawn."));
    return renderer(window, scale);
}

void ScreenCapture::installContentRenderer(Renderer renderer) {
    std::lock_guard lock(rendererMutex);
    installedContentRenderer() = std::move(renderer);
}

}  // namespace tovelin::platform::system
