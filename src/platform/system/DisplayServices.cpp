/*
 * Forwards each display question to the desktop that is current at the moment of the call and
 * keeps no state of its own. Without a current desktop, registration reports an error, the display
 * list is empty and every lookup answers no display or false.
 */
#include "platform/system/DisplayServices.h"

#include "platform/desktop/Desktop.h"

namespace tovelin::platform::system {

DisplayReconfigurationRegistration registerDisplayReconfigurationCallback(
    DisplayReconfigurationCallback callback) {
    DisplayReconfigurationRegistration out;
    auto d = desktop::Desktop::current();
    if (!d) {
        out.error = 1000;  // the window server's "failure"
        return out;
    }
    if (int error = d->reconfigurationRegistrationError()) {
        out.error = error;
        return out;
    }
    // The shared_ptr<void> hides the Registration type from callers but still destroys it as a
    // Registration when the last copy goes.
    out.registration =
        std::make_shared<desktop::Registration>(d->addReconfigurationCallback(std::move(callback)));
    return out;
}

int removeDisplayReconfigurationCallback(DisplayReconfigurationRegistration& registration) {
    registration.registration.reset();
    return 0;
}

std::vector<std::uint32_t> activeDisplays() {
    std::vector<std::uint32_t> out;
    if (auto d = desktop::Desktop::current())
        for (const auto& s : d->screens())
            out.push_back(s.spec.displayID);
    return out;
}

std::optional<std::uint32_t> mainDisplayID() {
    auto displays = activeDisplays();
    if (displays.empty())
        return std::nullopt;
    return displays.front();
}

bool isBuiltinDisplay(std::uint32_t display) {
    auto d = desktop::Desktop::current();
    if (!d)
        return false;
    auto s = d->screenWithDisplay(display);
    return s && s->spec.builtIn;
}

}  // namespace tovelin::platform::system
