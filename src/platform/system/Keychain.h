#pragma once
// The keychain: generic-password items identified by service and account, each holding a few bytes
// and an accessibility class. The system reads, updates, adds and deletes items through this door
// and tells the outcomes apart by their status codes, as with the platform's keychain calls: 0 on
// success, item not found, interaction not allowed (a locked keychain that may not prompt),
// authentication failed, user cancelled, write permission, and any other code for the rest.
//
// The store is in memory. A scenario (or a test) preloads items, locks the keychain, or injects a
// status for chosen operations and accounts; the call log shows what was asked, including whether
// a query forbade any authentication interface. `current()` is the process's keychain; the
// simulated desktop installs its own. All operations may be called from any thread.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Result.h"

namespace tovelin::platform::system {

using OSStatus = std::int32_t;

inline constexpr OSStatus errSecSuccess = 0;
inline constexpr OSStatus errSecWrPerm = -61;
inline constexpr OSStatus errSecUserCanceled = -128;
inline constexpr OSStatus errSecParam = -50;
inline constexpr OSStatus errSecAuthFailed = -25293;
inline constexpr OSStatus errSecDuplicateItem = -25299;
inline constexpr OSStatus errSecItemNotFound = -25300;
inline constexpr OSStatus errSecInteractionNotAllowed = -25308;
inline constexpr OSStatus errSecMissingEntitlement = -34018;

/// The system's message for a status, or none for a code it has no text for.
std::optional<std::string> keychainErrorMessage(OSStatus status);

enum class KeychainAccessibility { whenUnlocked, afterFirstUnlock, whenPasscodeSetThisDeviceOnly };

using KeychainData = std::vector<std::uint8_t>;

struct KeychainItem {
    std::string service;
    std::string account;
    KeychainData data;
    KeychainAccessibility accessibility = KeychainAccessibility::afterFirstUnlock;
    bool operator==(const KeychainItem&) const = default;
};

/// One generic-password item by service and account. `noAuthenticationUI` stands for the two
/// attributes a query adds so that no authentication interface can appear (the "fail" UI mode and
/// an authentication context that does not allow interaction).
struct KeychainQuery {
    std::string service;
    std::string account;
    bool noAuthenticationUI = false;
};

/// What a read answers: the status and, on success, the item's data. A success without data
/// stands for a result that is not data.
struct KeychainReadResult {
    OSStatus status = errSecItemNotFound;
    std::optional<KeychainData> data;
};

enum class KeychainOperation { copyMatching, update, add, remove };

/// A status to answer instead of doing the operation: for `operation` (any when none) on
/// `account` (any when none), `remaining` times (always when negative). With `nonDataResult` a
/// read succeeds but returns something that is not data.
struct KeychainFault {
    std::optional<KeychainOperation> operation;
    std::optional<std::string> account;
    OSStatus status = errSecSuccess;
    bool nonDataResult = false;
    int remaining = -1;
};

struct KeychainCall {
    KeychainOperation operation;
    std::string service;
    std::string account;
    bool noAuthenticationUI = false;
    bool operator==(const KeychainCall&) const = default;
};

class Keychain {
  public:
    Keychain() = default;
    Keychain(const Keychain&) = delete;
    Keychain& operator=(const Keychain&) = delete;

    static std::shared_ptr<Keychain> current();
    /// Installs `keychain` and answers the one it replaces.
    static std::shared_ptr<Keychain> install(std::shared_ptr<Keychain> keychain);

    /// The item's data, or errSecItemNotFound.
    KeychainReadResult copyMatching(const KeychainQuery& query);
    /// Replaces an existing item's data and accessibility; errSecItemNotFound when there is none.
    OSStatus update(const KeychainQuery& query, const KeychainData& data,
                    KeychainAccessibility accessibility);
    /// Adds an item; errSecDuplicateItem when it exists.
    OSStatus add(const KeychainQuery& query, const KeychainData& data,
                 KeychainAccessibility accessibility);
    /// Deletes the item; errSecItemNotFound when there is none.
    OSStatus remove(const KeychainQuery& query);

    // Scenario and test doors.
    void preload(KeychainItem item);
    /// A scenario's keychain: {"locked": bool, "items": [{"service", "account", and "string"
    /// (UTF-8 text) or "data" (Base64)}]}, every member optional. Nothing is changed when any
    /// part is malformed.
    Result<void> preloadFromJson(const nlohmann::json& keychain);
    std::optional<KeychainItem> item(const std::string& service, const std::string& account) const;
    std::vector<KeychainItem> items() const;
    /// A locked keychain answers errSecInteractionNotAllowed to every operation.
    void setLocked(bool locked);
    void injectFault(KeychainFault fault);
    void clearFaults();
    std::vector<KeychainCall> callLog() const;
    void clearCallLog();

  private:
    using Key = std::pair<std::string, std::string>;
    // Records the call; answers the status that pre-empts it (lock or fault), if any.
    std::optional<KeychainFault> begin(KeychainOperation operation, const KeychainQuery& query);

    mutable std::mutex mutex_;
    std::map<Key, KeychainItem> items_;
    std::vector<KeychainFault> faults_;
    std::vector<KeychainCall> calls_;
    bool locked_ = false;
};

}  // namespace tovelin::platform::system
