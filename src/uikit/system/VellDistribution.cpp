/*
 * Reads the bundle's information dictionary, its frameworks folder and its install place to settle
 * the distribution channel, update eligibility and test-run questions. `infoDictionaryString`
 * cleans every dictionary value used here, so a blank entry counts as missing throughout.
 * `isAppStoreDistribution` trusts `detectDistributionChannel` first and weighs indirect signs only
 * when that gives nothing. Nothing is cached: each call looks again.
 */
#include "uikit/system/VellDistribution.h"

#include <nlohmann/json.hpp>

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Text.h"
#include "uikit/system/VellInstallLocation.h"

namespace tovelin {

using platform::appkit::Bundle;

namespace {

// The size test comes first because the subtraction would wrap round for a shorter text: "xctest"
// (6 characters) against ".xctest" (7) is false without comparing.
bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

std::optional<std::string> infoDictionaryString(const std::string& key, const Bundle& bundle) {
    auto value = bundle.infoString(key);
    if (!value)
        return std::nullopt;
    std::string trimmed = platform::trimmed(*value);
    if (trimmed.empty())
        return std::nullopt;
    return trimmed;
}

std::optional<VellDistributionChannel> detectDistributionChannel(const Bundle& bundle) {
    auto declared = infoDictionaryString("VellDistributionChannel", bundle);
    if (!declared)
        return std::nullopt;
    // Together with the trimming this makes the value forgiving: " App-Store " becomes "app-store"
    // and matches.
    std::string value = platform::lowercased(*declared);
    if (value == "direct")
        return VellDistributionChannel::direct;
    if (value == "appstore" || value == "app-store" || value == "app_store")
        return VellDistributionChannel::appStore;
    if (value == "setapp")
        return VellDistributionChannel::setapp;
    // An unknown value such as "beta" is reported like a missing one, so `isAppStoreDistribution`
    // falls back to its indirect signs instead of answering no.
    return std::nullopt;
}

bool hasEmbeddedUpdateFramework(const Bundle& bundle) {
    // The bundle's private-frameworks folder, then its Contents/Frameworks: the same folder for
    // our bundles, both looked at as the platform does.
    std::string bundlePath = platform::appkit::pathFromFileURL(bundle.bundleURL());
    std::string privateFrameworks = bundle.bundlePath() + "/Contents/Frameworks";
    auto fs = platform::FileSystem::current();
    // The second candidate gets its slash only when the URL's path lacks one, so
    // "/Applications/Tovelin.app" and "/Applications/Tovelin.app/" lead to the same folder. One
    // hit is enough.
    for (const std::string& candidate :
         {privateFrameworks + "/" + VellUpdateFrameworkFolderName,
          bundlePath + (endsWith(bundlePath, "/") ? "" : "/") + "Contents/Frameworks/" +
              VellUpdateFrameworkFolderName}) {
        if (fs->fileExists(VellInstallLocation::diskPath(candidate)))
            return true;
    }
    return false;
}

bool isAppStoreDistribution(const Bundle& bundle) {
    // A recognised channel ends the question, even against the other signs: a bundle declaring
    // "direct" is not an App Store build although it has a product identifier.
    if (auto channel = detectDistributionChannel(bundle))
        return *channel == VellDistributionChannel::appStore;
    // The product identifier is required; either sign of self-updating below then overrules it.
    if (!infoDictionaryString("AppStoreProductID", bundle))
        return false;
    if (hasEmbeddedUpdateFramework(bundle))
        return false;
    if (infoDictionaryString(VellUpdateFeedURLKey, bundle))
        return false;
    return true;
}

VellUpdateEligibility evaluateUpdateEligibility(const std::optional<std::string>& bundleIdentifier,
                                                const std::string& releaseBundleIdentifier,
                                                const std::string& bundlePath,
                                                const std::string& homeDirectory) {
    // The identifier is tested before the place, so a development build outside Applications is
    // reported as `nonReleaseBundle` and the user is not told to move it. A missing identifier
    // counts as a mismatch.
    if (!bundleIdentifier || *bundleIdentifier != releaseBundleIdentifier)
        return VellUpdateEligibility::nonReleaseBundle;
    return VellInstallLocation::isInstalledInApplications(bundlePath, homeDirectory)
               ? VellUpdateEligibility::eligible
               : VellUpdateEligibility::notInstalledInApplications;
}

std::string message(VellUpdateEligibility eligibility) {
    switch (eligibility) {
        case VellUpdateEligibility::eligible:
            return "Updates are available in this app.";
        case VellUpdateEligibility::nonReleaseBundle:
            return "Updates are not available for this build.";
        case VellUpdateEligibility::notInstalledInApplications:
            return "Updates are available after the app is opened from your Applications folder.";
    }
    // Reached only for a value outside the enumeration; the switch has no default, which lets a
    // compiler warn when a new enumerator lacks its text.
    return {};
}

bool isRunningUnderTests(const std::map<std::string, std::string>& environment,
                         const std::string& processName,
                         const std::optional<std::string>& bundleIdentifier,
                         const std::string& bundlePath) {
    // Presence alone counts for both keys, even with an empty value.
    if (environment.count("XCTestConfigurationFilePath") != 0)
        return true;
    if (environment.count("XCTestSessionIdentifier") != 0)
        return true;
    if (processName == "xctest")
        return true;
    if (endsWith(bundlePath, ".xctest"))
        return true;
    // The remaining tests read the identifier, so this must stay ahead of them; a process without
    // one is judged by the earlier signs alone.
    if (!bundleIdentifier)
        return false;
    if (endsWith(*bundleIdentifier, "Tests"))
        return true;
    // Unlike the suffix test above, this matches anywhere in the identifier; both are
    // case-sensitive.
    return bundleIdentifier->find("xctest") != std::string::npos;
}

}  // namespace tovelin
