/*
 * Keeps a login item's status in memory and answers registration calls from it. Register and
 * unregister calls first pass through begin, which logs them and may answer with an injected
 * fault; the status changes only when it does not. The scenario setters write the same state
 * directly and leave the call log alone. One mutex guards the process-wide instance, and a second
 * one inside each item guards that item's state.
 */
#include "platform/system/LoginItem.h"

#include <nlohmann/json.hpp>

namespace tovelin::platform::system {

namespace {

std::mutex loginItemMutex;
std::shared_ptr<LoginItem> installedItem;

}  // namespace

const char* loginItemStatusName(LoginItemStatus status) {
    switch (status) {
        case LoginItemStatus::notRegistered:
            return "notRegistered";
        case LoginItemStatus::enabled:
            return "enabled";
        case LoginItemStatus::requiresApproval:
            return "requiresApproval";
        case LoginItemStatus::notFound:
            return "notFound";
    }
    // Reached only by a value outside the enumerators, which is then named like an unregistered
    // item.
    return "notRegistered";
}

std::optional<LoginItemStatus> loginItemStatusNamed(const std::string& name) {
    // Matching against loginItemStatusName keeps the two directions in step, but a new status must
    // also be added to this list or its name will not parse. The match is exact, including case.
    for (auto s : {LoginItemStatus::notRegistered, LoginItemStatus::enabled,
                   LoginItemStatus::requiresApproval, LoginItemStatus::notFound}) {
        if (name == loginItemStatusName(s))
            return s;
    }
    return std::nullopt;
}

std::shared_ptr<LoginItem> LoginItem::current() {
    std::lock_guard lock(loginItemMutex);
    // The item is created on first use, and again after install was given null. Callers share
    // ownership, so an item they hold outlives its replacement.
    if (!installedItem)
        installedItem = std::make_shared<LoginItem>();
    return installedItem;
}

std::shared_ptr<LoginItem> LoginItem::install(std::shared_ptr<LoginItem> item) {
    std::lock_guard lock(loginItemMutex);
    // Null when nothing was installed and current was not called before.
    auto previous = std::move(installedItem);
    installedItem = std::move(item);
    return previous;
}

LoginItemStatus LoginItem::status() const {
    std::lock_guard lock(mutex_);
    return status_;
}

// Expects the caller to hold mutex_, which is not recursive, so it must not lock again. The call
// is logged before the faults are checked, so refused calls appear in the log too. The earliest
// injected fault that matches wins, and later ones keep their counts.
std::optional<Error> LoginItem::begin(LoginItemOperation operation) {
    calls_.push_back(operation);
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        if (it->operation && *it->operation != operation)
            continue;
        // Copied before the erase below, which destroys the fault. With remaining at 2, the first
        // call leaves 1, the second reaches 0 and removes the fault, and the third gets past it. A
        // negative count is never decremented, so that fault stays until clearFaults.
        Error error = it->error;
        if (it->remaining > 0 && --it->remaining == 0)
            faults_.erase(it);
        return error;
    }
    return std::nullopt;
}

Result<void> LoginItem::registerItem() {
    std::lock_guard lock(mutex_);
    if (auto error = begin(LoginItemOperation::registerItem))
        return fail(*error);
    // An enabled item stays enabled even while approval is required. An item waiting for approval
    // becomes enabled if it is registered again after the flag was cleared.
    if (status_ != LoginItemStatus::enabled)
        status_ = requiresApproval_ ? LoginItemStatus::requiresApproval : LoginItemStatus::enabled;
    return {};
}

Result<void> LoginItem::unregisterItem() {
    std::lock_guard lock(mutex_);
    if (auto error = begin(LoginItemOperation::unregisterItem))
        return fail(*error);
    status_ = LoginItemStatus::notRegistered;
    return {};
}

void LoginItem::setStatus(LoginItemStatus status) {
    std::lock_guard lock(mutex_);
    status_ = status;
}

void LoginItem::setRequiresApproval(bool requiresApproval) {
    std::lock_guard lock(mutex_);
    requiresApproval_ = requiresApproval;
}

void LoginItem::approve() {
    std::lock_guard lock(mutex_);
    if (status_ == LoginItemStatus::requiresApproval)
        status_ = LoginItemStatus::enabled;
}

Result<void> LoginItem::loadFromJson(const nlohmann::json& loginItem) {
    auto malformed = [](const std::string& why) {
        return fail(makeError("Scenario", 1, "loginItem: " + why));
    };
    if (!loginItem.is_object())
        return malformed("not an object");
    // Both members are parsed into locals before anything is stored, so a valid status next to a
    // malformed requiresApproval changes nothing. An absent member stays empty and leaves the
    // current value in place.
    std::optional<LoginItemStatus> status;
    if (auto it = loginItem.find("status"); it != loginItem.end()) {
        if (!it->is_string())
            return malformed("\"status\" is not text");
        status = loginItemStatusNamed(it->get<std::string>());
        if (!status)
            return malformed("unknown status \"" + it->get<std::string>() + "\"");
    }
    std::optional<bool> approval;
    if (auto it = loginItem.find("requiresApproval"); it != loginItem.end()) {
        if (!it->is_boolean())
            return malformed("\"requiresApproval\" is not a Boolean");
        approval = it->get<bool>();
    }
    std::lock_guard lock(mutex_);
    if (status)
        status_ = *status;
    if (approval)
        requiresApproval_ = *approval;
    return {};
}

void LoginItem::injectFault(LoginItemFault fault) {
    std::lock_guard lock(mutex_);
    // A count of zero is dropped here because begin removes a fault only when its count falls to
    // zero, so a stored zero would fail every matching call.
    if (fault.remaining != 0)
        faults_.push_back(std::move(fault));
}

void LoginItem::clearFaults() {
    std::lock_guard lock(mutex_);
    faults_.clear();
}

std::vector<LoginItemOperation> LoginItem::callLog() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

void LoginItem::clearCallLog() {
    std::lock_guard lock(mutex_);
    calls_.clear();
}

}  // namespace tovelin::platform::system
