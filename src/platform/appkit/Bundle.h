#pragma once
// Application bundles (NSBundle): the main bundle of our own process, and the bundles of other
// applications opened by path — which may fail, as it does for a damaged or missing bundle. A
// bundle carries its identifier (it may have none) and its information dictionary
// ("CFBundleVersion", "LSApplicationCategoryType", … of any JSON type). Values; any thread.
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/JsonBox.h"

namespace tovelin::platform::appkit {

class Bundle {
  public:
    /// Our own bundle, from the process context.
    static Bundle main();
    /// The bundle at a path (or a "file://" URL); none when there is none or it cannot be opened.
    static std::optional<Bundle> open(std::string_view pathOrURL);
    /// open(pathOrURL)->infoString(key) without the copy of the bundle: none when the bundle
    /// cannot be opened, else the text under `key` (none when it is missing or not text). For
    /// callers that read one key of many bundles, such as the scans' category inference.
    static std::optional<std::optional<std::string>> infoStringOfBundle(std::string_view pathOrURL,
                                                                        std::string_view key);

    const std::optional<std::string>& bundleIdentifier() const { return bundleIdentifier_; }
    const std::string& bundlePath() const { return path_; }
    /// "file://" + the path, with the trailing slash of a folder.
    std::string bundleURL() const;
    const nlohmann::json& infoDictionary() const { return *info_; }
    /// The information-dictionary value under `key` of any type, or null when missing.
    const nlohmann::json* objectForInfoDictionaryKey(std::string_view key) const;
    /// The value under `key` when it is text.
    std::optional<std::string> infoString(std::string_view key) const;

    Bundle(std::optional<std::string> bundleIdentifier, std::string path, nlohmann::json info);

  private:
    std::optional<std::string> bundleIdentifier_;
    std::string path_;
    JsonBox info_;
};

/// A path from a "file://" URL or a plain path.
std::string pathFromFileURL(std::string_view pathOrURL);

}  // namespace tovelin::platform::appkit
