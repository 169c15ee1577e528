/*
 * Simulates the notification centre in memory: requests go straight to a delivered list, and the
 * authorization answer and posting failure are set from outside. The two asynchronous calls yield
 * before they touch any state, so they never finish inside the caller's own step. One mutex guards
 * the installed centre, another each centre's contents.
 */
#include "platform/system/UserNotifications.h"

#include <algorithm>

namespace tovelin::platform::system {

namespace {

std::shared_ptr<UserNotificationCenter>& installedCenter() {
    static std::shared_ptr<UserNotificationCenter> center =
        std::make_shared<UserNotificationCenter>();
    return center;
}
std::mutex& centerMutex() {
    static std::mutex mutex;
    return mutex;
}

}  // namespace

std::shared_ptr<UserNotificationCenter> UserNotificationCenter::current() {
    std::lock_guard lock(centerMutex());
    return installedCenter();
}

std::shared_ptr<UserNotificationCenter> UserNotificationCenter::install(
    std::shared_ptr<UserNotificationCenter> center) {
    std::lock_guard lock(centerMutex());
    auto previous = installedCenter();
    // Null installs a fresh centre, so `current` always has one to return.
    installedCenter() = center ? std::move(center) : std::make_shared<UserNotificationCenter>();
    return previous;
}

Async<Result<bool>> UserNotificationCenter::requestAuthorization(unsigned options) {
    (void)options;
    // The lock is taken only after the yield, so it is not held while the coroutine is suspended.
    // An answer set in the meantime is the one returned.
    co_await yield();
    std::lock_guard lock(mutex_);
    ++authorizationRequests_;
    co_return answer_;
}

Async<Result<void>> UserNotificationCenter::add(NotificationRequest request) {
    co_await yield();
    // A posting failure leaves the delivered list untouched, including an earlier request with the
    // same identifier.
    std::lock_guard lock(mutex_);
    if (postingFailure_)
        co_return fail(*postingFailure_);
    // A request under an identifier already delivered replaces it, as the centre does.
    std::erase_if(delivered_,
                  [&](const NotificationRequest& r) { return r.identifier == request.identifier; });
    // A replacement moves to the end: with a and b delivered, adding a again gives b, a.
    delivered_.push_back(std::move(request));
    co_return Result<void>{};
}

void UserNotificationCenter::removeDeliveredNotifications(
    const std::vector<std::string>& identifiers) {
    std::lock_guard lock(mutex_);
    // Unknown identifiers are ignored, and an empty list removes nothing.
    std::erase_if(delivered_, [&](const NotificationRequest& r) {
        return std::find(identifiers.begin(), identifiers.end(), r.identifier) != identifiers.end();
    });
}

void UserNotificationCenter::removePendingNotificationRequests(const std::vector<std::string>&) {
    // Every request is delivered at once: none is ever pending.
}

void UserNotificationCenter::setAuthorizationAnswer(Result<bool> answer) {
    std::lock_guard lock(mutex_);
    answer_ = std::move(answer);
}

void UserNotificationCenter::setPostingFailure(std::optional<Error> failure) {
    std::lock_guard lock(mutex_);
    // Stays in force for every later `add` until it is set to none.
    postingFailure_ = std::move(failure);
}

std::vector<NotificationRequest> UserNotificationCenter::deliveredNotifications() const {
    std::lock_guard lock(mutex_);
    // Returns a copy in order of delivery, which later changes do not affect.
    return delivered_;
}

int UserNotificationCenter::authorizationRequests() const {
    std::lock_guard lock(mutex_);
    return authorizationRequests_;
}

}  // namespace tovelin::platform::system
