/*
 * Keeps lists of observers and hands each posted notification to the ones that match. Both centres
 * rest on the same mutex-guarded state, which observer tokens refer to only weakly. A post copies
 * the matching observers under the lock and then works from that copy with the lock released, so
 * handlers may add, remove or post themselves. The in-process centre calls handlers directly or
 * queues them on the loop, while the distributed one records the post and queues every delivery.
 * Removal clears a flag shared with those copies, which is how a post or queued delivery already
 * under way learns of it.
 */
#include "platform/runtime/NotificationCenter.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>
#include <utility>

#include "platform/runtime/MainLoop.h"
#include "platform/runtime/detail/LoopCore.h"

namespace tovelin::platform {

namespace detail {

struct CenterState {
    struct Observer {
        std::uint64_t id = 0;
        std::string name;
        const void* object = nullptr;
        std::string sender;
        NotificationQueue queue = NotificationQueue::posting;
        // Shared so that the copies made by matching() keep the handler alive while it runs, even
        // if it removes itself.
        std::shared_ptr<NotificationHandler> fn;
        // One flag for the list entry and all its copies; atomic because it is read without the
        // mutex.
        std::shared_ptr<std::atomic<bool>> active;
    };

    std::mutex mutex;
    std::vector<Observer> observers;
    // Starts at 1 because an ObserverToken treats id 0 as holding nothing.
    std::uint64_t nextId = 1;
    std::deque<Notification> posted;  // the distributed centre's latest posts

    std::uint64_t add(Observer observer) {
        std::lock_guard lock(mutex);
        observer.id = nextId++;
        observer.active = std::make_shared<std::atomic<bool>>(true);
        observers.push_back(std::move(observer));
        return observers.back().id;
    }

    // An unknown id is ignored. The local handler is declared before the lock, so it is destroyed
    // after the unlock: destroying its captures may run an ObserverToken destructor that comes
    // back here, and the mutex is not recursive.
    void remove(std::uint64_t id) {
        std::shared_ptr<NotificationHandler> fn;  // released outside the lock
        std::lock_guard lock(mutex);
        for (auto it = observers.begin(); it != observers.end(); ++it) {
            if (it->id == id) {
                it->active->store(false);
                fn = std::move(it->fn);
                observers.erase(it);
                return;
            }
        }
    }

    // Returns copies in registration order. Only one of object and sender is compared, as bySender
    // chooses: an observer with name "a" and a null object gets "a" from every object, but never
    // "b".
    std::vector<Observer> matching(const Notification& n, bool bySender) {
        std::lock_guard lock(mutex);
        std::vector<Observer> out;
        for (const Observer& o : observers) {
            if (!o.name.empty() && o.name != n.name)
                continue;
            if (bySender ? (!o.sender.empty() && o.sender != n.sender)
                         : (o.object && o.object != n.object))
                continue;
            out.push_back(o);
        }
        return out;
    }
};

namespace {
// Guards the creation of both fallback centres.
std::mutex g_fallbackMutex;
std::unique_ptr<NotificationCenter> g_fallbackCenter;
std::unique_ptr<DistributedNotificationCenter> g_fallbackDistributed;

// The queued delivery reaches the handler weakly: removing the observer releases it at once.
void deliverLater(const CenterState::Observer& o, const Notification& n) {
    post(currentCore(), [active = o.active, weak = std::weak_ptr<NotificationHandler>(o.fn), n] {
        auto fn = weak.lock();
        // Both checks are needed: a post still running elsewhere may hold a copy that keeps the
        // handler alive after its removal, and then only the flag tells.
        if (fn && active->load())
            (*fn)(n);
    });
}
}  // namespace

}  // namespace detail

// --- ObserverToken -----------------------------------------------------------------------------

ObserverToken::ObserverToken(ObserverToken&& other) noexcept
    : center_(std::move(other.center_)), id_(std::exchange(other.id_, 0)) {}

ObserverToken& ObserverToken::operator=(ObserverToken&& other) noexcept {
    if (this != &other) {
        // Without this the old id would be overwritten and its observer could no longer be removed
        // through this token.
        remove();
        center_ = std::move(other.center_);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

void ObserverToken::remove() {
    if (id_ == 0)
        return;
    // Once the centre's state is gone there is nothing to remove; the token is just cleared, so a
    // repeated call does nothing.
    if (auto center = center_.lock())
        center->remove(id_);
    id_ = 0;
    center_.reset();
}

// --- NotificationCenter ------------------------------------------------------------------------

NotificationCenter& NotificationCenter::defaultCenter() {
    // Looked up on each call, so the answer changes with the current loop; the fallback is made on
    // first need.
    if (auto core = detail::currentCore(); core && core->center)
        return *core->center;
    std::lock_guard lock(detail::g_fallbackMutex);
    if (!detail::g_fallbackCenter)
        detail::g_fallbackCenter = std::make_unique<NotificationCenter>();
    return *detail::g_fallbackCenter;
}

NotificationCenter::NotificationCenter() : state_(std::make_shared<detail::CenterState>()) {}
NotificationCenter::~NotificationCenter() = default;

ObserverToken NotificationCenter::addObserver(std::string name, const void* object,
                                              NotificationQueue queue, NotificationHandler fn) {
    detail::CenterState::Observer o;
    o.name = std::move(name);
    o.object = object;
    o.queue = queue;
    o.fn = std::make_shared<NotificationHandler>(std::move(fn));
    return ObserverToken(state_, state_->add(std::move(o)));
}

void NotificationCenter::post(std::string name, const void* object, UserInfo userInfo) {
    post(Notification{std::move(name), object, {}, std::move(userInfo)});
}

void NotificationCenter::post(const Notification& notification) {
    // Also true when there is no loop, so main-queue observers then run inline.
    bool onMain = isMainThread();
    for (const auto& o : state_->matching(notification, false)) {
        // Checked just before each call: with A, B and C registered, if A's handler removes B, B
        // is skipped and C still runs.
        if (!o.active->load())
            continue;
        if (o.queue == NotificationQueue::posting || onMain) {
            (*o.fn)(notification);
        } else {
            detail::deliverLater(o, notification);
        }
    }
}

Stream<Notification> NotificationCenter::notifications(std::string name, const void* object) {
    Stream<Notification> stream;
    // The token is move-only; sharing it lets the termination callback be copied. That callback
    // keeps the observer registered, while the handler holds the stream's state weakly so that the
    // centre does not keep the stream alive.
    auto token = std::make_shared<ObserverToken>(
        addObserver(std::move(name), object, NotificationQueue::posting,
                    [weak = stream.weakState()](const Notification& n) {
                        if (auto s = weak.lock())
                            s->yield(n);
                    }));
    stream.onTermination([token](StreamTermination) { token->remove(); });
    return stream;
}

// --- DistributedNotificationCenter -------------------------------------------------------------

DistributedNotificationCenter& DistributedNotificationCenter::defaultCenter() {
    if (auto core = detail::currentCore(); core && core->distributed)
        return *core->distributed;
    std::lock_guard lock(detail::g_fallbackMutex);
    if (!detail::g_fallbackDistributed) {
        detail::g_fallbackDistributed = std::make_unique<DistributedNotificationCenter>();
    }
    return *detail::g_fallbackDistributed;
}

DistributedNotificationCenter::DistributedNotificationCenter()
    : state_(std::make_shared<detail::CenterState>()) {}
DistributedNotificationCenter::~DistributedNotificationCenter() = default;

ObserverToken DistributedNotificationCenter::addObserver(std::string name, std::string object,
                                                         NotificationHandler fn) {
    detail::CenterState::Observer o;
    o.name = std::move(name);
    o.sender = std::move(object);
    o.queue = NotificationQueue::main;
    o.fn = std::make_shared<NotificationHandler>(std::move(fn));
    return ObserverToken(state_, state_->add(std::move(o)));
}

void DistributedNotificationCenter::post(std::string name, std::string object, UserInfo userInfo) {
    Notification n{std::move(name), nullptr, std::move(object), std::move(userInfo)};
    {
        // This scope must end before matching() locks the same mutex. A post is recorded even when
        // nobody observes it; the 1001st pushes out the oldest.
        std::lock_guard lock(state_->mutex);
        state_->posted.push_back(n);
        if (state_->posted.size() > kPostedLimit)
            state_->posted.pop_front();
    }
    for (const auto& o : state_->matching(n, true))
        detail::deliverLater(o, n);
}

Stream<Notification> DistributedNotificationCenter::notifications(std::string name,
                                                                  std::string object) {
    Stream<Notification> stream;
    auto token = std::make_shared<ObserverToken>(addObserver(
        std::move(name), std::move(object), [weak = stream.weakState()](const Notification& n) {
            if (auto s = weak.lock())
                s->yield(n);
        }));
    stream.onTermination([token](StreamTermination) { token->remove(); });
    return stream;
}

std::vector<Notification> DistributedNotificationCenter::posted() const {
    // The caller gets a copy made under the lock, so later posts or clearPosted() do not affect
    // it.
    std::lock_guard lock(state_->mutex);
    return {state_->posted.begin(), state_->posted.end()};
}

void DistributedNotificationCenter::clearPosted() {
    std::lock_guard lock(state_->mutex);
    state_->posted.clear();
}

}  // namespace tovelin::platform
