#include "platform/desktop/StatusItemPreferences.h"

#include <cctype>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>

#include "platform/foundation/Preferences.h"
#include "platform/foundation/ProcessContext.h"

namespace tovelin::platform::desktop {

std::string hostPreferenceName(const std::string& autosaveName) {
    auto underscore = autosaveName.find('_');
    if (underscore == std::string::npos)
        return autosaveName + "_v6";
    std::string rest = autosaveName.substr(underscore + 1);
    if (!rest.empty())
        rest[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(rest[0])));
    return autosaveName.substr(0, underscore) + "_" + rest + "_v6";
}

std::optional<double> storedNumber(const std::optional<PropertyList>& value) {
    if (!value)
        return std::nullopt;
    if (auto n = value->numberValue())
        return n;
    const std::string* text = value->ifString();
    if (!text)
        return std::nullopt;
    std::size_t b = 0, e = text->size();
    while (b < e && std::isspace(static_cast<unsigned char>((*text)[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>((*text)[e - 1])))
        --e;
    if (b == e)
        return std::nullopt;
    std::string trimmed = text->substr(b, e - b);
    // Only plain decimal forms: no hexadecimal, no "inf" or "nan".
    for (char c : trimmed)
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+' ||
              c == 'e' || c == 'E'))
            return std::nullopt;
    char* end = nullptr;
    errno = 0;
    double v = std::strtod(trimmed.c_str(), &end);
    if (end != trimmed.c_str() + trimmed.size() || errno == ERANGE || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<PropertyList> InMemoryStatusItemPreferences::applicationValue(
    const std::string& bundleIdentifier, const std::string& key) {
    std::lock_guard lock(mutex_);
    auto app = applications_.find(bundleIdentifier);
    if (app == applications_.end())
        return std::nullopt;
    auto it = app->second.find(key);
    if (it == app->second.end())
        return std::nullopt;
    return it->second;
}

void InMemoryStatusItemPreferences::setApplicationValue(const std::string& bundleIdentifier,
                                                        const std::string& key,
                                                        const PropertyList& value) {
    std::lock_guard lock(mutex_);
    applications_[bundleIdentifier][key] = value;
}

std::optional<PropertyList> InMemoryStatusItemPreferences::hostValue(const std::string& key) {
    std::lock_guard lock(mutex_);
    auto it = host_.find(key);
    if (it == host_.end())
        return std::nullopt;
    return it->second;
}

void InMemoryStatusItemPreferences::setHostValue(const std::string& key,
                                                 const PropertyList& value) {
    std::lock_guard lock(mutex_);
    host_[key] = value;
}

namespace {

// Our own bundle's domain and the per-host global domain are the process's real preference files;
// other applications' domains stay in memory, so a run never writes files for processes that only
// exist in the simulation.
class SystemStatusItemPreferences : public StatusItemPreferences {
  public:
    std::optional<PropertyList> applicationValue(const std::string& bundleIdentifier,
                                                 const std::string& key) override {
        if (isOwn(bundleIdentifier))
            return Preferences::current()->copyValue(key, bundleIdentifier, Preferences::Host::any);
        return others_.applicationValue(bundleIdentifier, key);
    }
    void setApplicationValue(const std::string& bundleIdentifier, const std::string& key,
                             const PropertyList& value) override {
        if (isOwn(bundleIdentifier)) {
            auto store = Preferences::current();
            (void)store->setValue(key, value, bundleIdentifier, Preferences::Host::any);
            store->synchronize(bundleIdentifier, Preferences::Host::any);
            return;
        }
        others_.setApplicationValue(bundleIdentifier, key, value);
    }
    std::optional<PropertyList> hostValue(const std::string& key) override {
        return Preferences::current()->copyValue(key, Preferences::kAnyApplication,
                                                 Preferences::Host::current);
    }
    void setHostValue(const std::string& key, const PropertyList& value) override {
        auto store = Preferences::current();
        (void)store->setValue(key, value, Preferences::kAnyApplication, Preferences::Host::current);
        store->synchronize(Preferences::kAnyApplication, Preferences::Host::current);
    }

  private:
    static bool isOwn(const std::string& bundleIdentifier) {
        return bundleIdentifier == ProcessContext::current()->mainBundle.bundleIdentifier;
    }
    InMemoryStatusItemPreferences others_;
};

}  // namespace

std::shared_ptr<StatusItemPreferences> makeSystemStatusItemPreferences() {
    return std::make_shared<SystemStatusItemPreferences>();
}

}  // namespace tovelin::platform::desktop
