#pragma once
// The baton scheduler behind every blocking point of the runtime.
//
// Each piece of work on a runtime-managed thread is a Participant (the loop's main thread is one
// too). On a virtual clock exactly one participant holds the baton; the others wait, each with a
// wake time (infinite while it waits for a signal only) and a sequence number, in a run queue
// ordered by (wake time, sequence). When the holder blocks, the front of the queue gets the baton
// if its wake time has come; when none has come, the clock jumps to the front's wake time —
// unless a participant is inside externalWait(), in which case the clock follows real time until
// that call returns or the earliest wake time is reached. A hand-off takes the front of the queue
// instead of scanning every thread (queueing is logarithmic in the number waiting). All state sits
// under one mutex and hand-offs go through condition variables, so the order is reproducible and
// every hand-off is a happens-before edge.
// On a virtual clock a new participant gets its OS thread (a pooled worker, see Threads.cpp) only
// when it first gets the baton, so work that never blocks runs on one reused thread, and only
// work blocked at the same time holds threads at the same time.
// On a real clock there is no baton: work starts at once and waits are plain timed waits on the
// real monotonic clock. Threads the runtime did not start use an unregistered participant: their
// waits follow the clock but never hold the baton nor move the clock.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/runtime/CallSite.h"

namespace tovelin::platform::detail {

class Scheduler;
class CancelState;

inline constexpr double kNever = std::numeric_limits<double>::infinity();

/// Tells the worker pool (Threads.cpp) that the calling thread, when it is one of its workers,
/// blocks in its piece of work or goes on with it: work queued behind a blocked worker must find
/// another one. Nothing for other threads.
void workerBlocks(bool blocked);

/// A blocking point of a pooled worker, for its whole extent.
struct WorkerBlocking {
    WorkerBlocking() { workerBlocks(true); }
    ~WorkerBlocking() { workerBlocks(false); }
    WorkerBlocking(const WorkerBlocking&) = delete;
    WorkerBlocking& operator=(const WorkerBlocking&) = delete;
};

/// Where a participant's work was started: what a teardown that cannot end reports.
struct Origin {
    const char* kind = "thread";
    CallSite where;

    /// "background work started at src/menubar/scan/Scan.cpp:216"
    std::string describe() const;
};

struct Participant {
    enum class State { running, waiting, external, exited };
    Scheduler* owner = nullptr;
    bool managed = false;
    State state = State::running;
    double wake = kNever;
    std::uint64_t seq = 0;
    bool queued = false;  // in the run queue (waiting with a finite wake time, virtual clock)
    struct Waiter* waiter = nullptr;
    std::condition_variable cv;
    /// Starts the work on a thread; called once, when it first gets the baton (virtual clock) or
    /// at once (real clock, shutdown).
    std::function<void(Participant*)> launch;
    std::shared_ptr<CancelState> cancel;  // the work's cancellation, which teardown sets
    Origin origin;
};

/// One wait of one thread: signalled at most once.
struct Waiter {
    Participant* participant = nullptr;
    bool signaled = false;
};

class Scheduler {
  public:
    Scheduler(bool virtualClock, double startSeconds);
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    bool isVirtual() const { return virtual_; }
    /// The monotonic clock in seconds (virtual, or the real steady clock).
    double now() const;

    /// Registers the calling thread as holding the baton (the loop's main thread).
    Participant* adoptCallingThread();
    /// Registers new work; `launch(p)` puts it on a thread, whose body calls begin(p) first and
    /// exit(p) last (p is gone after that).
    void addWork(std::function<void(Participant*)> launch, std::shared_ptr<CancelState> cancel,
                 Origin origin);
    void begin(Participant* p);
    void exit(Participant* p);
    /// Forgets the main participant (loop destruction, after shutdown()).
    void release(Participant* p);

    /// The participant of the calling thread for this scheduler: its registered one, else the
    /// thread's unregistered one.
    Participant* self();

    /// Blocks until w is signalled (true) or `deadline` (clock seconds) passed (false).
    bool wait(Waiter& w, std::optional<double> deadline);
    void signal(Waiter& w);
    /// Main, between two loop items: lets waiting participants whose time has come go first.
    void yieldIfOthersRunnable();
    /// True when a participant other than the caller could run at the current instant.
    bool othersRunnable();
    /// Runs a real blocking call without the baton.
    void external(const std::function<void()>& call);

    /// Pieces of work registered and not ended (the adopted main thread not counted).
    std::size_t workCount() const;
    /// The cancellation of every piece of work registered now.
    std::vector<std::shared_ptr<CancelState>> workCancellations();
    /// Free mode for the loop's destruction: the baton goes, timed waits end at once, work not
    /// yet on a thread starts. Returns once every other participant has ended, sits in an
    /// external call, or waits for a signal without a time limit (those are reported on stderr
    /// by origin). One still running after `limitSeconds` of real time ends the process with a
    /// message naming where each such piece of work was started.
    void shutdown(double limitSeconds);

  private:
    using Lock = std::unique_lock<std::mutex>;
    struct ByWake {
        bool operator()(const Participant* a, const Participant* b) const {
            return a->wake < b->wake || (a->wake == b->wake && a->seq < b->seq);
        }
    };
    void dispatchLocked(Lock& lock);
    void acquireLocked(Lock& lock, Participant* p);
    void giveLocked(Participant* p);
    void advanceToLocked(double t);
    void applyIdleLocked();
    /// Marks p waiting until `wake` with a new sequence number, queued when it can get the baton.
    void queueLocked(Participant* p, double wake);
    void unqueueLocked(Participant* p);
    Participant* frontLocked() const;
    void forgetLocked(Participant* p);
    bool waitFreeLocked(Lock& lock, Participant* p, Waiter& w, std::optional<double> deadline);
    /// The participants other than `me` that still run (neither ended, external, nor parked).
    std::vector<const Participant*> stillRunningLocked(const Participant* me) const;
    double realNow() const;
    /// Tells a teardown waiting for the participants to end that one of them changed.
    void notifyShutdownLocked();

    const bool virtual_;
    mutable std::mutex mutex_;
    std::condition_variable shutdownCv_;
    std::condition_variable unmanagedCv_;
    double now_;
    std::uint64_t nextSeq_ = 1;
    Participant* holder_ = nullptr;
    Participant* timekeeper_ = nullptr;
    std::optional<double> idleSinceReal_;
    int externals_ = 0;
    bool shutdown_ = false;
    bool warnedStall_ = false;
    std::unordered_set<Participant*> participants_;
    std::size_t adopted_ = 0;  // participants_ that are adopted threads, not work
    std::set<Participant*, ByWake> runQueue_;
};

}  // namespace tovelin::platform::detail
