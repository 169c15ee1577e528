/*
 * Keeps keychain items in a map under one mutex per keychain, with a second, file-wide mutex
 * guarding which keychain is installed. The four item operations share one path: take the lock,
 * let begin() log the call and look for a lock or fault that pre-empts it, and only then touch the
 * map. The preload, inspection and fault methods skip begin(), so they work on a locked keychain
 * and leave no trace in the call log. The mutex is not recursive, so a method that holds it must
 * not call another public method that locks.
 */
#include "platform/system/Keychain.h"

#include <nlohmann/json.hpp>

#include "platform/foundation/Base64.h"

namespace tovelin::platform::system {

namespace {

std::mutex keychainMutex;
std::shared_ptr<Keychain> installedKeychain;

}  // namespace

std::optional<std::string> keychainErrorMessage(OSStatus status) {
    switch (status) {
        case errSecSuccess:
            return "No error.";
        case errSecWrPerm:
            return "Write permissions error.";
        case errSecUserCanceled:
            return "User canceled the operation.";
        case errSecParam:
            return "One or more parameters passed to a function were not valid.";
        case errSecAuthFailed:
            return "The user name or passphrase you entered is not correct.";
        case errSecDuplicateItem:
            return "The specified item already exists in the keychain.";
        case errSecItemNotFound:
            return "The specified item could not be found in the keychain.";
        case errSecInteractionNotAllowed:
            return "User interaction is not allowed.";
        case errSecMissingEntitlement:
            return "A required entitlement isn't present.";
        default:
            return std::nullopt;
    }
}

std::shared_ptr<Keychain> Keychain::current() {
    std::lock_guard lock(keychainMutex);
    // Created on first use, so callers get a keychain even when none was installed. After
    // install(nullptr) the next call here makes a fresh, empty one.
    if (!installedKeychain) {
        installedKeychain = std::make_shared<Keychain>();
    }
    return installedKeychain;
}

std::shared_ptr<Keychain> Keychain::install(std::shared_ptr<Keychain> keychain) {
    std::lock_guard lock(keychainMutex);
    auto previous = std::move(installedKeychain);
    installedKeychain = std::move(keychain);
    return previous;
}

// Must be called with mutex_ held, as it changes the call log and the fault list without locking.
std::optional<KeychainFault> Keychain::begin(KeychainOperation operation,
                                             const KeychainQuery& query) {
    // Logged before the lock and fault checks, so calls that are refused show up in the log too.
    calls_.push_back(
        KeychainCall{operation, query.service, query.account, query.noAuthenticationUI});
    // The lock is checked ahead of the faults, so a locked keychain does not use up the remaining
    // count of an injected fault.
    if (locked_) {
        return KeychainFault{operation, query.account, errSecInteractionNotAllowed};
    }
    // Faults are tried in the order they were injected and the first match wins; a later one for
    // the same call waits until the earlier one is used up.
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        if ((it->operation && *it->operation != operation) ||
            (it->account && *it->account != query.account)) {
            continue;
        }
        // Copied first, because the erase below destroys the element. With remaining 2, the first
        // match leaves 1 and the second leaves 0 and removes the fault; a negative count is never
        // decremented, so that fault stays until clearFaults().
        KeychainFault fault = *it;
        if (it->remaining > 0 && --it->remaining == 0) {
            faults_.erase(it);
        }
        return fault;
    }
    return std::nullopt;
}

KeychainReadResult Keychain::copyMatching(const KeychainQuery& query) {
    std::lock_guard lock(mutex_);
    if (auto fault = begin(KeychainOperation::copyMatching, query)) {
        // This flag outranks the fault's own status, and only reads look at it; the other
        // operations answer the status alone.
        if (fault->nonDataResult) {
            return KeychainReadResult{errSecSuccess, std::nullopt};
        }
        return KeychainReadResult{fault->status, std::nullopt};
    }
    auto it = items_.find(Key{query.service, query.account});
    if (it == items_.end()) {
        return KeychainReadResult{errSecItemNotFound, std::nullopt};
    }
    return KeychainReadResult{errSecSuccess, it->second.data};
}

OSStatus Keychain::update(const KeychainQuery& query, const KeychainData& data,
                          KeychainAccessibility accessibility) {
    std::lock_guard lock(mutex_);
    // Any match ends the operation, even one whose status is errSecSuccess: the caller is then
    // told the update worked while the stored item stays as it was.
    if (auto fault = begin(KeychainOperation::update, query)) {
        return fault->status;
    }
    auto it = items_.find(Key{query.service, query.account});
    if (it == items_.end()) {
        return errSecItemNotFound;
    }
    it->second.data = data;
    it->second.accessibility = accessibility;
    return errSecSuccess;
}

OSStatus Keychain::add(const KeychainQuery& query, const KeychainData& data,
                       KeychainAccessibility accessibility) {
    std::lock_guard lock(mutex_);
    if (auto fault = begin(KeychainOperation::add, query)) {
        return fault->status;
    }
    Key key{query.service, query.account};
    // An existing item is left untouched, so a caller that wants to overwrite has to use update().
    if (items_.contains(key)) {
        return errSecDuplicateItem;
    }
    items_.emplace(key, KeychainItem{query.service, query.account, data, accessibility});
    return errSecSuccess;
}

OSStatus Keychain::remove(const KeychainQuery& query) {
    std::lock_guard lock(mutex_);
    if (auto fault = begin(KeychainOperation::remove, query)) {
        return fault->status;
    }
    return items_.erase(Key{query.service, query.account}) > 0 ? errSecSuccess : errSecItemNotFound;
}

void Keychain::preload(KeychainItem item) {
    std::lock_guard lock(mutex_);
    // The key copies both strings before the item is moved from. An item already stored under that
    // key is replaced, unlike in add().
    Key key{item.service, item.account};
    items_.insert_or_assign(std::move(key), std::move(item));
}

// Works in two passes: everything is parsed into locals first, and the store changes only once no
// error can occur any more.
Result<void> Keychain::preloadFromJson(const nlohmann::json& keychain) {
    auto invalid = [](const std::string& what) {
        return fail(makeError("Keychain", errSecParam, "Invalid keychain in scenario: " + what));
    };
    if (!keychain.is_object()) {
        return invalid("not an object");
    }
    std::optional<bool> locked;
    if (auto it = keychain.find("locked"); it != keychain.end()) {
        if (!it->is_boolean()) {
            return invalid("\"locked\" is not a Boolean");
        }
        locked = it->get<bool>();
    }
    std::vector<KeychainItem> parsed;
    if (auto it = keychain.find("items"); it != keychain.end()) {
        if (!it->is_array()) {
            return invalid("\"items\" is not an array");
        }
        for (const auto& entry : *it) {
            // Each accepted entry adds one element to parsed, so its size is the zero-based
            // position of the current entry: a bad third entry is reported as item 2.
            const std::string index = std::to_string(parsed.size());
            if (!entry.is_object() || !entry.contains("service") || !entry.contains("account") ||
                !entry["service"].is_string() || !entry["account"].is_string()) {
                return invalid("item " + index + " needs a \"service\" and an \"account\" text");
            }
            KeychainItem item{
                entry["service"].get<std::string>(), entry["account"].get<std::string>(), {}};
            // A text \"string\" wins when both members are present; one of another type is passed
            // over and \"data\" is tried instead.
            if (auto text = entry.find("string"); text != entry.end() && text->is_string()) {
                const auto& value = text->get_ref<const std::string&>();
                item.data.assign(value.begin(), value.end());
            } else if (auto data = entry.find("data"); data != entry.end() && data->is_string()) {
                auto bytes = base64Decode(data->get_ref<const std::string&>());
                if (!bytes) {
                    return invalid("item " + index + " has \"data\" that is not Base64");
                }
                item.data = std::move(*bytes);
            } else {
                return invalid("item " + index + " needs a \"string\" or \"data\" value");
            }
            parsed.push_back(std::move(item));
        }
    }
    // preload() and setLocked() each take the mutex themselves, so it must not be held here. Items
    // already stored under other keys stay, and of two entries with the same service and account
    // the later one wins.
    for (auto& item : parsed) {
        preload(std::move(item));
    }
    if (locked) {
        setLocked(*locked);
    }
    return {};
}

std::optional<KeychainItem> Keychain::item(const std::string& service,
                                           const std::string& account) const {
    std::lock_guard lock(mutex_);
    auto it = items_.find(Key{service, account});
    if (it == items_.end()) {
        return std::nullopt;
    }
    return it->second;
}

std::vector<KeychainItem> Keychain::items() const {
    std::lock_guard lock(mutex_);
    std::vector<KeychainItem> out;
    // The map's order makes the result sorted by service, then by account, whatever the order of
    // insertion.
    for (const auto& [key, item] : items_) {
        out.push_back(item);
    }
    return out;
}

void Keychain::setLocked(bool locked) {
    std::lock_guard lock(mutex_);
    locked_ = locked;
}

void Keychain::injectFault(KeychainFault fault) {
    std::lock_guard lock(mutex_);
    // A count of zero would mean a fault that never applies, and begin() would treat it as endless
    // since it only counts down from positive values, so it is dropped here.
    if (fault.remaining != 0) {
        faults_.push_back(std::move(fault));
    }
}

void Keychain::clearFaults() {
    std::lock_guard lock(mutex_);
    faults_.clear();
}

std::vector<KeychainCall> Keychain::callLog() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

void Keychain::clearCallLog() {
    std::lock_guard lock(mutex_);
    calls_.clear();
}

}  // namespace tovelin::platform::system
