#pragma once
// The user-notification centre (UNUserNotificationCenter.current()): asking the person for
// permission to show alerts, posting a notification delivered at once, and removing delivered
// and pending ones by identifier. The permission answer is the world's: a test sets what the
// person answers (granted, refused, or a failure to ask); posting fails when the test says so.
// The asynchronous calls answer on a later turn of the main loop. Main thread.
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Result.h"
#include "platform/runtime/Task.h"

namespace tovelin::platform::system {

namespace AuthorizationOptions {
inline constexpr unsigned badge = 1u << 0;
inline constexpr unsigned sound = 1u << 1;
inline constexpr unsigned alert = 1u << 2;
}  // namespace AuthorizationOptions

struct NotificationRequest {
    std::string identifier;
    std::string title;
    std::string body;
    bool defaultSound = false;
    bool operator==(const NotificationRequest&) const = default;
};

class UserNotificationCenter {
  public:
    static std::shared_ptr<UserNotificationCenter> current();
    static std::shared_ptr<UserNotificationCenter> install(
        std::shared_ptr<UserNotificationCenter> center);

    /// Whether the person allows the options; an error when asking failed.
    Async<Result<bool>> requestAuthorization(unsigned options);
    /// Delivers the notification at once; fails when posting is made to fail.
    Async<Result<void>> add(NotificationRequest request);
    void removeDeliveredNotifications(const std::vector<std::string>& identifiers);
    void removePendingNotificationRequests(const std::vector<std::string>& identifiers);

    // The world's side.
    /// What the person answers the next requests: granted, refused, or an error.
    void setAuthorizationAnswer(Result<bool> answer);
    void setPostingFailure(std::optional<Error> failure);
    std::vector<NotificationRequest> deliveredNotifications() const;
    int authorizationRequests() const;

  private:
    mutable std::mutex mutex_;
    Result<bool> answer_ = true;
    std::optional<Error> postingFailure_;
    std::vector<NotificationRequest> delivered_;
    int authorizationRequests_ = 0;
};

}  // namespace tovelin::platform::system
