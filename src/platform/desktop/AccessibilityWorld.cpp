/*
 * Answers the attribute, action and hit-test messages sent to elements of a simulated desktop, and
 * holds the faults a test lays over those answers. A read goes through serve: admit counts the
 * message and copies out the faults of the target process, then the desktop is read at once, or
 * arrive waits out the cost and resolve reads afterwards. Actions and hit tests pay the same cost
 * through pass and then do their own work. Two atomic flags, appFaults_ and elementState_, tell
 * messages whether there is any test state to look at, so a setter has to raise the matching flag.
 * The mutex is released before the desktop is called, before a notification is posted and before
 * any wait.
 */
#include "platform/desktop/AccessibilityWorld.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "platform/ax/Attributes.h"
#include "platform/desktop/AccessibilityTrees.h"
#include "platform/desktop/MenuBarLayout.h"
#include "platform/desktop/PerDesktop.h"
#include "platform/desktop/World.h"
#include "platform/runtime/Clock.h"
#include "platform/runtime/NotificationCenter.h"
#include "platform/runtime/Processes.h"
#include "platform/runtime/Threads.h"

namespace tovelin::platform::desktop {

using ax::AXError;
using ax::Element;
using ax::Value;
using Kind = ax::Element::Kind;
namespace attr = ax::attribute;

// A new enumerator needs a case here and a higher kAxMessageKinds, since that constant sizes the
// counter array indexed by the enumerator's value. A value outside the enumeration falls out of
// the switch and reads "unknown".
std::string_view name(AxMessage kind) {
    switch (kind) {
        case AxMessage::attributeValue:
            return "attributeValue";
        case AxMessage::valueCount:
            return "valueCount";
        case AxMessage::attributeValues:
            return "attributeValues";
        case AxMessage::attributeNames:
            return "attributeNames";
        case AxMessage::actionNames:
            return "actionNames";
        case AxMessage::action:
            return "action";
        case AxMessage::hitTest:
            return "hitTest";
    }
    return "unknown";
}

namespace {
PerDesktop<AccessibilityWorld> gAccessibilityWorlds;
std::atomic<std::uint64_t> gWorldSerials{0};

/// The counters this thread used last, by world and process.
struct SeenCounts {
    // Serials start at 1, so 0 matches no world and a fresh thread misses on its first message.
    std::uint64_t world = 0;
    Pid pid = 0;
    // Untyped because the counter struct is a private member of AccessibilityWorld; count casts it
    // back. It points into a std::map node, which stays put while other processes are added.
    void* counts = nullptr;
};
thread_local SeenCounts tl_seenCounts;
}  // namespace

// ---- construction and state -----------------------------------------------------------------

std::shared_ptr<AccessibilityWorld> AccessibilityWorld::of(
    const std::shared_ptr<Desktop>& desktop) {
    return gAccessibilityWorlds.of(desktop);
}

std::shared_ptr<AccessibilityWorld> AccessibilityWorld::current() {
    // Every message asks, from many threads at once: while no desktop was installed since, the
    // world this thread found last is still the current one, and no reference to the desktop is
    // taken to find it again.
    struct Seen {
        // The largest value stands for "nothing seen yet", so the first call on a thread goes to
        // the lookup.
        std::uint64_t installs = ~std::uint64_t{0};
        // Weak, so that an idle thread's memo does not keep a world alive after its desktop is
        // gone; an expired one just leads to a new lookup.
        std::weak_ptr<AccessibilityWorld> world;
    };
    thread_local Seen seen;
    // Read before the desktop is looked up. If an install slips in between, the newer world is
    // stored under the older count and the next call looks again; read afterwards, the count could
    // pin a replaced world as current.
    const std::uint64_t installs = Desktop::installCount();
    if (installs == seen.installs)
        if (auto world = seen.world.lock())
            return world;
    auto world = of(Desktop::current());
    seen = {installs, world};
    return world;
}

// Keeps only a weak reference to the desktop: once that is gone, an admitted message answers
// cannotComplete. Trust stays granted unless the system state is an object with an "accessibility"
// entry that says otherwise.
AccessibilityWorld::AccessibilityWorld(const std::shared_ptr<Desktop>& desktop)
    : serial_(gWorldSerials.fetch_add(1) + 1),
      desktop_(desktop),
      defaultTimeout_(ax::kDefaultMessagingTimeout) {
    const nlohmann::json& system = desktop->systemState();
    if (system.is_object())
        if (auto it = system.find("accessibility"); it != system.end())
            trusted_ = jsonBool(*it, "trusted", true);
}

bool AccessibilityWorld::isTrusted() const {
    std::shared_lock lock(mutex_);
    return trusted_;
}

void AccessibilityWorld::setTrusted(bool trusted) {
    {
        // The inner block ends the lock before the post, so an observer that asks this world for
        // its trust does not meet a mutex held by the same thread. The early return means that
        // setting the same value again posts nothing.
        std::lock_guard lock(mutex_);
        if (trusted_ == trusted)
            return;
        trusted_ = trusted;
    }
    DistributedNotificationCenter::defaultCenter().post(ax::kAccessibilityAPINotification);
}

bool AccessibilityWorld::checkTrust(bool prompt) {
    // Taken exclusively because the call may change the prompt counter. A prompt is counted only
    // while untrusted, and the answer is the present trust, whatever was prompted.
    std::lock_guard lock(mutex_);
    if (prompt && !trusted_)
        ++prompts_;
    return trusted_;
}

std::size_t AccessibilityWorld::promptCount() const {
    std::lock_guard lock(mutex_);
    return prompts_;
}

Duration AccessibilityWorld::defaultMessagingTimeout() const {
    std::lock_guard lock(mutex_);
    return Duration(defaultTimeout_.load());
}

void AccessibilityWorld::setDefaultMessagingTimeout(Duration timeout) {
    std::lock_guard lock(mutex_);
    // Zero and negative values both restore the default, so a limit taken from here is above zero
    // as long as the default is.
    defaultTimeout_ = timeout.count() > 0 ? timeout.count() : ax::kDefaultMessagingTimeout;
}

void AccessibilityWorld::setLatency(Pid pid, Duration latency) {
    std::lock_guard lock(mutex_);
    apps_[pid].latency = latency;
    // Raised under the lock together with the entry: a message that sees the flag then waits for
    // the mutex and finds the map complete. Without it, admit would return before looking at
    // apps_.
    appFaults_ = true;
}

void AccessibilityWorld::setResponding(Pid pid, bool responds) {
    {
        // This scope closes before the desktop is told, since the mutex must not be held across a
        // call into it.
        std::lock_guard lock(mutex_);
        apps_[pid].responds = responds;
        appFaults_ = true;
    }
    // A hung application is hung for clicks too.
    if (auto desktop = desktop_.lock())
        desktop->setResponding(pid, responds);
}

std::uint64_t AccessibilityWorld::messageCount(AxMessage kind) const {
    // Shared access keeps the map from growing during the walk, but messages still count through
    // their memo. A sum taken while other threads send is therefore not a picture of one instant.
    std::shared_lock lock(mutex_);
    std::uint64_t n = 0;
    for (const auto& [pid, c] : countsByPid_)
        n += c.byKind[static_cast<std::size_t>(kind)].load();
    return n;
}

std::uint64_t AccessibilityWorld::messageCount(Pid pid, AxMessage kind) const {
    std::shared_lock lock(mutex_);
    // A process that was never sent a message has no entry and reads 0; asking does not create
    // one.
    auto it = countsByPid_.find(pid);
    return it == countsByPid_.end() ? 0 : it->second.byKind[static_cast<std::size_t>(kind)].load();
}

std::uint64_t AccessibilityWorld::messageCount(Pid pid) const {
    std::shared_lock lock(mutex_);
    auto it = countsByPid_.find(pid);
    if (it == countsByPid_.end())
        return 0;
    std::uint64_t n = 0;
    for (const auto& c : it->second.byKind)
        n += c.load();
    return n;
}

std::uint64_t AccessibilityWorld::totalMessageCount() const {
    std::shared_lock lock(mutex_);
    std::uint64_t n = 0;
    for (const auto& [pid, counts] : countsByPid_)
        for (const auto& c : counts.byKind)
            n += c.load();
    return n;
}

void AccessibilityWorld::resetMessageCounts() {
    std::lock_guard lock(mutex_);
    // The entries are zeroed in place and must not be erased, because threads hold pointers to
    // them in tl_seenCounts and would count into freed memory.
    for (auto& [pid, counts] : countsByPid_)
        for (auto& c : counts.byKind)
            c.store(0);
}

void AccessibilityWorld::setAttribute(const Element& element, const std::string& attribute,
                                      AxAnswer answer) {
    std::lock_guard lock(mutex_);
    // Keyed by element, then by attribute; a second call for the same pair replaces the first
    // answer.
    overrides_[element][attribute] = std::move(answer);
    elementState_ = true;
}

void AccessibilityWorld::clearAttribute(const Element& element, const std::string& attribute) {
    std::lock_guard lock(mutex_);
    if (auto it = overrides_.find(element); it != overrides_.end()) {
        it->second.erase(attribute);
        // Drops the element's entry with its last attribute, so overrides_ holds no empty maps.
        if (it->second.empty())
            overrides_.erase(it);
    }
}

void AccessibilityWorld::setChildrenFault(const Element& element, ChildrenFault fault) {
    std::lock_guard lock(mutex_);
    childrenFaults_[element] = fault;
    elementState_ = true;
}

void AccessibilityWorld::setChildren(const Element& parent, std::vector<Element> children) {
    // Stored as an ordinary override of the children attribute, so value reads, counts and ranges
    // all see this list, and clearAttribute on that attribute takes it away again.
    setAttribute(parent, attr::children, elements(children));
}

void AccessibilityWorld::setActions(const Element& element, std::vector<std::string> actions) {
    std::lock_guard lock(mutex_);
    actionOverrides_[element] = std::move(actions);
    elementState_ = true;
}

void AccessibilityWorld::setActionResult(const Element& element, const std::string& action,
                                         AXError result) {
    std::lock_guard lock(mutex_);
    // No flag is raised here: performAction looks into actionResults_ under the lock for each
    // action that arrives, whatever elementState_ says.
    actionResults_[element][action] = result;
}

void AccessibilityWorld::quitDuringRead(Pid pid, std::size_t afterMessages) {
    std::lock_guard lock(mutex_);
    // Counts the messages still answered before the quit. With 2, the next two are answered and
    // the third makes the process quit; with 0 it is the very next one.
    apps_[pid].quitAfter = afterMessages;
    appFaults_ = true;
}

void AccessibilityWorld::setWindowFullScreen(WindowNumber window, bool fullScreen) {
    std::lock_guard lock(mutex_);
    fullScreen_[window] = fullScreen;
    elementState_ = true;
}

void AccessibilityWorld::clearFaults() {
    std::lock_guard lock(mutex_);
    apps_.clear();
    // Sends messages back to the path without a lock. Trust, the default time-out, the message
    // counts and the recorded actions and menu choices are left as they are.
    appFaults_ = false;
    overrides_.clear();
    childrenFaults_.clear();
    actionOverrides_.clear();
    actionResults_.clear();
    nodes_.clear();
}

Element AccessibilityWorld::addNode(Pid owner, AxNodeSpec spec) {
    std::lock_guard lock(mutex_);
    // Identifiers only grow, even across clearFaults, so a handle to a removed node cannot come to
    // mean a node added later.
    std::uint64_t id = nextNode_++;
    nodes_[id] = Node{owner, std::move(spec)};
    elementState_ = true;
    return Element(Kind::node, owner, id);
}

std::vector<AxActionRecord> AccessibilityWorld::performedActions() const {
    std::lock_guard lock(mutex_);
    return actions_;
}

std::vector<AxMenuChoice> AccessibilityWorld::menuChoices() const {
    std::lock_guard lock(mutex_);
    return choices_;
}

// ---- messages -------------------------------------------------------------------------------

void AccessibilityWorld::count(Pid pid, AxMessage kind) {
    const auto k = static_cast<std::size_t>(kind);
    SeenCounts& seen = tl_seenCounts;
    // The serial is compared rather than the world's address, because a new world may be allocated
    // where a destroyed one stood and the remembered pointer would then be stale.
    if (seen.world != serial_ || seen.pid != pid || !seen.counts) {
        Counts* counts = nullptr;
        {
            // The usual miss is a thread turning to a process already counted by another, and
            // shared access is enough for that.
            std::shared_lock lock(mutex_);
            if (auto it = countsByPid_.find(pid); it != countsByPid_.end())
                counts = &it->second;
        }
        if (!counts) {
            std::lock_guard lock(mutex_);
            // Another thread may have added the entry between the two locks; try_emplace then
            // returns the existing one and its counts are kept.
            counts = &countsByPid_.try_emplace(pid).first->second;
        }
        seen = {serial_, pid, counts};
    }
    // Relaxed order is enough, as the counter is a plain tally and no other data is published
    // through it.
    static_cast<Counts*>(seen.counts)->byKind[k].fetch_add(1, std::memory_order_relaxed);
}

// One message on its way to the process that answers it: counted, then refused without trust;
// then what a test set on its process (shared with the other messages; alone only to meet a quit
// that counts messages down).
AccessibilityWorld::Admission AccessibilityWorld::admit(Pid pid, AxMessage kind,
                                                        std::optional<double> timeout) {
    // Comes before the trust check, so refused messages show up in the counts too.
    count(pid, kind);
    Admission a;
    if (!trusted_.load()) {
        a.refusal = AXError::apiDisabled;
        return a;
    }
    // A time-out set on the element wins over the world's default.
    a.limit = timeout ? Duration(*timeout) : Duration(defaultTimeout_.load());
    if (!appFaults_.load())
        return a;
    // Copies the fault settings out, so that the wait in arrive needs neither the lock nor a
    // reference into apps_.
    const auto take = [&](AppFaults& f) {
        a.latency = f.latency;
        a.responds = f.responds;
    };
    {
        std::shared_lock shared(mutex_);
        auto faults = apps_.find(pid);
        if (faults == apps_.end())
            return a;
        // Without a countdown nothing has to be written, so messages to a slow or hung process can
        // pass here side by side.
        if (!faults->second.quitAfter) {
            take(faults->second);
            return a;
        }
    }
    std::lock_guard exclusive(mutex_);
    // Looked up again because the shared lock was given up first: the faults may have been cleared
    // or the countdown used up by another thread in between.
    auto faults = apps_.find(pid);
    if (faults == apps_.end())
        return a;
    AppFaults& f = faults->second;
    take(f);
    if (f.quitAfter) {
        // With quitAfter at 1, this message lowers it to 0 and is answered, and the next one gets
        // quitNow. The countdown is then reset, so a single message triggers the quit.
        if (*f.quitAfter == 0) {
            a.quitNow = true;
            f.quitAfter.reset();
        } else {
            --*f.quitAfter;
        }
    }
    return a;
}

namespace {

/// The latency and answering of a process as its scenario sets them, under what a test set.
std::pair<Duration, bool> answering(const ProcessInfo& proc, std::optional<Duration> latency,
                                    std::optional<bool> responds) {
    Duration scenarioLatency{0};
    bool scenarioResponds = true;
    if (proc.accessibility->is_object()) {
        auto it = proc.accessibility->find("latency");
        // A latency that is not a number is ignored and counts as zero.
        if (it != proc.accessibility->end() && it->is_number())
            scenarioLatency = Duration(it->get<double>());
        scenarioResponds = jsonBool(proc.accessibility, "responds", true);
    }
    // Each setting is overridden on its own: a test that sets only the latency leaves the
    // scenario's "responds" in force.
    return {latency.value_or(scenarioLatency), responds.value_or(scenarioResponds)};
}

}  // namespace

// The latency or the time-out, waited out without any lock.
AXError AccessibilityWorld::arrive(const std::shared_ptr<Desktop>& desktop, Pid pid,
                                   const Admission& a) {
    if (a.refusal != AXError::success)
        return a.refusal;
    if (!desktop)
        return AXError::cannotComplete;
    bool running = false;
    Duration latency{0};
    bool responds = true;
    // Process 0 stands for no application (the system-wide element, or a hit test that met
    // nothing), so there is no running process to require and no scenario to read.
    if (pid != 0)
        desktop->readWorld([&](const Desktop::World& w) {
            if (const ProcessInfo* proc = w.runningProcess(pid)) {
                running = true;
                std::tie(latency, responds) = answering(*proc, a.latency, a.responds);
            }
        });
    else {
        latency = a.latency.value_or(Duration(0));
        responds = a.responds.value_or(true);
    }
    if (pid != 0 && !running)
        return AXError::invalidUIElement;
    // Done here, outside readWorld, because quitting changes the desktop that the callback above
    // was only reading.
    if (a.quitNow) {
        desktop->quit(pid);
        return AXError::invalidUIElement;
    }
    // With a limit of 6 s, a latency of 8 s costs 6 s and fails, while one of exactly 6 s is
    // waited out and answered. A process that does not respond costs the full limit whatever its
    // latency.
    if (!responds || latency > a.limit) {
        blockingSleep(a.limit);
        return AXError::cannotComplete;
    }
    if (latency.count() > 0) {
        blockingSleep(latency);
        // It may have quit while the message was on its way.
        if (pid != 0 && !desktop->process(pid))
            return AXError::invalidUIElement;
    }
    return AXError::success;
}

// The cost of a message without any answer, for actions and hit tests, which find their result
// themselves.
AXError AccessibilityWorld::pass(Pid pid, AxMessage kind, std::optional<double> timeout) {
    auto desktop = desktop_.lock();
    const Admission admitted = admit(pid, kind, timeout);
    return arrive(desktop, pid, admitted);
}

// The common way of all reads. It gives the element's answers with the test's overrides already
// applied, or the error that ended the message; a null element is turned away before it is
// counted.
ax::AXResult<AccessibilityWorld::Derived> AccessibilityWorld::serve(
    const Element& element, AxMessage message, std::optional<std::string_view> only) {
    if (element.isNull())
        return fail(AXError::illegalArgument);
    const Pid pid = element.ownerPid();
    auto desktop = desktop_.lock();
    const Admission admitted = admit(pid, message, element.messagingTimeout());
    if (admitted.refusal != AXError::success)
        return fail(admitted.refusal);
    if (!desktop)
        return fail(AXError::cannotComplete);
    // A message that triggers the quit skips the direct read, since the process would still be
    // found running there; arrive carries the quit out.
    if (!admitted.quitNow) {
        // An owner that answers at once is asked and answers at one instant: the desktop is
        // read once for both.
        Snapshot snap = snapshot(element, only);
        // Taken once, before the read, so everything derived for this message refers to the same
        // moment.
        const Instant at = now();
        // Starts as waits, so the plain returns in the callback for a slow or hung owner lead on
        // to arrive below.
        enum class Outcome { answered, gone, waits } outcome = Outcome::waits;
        std::optional<Derived> derived;
        desktop->readWorld([&](const Desktop::World& w) {
            if (pid != 0) {
                const ProcessInfo* proc = w.runningProcess(pid);
                if (!proc) {
                    outcome = Outcome::gone;
                    return;
                }
                auto [latency, responds] = answering(*proc, admitted.latency, admitted.responds);
                if (!responds || latency.count() > 0)
                    return;
            } else if (admitted.latency.value_or(Duration(0)).count() > 0 ||
                       !admitted.responds.value_or(true)) {
                return;
            }
            outcome = Outcome::answered;
            derived = deriveIn(w, element, snap, only, at);
        });
        if (outcome == Outcome::gone)
            return fail(AXError::invalidUIElement);
        if (outcome == Outcome::answered) {
            // The owner runs but the element does not exist in its tree, which answers the same
            // error as a process that is gone.
            if (!derived)
                return fail(AXError::invalidUIElement);
            apply(*derived, snap);
            return std::move(*derived);
        }
    }
    // Uses the admission made above instead of calling pass, which would count the message twice
    // and take two steps off a quit countdown.
    if (auto e = arrive(desktop, pid, admitted); e != AXError::success)
        return fail(e);
    // Read only after the wait, so the answer shows the desktop as it is when the latency has
    // passed, including changes made meanwhile.
    auto r = resolve(element, only);
    if (!r)
        return fail(AXError::invalidUIElement);
    return std::move(*r);
}

namespace {

/// The name no attribute has: a message that reads actions alone, or only that the element
/// exists.
constexpr std::string_view kNoAttribute{};

/// The answer to a read, taken out of the element's answers (made for this message alone).
ax::AXResult<Value> answerOf(AxAnswer* answer) {
    if (!answer)
        return fail(AXError::attributeUnsupported);
    if (const AXError* e = std::get_if<AXError>(answer))
        return fail(*e);
    return std::move(std::get<Value>(*answer));
}

/// An array attribute's elements; a value of another type is an illegal argument.
ax::AXResult<const Value::Array*> listOf(const AxAnswer* answer) {
    if (!answer)
        return fail(AXError::attributeUnsupported);
    if (const AXError* e = std::get_if<AXError>(answer))
        return fail(*e);
    // The result points into the answer it was given, so the caller must keep the Derived alive
    // while it uses the list.
    const Value::Array* list = std::get<Value>(*answer).asArray();
    if (!list)
        return fail(AXError::illegalArgument);
    return list;
}

/// The children fault that applies to a read of `attribute`.
const ChildrenFault* faultOf(const std::optional<ChildrenFault>& fault,
                             std::string_view attribute) {
    return fault && attribute == attr::children ? &*fault : nullptr;
}

}  // namespace

ax::AXResult<Value> AccessibilityWorld::copyAttributeValue(const Element& element,
                                                           std::string_view attribute) {
    auto r = serve(element, AxMessage::attributeValue, attribute);
    if (!r)
        return fail(r.error());
    // Checked before the stored answer, so a read error also hides a list set through setChildren.
    if (auto fault = faultOf(r->childrenFault, attribute); fault && fault->readError)
        return fail(*fault->readError);
    return answerOf(r->find(attribute));
}

ax::AXResult<std::size_t> AccessibilityWorld::attributeValueCount(const Element& element,
                                                                  std::string_view attribute) {
    auto r = serve(element, AxMessage::valueCount, attribute);
    if (!r)
        return fail(r.error());
    // A count error wins over an announced count, and both win over the real list. Announcing 10
    // over three children gives a count of 10, while copyAttributeValues still hands back three.
    if (auto fault = faultOf(r->childrenFault, attribute)) {
        if (fault->countError)
            return fail(*fault->countError);
        if (fault->announcedCount)
            return *fault->announcedCount;
    }
    auto list = listOf(r->find(attribute));
    if (!list)
        return fail(list.error());
    return (*list)->size();
}

ax::AXResult<std::vector<Value>> AccessibilityWorld::copyAttributeValues(const Element& element,
                                                                         std::string_view attribute,
                                                                         std::size_t index,
                                                                         std::size_t maxValues) {
    auto r = serve(element, AxMessage::attributeValues, attribute);
    if (!r)
        return fail(r.error());
    if (auto fault = faultOf(r->childrenFault, attribute); fault && fault->readError)
        return fail(*fault->readError);
    auto list = listOf(r->find(attribute));
    if (!list)
        return fail(list.error());
    const Value::Array& values = **list;
    // A start at or past the end is a success with no values, not an error. The check also keeps
    // the subtraction below from wrapping around.
    if (index >= values.size())
        return std::vector<Value>{};
    // Compares against what is left instead of adding index and maxValues, which could overflow
    // for a very large maximum. Of 5 values, index 3 with a maximum of 10 gives 2.
    std::size_t n = std::min(maxValues, values.size() - index);
    auto first = values.begin() + static_cast<std::ptrdiff_t>(index);
    return std::vector<Value>(first, first + static_cast<std::ptrdiff_t>(n));
}

ax::AXResult<std::vector<std::string>> AccessibilityWorld::copyAttributeNames(
    const Element& element) {
    auto r = serve(element, AxMessage::attributeNames, std::nullopt);
    if (!r)
        return fail(r.error());
    std::vector<std::string> names;
    // Only the names are taken, so an attribute whose answer is an error is listed as well.
    for (const auto& [n, a] : r->attributes)
        names.push_back(n);
    return names;
}

ax::AXResult<std::vector<std::string>> AccessibilityWorld::copyActionNames(const Element& element) {
    auto r = serve(element, AxMessage::actionNames, kNoAttribute);
    if (!r)
        return fail(r.error());
    return r->actions;
}

AXError AccessibilityWorld::performAction(const Element& element, std::string_view action) {
    if (element.isNull())
        return AXError::illegalArgument;
    // A null element has returned already, neither counted nor recorded. From here on a failure is
    // recorded with its result, except when the calling process has ended.
    AXError result = pass(element.ownerPid(), AxMessage::action, element.messagingTimeout());
    // The sender's process ended while the message was on its way: nothing of it arrives.
    if (callingProcessEnded())
        return AXError::cannotComplete;
    if (result == AXError::success) {
        std::optional<AXError> scripted;
        {
            std::lock_guard lock(mutex_);
            if (auto it = actionResults_.find(element); it != actionResults_.end())
                if (auto a = it->second.find(action); a != it->second.end())
                    scripted = a->second;
        }
        // A scripted result comes first, before the checks for existence and support, so it holds
        // even for an action the element does not list.
        if (scripted) {
            result = *scripted;
        } else if (auto r = resolve(element, kNoAttribute); !r) {
            result = AXError::invalidUIElement;
        } else if (std::find(r->actions.begin(), r->actions.end(), action) == r->actions.end()) {
            result = AXError::actionUnsupported;
        } else {
            result = react(element, action);
        }
    }
    // Locked only now, because react takes the same mutex for menu choices and focus and also
    // calls the desktop.
    std::lock_guard lock(mutex_);
    actions_.push_back({element, std::string(action), result});
    return result;
}

// What the owner does with an action it supports.
AXError AccessibilityWorld::react(const Element& element, std::string_view action) {
    auto desktop = desktop_.lock();
    if (!desktop)
        return AXError::cannotComplete;
    Desktop& d = *desktop;
    switch (element.kind()) {
        case Kind::statusItem:
        case Kind::statusItemChild: {
            // A child carries the identifier of its status item, so an action on the child acts on
            // the item. The item is looked up again because it may have gone since the action list
            // was read.
            auto item = d.statusItem(element.id());
            if (!item)
                return AXError::invalidUIElement;
            // The owner takes the press and answers it as it answers a click; for an item out of
            // sight nothing it shows can appear, and the press still succeeds.
            (void)d.pressStatusItem(item->id, action == ax::action::showMenu);
            return AXError::success;
        }
        case Kind::menuItem: {
            // Any action closes the menus, but only a press is recorded as a choice. The title is
            // empty when the item or the entry no longer exists.
            if (action == ax::action::press) {
                auto item = d.statusItem(element.id());
                std::string title =
                    item && element.index() < item->menu.size() ? item->menu[element.index()] : "";
                // The desktop has been asked for the title before this lock, and the lock ends
                // with the block, before closeMenus calls the desktop again.
                std::lock_guard lock(mutex_);
                choices_.push_back({element.id(), element.index(), title});
            }
            d.closeMenus();
            return AXError::success;
        }
        case Kind::menu:
            d.closeMenus();
            return AXError::success;
        case Kind::window: {
            std::lock_guard lock(mutex_);
            // Any action listed for a window focuses it. The focus is kept per process, so one
            // application's focused window does not displace another's.
            focused_[element.ownerPid()] = static_cast<WindowNumber>(element.id());
            elementState_ = true;
            return AXError::success;
        }
        // Elements of the other kinds accept an action they list, and nothing on the desktop
        // changes.
        default:
            return AXError::success;
    }
}

// Checks what may stand at the point in a fixed order, and the first match wins: status items,
// windows at menu bar level or above, the menu bar itself, then the remaining windows. Changing
// the order changes which element covers another.
std::optional<Element> AccessibilityWorld::hitTest(Point p) const {
    auto desktop = desktop_.lock();
    if (!desktop)
        return std::nullopt;
    const Instant at = now();
    // What stands at the point, looked up at one instant under the desktop's lock once.
    return desktop->readWorld([&](const Desktop::World& w) -> std::optional<Element> {
        // Nothing is shown off every screen.
        if (w.clampToScreens(p) != p)
            return std::nullopt;
        const double top = w.primaryTop();
        // Status items are looked up in AppKit coordinates, while windows and the converted frames
        // below use event coordinates, like the point that was passed in.
        if (const ItemEntry* hit = w.entryAt(toAppKitPoint(p, top), at)) {
            const ItemEntry& item = *hit;
            // An item without an element of its own still hides what lies beneath it, so its
            // owner's application element is the answer.
            if (hasElement(item))
                return Element(Kind::statusItem, item.owner, item.id);
            return Element::application(item.owner);
        }
        auto windows = w.applicationWindows(std::nullopt, true, true);
        // A top-bar host's own bar stands over the menu bar.
        for (const auto& win : windows)
            if (win.layer >= kMenuBarLayer && win.bounds.contains(p))
                return Element(Kind::menuBar, win.ownerPid);
        for (const auto& screen : w.screens) {
            if (!toEventRect(screen.menuBarFrame(), top).contains(p))
                continue;
            // Each screen's menu bar belongs to the front application, so without one the bar
            // yields nothing, and the search does not go on to windows beneath it.
            if (!w.front)
                return std::nullopt;
            const ProcessInfo* proc = w.runningProcess(*w.front);
            if (!proc)
                return std::nullopt;
            auto frames = menuTitleFrames(screen.menuBarFrame(), proc->menus);
            // The index is the menu's position in the application's list, counted from 0. A point
            // between or beyond the titles falls through to the bar as a whole.
            for (std::uint32_t k = 0; k < frames.size(); ++k)
                if (toEventRect(frames[k], top).contains(p))
                    return Element(Kind::menuBarMenu, *w.front, 0, k);
            return Element(Kind::menuBar, *w.front);
        }
        for (const auto& win : windows)
            if (win.bounds.contains(p))
                return Element(Kind::window, win.ownerPid, win.number);
        return std::nullopt;
    });
}

ax::AXResult<Element> AccessibilityWorld::elementAtPosition(const Element& element,
                                                            Point eventPoint) {
    // These two checks come before the lookup and the cost, so a wrong kind of element or a
    // coordinate that is not finite is not counted as a message.
    if (element.kind() != Kind::systemWide && element.kind() != Kind::application)
        return fail(AXError::illegalArgument);
    if (!std::isfinite(eventPoint.x) || !std::isfinite(eventPoint.y))
        return fail(AXError::illegalArgument);
    // Looked up before the cost is paid, since the hit decides which process must answer. The
    // element returned is therefore the one that stood there before the latency passed.
    auto hit = hitTest(eventPoint);
    Pid answering = hit ? hit->ownerPid() : 0;
    // The owner of the hit pays, not the element asked. Asking application 10 about a point over a
    // window of application 20 counts for 20, waits out its latency and then answers noValue.
    if (auto e = pass(answering, AxMessage::hitTest, element.messagingTimeout());
        e != AXError::success)
        return fail(e);
    if (!hit)
        return fail(AXError::noValue);
    if (element.kind() == Kind::application && hit->ownerPid() != element.ownerPid())
        return fail(AXError::noValue);
    return *hit;
}

}  // namespace tovelin::platform::desktop
