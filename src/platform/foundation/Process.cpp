/*
 * Starts a child with `posix_spawn` and keeps one record of how it ended. `launch` builds the
 * arguments, environment and spawn attributes, then hands the pid to a `Process`. The mutex guards
 * the termination record and the open-group flag, and signals are sent only after a reap attempt
 * under it, so a reaped pid is not signalled as a single process.
 */
#include "platform/foundation/Process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/ProcessContext.h"
#include "platform/runtime/Clock.h"

namespace tovelin::platform {

namespace {

// An exit with code 3 gives {exit, 3}; a death by SIGKILL gives {uncaughtSignal, 9}.
ProcessTermination terminationOf(int status) {
    if (WIFSIGNALED(status)) {
        return {ProcessTermination::Reason::uncaughtSignal, WTERMSIG(status)};
    }
    return {ProcessTermination::Reason::exit, WEXITSTATUS(status)};
}

}  // namespace

Result<std::shared_ptr<Process>> Process::launch(const ProcessLaunch& launch) {
    std::vector<std::string> argumentTexts;
    argumentTexts.push_back(launch.executablePath);
    argumentTexts.insert(argumentTexts.end(), launch.arguments.begin(), launch.arguments.end());
    std::vector<char*> argv;
    for (auto& text : argumentTexts) {
        // These pointers lead into `argumentTexts`, which must not grow or change from here until
        // the spawn: a reallocation could move the characters.
        argv.push_back(text.data());
    }
    argv.push_back(nullptr);

    const auto& environment =
        launch.environment ? *launch.environment : ProcessContext::current()->environment;
    std::vector<std::string> environmentTexts;
    for (const auto& [name, value] : environment) {
        environmentTexts.push_back(name + "=" + value);
    }
    std::vector<char*> envp;
    for (auto& text : environmentTexts) {
        envp.push_back(text.data());
    }
    envp.push_back(nullptr);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Ignored signals and the blocked mask would otherwise pass through exec to the child. SIGKILL
    // and SIGSTOP are left out because their handling cannot be changed.
    sigset_t defaults;
    sigfillset(&defaults);
    sigdelset(&defaults, SIGKILL);
    sigdelset(&defaults, SIGSTOP);
    sigset_t emptyMask;
    sigemptyset(&emptyMask);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &emptyMask);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (launch.newProcessGroup) {
        posix_spawnattr_setpgroup(&attributes, 0);
        flags |= POSIX_SPAWN_SETPGROUP;
    }
    // Without its flag, an attribute set above has no effect.
    posix_spawnattr_setflags(&attributes, flags);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (launch.currentDirectory) {
        // The folder changes in the child alone; this process keeps its own.
        posix_spawn_file_actions_addchdir_np(&actions, launch.currentDirectory->c_str());
    }

    pid_t pid = 0;
    int code = posix_spawn(&pid, launch.executablePath.c_str(), &actions, &attributes, argv.data(),
                           envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // `posix_spawn` returns the error number itself, so `errno` is not consulted.
    if (code != 0) {
        return fail(fileError(code, "Could not launch", launch.executablePath));
    }
    return std::shared_ptr<Process>(new Process(pid, launch.newProcessGroup));
}

Process::~Process() {
    std::lock_guard lock(mutex_);
    reapIfEnded();
}

void Process::reapIfEnded() {
    // Once the child is reaped its pid may belong to another process, so a recorded ending stops
    // further waits on it.
    if (termination_) {
        return;
    }
    int status = 0;
    pid_t result = ::waitpid(pid_, &status, WNOHANG);
    if (result == pid_) {
        termination_ = terminationOf(status);
    } else if (result < 0 && errno == ECHILD) {
        // Someone else reaped it; all that is known is that it ended.
        termination_ = ProcessTermination{};
    }
}

bool Process::isRunning() {
    std::lock_guard lock(mutex_);
    reapIfEnded();
    return !termination_;
}

ProcessTermination Process::waitUntilExit() {
    {
        std::lock_guard lock(mutex_);
        reapIfEnded();
        if (termination_) {
            return *termination_;
        }
    }
    // Wait without reaping, so the pid cannot be reused while another thread may still signal it;
    // the reaping happens under the lock.
    externalWait([this] {
        siginfo_t info{};
        // WNOWAIT leaves the child waitable, so its status is still there for `reapIfEnded`. Only
        // an interrupted wait is repeated; other errors, such as ECHILD, end the loop.
        while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) != 0 &&
               errno == EINTR) {
        }
    });
    std::lock_guard lock(mutex_);
    reapIfEnded();
    // Gives the dereference below a value even if the wait failed and nothing was reaped.
    if (!termination_) {
        termination_ = ProcessTermination{};
    }
    return *termination_;
}

void Process::signalLocked(int signal) {
    reapIfEnded();
    // While one member lives the group's number stays taken, so it names no one else's group.
    if (groupOpen_) {
        ::kill(-pid_, signal);
    } else if (!termination_) {
        ::kill(pid_, signal);
    }
}

void Process::terminate() {
    std::lock_guard lock(mutex_);
    signalLocked(SIGTERM);
}

void Process::kill() {
    std::lock_guard lock(mutex_);
    signalLocked(SIGKILL);
}

void Process::killRemainingGroup() {
    std::lock_guard lock(mutex_);
    reapIfEnded();
    // A leader that still runs is left alone, and a second call finds the group closed.
    if (!groupOpen_ || !termination_) {
        return;
    }
    ::kill(-pid_, SIGKILL);
    groupOpen_ = false;
}

// Reads the record without reaping, so an ending shows here once a member that reaps, such as
// `isRunning`, has noticed it.
std::optional<ProcessTermination> Process::termination() const {
    std::lock_guard lock(mutex_);
    return termination_;
}

int Process::terminationStatus() const {
    std::lock_guard lock(mutex_);
    return termination_ ? termination_->status : 0;
}

}  // namespace tovelin::platform
