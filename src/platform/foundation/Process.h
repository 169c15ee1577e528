#pragma once
// Child processes the system launches (the script triggers and their test runs): an executable
// by path (no search of PATH), its arguments and environment (the process context's when none is
// given), the working folder and standard streams inherited. The child starts with default signal
// handling and an empty signal mask, whatever this process ignores.
//
// A child may lead a process group of its own, with every process it starts: signals then go to
// the whole group, so what it started ends with it, and `killRemainingGroup` ends what is left of
// the group once the child itself has ended (after which no signal reaches the group again: its
// number may be reused once its last member is gone).
//
// `waitUntilExit` blocks the calling thread through the runtime's `externalWait`, so under the
// virtual clock other threads go on meanwhile; call it from background work, not from the main
// loop. Every member may be called from any thread.
#include <sys/types.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Result.h"

namespace tovelin::platform {

struct ProcessTermination {
    enum class Reason { exit, uncaughtSignal };
    Reason reason = Reason::exit;
    int status = 0;  // the exit code, or the number of the signal that ended the process

    bool operator==(const ProcessTermination&) const = default;
};

struct ProcessLaunch {
    std::string executablePath;
    std::vector<std::string> arguments;  // without the program itself
    std::optional<std::map<std::string, std::string>> environment;
    std::optional<std::string> currentDirectory;
    /// The child leads a new process group (its pid is the group's).
    bool newProcessGroup = false;
};

class Process {
  public:
    /// Starts the child. Fails, with the errno and a readable message, when the file is missing,
    /// not executable or not a program (ENOEXEC: a script without an interpreter line).
    static Result<std::shared_ptr<Process>> launch(const ProcessLaunch& launch);

    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    int processIdentifier() const { return static_cast<int>(pid_); }
    /// False once the child has ended (it is reaped here).
    bool isRunning();
    /// Blocks until the child has ended and answers how.
    ProcessTermination waitUntilExit();
    /// Asks the child to end (SIGTERM), with its whole group when it leads one; it may ignore
    /// it. Nothing happens after it (and, for a group, `killRemainingGroup`) has ended.
    void terminate();
    /// Ends the child (SIGKILL), which it cannot ignore, with its whole group when it leads one.
    void kill();
    /// For a child that led a group and has ended: SIGKILL to what is left of the group, once;
    /// from then on no signal reaches the group. Nothing for a child without a group, or one that
    /// still runs.
    void killRemainingGroup();
    /// How the child ended; nullopt while it runs.
    std::optional<ProcessTermination> termination() const;
    /// The exit code or signal number once ended; 0 while running.
    int terminationStatus() const;

  private:
    Process(pid_t pid, bool leadsGroup) : pid_(pid), groupOpen_(leadsGroup) {}
    // Reaps the child when it has ended; the caller holds the mutex.
    void reapIfEnded();
    // Sends `signal` to the group while it is open, else to the child while it runs; the caller
    // holds the mutex.
    void signalLocked(int signal);

    pid_t pid_;
    // The child leads a group that may still have members to signal.
    bool groupOpen_;
    mutable std::mutex mutex_;
    std::optional<ProcessTermination> termination_;
};

}  // namespace tovelin::platform
