#pragma once
// The main application's login item (ServiceManagement's main-app service): whether the
// application starts when the user logs in, and the calls that register and unregister it.
//
// The status is read afresh on every call, as the platform's is: not registered, enabled,
// requires approval (registered, waiting for the user to allow it in System Settings), or not
// found (the system cannot find the application's service). Registering an item that is on, or
// unregistering one that is off, succeeds and changes nothing. A registration ends in "requires
// approval" instead of "enabled" when the system is set to ask the user first.
//
// The state is in memory. A scenario or a test chooses the status, makes registrations wait for
// approval, or injects a failure for chosen operations; the call log shows what was asked.
// `current()` is the process's login item; a test installs its own. Any thread.
#include <memory>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Result.h"

namespace tovelin::platform::system {

enum class LoginItemStatus { notRegistered, enabled, requiresApproval, notFound };
/// "notRegistered", "enabled", "requiresApproval", "notFound".
const char* loginItemStatusName(LoginItemStatus status);
std::optional<LoginItemStatus> loginItemStatusNamed(const std::string& name);

/// The error domain of the service's failures and the codes it answers with.
inline constexpr const char* loginItemErrorDomain = "SMAppServiceErrorDomain";
namespace LoginItemErrorCode {
inline constexpr int internalFailure = 2;
inline constexpr int authorizationFailure = 4;
inline constexpr int jobNotFound = 6;
inline constexpr int serviceUnavailable = 7;
inline constexpr int launchDeniedByUser = 11;
}  // namespace LoginItemErrorCode

enum class LoginItemOperation { registerItem, unregisterItem };

/// A failure to answer instead of doing the operation (any operation when none), `remaining`
/// times (always when negative). The status is left as it was.
struct LoginItemFault {
    std::optional<LoginItemOperation> operation;
    Error error{loginItemErrorDomain, LoginItemErrorCode::internalFailure,
                "The operation couldn’t be completed. (SMAppServiceErrorDomain error 2.)"};
    int remaining = -1;
};

class LoginItem {
  public:
    LoginItem() = default;
    LoginItem(const LoginItem&) = delete;
    LoginItem& operator=(const LoginItem&) = delete;

    /// The main application's login item of this process.
    static std::shared_ptr<LoginItem> current();
    /// Installs `item` and answers the one it replaces.
    static std::shared_ptr<LoginItem> install(std::shared_ptr<LoginItem> item);

    LoginItemStatus status() const;
    /// Registers the main application; the service's error when it refuses.
    Result<void> registerItem();
    /// Unregisters it; the service's error when it refuses.
    Result<void> unregisterItem();

    // Scenario and test doors.
    void setStatus(LoginItemStatus status);
    /// Registrations end in "requires approval" while set.
    void setRequiresApproval(bool requiresApproval);
    /// The user allows (or removes) the item in System Settings.
    void approve();
    /// A scenario's login item: {"status": one of the status names, "requiresApproval": bool},
    /// every member optional. Nothing is changed when any part is malformed.
    Result<void> loadFromJson(const nlohmann::json& loginItem);
    void injectFault(LoginItemFault fault);
    void clearFaults();
    std::vector<LoginItemOperation> callLog() const;
    void clearCallLog();

  private:
    // Records the call; answers the failure that pre-empts it, if any.
    std::optional<Error> begin(LoginItemOperation operation);

    mutable std::mutex mutex_;
    LoginItemStatus status_ = LoginItemStatus::notRegistered;
    bool requiresApproval_ = false;
    std::vector<LoginItemFault> faults_;
    std::vector<LoginItemOperation> calls_;
};

}  // namespace tovelin::platform::system
