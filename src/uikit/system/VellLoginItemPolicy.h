#pragma once
// Start at login for the main application bundle: which installs may register (a bundle opened
// from an Applications folder, not from a build-products folder), registering and unregistering
// through the login-item service, and a one-time first-run question that offers to turn it on.
//
// The item counts as on while it is enabled or waits for the user's approval in System Settings.
// The user-defaults key "hasAnsweredLaunchAtLoginDefaultPrompt" becomes true when the user answers
// the question either way, when the question finds the item already on, and after every
// successful change made through the settings row; nothing sets it back. Service errors pass
// unchanged through `registerMainApp`, `unregisterMainApp` and `setEnabled`; the row and the
// question turn them into their own texts. Main thread; the alerts are modal.
#include <functional>
#include <string>

#include "platform/foundation/Result.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/LoginItem.h"

namespace tovelin {

enum class VellLoginItemDefaultPromptResult {
    defaultDisabled,
    ineligibleInstall,
    alreadyPrompted,
    alreadyEnabled,
    enabled,
    declined,
    failed,
};
const char* describe(VellLoginItemDefaultPromptResult result);

/// The defaults of a background (menu-bar) application.
struct VellBackgroundAppDefaults {
    static constexpr bool showDockIcon = false;
    static constexpr bool launchAtLogin = true;
    static constexpr const char* answeredPromptKey = "hasAnsweredLaunchAtLoginDefaultPrompt";
};

struct VellLoginItemPolicy {
    using Operation = std::function<platform::Result<void>()>;
    using StatusProvider = std::function<platform::system::LoginItemStatus()>;

    static constexpr const char* answeredPromptKey = VellBackgroundAppDefaults::answeredPromptKey;

    /// Enabled or waiting for approval.
    static bool isOn(platform::system::LoginItemStatus status);
    /// The live status of the main application's login item.
    static platform::system::LoginItemStatus currentStatus();
    static bool isEligible(const std::string& bundlePath, const std::string& homeDirectory);
    static platform::Result<void> registerMainApp();
    static platform::Result<void> unregisterMainApp();

    /// False without calling anything for an ineligible install; else registers (on) or
    /// unregisters (off): an error leaves the key alone, a success sets it and answers true.
    static platform::Result<bool> setEnabled(bool enabled, const std::string& answeredPromptKey,
                                             const std::string& bundlePath,
                                             const std::string& homeDirectory,
                                             platform::UserDefaults defaults,
                                             const Operation& registerOperation,
                                             const Operation& unregisterOperation);

    /// Only with the flag set, an eligible install, the key false and the item not on.
    static bool shouldPromptForDefault(const std::string& answeredPromptKey, bool defaultEnabled,
                                       const std::string& bundlePath,
                                       const std::string& homeDirectory,
                                       platform::UserDefaults defaults,
                                       const StatusProvider& status);

    /// The first-run question's steps, first match wins; the key is written before registering,
    /// so a failed registration is not asked again.
    static VellLoginItemDefaultPromptResult evaluateDefaultPrompt(
        const std::string& appName, const std::string& answeredPromptKey, bool defaultEnabled,
        const std::string& bundlePath, const std::string& homeDirectory,
        platform::UserDefaults defaults, const StatusProvider& status,
        const std::function<bool(const std::string&)>& ask, const Operation& registerOperation,
        const std::function<void(const std::string&)>& presentFailure);

    /// Asks the question `delay` seconds from now, at most once per user (the key).
    static void promptForDefaultIfNeeded(const std::string& appName, double delay);
    /// "Start <name> at login?": true for "Start at Login".
    static bool askToStartAtLogin(const std::string& appName);
    static void showUpdateFailure(const std::string& message);
    static std::string failureMessage(const std::string& appName);
};

}  // namespace tovelin
