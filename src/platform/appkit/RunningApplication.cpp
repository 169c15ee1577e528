#include "platform/appkit/RunningApplication.h"

#include "platform/desktop/Desktop.h"
#include "platform/foundation/ProcessContext.h"

namespace tovelin::platform::appkit {

RunningApplication::RunningApplication(std::weak_ptr<desktop::Desktop> desktop,
                                       const desktop::ProcessInfo& info)
    : desktop_(std::move(desktop)),
      pid_(info.pid),
      last_(std::make_shared<const desktop::ProcessInfo>(info)) {}

RunningApplication RunningApplication::current() {
    auto d = desktop::Desktop::current();
    if (d)
        if (auto info = d->processRecord(d->selfPid()))
            return RunningApplication(d, *info);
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
    return RunningApplication({}, self);
}

std::optional<RunningApplication> RunningApplication::withProcessIdentifier(int pid) {
    auto d = desktop::Desktop::current();
    if (!d)
        return std::nullopt;
    auto info = d->process(pid);
    if (!info)
        return std::nullopt;
    return RunningApplication(d, *info);
}

std::vector<RunningApplication> RunningApplication::runningApplications(
    const std::string& bundleIdentifier) {
    std::vector<RunningApplication> out;
    auto d = desktop::Desktop::current();
    if (!d)
        return out;
    for (auto& info : d->runningApplications())
        if (info.bundleIdentifier == bundleIdentifier)
            out.emplace_back(d, info);
    return out;
}

desktop::ProcessInfo RunningApplication::live() const {
    if (auto d = desktop_.lock())
        if (auto info = d->processRecord(pid_))
            return *info;
    return *last_;
}

std::optional<std::string> RunningApplication::bundleIdentifier() const {
    return live().bundleIdentifier;
}

std::optional<std::string> RunningApplication::bundleURL() const {
    auto path = live().bundlePath;
    if (!path)
        return std::nullopt;
    return "file://" + *path + "/";
}

std::optional<std::string> RunningApplication::executableURL() const {
    auto path = live().executablePath;
    if (!path)
        return std::nullopt;
    return "file://" + *path;
}

std::optional<std::string> RunningApplication::localizedName() const {
    return live().localizedName;
}
std::shared_ptr<const Image> RunningApplication::icon() const {
    return live().icon;
}
int RunningApplication::activationPolicy() const {
    return live().activationPolicy;
}
std::optional<Date> RunningApplication::launchDate() const {
    return live().launchDate;
}
bool RunningApplication::isActive() const {
    return live().isActive;
}

bool RunningApplication::isTerminated() const {
    auto d = desktop_.lock();
    if (!d)
        return last_->isTerminated;
    auto info = d->processRecord(pid_);
    return !info || info->isTerminated;
}

bool RunningApplication::activate(unsigned) const {
    auto d = desktop_.lock();
    return d && d->activate(pid_);
}

bool RunningApplication::terminate() const {
    auto d = desktop_.lock();
    return d && d->requestTerminate(pid_);
}

bool RunningApplication::forceTerminate() const {
    auto d = desktop_.lock();
    return d && d->quit(pid_);
}

}  // namespace tovelin::platform::appkit
