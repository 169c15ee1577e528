#pragma once
// Three small decisions the library bases its behaviour on: through which channel the running
// bundle was distributed (directly by its maker, the App Store or the Setapp subscription), read
// from its information dictionary with a fallback for bundles that do not declare it; whether
// the running build may update itself; and whether the process is a test run, in which the
// activation-policy code stands still. Pure functions of their arguments and the file system;
// any thread.
#include <map>
#include <optional>
#include <string>

#include "platform/appkit/Bundle.h"

namespace tovelin {

enum class VellDistributionChannel { direct, appStore, setapp };

/// The software-update framework the update service embeds: its bundle's folder name inside the
/// application's frameworks, and the information-dictionary key of its update feed.
inline constexpr const char* VellUpdateFrameworkFolderName = "VellUpdater.framework";
inline constexpr const char* VellUpdateFeedURLKey = "VellUpdateFeedURL";

/// The text under `key`, trimmed of white space and line breaks; none when absent, not text or
/// empty once trimmed.
std::optional<std::string> infoDictionaryString(const std::string& key,
                                                const platform::appkit::Bundle& bundle);
/// The declared channel ("VellDistributionChannel", compared lower-cased); none when undeclared
/// or not recognised.
std::optional<VellDistributionChannel> detectDistributionChannel(
    const platform::appkit::Bundle& bundle);
/// The update framework's bundle lies inside the application bundle.
bool hasEmbeddedUpdateFramework(const platform::appkit::Bundle& bundle);
/// A declared channel decides; without one, a product identifier, no embedded update framework
/// and no feed address make an App Store build.
bool isAppStoreDistribution(const platform::appkit::Bundle& bundle);

enum class VellUpdateEligibility { eligible, nonReleaseBundle, notInstalledInApplications };
VellUpdateEligibility evaluateUpdateEligibility(const std::optional<std::string>& bundleIdentifier,
                                                const std::string& releaseBundleIdentifier,
                                                const std::string& bundlePath,
                                                const std::string& homeDirectory);
std::string message(VellUpdateEligibility eligibility);
inline bool isEligible(VellUpdateEligibility eligibility) {
    return eligibility == VellUpdateEligibility::eligible;
}

/// A test run: the test environment keys, a process named "xctest", a bundle ending ".xctest",
/// or a bundle identifier ending "Tests" or containing "xctest".
bool isRunningUnderTests(const std::map<std::string, std::string>& environment,
                         const std::string& processName,
                         const std::optional<std::string>& bundleIdentifier,
                         const std::string& bundlePath);

}  // namespace tovelin
