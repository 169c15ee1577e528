/*
 * Answers questions about a running process and activates or ends it, through a handle that holds
 * a process identifier and a record filled when the handle is made. A handle tied to a desktop
 * reads facts afresh by identifier and falls back on its record when that read fails. A handle
 * with a control socket stands for a peer process: its facts come from the record, its liveness
 * and forced termination from the operating system, and its other commands go through the socket.
 * A handle with neither answers from its record alone.
 */
#include "platform/appkit/RunningApplication.h"

#include <signal.h>
#include <nlohmann/json.hpp>

#include <cerrno>

#include "platform/control/ControlClient.h"
#include "platform/control/ControlProtocol.h"
#include "platform/desktop/Desktop.h"
#include "platform/foundation/ProcessContext.h"

namespace tovelin::platform::appkit {

template <class Info>
std::shared_ptr<const RunningApplication::Record> RunningApplication::recordOf(Info&& info) {
    // Moves the texts out of a record the caller gives up (each field is forwarded once), copies
    // them otherwise.
    Record record;
    // Forwarding an rvalue `info` makes each member access an rvalue, so the text is moved; an
    // lvalue is copied. A field read again after its forward could be found empty.
    record.bundleIdentifier = std::forward<Info>(info).bundleIdentifier;
    record.localizedName = std::forward<Info>(info).localizedName;
    record.bundlePath = std::forward<Info>(info).bundlePath;
    record.executablePath = std::forward<Info>(info).executablePath;
    record.icon = std::forward<Info>(info).icon;
    record.activationPolicy = info.activationPolicy;
    record.launchDate = info.launchDate;
    record.isTerminated = info.isTerminated;
    record.isActive = info.isActive;
    return std::make_shared<const Record>(std::move(record));
}

RunningApplication::RunningApplication(std::weak_ptr<desktop::Desktop> desktop,
                                       const desktop::ProcessInfo& info)
    : desktop_(std::move(desktop)), pid_(info.pid), last_(recordOf(info)) {}

RunningApplication::RunningApplication(std::weak_ptr<desktop::Desktop> desktop,
                                       desktop::ProcessInfo&& info)
    : desktop_(std::move(desktop)), pid_(info.pid), last_(recordOf(std::move(info))) {}

// Leaves desktop_ empty and sets controlSocket_, the mark by which the methods below recognise a
// peer.
RunningApplication::RunningApplication(std::string socketPath, const desktop::ProcessInfo& info)
    : pid_(info.pid), last_(recordOf(info)), controlSocket_(std::move(socketPath)) {}

namespace {

// Long enough for a busy instance, short enough that a caller listing applications never waits
// long: the instance answers "identify" from its socket's own thread.
constexpr std::chrono::milliseconds kPeerTimeout{500};

std::optional<std::string> textIn(const nlohmann::json& object, const char* key) {
    // The identity comes from another process, so a key that is absent or holds something other
    // than a string becomes nullopt instead of a thrown type error.
    auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        return std::nullopt;
    return found->get<std::string>();
}

desktop::ProcessInfo processInfoOf(const control::ControlInstance& instance) {
    desktop::ProcessInfo info;
    info.pid = instance.processIdentifier;
    // Process 42 gets the id "tovelin-42".
    info.id = "tovelin-" + std::to_string(instance.processIdentifier);
    info.bundleIdentifier = textIn(instance.identity, "bundleIdentifier");
    info.localizedName = textIn(instance.identity, "name");
    info.bundlePath = textIn(instance.identity, "bundlePath");
    info.executablePath = textIn(instance.identity, "executablePath");
    info.activationPolicy = static_cast<int>(ApplicationActivationPolicy::accessory);
    if (auto date = instance.identity.find("launchDate");
        date != instance.identity.end() && date->is_number())
        info.launchDate = Date{date->get<double>()};
    return info;
}

bool sendToPeer(const std::string& socketPath, nlohmann::json request) {
    // A missing reply and a reply without an outcome both count as failure.
    auto reply = control::sendControlRequest(socketPath, request, kPeerTimeout);
    return reply && control::replyOutcome(*reply).has_value();
}

}  // namespace

std::vector<RunningApplication> RunningApplication::otherTovelinProcesses() {
    std::vector<RunningApplication> out;
    auto instances =
        control::discoverInstances(ProcessContext::current()->processIdentifier, kPeerTimeout);
    // A failed discovery looks to the caller the same as finding no peers.
    if (!instances)
        return out;
    for (const auto& instance : *instances)
        out.emplace_back(instance.socketPath, processInfoOf(instance));
    return out;
}

RunningApplication RunningApplication::current() {
    auto d = desktop::Desktop::current();
    // The desktop's record is preferred, and moved into the handle because this copy is not needed
    // again.
    if (d)
        if (auto info = d->processRecord(d->selfPid()))
            return RunningApplication(d, std::move(*info));
    // Without a desktop our process is all there is.
    auto context = ProcessContext::current();
    desktop::ProcessInfo self;
    self.pid = context->processIdentifier;
    self.bundleIdentifier = context->mainBundle.bundleIdentifier;
    self.localizedName = context->processName;
    self.bundlePath = context->mainBundle.bundlePath;
    self.isSelf = true;
    self.isActive = true;
    self.activationPolicy = static_cast<int>(ApplicationActivationPolicy::accessory);
    // The empty desktop pointer makes later queries answer from this record.
    return RunningApplication(std::weak_ptr<desktop::Desktop>{}, self);
}

std::optional<RunningApplication> RunningApplication::withProcessIdentifier(int pid) {
    auto d = desktop::Desktop::current();
    if (!d)
        return std::nullopt;
    std::optional<RunningApplication> found;
    d->readProcessRecord(pid, [&](const desktop::ProcessInfo& info) {
        // A process that has ended but still has a record is treated as not found. The handle
        // copies what it needs, since `info` is lent to the callback.
        if (!info.isTerminated)
            found.emplace(d, info);
    });
    return found;
}

std::vector<RunningApplication> RunningApplication::runningApplications(
    const std::string& bundleIdentifier) {
    std::vector<RunningApplication> out;
    auto d = desktop::Desktop::current();
    // Without a desktop the result is empty, and peers are not asked either.
    if (!d)
        return out;
    d->readRunningApplications([&](const desktop::ProcessInfo& info) {
        if (info.bundleIdentifier == bundleIdentifier)
            out.emplace_back(d, info);
    });
    // Peers follow the desktop's own entries. Finding them may involve waiting on other processes,
    // so this call can take longer than a plain desktop read.
    for (auto& other : otherTovelinProcesses())
        if (other.bundleIdentifier() == bundleIdentifier)
            out.push_back(std::move(other));
    return out;
}

// Applies `fact` to the desktop's current record, or to the handle's own when the desktop is gone
// or does not know the process. `fact` has to accept both record types, hence the generic lambdas
// below, and its result for the desktop's record must convert to its result for Record.
template <class F>
auto RunningApplication::live(F&& fact) const {
    using Fact = decltype(fact(std::declval<const Record&>()));
    if (auto d = desktop_.lock()) {
        std::optional<Fact> read;
        // A true return is taken to mean that the callback ran, which is what makes dereferencing
        // `read` valid.
        if (d->readProcessRecord(pid_, [&](const desktop::ProcessInfo& p) { read = fact(p); }))
            return std::move(*read);
    }
    return fact(*last_);
}

namespace {

std::optional<std::string> bundleURLOf(const std::optional<std::string>& path) {
    if (!path)
        return std::nullopt;
    std::string url;
    url.reserve(path->size() + 8);  // every scan asks for each owner's: one allocation
    url.append("file://").append(*path).push_back('/');
    return url;
}

std::optional<std::string> executableURLOf(const std::optional<std::string>& path) {
    if (!path)
        return std::nullopt;
    // No closing slash here, since the path names a file and not a folder.
    return "file://" + *path;
}

/// The facts of a record, the desktop's or a handle's own.
template <class Info>
RunningApplication::Facts factsOf(const Info& p) {
    RunningApplication::Facts facts;
    facts.bundleIdentifier = p.bundleIdentifier;
    facts.bundleURL = bundleURLOf(p.bundlePath);
    facts.localizedName = p.localizedName;
    facts.icon = p.icon;
    facts.activationPolicy = p.activationPolicy;
    facts.launchDate = p.launchDate;
    facts.isTerminated = p.isTerminated;
    facts.isActive = p.isActive;
    return facts;
}

}  // namespace

// Each fact as its own accessor answers it, `isTerminated` included.
RunningApplication::Facts RunningApplication::facts() const {
    // One desktop read fills all the fields, where calling the accessors one by one would look the
    // process up each time.
    Facts facts;
    const auto d = desktop_.lock();
    if (!d ||
        !d->readProcessRecord(pid_, [&](const desktop::ProcessInfo& p) { facts = factsOf(p); })) {
        facts = factsOf(*last_);
        if (d)
            facts.isTerminated = true;  // its desktop no longer knows it
    }
    // A peer has no desktop, so its fields came from the record above; its termination is asked of
    // the system instead.
    if (controlSocket_)
        facts.isTerminated = isTerminated();
    return facts;
}

std::optional<std::string> RunningApplication::bundleIdentifier() const {
    return live([](const auto& p) { return p.bundleIdentifier; });
}

std::optional<std::string> RunningApplication::bundleURL() const {
    return live([](const auto& p) { return bundleURLOf(p.bundlePath); });
}

std::optional<std::string> RunningApplication::executableURL() const {
    return live([](const auto& p) { return executableURLOf(p.executablePath); });
}

std::optional<std::string> RunningApplication::localizedName() const {
    return live([](const auto& p) { return p.localizedName; });
}
std::shared_ptr<const Image> RunningApplication::icon() const {
    return live([](const auto& p) { return p.icon; });
}
int RunningApplication::activationPolicy() const {
    return live([](const auto& p) { return p.activationPolicy; });
}
std::optional<Date> RunningApplication::launchDate() const {
    // Wrapped explicitly so that both record types give the same result type in live.
    return live([](const auto& p) { return std::optional<Date>(p.launchDate); });
}
bool RunningApplication::isActive() const {
    return live([](const auto& p) { return p.isActive; });
}

bool RunningApplication::isTerminated() const {
    if (controlSocket_)
        return ::kill(pid_, 0) != 0 && errno == ESRCH;
    auto d = desktop_.lock();
    if (!d)
        return last_->isTerminated;
    // Starts as true because the callback does not run for a process the desktop no longer knows,
    // and such a process counts as terminated.
    bool terminated = true;
    d->readProcessRecord(pid_, [&](const desktop::ProcessInfo& p) { terminated = p.isTerminated; });
    return terminated;
}

bool RunningApplication::activate(unsigned options) const {
    // The options travel in a peer's request; the desktop call below takes the process identifier
    // alone.
    if (controlSocket_)
        return sendToPeer(*controlSocket_, {{"command", "activate"}, {"options", options}});
    auto d = desktop_.lock();
    return d && d->activate(pid_);
}

bool RunningApplication::terminate() const {
    if (controlSocket_)
        return sendToPeer(*controlSocket_, {{"command", "terminate"}});
    auto d = desktop_.lock();
    return d && d->requestTerminate(pid_);
}

bool RunningApplication::forceTerminate() const {
    // SIGKILL cannot be caught, so this needs no cooperation from the peer, unlike terminate. True
    // means that the signal was sent, not that the process is already gone.
    if (controlSocket_)
        return ::kill(pid_, SIGKILL) == 0;
    auto d = desktop_.lock();
    return d && d->quit(pid_);
}

}  // namespace tovelin::platform::appkit
