// View state, the scope a body is built in, and animations.
#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <vector>

#include "platform/ui/Host.h"
#include "platform/ui/State.h"

namespace tovelin::platform::ui {

namespace {
// Carries state writes, observed changes and scroll requests to the host that renders the tree. A
// write first asks whether the old value must be kept for an unanimated render, then stores the
// new one and reports the owning identity. Boxes and callbacks hold the host weakly, so they do
// nothing once it is gone, and this stack tells a write which animation it runs under.
std::vector<std::optional<Animation>> gAnimationStack;  // withAnimation, main thread
}  // namespace

void detail::StateBoxBase::changed() const {
    if (auto h = host.lock())
        h->stateDidChange(identity);
}

// Must be asked before the value is overwritten. If a direction is set plainly and a page is then
// set inside withAnimation, the page's box keeps its old value; with no plain change pending there
// is nothing to keep.
bool detail::keepsPreAnimation(const StateBoxBase& box) {
    if (!currentAnimation())
        return false;
    auto h = box.host.lock();
    return h && h->hasUnanimatedChanges();
}

void detail::noteAnimatedWrite(std::shared_ptr<StateBoxBase> box) {
    if (auto h = box->host.lock())
        h->noteAnimatedWrite(std::move(box));
}

std::shared_ptr<appkit::Window> WindowLocator::window() const {
    auto host = host_.lock();
    return host ? host->hostWindow() : nullptr;
}

// Only a pointer to `identity` is stored, so the caller's string must outlive the scope.
Scope::Scope(std::shared_ptr<Host> host, const std::string& identity,
             std::shared_ptr<const Environment> environment)
    : host_(std::move(host)), identity_(&identity), environment_(std::move(environment)) {}

std::function<void()> Scope::dismiss() const {
    if (environment_->dismiss)
        return environment_->dismiss;
    // Callers always get something callable, even where nothing can be dismissed.
    return [] {};
}

std::function<void()> Scope::invalidator() const {
    std::weak_ptr<Host> weak = host_;
    // The identity is copied and the host held weakly because the callback may outlive this scope,
    // and must not keep alive the host that stores it.
    return [weak, identity = *identity_] {
        if (auto h = weak.lock())
            h->stateDidChange(identity);
    };
}

void Scope::observe(const ObservableObject& object) {
    // The object's address is the key, so rendering again does not subscribe twice.
    keepOnce("observe:" + addressKey(&object), [&] {
        auto invalidate = invalidator();
        return std::make_shared<Subscription>(
            object.objectWillChange().subscribe([invalidate] { invalidate(); }));
    });
}

namespace {
/// A notification observer whose handler each render replaces.
struct Receiver {
    std::shared_ptr<NotificationHandler> handler = std::make_shared<NotificationHandler>();
    ObserverToken token;
};
}  // namespace

void Scope::onReceive(const std::string& name, NotificationHandler handler, const void* object) {
    std::string key = "onReceive:" + name + ":" + addressKey(object);
    keepOnce(key, [&] {
        auto r = std::make_shared<Receiver>();
        // The observer holds the handler weakly; the Receiver kept under the identity owns it.
        std::weak_ptr<NotificationHandler> weak = r->handler;
        r->token = NotificationCenter::defaultCenter().addObserver(
            name, object, NotificationQueue::main, [weak](const Notification& n) {
                auto h = weak.lock();
                if (h && *h) {
                    // Runs a copy, since the call may cause a render that replaces the stored
                    // handler while it is still executing.
                    auto call = *h;
                    call(n);
                }
            });
        return r;
    });
    // Done on each render, outside keepOnce, whose `make` runs only the first time: the
    // registration stays and the handler is swapped.
    auto receiver = std::static_pointer_cast<Receiver>(host_->kept(*identity_, key));
    if (receiver)
        *receiver->handler = std::move(handler);
}

void Scope::observeDefaults(const std::string& domain, const std::string& key) {
    keepOnce("defaults:" + domain + ":" + key, [&] {
        auto invalidate = invalidator();
        return std::make_shared<ObserverToken>(NotificationCenter::defaultCenter().addObserver(
            UserDefaults::didChangeNotification, nullptr, NotificationQueue::main,
            [invalidate, domain, key](const Notification& n) {
                // One notification name serves all defaults, so changes to other domains or keys
                // are filtered out here.
                if (n.userInfo->value("domain", "") == domain &&
                    n.userInfo->value("key", "") == key)
                    invalidate();
            }));
    });
}

void Scope::keepOnce(const std::string& key, const std::function<std::shared_ptr<void>()>& make) {
    host_->keepOnce(*identity_, key, make);
}

std::shared_ptr<detail::StateBoxBase>& Scope::stateSlot(const std::string& key) {
    return host_->stateSlot(*identity_, key);
}

std::string Scope::addressKey(const void* p) {
    return fmt::format("{}", p);
}

void ScrollProxy::scrollTo(const std::string& id, std::optional<UnitPoint> anchor) const {
    if (auto h = host_.lock())
        h->requestScroll(id, anchor);
}

void withAnimation(std::optional<Animation> animation, const std::function<void()>& body) {
    gAnimationStack.push_back(animation);
    body();
    gAnimationStack.pop_back();
}

std::optional<Animation> currentAnimation() {
    // An empty stack and a top entry without animation both give nullopt, so an inner
    // withAnimation(nullopt) switches off the outer animation for its body.
    if (gAnimationStack.empty())
        return std::nullopt;
    return gAnimationStack.back();
}

}  // namespace tovelin::platform::ui
