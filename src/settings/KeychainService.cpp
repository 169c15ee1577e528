/*
 * Reads and writes small text and flag values as keychain items, with entries in the user defaults
 * answering when the keychain gives none. Each read, write or delete first looks at
 * `usesFallbackStorage`, fixed at construction; when it is set, the keychain is not touched.
 * Otherwise a read goes through `query`, and the returned status decides between decoding the
 * bytes, turning to `fallbackRead` and returning a `KeychainError`. A write to the keychain has no
 * such fallback and reports its failure. A delete clears the fallback entries too, because a later
 * read that finds no item looks there.
 */
#include "settings/KeychainService.h"

#include "platform/runtime/Registry.h"

#include <mutex>

#include "platform/foundation/ProcessContext.h"
#include "platform/foundation/Text.h"

namespace tovelin {

namespace sys = platform::system;

namespace {

// Either sign is enough. The variable only has to be present; its value is not looked at.
bool runsUnderTestHost() {
    auto context = platform::ProcessContext::current();
    return context->isRunningUnderTestHost ||
           context->environmentValue("XCTestConfigurationFilePath").has_value();
}

// A strict UTF-8 check: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(const sys::KeychainData& bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::uint8_t lead = bytes[i];
        std::size_t length = 0;
        std::uint32_t scalar = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            // The range starts at C2 because C0 and C1 could only begin overlong forms of ASCII
            // characters.
            length = 2;
            scalar = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            scalar = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            // A lead of F5 or more would encode a scalar above U+10FFFF, so the range ends at F4.
            length = 4;
            scalar = lead & 0x07;
        } else {
            return false;
        }
        // This has to come before the loop below, which reads `length - 1` bytes past the lead; a
        // sequence cut off at the end of the data is rejected here.
        if (i + length > bytes.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80) {
                return false;
            }
            // Each continuation byte adds six bits: E2 82 AC starts as 0x2, becomes 0x82 and ends
            // as 0x20AC.
            scalar = (scalar << 6) | (bytes[i + k] & 0x3F);
        }
        // Two-byte forms need no overlong test, as the lead range already excludes them. E0 80 80
        // gives scalar 0, below 0x800, and fails; ED A0 80 gives 0xD800, a surrogate, and fails.
        if ((length == 3 && scalar < 0x800) || (length == 4 && scalar < 0x10000) ||
            (scalar >= 0xD800 && scalar <= 0xDFFF) || scalar > 0x10FFFF) {
            return false;
        }
        i += length;
    }
    return true;
}

// Keeps "no value" apart from false: "YES" gives true and "No" gives false, while "2" or a missing
// text gives nullopt.
std::optional<bool> parseFallbackBool(const std::optional<std::string>& text) {
    if (!text) {
        return std::nullopt;
    }
    const std::string lower = platform::lowercased(*text);
    if (lower == "1" || lower == "true" || lower == "yes") {
        return true;
    }
    if (lower == "0" || lower == "false" || lower == "no") {
        return false;
    }
    return std::nullopt;
}

// The statuses a read treats as "the keychain cannot answer without a person": the fallback
// store answers instead.
bool readFallsBack(sys::OSStatus status) {
    // A missing item is in this list as well, so a value that exists only in the user defaults is
    // still found.
    return status == sys::errSecInteractionNotAllowed || status == sys::errSecItemNotFound ||
           status == sys::errSecAuthFailed || status == sys::errSecUserCanceled ||
           status == sys::errSecWrPerm;
}

bool deleteSucceeded(sys::OSStatus status) {
    // Apart from success these are the statuses `readFallsBack` accepts. True means there is
    // nothing to report, not that the item is gone: a keychain that refused interaction may still
    // hold it.
    return status == sys::errSecSuccess || status == sys::errSecUserCanceled ||
           status == sys::errSecWrPerm || status == sys::errSecInteractionNotAllowed ||
           status == sys::errSecItemNotFound || status == sys::errSecAuthFailed;
}

// For the service "com.tovelin.app" this opens "com.tovelin.app.no-keychain". With nullopt, the
// steps that concern the old suite are skipped.
std::optional<platform::UserDefaults> openLegacySuite(const std::string& service) {
    auto suite = platform::UserDefaults::suite(service + ".no-keychain");
    if (!suite) {
        return std::nullopt;
    }
    return *suite;
}

}  // namespace

std::string KeychainError::description() const {
    if (auto message = sys::keychainErrorMessage(status)) {
        return *message;
    }
    return "Keychain error (" + std::to_string(status) + ")";
}

// The raw status becomes the error code, so a caller can compare it with the `errSec` constants.
platform::Error KeychainError::error() const {
    return platform::makeError("NSOSStatusErrorDomain", status, description());
}

std::shared_ptr<KeychainService> KeychainService::shared() {
    return platform::Registry::instance<KeychainService>([] {
        const auto& identifier = platform::ProcessContext::current()->mainBundle.bundleIdentifier;
        return std::make_shared<KeychainService>(identifier.empty() ? "com.tovelin.app"
                                                                    : identifier);
    });
}

// Members are initialised in the order the class declares them, and two depend on earlier ones:
// `usesFallbackStorage` on `isTestEnvironment`, and `legacyFallbackDefaults` on `service`. Keep
// that order when adding fields. The parameter is moved from first, so later initialisers must use
// the member `service`.
KeychainService::KeychainService(std::string serviceName,
                                 std::shared_ptr<platform::system::Keychain> keychain)
    : service(std::move(serviceName)),
      isTestEnvironment(runsUnderTestHost()),
      usesFallbackStorage(isTestEnvironment),
      fallbackDefaults(platform::UserDefaults::standard()),
      legacyFallbackDefaults(openLegacySuite(service)),
      keychain_(keychain ? std::move(keychain) : sys::Keychain::current()) {}

// The service name is part of the key because the standard defaults are shared by all services of
// the application. Entries already stored are found by this exact form, so changing it would lose
// them.
std::string KeychainService::fallbackKey(const std::string& key) const {
    return "vell.no-keychain." + service + "." + key;
}

// The standard defaults win over the old suite. A read can also write: a value found only in the
// old suite is moved under the same name.
std::optional<std::string> KeychainService::fallbackRead(const std::string& key) {
    const std::string name = fallbackKey(key);
    if (auto value = fallbackDefaults.string(name)) {
        return value;
    }
    if (legacyFallbackDefaults) {
        if (auto legacy = legacyFallbackDefaults->string(name)) {
            // The value moves into the standard defaults; the old suite forgets it.
            (void)fallbackDefaults.set(name, *legacy);
            (void)legacyFallbackDefaults->removeObject(name);
            return legacy;
        }
    }
    return std::nullopt;
}

// Both stores must be cleared. An entry left in the old suite would be moved back by the next
// `fallbackRead`, and the deleted value would return.
void KeychainService::fallbackRemove(const std::string& key) {
    const std::string name = fallbackKey(key);
    (void)fallbackDefaults.removeObject(name);
    if (legacyFallbackDefaults) {
        (void)legacyFallbackDefaults->removeObject(name);
    }
}

KeychainService::Read KeychainService::query(const std::string& key) {
    auto result =
        keychain_->copyMatching(sys::KeychainQuery{service, key, /*noAuthenticationUI=*/true});
    return Read{result.status, std::move(result.data)};
}

platform::Result<std::optional<std::string>, KeychainError> KeychainService::readString(
    const std::string& key) {
    if (usesFallbackStorage) {
        return fallbackRead(key);
    }
    Read read = query(key);
    if (read.status == sys::errSecSuccess) {
        // Bytes that are not UTF-8 count as no value rather than as an error, and the fallback
        // store is not asked. An item of zero bytes is valid and gives an empty string.
        if (!read.data || !isValidUtf8(*read.data)) {
            return std::optional<std::string>();
        }
        return std::optional<std::string>(std::string(read.data->begin(), read.data->end()));
    }
    if (readFallsBack(read.status)) {
        return fallbackRead(key);
    }
    return platform::fail(KeychainError{read.status});
}

platform::Result<std::optional<bool>, KeychainError> KeychainService::readBool(
    const std::string& key) {
    if (usesFallbackStorage) {
        return parseFallbackBool(fallbackRead(key));
    }
    Read read = query(key);
    if (read.status == sys::errSecSuccess) {
        if (!read.data) {
            // An empty value made in place: g++ 12 at -O3 takes a copy of an empty optional's
            // unset payload for a read of an uninitialised value.
            return std::nullopt;
        }
        // The first byte alone decides. An item with no bytes, or with another first byte, is
        // false rather than missing; the text "1" is byte 0x31 and reads as false here.
        return std::optional<bool>(!read.data->empty() && read.data->front() == 1);
    }
    if (readFallsBack(read.status)) {
        return parseFallbackBool(fallbackRead(key));
    }
    return platform::fail(KeychainError{read.status});
}

platform::Result<void, KeychainError> KeychainService::setString(const std::string& value,
                                                                 const std::string& key) {
    if (usesFallbackStorage) {
        const std::string name = fallbackKey(key);
        (void)fallbackDefaults.set(name, value);
        if (legacyFallbackDefaults) {
            (void)legacyFallbackDefaults->removeObject(name);
        }
        return {};
    }
    const sys::KeychainData data(value.begin(), value.end());
    // An update asks for no interface attributes: the keychain may refuse it, never prompt.
    const sys::KeychainQuery itemQuery{service, key, /*noAuthenticationUI=*/false};
    const auto updated =
        keychain_->update(itemQuery, data, sys::KeychainAccessibility::afterFirstUnlock);
    // Only a missing item leads to an add; any other failure of the update is returned, since the
    // item may well exist.
    if (updated == sys::errSecItemNotFound) {
        const auto added =
            keychain_->add(itemQuery, data, sys::KeychainAccessibility::afterFirstUnlock);
        if (added != sys::errSecSuccess) {
            return platform::fail(KeychainError{added});
        }
        return {};
    }
    if (updated != sys::errSecSuccess) {
        return platform::fail(KeychainError{updated});
    }
    return {};
}

platform::Result<void, KeychainError> KeychainService::deleteValue(const std::string& key) {
    if (usesFallbackStorage) {
        fallbackRemove(key);
        return {};
    }
    const auto status =
        keychain_->remove(sys::KeychainQuery{service, key, /*noAuthenticationUI=*/true});
    // Done before the status is judged, so the fallback entries go even when the keychain's
    // failure is returned below.
    fallbackRemove(key);
    if (!deleteSucceeded(status)) {
        return platform::fail(KeychainError{status});
    }
    return {};
}

}  // namespace tovelin
