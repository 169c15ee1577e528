#pragma once
// Small values of the application (texts and flags) kept as generic passwords in the user's
// keychain, one item per key under one service name, without ever letting the keychain show a
// dialog. Reads that the keychain cannot answer without interaction (locked, authentication
// needed, cancelled, no write permission) or that find no item fall back to entries in the user
// defaults; under a test host every operation uses only that fallback store. Writes report every
// keychain failure except a missing item.
//
// Main thread; stateless apart from its configuration.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Result.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/Keychain.h"

namespace tovelin {

/// A keychain status the system could not handle; its text is the keychain's message for the
/// status, or "Keychain error (<status>)" when it has none.
struct KeychainError {
    std::int32_t status = 0;

    std::string description() const;
    platform::Error error() const;
    bool operator==(const KeychainError&) const = default;
};

class KeychainServiceProtocol {
  public:
    virtual ~KeychainServiceProtocol() = default;
    virtual platform::Result<std::optional<std::string>, KeychainError> readString(
        const std::string& key) = 0;
    virtual platform::Result<std::optional<bool>, KeychainError> readBool(
        const std::string& key) = 0;
    virtual platform::Result<void, KeychainError> setString(const std::string& value,
                                                            const std::string& key) = 0;
    virtual platform::Result<void, KeychainError> deleteValue(const std::string& key) = 0;
};

class KeychainService : public KeychainServiceProtocol {
  public:
    /// The instance for the main bundle's identifier ("com.tovelin.app" when it has none), made on
    /// first use.
    static std::shared_ptr<KeychainService> shared();

    /// The test-host flag and the fallback stores are read from the current process context and
    /// user defaults; the keychain is the current one unless given.
    explicit KeychainService(std::string service,
                             std::shared_ptr<platform::system::Keychain> keychain = nullptr);

    const std::string service;
    /// Under a test host (the process context says so, or "XCTestConfigurationFilePath" is set).
    const bool isTestEnvironment;
    /// Equal to `isTestEnvironment`: every operation uses the fallback store only.
    const bool usesFallbackStorage;
    /// The application's standard user defaults.
    platform::UserDefaults fallbackDefaults;
    /// The suite `service` + ".no-keychain" of an earlier fallback; none when it cannot be opened.
    std::optional<platform::UserDefaults> legacyFallbackDefaults;

    platform::Result<std::optional<std::string>, KeychainError> readString(
        const std::string& key) override;
    /// Keychain items hold one byte, 1 for true; the fallback store holds "1"/"true"/"yes" or
    /// "0"/"false"/"no" in any letter case, anything else being no value.
    platform::Result<std::optional<bool>, KeychainError> readBool(const std::string& key) override;
    platform::Result<void, KeychainError> setString(const std::string& value,
                                                    const std::string& key) override;
    platform::Result<void, KeychainError> deleteValue(const std::string& key) override;

    /// "vell.no-keychain." + service + "." + key
    std::string fallbackKey(const std::string& key) const;

  private:
    struct Read {
        platform::system::OSStatus status;
        std::optional<platform::system::KeychainData> data;
    };
    Read query(const std::string& key);
    std::optional<std::string> fallbackRead(const std::string& key);
    void fallbackRemove(const std::string& key);

    std::shared_ptr<platform::system::Keychain> keychain_;
};

}  // namespace tovelin
