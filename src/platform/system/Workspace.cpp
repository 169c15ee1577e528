/*
 * Answers workspace questions from the current desktop, looked up again on each call since
 * Workspace holds no state. The front application, an opened application and the one a
 * notification concerns are each a pid first and a RunningApplication afterwards, and either step
 * can come up empty. With no desktop each call has its own fallback, such as an empty optional,
 * false or a detached notification centre.
 */
#include "platform/system/Workspace.h"

#include <nlohmann/json.hpp>

#include "platform/appkit/Bundle.h"
#include "platform/desktop/Desktop.h"
#include "platform/runtime/MainLoop.h"
#include "platform/runtime/Threads.h"

namespace tovelin::platform::system {

namespace {
// The centre is created on first use and never deleted, so references to it stay valid even while
// static objects are destroyed at exit.
NotificationCenter& detachedCenter() {
    // Without a desktop nothing posts; observers still need a centre to sign up with.
    static NotificationCenter* center = new NotificationCenter();
    return *center;
}
}  // namespace

std::vector<appkit::RunningApplication> Workspace::runningApplications() const {
    std::vector<appkit::RunningApplication> out;
    auto d = desktop::Desktop::current();
    // With no desktop the list holds just this process, so it is not empty.
    if (!d)
        return {appkit::RunningApplication::current()};
    d->readRunningApplications(
        [&](const desktop::ProcessInfo& info) { out.emplace_back(d, info); });
    for (auto& other : appkit::RunningApplication::otherTovelinProcesses())
        out.push_back(std::move(other));
    return out;
}

std::optional<appkit::RunningApplication> Workspace::frontmostApplication() const {
    auto d = desktop::Desktop::current();
    if (!d)
        return std::nullopt;
    auto pid = d->frontmostPid();
    if (!pid)
        return std::nullopt;
    return appkit::RunningApplication::withProcessIdentifier(*pid);
}

std::optional<std::string> Workspace::urlForApplication(const std::string& bundleIdentifier) const {
    auto d = desktop::Desktop::current();
    if (!d)
        return std::nullopt;
    auto path = d->bundlePathFor(bundleIdentifier);
    if (!path)
        return std::nullopt;
    return "file://" + *path + "/";
}

bool Workspace::open(const std::string& url) const {
    auto d = desktop::Desktop::current();
    return d && d->openURL(url);
}

void Workspace::openApplication(const std::string& pathOrURL,
                                const OpenConfiguration& configuration,
                                OpenCompletion completion) const {
    auto d = desktop::Desktop::current();
    std::optional<appkit::RunningApplication> app;
    std::optional<Error> error;
    if (!d) {
        error = makeError("NSCocoaErrorDomain", 260, "No application could be opened.");
    } else {
        auto opened = d->openApplication(
            {appkit::pathFromFileURL(pathOrURL), configuration.arguments, configuration.activates});
        if (opened) {
            // A pid without a process record leaves both app and error empty.
            if (auto info = d->processRecord(*opened))
                app.emplace(d, *info);
        } else {
            error = opened.error();
        }
    }
    // The open above has already run, so leaving out the completion drops the report, not the
    // launch.
    if (!completion)
        return;
    // The lambda holds copies because it may run after this call has returned. Without a main loop
    // it runs right here, before openApplication returns, so a caller must not hold a lock that
    // the completion takes.
    auto finish = [completion, app, error] { completion(app, error); };
    if (MainLoop::current()) {
        globalQueue().async(finish);
    } else {
        finish();
    }
}

void Workspace::activateFileViewerSelecting(const std::vector<std::string>& paths) const {
    if (auto d = desktop::Desktop::current())
        d->revealInFileViewer(paths);
}

bool Workspace::accessibilityDisplayShouldReduceTransparency() const {
    auto d = desktop::Desktop::current();
    return d && d->accessibilityDisplayShouldReduceTransparency();
}

// Observers added to the detached centre stay there; they do not move to the centre of a desktop
// that appears later.
NotificationCenter& Workspace::notificationCenter() const {
    auto d = desktop::Desktop::current();
    return d ? d->workspaceNotificationCenter() : detachedCenter();
}

std::optional<appkit::RunningApplication> Workspace::applicationFrom(const Notification& note) {
    if (!note.userInfo->is_object())
        return std::nullopt;
    auto it = note.userInfo->find(applicationKey);
    // Fractional numbers are refused as well, since get<int> would cut 12.5 to 12 and name another
    // process.
    if (it == note.userInfo->end() || !it->is_number_integer())
        return std::nullopt;
    auto d = desktop::Desktop::current();
    if (!d)
        return std::nullopt;
    auto info = d->processRecord(it->get<int>());
    if (!info)
        return std::nullopt;
    return appkit::RunningApplication(d, std::move(*info));
}

}  // namespace tovelin::platform::system
