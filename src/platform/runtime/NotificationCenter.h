#pragma once
// Notification centres: named broadcasts with an optional sender object and a user-info payload.
//
// - NotificationCenter (the in-process default centre, one per main loop): post() delivers
//   synchronously, in the posting thread, to every matching observer in registration order,
//   before post() returns. An observer registered for NotificationQueue::main runs inline when
//   the post happens on main, else as a loop item. Observers added during a post miss it;
//   observers removed during a post are not called any more.
// - DistributedNotificationCenter (notifications between processes, one per main loop): always
//   delivers on a later loop turn, never inside post(); the object is a text (the sender's
//   identifier). It keeps the latest kPostedLimit posts, in order, for tests.
// - Matching: an empty name observes every name; a null object (empty text for the distributed
//   centre) observes every sender.
// - userInfo is a JSON object (nlohmann::json, held in a JsonBox): texts, numbers, booleans,
//   arrays, nested objects.
//   Platform objects travel as their identifiers (a pid, a bundle identifier, a window number).
// - ObserverToken removes its observer when destroyed (or at remove()); it may outlive the centre.
// Any thread.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/JsonBox.h"
#include "platform/runtime/Stream.h"

namespace tovelin::platform {

using UserInfo = JsonBox;

struct Notification {
    std::string name;
    /// The sender's identity in the default centre (compared, never dereferenced by the centre).
    const void* object = nullptr;
    /// The sender text in the distributed centre.
    std::string sender;
    UserInfo userInfo;
};

enum class NotificationQueue {
    posting,  // in the posting thread, inside post()
    main,     // on the main thread: inline when posted there, else as a loop item
};

namespace detail {
struct CenterState;
}

class [[nodiscard]] ObserverToken {
  public:
    ObserverToken() = default;
    ObserverToken(std::weak_ptr<detail::CenterState> center, std::uint64_t id)
        : center_(std::move(center)), id_(id) {}
    ObserverToken(ObserverToken&& other) noexcept;
    ObserverToken& operator=(ObserverToken&& other) noexcept;
    ObserverToken(const ObserverToken&) = delete;
    ObserverToken& operator=(const ObserverToken&) = delete;
    ~ObserverToken() { remove(); }

    void remove();
    bool isActive() const { return id_ != 0; }

  private:
    std::weak_ptr<detail::CenterState> center_;
    std::uint64_t id_ = 0;
};

using NotificationHandler = std::function<void(const Notification&)>;

class NotificationCenter {
  public:
    /// The current main loop's default centre (a process-wide one when no loop exists).
    static NotificationCenter& defaultCenter();

    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    ObserverToken addObserver(std::string name, const void* object, NotificationQueue queue,
                              NotificationHandler fn);
    void post(std::string name, const void* object = nullptr, UserInfo userInfo = {});
    void post(const Notification& notification);
    /// The matching notifications as a stream; observing ends when the stream ends or is dropped.
    Stream<Notification> notifications(std::string name, const void* object = nullptr);

  private:
    std::shared_ptr<detail::CenterState> state_;
};

class DistributedNotificationCenter {
  public:
    /// The current main loop's distributed centre (a process-wide one when no loop exists).
    static DistributedNotificationCenter& defaultCenter();

    DistributedNotificationCenter();
    ~DistributedNotificationCenter();
    DistributedNotificationCenter(const DistributedNotificationCenter&) = delete;
    DistributedNotificationCenter& operator=(const DistributedNotificationCenter&) = delete;

    /// fn runs on the main thread, on a loop turn after the post.
    ObserverToken addObserver(std::string name, std::string object, NotificationHandler fn);
    void post(std::string name, std::string object = {}, UserInfo userInfo = {});
    Stream<Notification> notifications(std::string name, std::string object = {});

    /// How many of the latest posts posted() keeps.
    static constexpr std::size_t kPostedLimit = 1000;
    /// The latest posts (at most kPostedLimit), oldest first.
    std::vector<Notification> posted() const;
    void clearPosted();

  private:
    std::shared_ptr<detail::CenterState> state_;
};

}  // namespace tovelin::platform
