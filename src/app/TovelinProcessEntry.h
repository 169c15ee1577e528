#pragma once
// What the process does before its event loop: the one command-line verb ("--unregister"), the
// production bundle-identifier check, and the choice of application delegate. Main thread.
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace tovelin {

inline constexpr const char* kProductionBundleIdentifier = "com.tovelin.app";

/// "--unregister" is one of the arguments (compared whole, case-sensitively).
bool hasUnregisterArgument(const std::vector<std::string>& arguments);

/// Unregisters the main application's login item and prints the two lines of the verb. Answers
/// the exit status: 0 when it was unregistered, 1 when that failed.
int unregisterFromBackgroundServices(std::ostream& out);

/// The fatal message for a build with another bundle identifier; none when it is the production
/// one. A bundle without an identifier reads "(unknown)".
std::optional<std::string> bundleIdentifierMismatch(const std::optional<std::string>& found);

}  // namespace tovelin
