/*
 * Keeps the switch and the message under it in view state and brings both in line with the login
 * item policy. Coming on screen reads the real status; a flip asks the policy to register or
 * unregister, then either clears the message or restores the real status with a reason.
 */
#include "uikit/settings/VellLoginItemToggle.h"

#include <optional>
#include <string>

#include "platform/foundation/ProcessContext.h"
#include "platform/foundation/UserDefaults.h"
#include "uikit/VellHelp.h"
#include "uikit/settings/CompactRows.h"
#include "uikit/system/VellLoginItemPolicy.h"

namespace tovelin {

using namespace platform::ui;

namespace {

using Message = std::optional<std::string>;

bool installIsEligible() {
    auto context = platform::ProcessContext::current();
    return VellLoginItemPolicy::isEligible(context->mainBundle.bundlePath, context->home);
}

bool itemIsOn() {
    return VellLoginItemPolicy::isOn(VellLoginItemPolicy::currentStatus());
}

void refreshStatus(const State<bool>& launchAtLogin, const State<Message>& statusMessage) {
    launchAtLogin.set(itemIsOn());
    statusMessage.set(installIsEligible() ? Message{}
                                          : Message{VellLoginItemToggle::ineligibleMessage});
}

// The result has three outcomes: an error, false for an ineligible install, or true for success.
// Only success leaves the switch where the user put it.
void applyLaunchAtLogin(bool value, const State<bool>& launchAtLogin,
                        const State<Message>& statusMessage) {
    auto context = platform::ProcessContext::current();
    auto changed = VellLoginItemPolicy::setEnabled(
        value, VellLoginItemPolicy::answeredPromptKey, context->mainBundle.bundlePath,
        context->home, platform::UserDefaults::standard(), &VellLoginItemPolicy::registerMainApp,
        &VellLoginItemPolicy::unregisterMainApp);
    // The result is tested before it is dereferenced, because an error holds no value to read.
    if (changed && !*changed) {
        launchAtLogin.set(itemIsOn());
        statusMessage.set(VellLoginItemToggle::ineligibleMessage);
        return;
    }
    if (!changed) {
        launchAtLogin.set(itemIsOn());  // the status as it is after the failure
        statusMessage.set(VellLoginItemToggle::serviceFailureMessage);
        return;
    }
    // Success removes a message left by an earlier failed attempt.
    statusMessage.set(std::nullopt);
}

}  // namespace

Node VellLoginItemToggle::body(Scope& s) const {
    // False is only a starting value, until onAppear reads the real status.
    auto launchAtLogin = s.state("launchAtLogin", false);
    auto statusMessage = s.state<Message>("statusMessage", std::nullopt);
    Binding<bool> isOn([launchAtLogin] { return *launchAtLogin; },
                       [launchAtLogin, statusMessage](bool value) {
                           // Set first so the switch follows the click; the call below must come
                           // second, as it may overwrite this with the real status.
                           launchAtLogin.set(value);
                           applyLaunchAtLogin(value, launchAtLogin, statusMessage);
                       });
    return Group(view(CompactToggle{label, std::nullopt, Color::white(), isOn}).help(tooltip),
                 *statusMessage ? view(VellInlineHelp{**statusMessage}) : Empty())
        .onAppear([launchAtLogin, statusMessage] { refreshStatus(launchAtLogin, statusMessage); });
}

}  // namespace tovelin
