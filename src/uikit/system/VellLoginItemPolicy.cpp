/*
 * Decides whether the application may start at login, changes that setting, and asks the user
 * about it once. `promptForDefaultIfNeeded` supplies the real dialogs, login item and defaults to
 * `evaluateDefaultPrompt`, which takes them as functions and holds the decision itself. The
 * Boolean stored under the key is the shared memory: `setEnabled` and the prompt both write it,
 * and once it is true the question is not asked again.
 */
#include "uikit/system/VellLoginItemPolicy.h"

#include "platform/appkit/Alert.h"
#include "platform/foundation/ProcessContext.h"
#include "platform/runtime/MainLoop.h"
#include "platform/runtime/Task.h"
#include "uikit/system/VellInstallLocation.h"

namespace tovelin {

using platform::Result;
using platform::UserDefaults;
using platform::system::LoginItem;
using platform::system::LoginItemStatus;

const char* describe(VellLoginItemDefaultPromptResult result) {
    switch (result) {
        case VellLoginItemDefaultPromptResult::defaultDisabled:
            return "defaultDisabled";
        case VellLoginItemDefaultPromptResult::ineligibleInstall:
            return "ineligibleInstall";
        case VellLoginItemDefaultPromptResult::alreadyPrompted:
            return "alreadyPrompted";
        case VellLoginItemDefaultPromptResult::alreadyEnabled:
            return "alreadyEnabled";
        case VellLoginItemDefaultPromptResult::enabled:
            return "enabled";
        case VellLoginItemDefaultPromptResult::declined:
            return "declined";
        case VellLoginItemDefaultPromptResult::failed:
            return "failed";
    }
    // Reached only for a value outside the enumeration, which is then described as a failure.
    return "failed";
}

// `requiresApproval` counts as on: the item is registered and waits for the user's consent in
// System Settings, so asking again would add nothing.
bool VellLoginItemPolicy::isOn(LoginItemStatus status) {
    return status == LoginItemStatus::enabled || status == LoginItemStatus::requiresApproval;
}

LoginItemStatus VellLoginItemPolicy::currentStatus() {
    return LoginItem::current()->status();
}

bool VellLoginItemPolicy::isEligible(const std::string& bundlePath,
                                     const std::string& homeDirectory) {
    // Build products are refused wherever they lie, even below an Applications folder:
    // "/Applications/DerivedData/A.app" passes the second test but not the first.
    return bundlePath.find("DerivedData") == std::string::npos &&
           VellInstallLocation::isInstalledInApplications(bundlePath, homeDirectory);
}

Result<void> VellLoginItemPolicy::registerMainApp() {
    return LoginItem::current()->registerItem();
}

Result<void> VellLoginItemPolicy::unregisterMainApp() {
    return LoginItem::current()->unregisterItem();
}

// Three outcomes: false means the bundle is not eligible and nothing was tried, an error comes
// from the failed operation, and true means the change was made.
Result<bool> VellLoginItemPolicy::setEnabled(bool enabled, const std::string& key,
                                             const std::string& bundlePath,
                                             const std::string& homeDirectory,
                                             UserDefaults defaults,
                                             const Operation& registerOperation,
                                             const Operation& unregisterOperation) {
    if (!isEligible(bundlePath, homeDirectory))
        return false;
    auto changed = enabled ? registerOperation() : unregisterOperation();
    // Returning here leaves the key unwritten, so a failed attempt does not count as the user's
    // choice. After a success it is set for switching off as well as on, and either keeps the
    // default prompt away.
    if (!changed)
        return platform::fail(changed.error());
    (void)defaults.set(key, true);
    return true;
}

bool VellLoginItemPolicy::shouldPromptForDefault(const std::string& key, bool defaultEnabled,
                                                 const std::string& bundlePath,
                                                 const std::string& homeDirectory,
                                                 UserDefaults defaults,
                                                 const StatusProvider& status) {
    // The same conditions as in `evaluateDefaultPrompt`, without asking or writing anything. A key
    // that was never stored reads as false, and the status is queried last, only when the other
    // conditions hold.
    return defaultEnabled && isEligible(bundlePath, homeDirectory) &&
           !defaults.boolean(key).value_or(false) && !isOn(status());
}

VellLoginItemDefaultPromptResult VellLoginItemPolicy::evaluateDefaultPrompt(
    const std::string& appName, const std::string& key, bool defaultEnabled,
    const std::string& bundlePath, const std::string& homeDirectory, UserDefaults defaults,
    const StatusProvider& status, const std::function<bool(const std::string&)>& ask,
    const Operation& registerOperation,
    const std::function<void(const std::string&)>& presentFailure) {
    using R = VellLoginItemDefaultPromptResult;
    // The order of the tests decides which result is reported when several apply. These first
    // three return without querying the status or writing the key, so a bundle refused for its
    // place can still be asked about after it has moved.
    if (!defaultEnabled)
        return R::defaultDisabled;
    if (!isEligible(bundlePath, homeDirectory))
        return R::ineligibleInstall;
    if (defaults.boolean(key).value_or(false))
        return R::alreadyPrompted;
    // Already on counts as answered. Because the key is stored, a user who later switches the item
    // off is not met with the question at the next launch.
    if (isOn(status())) {
        (void)defaults.set(key, true);
        return R::alreadyEnabled;
    }
    // The key is written after the answer, whatever it was, and before registering. Both a refusal
    // and a failed registration are therefore final for this prompt; `failureMessage` tells the
    // user how to enable the item by hand.
    bool accepted = ask(appName);
    (void)defaults.set(key, true);
    if (!accepted)
        return R::declined;
    if (!registerOperation()) {
        presentFailure(failureMessage(appName));
        return R::failed;
    }
    return R::enabled;
}

void VellLoginItemPolicy::promptForDefaultIfNeeded(const std::string& appName, double delay) {
    // Returns at once; the dialog comes after `delay` seconds on the main loop. The eligibility,
    // key and status are examined only then, so a change made during the wait is taken into
    // account.
    platform::mainLoop().postAfter(platform::seconds(delay), [appName] {
        platform::spawn(
            [](std::string name) {
                // The context is read inside the task, and the name arrives as the task's own
                // copy, so nothing here refers to the caller's variables.
                auto context = platform::ProcessContext::current();
                (void)evaluateDefaultPrompt(
                    name, answeredPromptKey, true, context->mainBundle.bundlePath, context->home,
                    UserDefaults::standard(), &currentStatus, &askToStartAtLogin, &registerMainApp,
                    &showUpdateFailure);
            },
            appName);
    });
}

bool VellLoginItemPolicy::askToStartAtLogin(const std::string& appName) {
    platform::appkit::Alert alert;
    alert.messageText = "Start " + appName + " at login?";
    alert.informativeText =
        appName +
        " works best when it starts with your Mac. You can turn this off anytime in "
        "Settings.";
    alert.alertStyle = platform::appkit::AlertStyle::informational;
    alert.addButton("Start at Login");
    alert.addButton("Not Now");
    // "Start at Login" was added first and so is the first-button response. The buttons must keep
    // that order, or a refusal would register the item.
    return alert.runModal() == platform::appkit::ModalResponse::alertFirstButtonReturn;
}

void VellLoginItemPolicy::showUpdateFailure(const std::string& message) {
    platform::appkit::Alert alert;
    alert.messageText = "Start at Login could not be updated";
    alert.informativeText = message;
    alert.alertStyle = platform::appkit::AlertStyle::warning;
    alert.addButton("OK");
    alert.runModal();
}

std::string VellLoginItemPolicy::failureMessage(const std::string& appName) {
    return "Open System Settings → General → Login Items and enable " + appName +
           ", or try again from " + appName + " Settings.";
}

}  // namespace tovelin
