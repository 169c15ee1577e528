#pragma once
// User defaults: one application's (or one suite's) preference domain with the typed getters
// the system reads values through. `UserDefaults::standard()` is the application domain, the
// file "~/Library/Preferences/com.tovelin.app.plist" (the main bundle identifier of the current
// process context); `suite(name)` is a named suite, "~/Library/Preferences/<name>.plist".
//
// Reads look in the domain itself (any host, then current host), then in the global domain
// ".GlobalPreferences" (current host, then any host), as the platform's defaults do, so
// "AppleInterfaceStyle" reads through. `keys()` and `dictionaryRepresentation()` list the domain's
// own values only: they serve prefix scans and removal, which must not reach other domains.
// Writes and removals go to the domain's own file at once (see `Preferences`).
//
// The typed getters follow the bridging rules of `PropertyList`: `doubleValue` takes any number,
// `integer` and `boolean` only exact ones, `string` only strings; a value of another type reads as
// absent. A handle is cheap to copy and may be used from any thread.
//
// Every write or removal through a handle posts `didChangeNotification` on the default
// notification centre, in the writing thread, as the platform does for changes made in the
// process; its user info names the domain ("domain") and the key ("key").
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Preferences.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Result.h"

namespace tovelin::platform {

class UserDefaults {
  public:
    static constexpr const char* didChangeNotification = "NSUserDefaultsDidChangeNotification";

    /// The defaults of an application domain, in a store (the current one unless given).
    explicit UserDefaults(std::string domain, std::shared_ptr<Preferences> store = nullptr);

    /// The application's own domain.
    static UserDefaults standard();
    /// A named suite. Fails, as the platform refuses them, for an empty name, the application's
    /// own identifier, the global domain (".GlobalPreferences", "NSGlobalDomain"), a name that
    /// cannot be a file name, or a name whose opening is made to fail.
    static Result<UserDefaults> suite(std::string_view name);

    const std::string& domain() const { return domain_; }

    std::optional<PropertyList> object(std::string_view key) const;
    std::optional<std::string> string(std::string_view key) const;
    /// Any number, as a double.
    std::optional<double> doubleValue(std::string_view key) const;
    /// An integer, or a real with an integral value that fits.
    std::optional<std::int64_t> integer(std::string_view key) const;
    /// A Boolean, or a number that is exactly 0 or 1.
    std::optional<bool> boolean(std::string_view key) const;

    Result<void> set(std::string_view key, PropertyList value);
    Result<void> removeObject(std::string_view key);

    /// The domain's own keys, sorted.
    std::vector<std::string> keys() const;
    PropertyList::Dictionary dictionaryRepresentation() const;
    bool synchronize();
    /// Why the domain's file could not be read (it then reads as empty).
    std::optional<Error> loadError() const;

  private:
    std::shared_ptr<Preferences> store_;
    std::string domain_;
};

}  // namespace tovelin::platform
