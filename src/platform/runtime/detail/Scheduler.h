#pragma once
// The baton scheduler behind every blocking point of the runtime.
//
// Each runtime-managed thread is a Participant. On a virtual clock exactly one participant holds
// the baton; the others wait, each with a wake time (infinite while it waits for a signal only)
// and a sequence number. When the holder blocks, the waiting participant with the smallest
// (wake time, sequence) among those whose wake time has come gets the baton; when none has come,
// the clock jumps to the earliest wake time — unless a participant is inside externalWait(), in
// which case the clock follows real time until that call returns or the earliest wake time is
// reached. All state sits under one mutex and hand-offs go through condition variables, so the
// order is reproducible and every hand-off is a happens-before edge.
// On a real clock there is no baton: waits are plain timed waits on the real monotonic clock.
// Threads the runtime did not start use an unregistered participant: their waits follow the
// clock but never hold the baton nor move the clock.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <vector>

namespace tovelin::platform::detail {

class Scheduler;

inline constexpr double kNever = std::numeric_limits<double>::infinity();

struct Participant {
    enum class State { running, waiting, external, exited };
    Scheduler* owner = nullptr;
    bool managed = false;
    State state = State::running;
    double wake = kNever;
    std::uint64_t seq = 0;
    struct Waiter* waiter = nullptr;
    std::condition_variable cv;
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
    /// Registers a thread about to start; it waits for the baton in begin().
    Participant* addThread();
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

    /// Free mode for the loop's destruction: baton and timed waits end; returns once every other
    /// thread has ended or waits for a signal that may never come.
    void shutdown();
    bool isShutDown() const;

  private:
    using Lock = std::unique_lock<std::mutex>;
    void dispatchLocked(Lock& lock);
    void acquireLocked(Lock& lock, Participant* p);
    void giveLocked(Participant* p);
    void advanceToLocked(double t);
    void applyIdleLocked();
    Participant* bestWaitingLocked(const Participant* except) const;
    bool waitFreeLocked(Lock& lock, Participant* p, Waiter& w, std::optional<double> deadline);
    double realNow() const;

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
    std::vector<Participant*> participants_;
};

}  // namespace tovelin::platform::detail
