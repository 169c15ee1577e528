#pragma once
// The user-script reveal trigger: every max(`scriptTriggerInterval`, 1) seconds (the first one
// interval after the start) it runs the executable the settings name, with no arguments and the
// inherited environment, and reads its exit status: 0 shows the hidden icons when they are hidden
// (never while showing needs authentication), any other status hides them when they are shown,
// and a run stopped by the time limit is ignored. It acts only on a change, through the
// visibility workflow, and never applies a profile.
//
// What runs is checked at every firing (`checkScript`): an absolute path, after trimming, to a
// regular file (links resolved; the resolved file is what runs) that this user (or the system)
// owns, that nobody else may change, and that this user may execute. The settings alone decide
// which program runs every few seconds, so anything else is refused and logged, with a status
// the Rules tab shows.
//
// Runs are bounded: at most one is in flight (a firing meanwhile is skipped and logged); each
// waits on a thread of its own, gets SIGTERM 5 s after it started and SIGKILL 1 s after that, and
// is always reaped. The script leads a process group of its own, and every signal goes to the
// group: what it started ends with it, and whatever of it is left when the script has answered
// is killed. A killed run's status is -99, a launch failure's -1 (which hides, as any non-zero
// status does). A run outlives a stop (its result still applies) but not the service: the
// service's end kills it.
//
// Created by the manager and handed it by the deferred set-up. Start, stop and isRunning are
// virtual so that tests can stand in for the service. Main thread, except `runScript`.
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/runtime/MainLoop.h"

namespace tovelin {

class MenuBarManager;

namespace platform {
class Process;
}

class ScriptTriggerService : public std::enable_shared_from_this<ScriptTriggerService> {
  public:
    static constexpr double kRunTimeLimit = 5;
    static constexpr double kKillGracePeriod = 1;
    static constexpr int kKilledStatus = -99;
    static constexpr int kLaunchFailedStatus = -1;

    /// What the check of a stored path found.
    enum class ScriptStatus {
        empty,             // nothing but white space
        notFound,          // nothing at the path
        notExecutable,     // this user may not execute it
        notAbsolute,       // a relative path: what it names depends on where the program runs
        notRegularFile,    // a folder, a device, …
        notOwned,          // another user owns it
        writableByOthers,  // its group or everyone may change it
        ready,
    };
    struct ScriptCheck {
        ScriptStatus status = ScriptStatus::empty;
        std::string path;  // trimmed, as stored
        /// The file that runs (links resolved); set when ready.
        std::string resolvedPath;
    };
    /// Checks the stored path (trimmed of white space and line breaks at both ends).
    static ScriptCheck checkScript(const std::string& storedPath);

    /// How one bounded run ended.
    struct RunOutcome {
        std::optional<std::string> launchError;  // the system's description of a failed launch
        bool killedByTimeLimit = false;
        int terminationStatus = 0;  // the exit code, or the signal that ended it
        /// -1 for a failed launch, -99 for a killed run, else the termination status.
        int status() const;
    };
    /// The child of a run in flight, for whoever must end it early. Any thread.
    class RunningScript {
      public:
        /// Kills the child, if one runs.
        void kill();

      private:
        friend class ScriptTriggerService;
        std::mutex mutex_;
        std::weak_ptr<platform::Process> process_;
    };
    /// Runs the file (no arguments, inherited environment) within the time limit and reaps it.
    /// Blocks its thread until the child is gone; never call it on the main thread. With
    /// `logs`, the trigger's log lines are written; `running` is told the child.
    static RunOutcome runBounded(const std::string& path, bool logs,
                                 const std::shared_ptr<RunningScript>& running = nullptr);

    ScriptTriggerService() = default;
    virtual ~ScriptTriggerService();
    ScriptTriggerService(const ScriptTriggerService&) = delete;
    ScriptTriggerService& operator=(const ScriptTriggerService&) = delete;

    virtual void start();
    virtual void stop();
    /// Whether the repeating timer exists.
    virtual bool isRunning() const { return timer_.isValid(); }
    /// One firing: check the file and, when it is usable and no run is in flight, run it off the
    /// main thread and apply its status there.
    void evaluate();
    /// The status of one run, as the trigger reads it (logs included).
    static int runScript(const std::string& path,
                         const std::shared_ptr<RunningScript>& running = nullptr);
    void applyResult(int status);
    bool isRunInFlight() const { return runInFlight_; }

    /// Set by the deferred set-up; never owning.
    std::weak_ptr<MenuBarManager> menuBarManager;

  private:
    friend struct ScriptTriggerRun;
    platform::Timer timer_;
    bool runInFlight_ = false;
    std::shared_ptr<RunningScript> running_ = std::make_shared<RunningScript>();
};

}  // namespace tovelin
