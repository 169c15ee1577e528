/*
 * Keeps a simulated Wi-Fi state behind one mutex and turns changes to it into events for one
 * handler. loadFromJson checks and stores a scenario; its timed changes come back through
 * scheduledChanges and take effect when passed to perform, which calls the same methods that are
 * open to callers directly. Those update the state and hand their events to deliverLocked, which
 * filters and queues them under the lock. A task on the global queue runs drain, which calls the
 * handler without the lock, so a handler may call back in.
 */
#include "platform/desktop/WiFiWorld.h"

#include <nlohmann/json.hpp>

#include "platform/desktop/PerDesktop.h"
#include "platform/desktop/TimedChanges.h"
#include "platform/runtime/Threads.h"

namespace tovelin::platform::desktop {

namespace {

PerDesktop<WiFiWorld> gWiFiWorlds;

Error scenarioError(const std::string& message) {
    return makeError("Scenario", 1, message);
}

// A missing key and null both give success with no text, so a caller to whom they differ must look
// for the key first.
Result<std::optional<std::string>> optionalText(const nlohmann::json& j, const char* key) {
    auto found = j.find(key);
    if (found == j.end() || found->is_null())
        return std::optional<std::string>{};
    if (!found->is_string())
        return fail(scenarioError(std::string(key) + ": expected a text or null"));
    return std::optional<std::string>{found->get<std::string>()};
}

bool isKnownChange(const nlohmann::json& change) {
    if (!change.is_object())
        return false;
    auto action = change.find("do");
    if (action == change.end() || !action->is_string())
        return false;
    const std::string& name = action->get_ref<const std::string&>();
    if (name == "join") {
        auto ssid = change.find("ssid");
        return ssid != change.end() && ssid->is_string();
    }
    return name == "leave" || name == "link" || name == "interrupt" || name == "invalidate";
}

}  // namespace

std::shared_ptr<WiFiWorld> WiFiWorld::of(const std::shared_ptr<Desktop>& desktop) {
    return gWiFiWorlds.of(desktop);
}

std::shared_ptr<WiFiWorld> WiFiWorld::current() {
    return of(Desktop::current());
}

WiFiWorld::WiFiWorld(const std::shared_ptr<Desktop>&) {}

Error WiFiWorld::refusalError() {
    return makeError(
        "com.apple.coreWLAN.error", -3930,
        "The operation couldn’t be completed. (com.apple.coreWLAN.error error -3930.)");
}

// Everything is parsed into locals and assigned under the lock at the end, so an error leaves the
// world untouched. Loading sends no events.
Result<void> WiFiWorld::loadFromJson(const nlohmann::json& wifi) {
    if (!wifi.is_object())
        return fail(scenarioError("expected an object"));
    std::optional<std::string> interface = "en0";
    // A missing key keeps "en0", while an explicit null means no interface.
    if (wifi.contains("interface")) {
        auto read = optionalText(wifi, "interface");
        if (!read)
            return fail(read.error());
        interface = *read;
    }
    auto ssid = optionalText(wifi, "ssid");
    if (!ssid)
        return fail(ssid.error());
    std::set<int> refused;
    if (auto list = wifi.find("refuse"); list != wifi.end()) {
        if (!list->is_array())
            return fail(scenarioError("refuse: expected a list of event types"));
        for (const auto& type : *list) {
            if (!type.is_number_integer())
                return fail(scenarioError("refuse: expected a list of event types"));
            refused.insert(type.get<int>());
        }
    }
    auto changes =
        readTimedChanges(wifi, isKnownChange,
                         "{\"after\": seconds, \"do\": \"join\" (with \"ssid\"), \"leave\", "
                         "\"link\", \"interrupt\" or \"invalidate\"}");
    if (!changes)
        return fail(changes.error());
    std::lock_guard lock(mutex_);
    interface_ = interface;
    // Without an interface a given ssid is dropped: ssid_ is empty whenever interface_ is, a rule
    // join and setInterface keep too.
    ssid_ = interface ? *ssid : std::nullopt;
    refused_ = std::move(refused);
    changes_ = std::move(*changes);
    return {};
}

std::vector<std::pair<double, nlohmann::json>> WiFiWorld::scheduledChanges() const {
    std::lock_guard lock(mutex_);
    return changes_;
}

bool WiFiWorld::perform(const nlohmann::json& change) {
    if (!isKnownChange(change))
        return false;
    // After the check above the final else can only be "invalidate". A name added to isKnownChange
    // needs its own branch here.
    const std::string& name = change["do"].get_ref<const std::string&>();
    if (name == "join")
        join(change["ssid"].get<std::string>());
    else if (name == "leave")
        leave();
    else if (name == "link")
        dropLink();
    else if (name == "interrupt")
        interruptConnection();
    else
        invalidateConnection();
    return true;
}

std::optional<std::string> WiFiWorld::interfaceName() const {
    std::lock_guard lock(mutex_);
    return interface_;
}

std::optional<std::string> WiFiWorld::ssid() const {
    std::lock_guard lock(mutex_);
    return interface_ ? ssid_ : std::nullopt;
}

Result<void> WiFiWorld::startMonitoring(int eventType) {
    std::lock_guard lock(mutex_);
    ++registrations_[eventType];
    // A refusal does not end monitoring that was granted earlier; it only turns down this request.
    if (refused_.contains(eventType))
        return fail(refusalError());
    monitored_.insert(eventType);
    return {};
}

Result<void> WiFiWorld::stopMonitoringAll() {
    std::lock_guard lock(mutex_);
    ++stops_;
    if (refuseStop_)
        return fail(refusalError());
    monitored_.clear();
    return {};
}

std::set<int> WiFiWorld::monitoredEvents() const {
    std::lock_guard lock(mutex_);
    return monitored_;
}

void WiFiWorld::setEventHandler(
    std::function<void(WiFiEvent, const std::string& interfaceName)> handler) {
    std::lock_guard lock(mutex_);
    // Shared, so that drain can take a copy and call it unlocked while another thread sets a new
    // one. A call in progress may therefore outlast this method. An empty function becomes null,
    // which deliverLocked and drain test for.
    handler_ = handler ? std::make_shared<std::function<void(WiFiEvent, const std::string&)>>(
                             std::move(handler))
                       : nullptr;
}

void WiFiWorld::join(const std::string& ssid) {
    std::lock_guard lock(mutex_);
    if (!interface_)
        return;
    std::vector<WiFiEvent> events;
    // Going from "Home" to "Office" queues an SSID and a link event; joining "Home" again queues
    // the link event alone.
    if (ssid_ != ssid)
        events.push_back(WiFiEvent::ssidDidChange);
    ssid_ = ssid;
    events.push_back(WiFiEvent::linkDidChange);
    deliverLocked(std::move(events));
}

void WiFiWorld::leave() {
    std::lock_guard lock(mutex_);
    if (!interface_ || !ssid_)
        return;
    ssid_.reset();
    deliverLocked({WiFiEvent::linkDidChange, WiFiEvent::ssidDidChange});
}

void WiFiWorld::dropLink() {
    std::lock_guard lock(mutex_);
    if (!interface_)
        return;
    deliverLocked({WiFiEvent::linkDidChange});
}

void WiFiWorld::interruptConnection() {
    std::lock_guard lock(mutex_);
    deliverLocked({WiFiEvent::connectionInterrupted});
}

void WiFiWorld::invalidateConnection() {
    std::lock_guard lock(mutex_);
    // The notice still goes out, since deliverLocked passes connectionInvalidated whatever is
    // monitored. Events queued earlier arrive before it.
    monitored_.clear();
    deliverLocked({WiFiEvent::connectionInvalidated});
}

void WiFiWorld::setInterface(std::optional<std::string> name) {
    std::lock_guard lock(mutex_);
    interface_ = std::move(name);
    if (!interface_)
        ssid_.reset();
}

void WiFiWorld::refuseMonitoring(int eventType, bool refuse) {
    std::lock_guard lock(mutex_);
    if (refuse)
        refused_.insert(eventType);
    else
        refused_.erase(eventType);
}

void WiFiWorld::refuseStop(bool refuse) {
    std::lock_guard lock(mutex_);
    refuseStop_ = refuse;
}

std::size_t WiFiWorld::registrationCount(int eventType) const {
    std::lock_guard lock(mutex_);
    auto found = registrations_.find(eventType);
    return found == registrations_.end() ? 0 : found->second;
}

std::size_t WiFiWorld::stopCount() const {
    std::lock_guard lock(mutex_);
    return stops_;
}

// The caller holds mutex_. Monitoring is judged here, not at delivery, so events already queued
// still arrive after monitoring stops. Without a handler, new events are dropped.
void WiFiWorld::deliverLocked(std::vector<WiFiEvent> events) {
    if (!handler_)
        return;
    std::string name = interface_.value_or("");
    for (WiFiEvent event : events) {
        bool monitored = (event == WiFiEvent::ssidDidChange &&
                          monitored_.contains(WiFiEventType::ssidDidChange)) ||
                         (event == WiFiEvent::linkDidChange &&
                          monitored_.contains(WiFiEventType::linkDidChange)) ||
                         event == WiFiEvent::connectionInterrupted ||
                         event == WiFiEvent::connectionInvalidated;
        if (monitored)
            pending_.emplace_back(event, name);
    }
    // With draining_ set, a task is already scheduled or running and will pick up what was just
    // added; a second one could overtake it.
    if (pending_.empty() || draining_)
        return;
    draining_ = true;
    // One Wi-Fi thread at a time delivers, so the client sees the events in their order.
    std::weak_ptr<WiFiWorld> weak = weak_from_this();
    globalQueue().async([weak] {
        if (auto world = weak.lock())
            world->drain();
    });
}

void WiFiWorld::drain() {
    for (;;) {
        std::pair<WiFiEvent, std::string> next;
        std::shared_ptr<std::function<void(WiFiEvent, const std::string&)>> handler;
        {
            std::lock_guard lock(mutex_);
            // The empty test and the reset share one lock. Otherwise an event queued between them
            // would see draining_ set, start no task and be left waiting.
            if (pending_.empty()) {
                draining_ = false;
                return;
            }
            next = pending_.front();
            pending_.pop_front();
            // Read anew for each event, so a handler replaced midway gets the rest of the queue.
            handler = handler_;
        }
        if (handler)
            (*handler)(next.first, next.second);
    }
}

}  // namespace tovelin::platform::desktop
