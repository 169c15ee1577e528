#include "app/RiziroDiriNotice.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/URL.h"
#include "platform/system/Workspace.h"

namespace tovelin {

namespace {

constexpr std::string_view kSystemMenuExtraPrefix = "com.apple.menuextra.";

// "file:///Applications/Foo%20Bar.app/" (or the plain path) gives "Foo Bar".
std::string bundleName(const std::string& urlOrPath) {
    const auto url = platform::URL::parse(urlOrPath);
    std::string path = url && url->scheme() == "file" ? url->path() : urlOrPath;
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    std::string name = path.substr(path.rfind('/') + 1);
    if (const auto dot = name.rfind('.'); dot != std::string::npos && dot > 0) {
        name.erase(dot);
    }
    return name;
}

}  // namespace

bool shouldShowMacOS27Notice(const std::map<std::string, std::string>& environment,
                             const platform::OperatingSystemVersion& version) {
    if (environment.count("XCTestConfigurationFilePath") != 0) {
        return false;
    }
    if (version.majorVersion >= 27) {
        return true;
    }
    const auto flag = environment.find("TOVELIN_SHOW_MACOS27_NOTICE");
    return flag != environment.end() && flag->second == "1";
}

bool shouldShowMacOS27Notice() {
    const auto context = platform::ProcessContext::current();
    return shouldShowMacOS27Notice(context->environment, context->operatingSystemVersion);
}

std::vector<std::string> hiddenAppNamesFromSettingsFile(
    const std::optional<std::string>& settingsFile, const ApplicationLocator& locate) {
    const std::string path =
        settingsFile.value_or(platform::ProcessContext::current()->applicationSupportDirectory() +
                              "/Tovelin/settings.json");
    auto text = platform::FileSystem::current()->readFile(path);
    if (!text) {
        return {};
    }
    const auto json = nlohmann::json::parse(*text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        return {};
    }
    const auto pins = json.find("alwaysHiddenPinnedItemIds");
    if (pins == json.end() || !pins->is_array() ||
        !std::all_of(pins->begin(), pins->end(), [](const auto& pin) { return pin.is_string(); })) {
        return {};
    }
    const ApplicationLocator locator = locate ? locate : [](const std::string& bundleIdentifier) {
        return platform::system::Workspace::shared().urlForApplication(bundleIdentifier);
    };
    std::vector<std::string> names;
    for (const auto& pin : *pins) {
        const std::string identifier = pin.get<std::string>();
        if (identifier.rfind(kSystemMenuExtraPrefix, 0) == 0) {
            continue;
        }
        const auto location = locator(identifier.substr(0, identifier.find("::")));
        if (!location) {
            continue;
        }
        std::string name = bundleName(*location);
        if (std::find(names.begin(), names.end(), name) == names.end()) {
            names.push_back(std::move(name));
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace tovelin
