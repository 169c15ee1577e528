/*
 * Passes a window's calls on to the Host that shows the root view, and keeps just the frame size
 * itself. A window's inspector is found through its content view.
 */
#include "platform/ui/HostingView.h"

namespace tovelin::platform::ui {

HostingView::HostingView(Node root) : host_(Host::make(std::move(root))) {}

void HostingView::setFrameSize(Size size) {
    size_ = size;
    host_->setProposedSize(size);
}

bool HostingView::tryToPerform(const std::string& action) {
    // The result says whether something was pasted, so it is false without an enabled, focused
    // text input.
    if (action == "paste:")
        return host_->paste();
    return false;
}

void HostingView::attach(std::function<void()> dismiss,
                         std::function<bool(const appkit::Event&)> unhandledKey) {
    host_->setDismissAction(std::move(dismiss));
    host_->setUnhandledKeyAction(std::move(unhandledKey));
}

void HostingView::setEffectiveAppearance(const std::string& name) {
    // The content view's own appearance wins over the window's.
    const std::string& shown = appearance ? *appearance : name;
    ColorScheme scheme =
        appkit::AppearanceName::isDark(shown) ? ColorScheme::dark : ColorScheme::light;
    host_->setBaseEnvironment([scheme](Environment& e) { e.colorScheme = scheme; });
}

// Empty when the window has no content view or one of another type, as the cast then gives null.
std::optional<Inspector> inspect(const appkit::Window& window) {
    auto hosting = std::dynamic_pointer_cast<HostingView>(window.contentView());
    if (!hosting)
        return std::nullopt;
    return hosting->inspector();
}

}  // namespace tovelin::platform::ui
