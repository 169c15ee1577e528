/*
 * Answers the questions the process settles before it starts the application; each function
 * returns its verdict and leaves exiting to the caller.
 */
#include "app/TovelinProcessEntry.h"

#include <algorithm>
#include <ostream>

#include "platform/system/LoginItem.h"

namespace tovelin {

bool hasUnregisterArgument(const std::vector<std::string>& arguments) {
    return std::find(arguments.begin(), arguments.end(), "--unregister") != arguments.end();
}

int unregisterFromBackgroundServices(std::ostream& out) {
    out << "[Tovelin] Unregistering from background services...\n";
    auto unregistered = platform::system::LoginItem::current()->unregisterItem();
    if (!unregistered) {
        out << "[Tovelin] Failed to unregister: " << unregistered.error().description() << "\n";
        out.flush();
        // A failure is reported as one: a caller (an uninstaller) must be able to tell.
        return 1;
    }
    out << "[Tovelin] Successfully unregistered.\n";
    // Flushed on both paths, so the lines are out even if the caller ends the process without
    // closing its streams.
    out.flush();
    return 0;
}

std::optional<std::string> bundleIdentifierMismatch(const std::optional<std::string>& found) {
    // A missing identifier turns into a text that cannot equal the production one, so it is a
    // mismatch too. One that is present but empty leaves nothing after "Found: ".
    const std::string identifier = found.value_or("(unknown)");
    if (identifier == kProductionBundleIdentifier) {
        return std::nullopt;
    }
    return std::string("Release build must use production bundle ID (") +
           kProductionBundleIdentifier + "). Found: " + identifier;
}

}  // namespace tovelin
