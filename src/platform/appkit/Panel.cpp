#include "platform/appkit/Panel.h"

namespace tovelin::platform::appkit {

std::shared_ptr<Panel> Panel::make(Rect contentRect, std::uint64_t styleMask, BackingStore backing,
                                   bool defer) {
    return std::make_shared<Panel>(contentRect, styleMask, backing, defer);
}

Panel::Panel(Rect contentRect, std::uint64_t styleMask, BackingStore backing, bool defer)
    : Window(contentRect, styleMask, backing, defer) {
    // A panel hides with its application and is kept when closed, unlike a window.
    setHidesOnDeactivate(true);
    setReleasedWhenClosed(false);
}

void Panel::setFloatingPanel(bool floating) {
    floating_ = floating;
    setLevel(floating ? WindowLevel::floating : WindowLevel::normal);
}

bool Panel::canBecomeKey() const {
    return canBecomeKey_ ? *canBecomeKey_ : Window::canBecomeKey();
}

}  // namespace tovelin::platform::appkit
