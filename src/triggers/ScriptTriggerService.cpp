/*
 * Runs the user's script at intervals and turns its exit status into showing or hiding the icons.
 * The timer posts evaluate(), which checks the file and spawns ScriptTriggerRun; that waits for
 * runScript() on another thread and comes back to the main thread for applyResult(). The flag
 * runInFlight_ belongs to the main thread and keeps runs from overlapping, while the shared
 * running_ record lets the destructor reach a child that another thread is waiting for. No strong
 * reference to the service is held during a run, so the service can end in the middle of one.
 */
#include "triggers/ScriptTriggerService.h"

#include <atomic>
#include <cmath>

#include "app/MenuBarManager.h"
#include "menubar/statusitems/HidingService.h"
#include "menubar/statusitems/MenuBarVisibilityWorkflow.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/Process.h"
#include "platform/foundation/ProcessContext.h"
#include "platform/foundation/Text.h"
#include "platform/runtime/Clock.h"
#include "platform/runtime/Threads.h"

namespace tovelin {

namespace {

const platform::Logger kScriptTriggerServiceLog{"com.tovelin.app", "ScriptTriggerService"};

// Octal mode bits: write for the group (020) and for everyone else (002). Mode 0755 has neither
// and passes; 0775 leaves 020 and is refused.
constexpr unsigned kWritableByOthers = 022;

}  // namespace

/// A firing's run: off the main thread on a thread of its own, then its status on main.
struct ScriptTriggerRun {
    // The parameters are taken by value because the coroutine outlives its caller's statement: the
    // copies live in its frame across the suspension, where references could dangle.
    static platform::Async<void> run(std::weak_ptr<ScriptTriggerService> weak, std::string path,
                                     std::shared_ptr<ScriptTriggerService::RunningScript> child) {
        platform::Task<int> running = platform::onOwnThread(
            [path, child] { return ScriptTriggerService::runScript(path, child); });
        int status = co_await running;
        // Locked only after the wait. If the service ended meanwhile, the status is dropped;
        // otherwise the flag is cleared first, so that none of the early returns in applyResult()
        // can leave later firings blocked.
        if (auto service = weak.lock()) {
            service->runInFlight_ = false;
            service->applyResult(status);
        }
    }
};

// ---- The file ---------------------------------------------------------------------------------

ScriptTriggerService::ScriptCheck ScriptTriggerService::checkScript(const std::string& storedPath) {
    // The status starts as empty, which is the answer for a blank path. Each refusal returns with
    // the trimmed path filled in for the log line and resolvedPath left blank.
    ScriptCheck check;
    check.path = platform::trimmed(storedPath, platform::TrimSet::whitespaceAndNewlines);
    if (check.path.empty())
        return check;
    auto files = platform::FileSystem::current();
    if (check.path.front() != '/') {
        check.status = ScriptStatus::notAbsolute;
        return check;
    }
    if (!files->fileExists(check.path)) {
        check.status = ScriptStatus::notFound;
        return check;
    }
    // Type, owner and mode are read from the link's target, so a link is judged by the file it
    // leads to. A failed resolution is passed on as failed attributes and ends in the same branch
    // as unreadable ones.
    auto resolved = files->resolvingSymbolicLinks(check.path);
    auto attributes =
        resolved ? files->attributesOfItem(*resolved)
                 : platform::Result<platform::FileAttributes>(platform::fail(resolved.error()));
    if (!attributes || attributes->type == platform::FileType::symbolicLink) {
        check.status = ScriptStatus::notFound;  // a link to nothing
        return check;
    }
    if (attributes->type != platform::FileType::regular) {
        check.status = ScriptStatus::notRegularFile;
        return check;
    }
    std::uint32_t user = platform::ProcessContext::current()->userIdentifier;
    // Identifier 0 is root, so a script installed by the system passes for any user.
    if (attributes->ownerIdentifier != user && attributes->ownerIdentifier != 0) {
        check.status = ScriptStatus::notOwned;
        return check;
    }
    if ((attributes->permissions & kWritableByOthers) != 0) {
        check.status = ScriptStatus::writableByOthers;
        return check;
    }
    if (!files->isExecutableFile(*resolved)) {
        check.status = ScriptStatus::notExecutable;
        return check;
    }
    check.status = ScriptStatus::ready;
    check.resolvedPath = *resolved;
    return check;
}

// ---- One bounded run --------------------------------------------------------------------------

int ScriptTriggerService::RunOutcome::status() const {
    // Must come first: after a failed launch terminationStatus still holds its initial 0, which
    // would read as a script that asked to show the icons.
    if (launchError)
        return kLaunchFailedStatus;
    return killedByTimeLimit ? kKilledStatus : terminationStatus;
}

void ScriptTriggerService::RunningScript::kill() {
    std::shared_ptr<platform::Process> process;
    {
        // The lock covers only the copying of the pointer; the signal is sent outside it, with the
        // local shared_ptr keeping the process object alive. A finished run whose object is gone
        // leaves nothing to lock, and the call does nothing.
        std::lock_guard lock(mutex_);
        process = process_.lock();
    }
    if (process)
        process->kill();
}

ScriptTriggerService::RunOutcome ScriptTriggerService::runBounded(
    const std::string& path, bool logs, const std::shared_ptr<RunningScript>& running) {
    RunOutcome outcome;
    // The limit counts from just before the launch.
    platform::Instant started = platform::now();
    // In a group of its own, so that what the script starts is signalled with it and ends with it.
    auto launched = platform::Process::launch({path, {}, std::nullopt, std::nullopt, true});
    if (!launched) {
        if (logs)
            kScriptTriggerServiceLog.error("Script trigger: failed to run: %{public}s",
                                           launched.error().description());
        outcome.launchError = launched.error().description();
        return outcome;
    }
    std::shared_ptr<platform::Process> process = *launched;
    // Told right after the launch, so that kill() can reach the child while this thread blocks
    // below. The record holds it weakly and does not prolong its life.
    if (running) {
        std::lock_guard lock(running->mutex_);
        running->process_ = process;
    }
    // Shared and atomic because the watchdog works on another thread and, in its grace period, may
    // still be running after this function has returned; a reference to a local would dangle.
    auto killed = std::make_shared<std::atomic<bool>>(false);
    std::weak_ptr<platform::Process> weakProcess = process;
    // The time the launch took is subtracted: after a launch of 0.2 s the watchdog is due in 4.8
    // s.
    platform::Duration left = platform::seconds(kRunTimeLimit) - (platform::now() - started);
    platform::WorkItem watchdog = platform::globalQueue().after(left, [weakProcess, killed, logs] {
        auto child = weakProcess.lock();
        if (!child || !child->isRunning())
            return;
        if (logs)
            kScriptTriggerServiceLog.error("Script trigger: timed out after 5s, killing");
        // Stored before the signal goes out. The waiting thread wakes as soon as the child exits,
        // and if it read the flag too early, a SIGTERM death would be reported as status 15 and
        // hide the icons. A script that catches the signal and exits with 0 counts as killed too.
        killed->store(true);
        child->terminate();
        // The strong reference is given up for the sleep, so the process object can go as soon as
        // the waiting thread is done with it; the pointer is locked anew afterwards.
        child.reset();
        // A script that ignores the request is ended a moment later; it cannot ignore that.
        platform::blockingSleep(platform::seconds(kKillGracePeriod));
        child = weakProcess.lock();
        if (child && child->isRunning()) {
            if (logs)
                kScriptTriggerServiceLog.error(
                    "Script trigger: still running 1s after SIGTERM, sending SIGKILL");
            child->kill();
        }
    });
    platform::ProcessTermination termination = process->waitUntilExit();
    watchdog.cancel();
    // The answer is in: nothing the script started outlives its run.
    process->killRemainingGroup();
    // Read only after the wait, when a kill that caused the exit has already set the flag.
    outcome.killedByTimeLimit = killed->load();
    outcome.terminationStatus = termination.status;
    return outcome;
}

int ScriptTriggerService::runScript(const std::string& path,
                                    const std::shared_ptr<RunningScript>& running) {
    return runBounded(path, true, running).status();
}

// ---- The timer --------------------------------------------------------------------------------

ScriptTriggerService::~ScriptTriggerService() {
    // Ending the child also releases the thread blocked in runBounded(). Its coroutine then finds
    // the weak pointer expired and applies nothing.
    timer_.cancel();
    // A run must not outlive the program that started it.
    running_->kill();
}

void ScriptTriggerService::start() {
    if (timer_.isValid())
        return;
    auto manager = menuBarManager.lock();
    if (!manager)
        return;
    double configured = manager->settings.peek().scriptTriggerInterval;
    // NaN needs its own test because std::max(NaN, 1.0) returns NaN. An interval of 0.2 becomes 1
    // and 30 stays 30. The value is read only here, so a changed interval needs a stop and a new
    // start.
    double interval = std::isnan(configured) ? 1.0 : std::max(configured, 1.0);
    kScriptTriggerServiceLog.info("Starting script trigger (interval: %fs)", interval);
    std::weak_ptr<ScriptTriggerService> weak = weak_from_this();
    timer_ = platform::mainLoop().scheduleRepeating(platform::seconds(interval), [weak] {
        platform::mainLoop().post([weak] {
            if (auto service = weak.lock())
                service->evaluate();
        });
    });
}

void ScriptTriggerService::stop() {
    // Only the timer goes. runInFlight_ is left alone, so after a quick restart the firings are
    // still skipped until the old run has ended.
    timer_.cancel();
    timer_ = {};
    kScriptTriggerServiceLog.info("Stopped script trigger");
}

void ScriptTriggerService::evaluate() {
    auto manager = menuBarManager.lock();
    if (!manager)
        return;
    // The check comes before the test for a run in flight, so an unusable file is logged even
    // while an earlier run is going on.
    ScriptCheck check = checkScript(manager->settings.peek().scriptTriggerPath);
    switch (check.status) {
        case ScriptStatus::empty:
            return;
        case ScriptStatus::notFound:
            kScriptTriggerServiceLog.error("Script trigger: file not found at %{public}s",
                                           check.path);
            return;
        case ScriptStatus::notExecutable:
            kScriptTriggerServiceLog.error("Script trigger: file not executable at %{public}s",
                                           check.path);
            return;
        case ScriptStatus::notAbsolute:
            kScriptTriggerServiceLog.error("Script trigger: refusing relative path %{public}s",
                                           check.path);
            return;
        case ScriptStatus::notRegularFile:
            kScriptTriggerServiceLog.error(
                "Script trigger: refusing %{public}s: not a regular file", check.path);
            return;
        case ScriptStatus::notOwned:
            kScriptTriggerServiceLog.error(
                "Script trigger: refusing %{public}s: owned by another user", check.path);
            return;
        case ScriptStatus::writableByOthers:
            kScriptTriggerServiceLog.error(
                "Script trigger: refusing %{public}s: other users can change it", check.path);
            return;
        case ScriptStatus::ready:
            break;
    }
    if (runInFlight_) {
        kScriptTriggerServiceLog.info("Script trigger: previous run still in progress, skipping");
        return;
    }
    // Set before the spawn, so that the next firing already sees the run; ScriptTriggerRun clears
    // it when the status is back.
    runInFlight_ = true;
    platform::spawn(ScriptTriggerRun::run, weak_from_this(), check.resolvedPath, running_);
}

void ScriptTriggerService::applyResult(int status) {
    auto manager = menuBarManager.lock();
    if (!manager)
        return;
    const TovelinSettings& settings = manager->settings.peek();
    HidingState state = manager->hidingService->state.get();
    if (status == 0) {
        // With authentication required, exit 0 has no effect, since a script cannot authenticate
        // the user.
        if (settings.requireAuthToShowHiddenIcons) {
            kScriptTriggerServiceLog.info(
                "Script trigger: exit 0 but auth required, skipping show");
            return;
        }
        if (state == HidingState::hidden) {
            kScriptTriggerServiceLog.info("Script trigger: exit 0, showing hidden items");
            manager->visibilityWorkflow().showHiddenItems();
        }
        return;
    }
    // Has to precede the hiding below: -99 is non-zero and would otherwise hide the icons.
    if (status == kKilledStatus) {
        kScriptTriggerServiceLog.error(
            "Script trigger: ignoring result (script was killed by timeout)");
        return;
    }
    // Any remaining status arrives here, for example 1 from the script or -1 from a failed launch.
    // Icons that are not expanded are left alone, so repeated failures hide them once.
    if (state == HidingState::expanded) {
        kScriptTriggerServiceLog.info("Script trigger: exit %d, hiding items", status);
        manager->visibilityWorkflow().hideHiddenItems();
    }
}

}  // namespace tovelin
