#include "platform/appkit/Bundle.h"

#include <nlohmann/json.hpp>

#include "platform/desktop/Desktop.h"
#include "platform/foundation/ProcessContext.h"

namespace tovelin::platform::appkit {

namespace {

/// The path of a "file://" URL or a plain path, as a view into it.
std::string_view pathInFileURL(std::string_view pathOrURL) {
    constexpr std::string_view scheme = "file://";
    std::string_view path = pathOrURL;
    if (path.starts_with(scheme))
        path.remove_prefix(scheme.size());
    // The size test leaves the root folder "/" whole instead of trimming it to an empty path.
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    return path;
}

}  // namespace

std::string pathFromFileURL(std::string_view pathOrURL) {
    return std::string(pathInFileURL(pathOrURL));
}

// Information that is not a JSON object becomes an empty object, so lookups by key simply find
// nothing.
Bundle::Bundle(std::optional<std::string> bundleIdentifier, std::string path, nlohmann::json info)
    : bundleIdentifier_(std::move(bundleIdentifier)),
      path_(std::move(path)),
      info_(info.is_object() ? std::move(info) : nlohmann::json::object()) {}

Bundle Bundle::main() {
    const MainBundle& b = ProcessContext::current()->mainBundle;
    nlohmann::json info = b.infoDictionary;
    // Fills in our copy only; an identifier already in the dictionary stands.
    if (!info.contains("CFBundleIdentifier"))
        info["CFBundleIdentifier"] = b.bundleIdentifier;
    return Bundle(b.bundleIdentifier, b.bundlePath, std::move(info));
}

std::optional<Bundle> Bundle::open(std::string_view pathOrURL) {
    std::string path = pathFromFileURL(pathOrURL);
    if (path.empty())
        return std::nullopt;
    if (path == ProcessContext::current()->mainBundle.bundlePath)
        return main();
    auto d = desktop::Desktop::current();
    if (!d)
        return std::nullopt;
    // Stays empty, and so reports failure, unless readBundle calls back with a spec.
    std::optional<Bundle> opened;
    d->readBundle(path, [&](const desktop::BundleSpec& spec) {
        opened.emplace(spec.bundleIdentifier, spec.path, spec.infoDictionary);
    });
    return opened;
}

std::optional<std::optional<std::string>> Bundle::infoStringOfBundle(std::string_view pathOrURL,
                                                                     std::string_view key) {
    // The system keeps each bundle it opened, its information read once, and finds it again by
    // its path: no copy of the path nor of the bundle.
    const std::string_view path = pathInFileURL(pathOrURL);
    if (path.empty())
        return std::nullopt;
    // infoString returns its own copy of the text, so the temporary bundle may go at the end of
    // this statement.
    if (path == ProcessContext::current()->mainBundle.bundlePath)
        return main().infoString(key);
    auto d = desktop::Desktop::current();
    if (!d)
        return std::nullopt;
    return d->bundleInfoString(path, key);
}

std::string Bundle::bundleURL() const {
    return "file://" + path_ + "/";
}

const nlohmann::json* Bundle::objectForInfoDictionaryKey(std::string_view key) const {
    // The pointer leads into this bundle's dictionary, so use it only while the bundle lives.
    auto it = info_->find(key);
    return it == info_->end() ? nullptr : &*it;
}

std::optional<std::string> Bundle::infoString(std::string_view key) const {
    const nlohmann::json* v = objectForInfoDictionaryKey(key);
    // Nothing is converted: a number 12 under the key gives none, not "12".
    if (!v || !v->is_string())
        return std::nullopt;
    return v->get<std::string>();
}

}  // namespace tovelin::platform::appkit
