#include "platform/system/ScreenCapture.h"

#include <mutex>

namespace tovelin::platform::system {

namespace {

std::mutex rendererMutex;
ScreenCapture::Renderer& installedRenderer() {
    static auto* renderer = new ScreenCapture::Renderer;
    return *renderer;
}

}  // namespace

Result<std::string> ScreenCapture::captureWindowPNG(const appkit::Window& window, double scale) {
    Renderer renderer;
    {
        std::lock_guard lock(rendererMutex);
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

}  // namespace tovelin::platform::system
