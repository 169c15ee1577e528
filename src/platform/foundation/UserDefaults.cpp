/*
 * Gives typed access to one preference domain held in a shared Preferences store. Every getter
 * goes through object(), which searches several domains, while writes, removals and listings touch
 * only the handle's own domain under Host::any. Both changing methods call the store first and
 * then post the change notification.
 */
#include "platform/foundation/UserDefaults.h"

#include <nlohmann/json.hpp>

#include "platform/foundation/ProcessContext.h"
#include "platform/runtime/NotificationCenter.h"

namespace tovelin::platform {

using Host = Preferences::Host;

UserDefaults::UserDefaults(std::string domain, std::shared_ptr<Preferences> store)
    : store_(store ? std::move(store) : Preferences::current()), domain_(std::move(domain)) {}

UserDefaults UserDefaults::standard() {
    // The bundle identifier is read at this call; the handle keeps that domain even if the current
    // context changes later.
    return UserDefaults(ProcessContext::current()->mainBundle.bundleIdentifier);
}

Result<UserDefaults> UserDefaults::suite(std::string_view name) {
    auto store = Preferences::current();
    // The store is asked last, so suiteOpeningFails sees only names that passed the other checks.
    bool refused = name == ProcessContext::current()->mainBundle.bundleIdentifier ||
                   name == Preferences::kAnyApplication || name == "NSGlobalDomain" ||
                   !Preferences::isValidDomainName(name) || store->suiteOpeningFails(name);
    if (refused) {
        return fail(
            makeError("UserDefaults", 1,
                      "The user-defaults suite “" + std::string(name) + "” cannot be opened."));
    }
    return UserDefaults(std::string(name), std::move(store));
}

std::optional<PropertyList> UserDefaults::object(std::string_view key) const {
    // The first hit wins, so a value in the own domain hides a global one of the same key. Host
    // order is reversed between the two domains.
    const std::pair<std::string_view, Host> searchList[] = {
        {domain_, Host::any},
        {domain_, Host::current},
        {Preferences::kAnyApplication, Host::current},
        {Preferences::kAnyApplication, Host::any},
    };
    for (const auto& [application, host] : searchList) {
        if (auto value = store_->copyValue(key, application, host)) {
            return value;
        }
    }
    return std::nullopt;
}

// The type is checked after the search has ended: a number in the own domain makes this return
// none, even if the global domain holds a string for the key.
std::optional<std::string> UserDefaults::string(std::string_view key) const {
    auto value = object(key);
    return value ? value->asString() : std::nullopt;
}

std::optional<double> UserDefaults::doubleValue(std::string_view key) const {
    auto value = object(key);
    return value ? value->numberValue() : std::nullopt;
}

std::optional<std::int64_t> UserDefaults::integer(std::string_view key) const {
    auto value = object(key);
    return value ? value->asInt() : std::nullopt;
}

std::optional<bool> UserDefaults::boolean(std::string_view key) const {
    auto value = object(key);
    return value ? value->asBool() : std::nullopt;
}

namespace {
void postChange(const std::string& domain, std::string_view key) {
    NotificationCenter::defaultCenter().post(UserDefaults::didChangeNotification, nullptr,
                                             {{"domain", domain}, {"key", std::string(key)}});
}
}  // namespace

Result<void> UserDefaults::set(std::string_view key, PropertyList value) {
    auto result = store_->setValue(key, std::move(value), domain_, Host::any);
    // Posted after the store call, so an observer that reads the key sees the outcome of the
    // write. The notification does not carry that outcome; only the caller gets it.
    postChange(domain_, key);
    return result;
}

Result<void> UserDefaults::removeObject(std::string_view key) {
    // An absent value is how the store is told to remove a key. A global value of the same key may
    // then show through object().
    auto result = store_->setValue(key, std::nullopt, domain_, Host::any);
    postChange(domain_, key);
    return result;
}

std::vector<std::string> UserDefaults::keys() const {
    auto keys = store_->copyKeyList(domain_, Host::any);
    // A missing key list becomes an empty one, so callers cannot tell the two apart.
    return keys ? std::move(*keys) : std::vector<std::string>{};
}

PropertyList::Dictionary UserDefaults::dictionaryRepresentation() const {
    return store_->copyDomain(domain_, Host::any);
}

bool UserDefaults::synchronize() {
    return store_->synchronize(domain_, Host::any);
}

std::optional<Error> UserDefaults::loadError() const {
    return store_->loadError(domain_, Host::any);
}

}  // namespace tovelin::platform
