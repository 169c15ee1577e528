/*
 * Passes one right to run, the baton, between threads on a virtual clock, and does plain timed
 * waits on a real one. A blocking call marks its participant waiting, clears holder_, lets
 * dispatchLocked pick a successor, then sleeps in acquireLocked until holder_ names it again.
 * Signals and returning external calls requeue a participant and dispatch only when nobody holds
 * the baton. All shared state is guarded by mutex_, which methods ending in Locked expect to be
 * held. shutdown() switches for good to a free mode where the baton no longer counts and waits go
 * through waitFreeLocked.
 */
#include "platform/runtime/detail/Scheduler.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string_view>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "platform/runtime/detail/Core.h"

namespace tovelin::platform::detail {

namespace {
// Set through the reference threadParticipant() returns; the code here only reads it or, in
// forgetLocked, clears it.
thread_local Participant* tl_registered = nullptr;
thread_local Participant tl_unregistered;

std::chrono::steady_clock::time_point realTimePoint(double seconds) {
    return std::chrono::steady_clock::time_point(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(seconds)));
}

// A parked participant sleeps without a time limit on an unsignalled waiter, so no clock can end
// its wait. Once signalled it counts as running again, even before its thread has woken.
bool isParked(const Participant* p) {
    return p->state == Participant::State::waiting && p->wake == kNever && p->waiter &&
           !p->waiter->signaled;
}
}  // namespace

std::string Origin::describe() const {
    std::string_view file = where.sourcePath();
    if (file.empty())
        return kind;
    return fmt::format("{} started at {}:{}", kind, file, where.line);
}

Participant*& threadParticipant() {
    return tl_registered;
}

Scheduler::Scheduler(bool virtualClock, double startSeconds)
    : virtual_(virtualClock), now_(startSeconds) {}

Scheduler::~Scheduler() {
    for (Participant* p : participants_)
        delete p;
}

double Scheduler::realNow() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double Scheduler::now() const {
    // virtual_ is const, so the real clock can be read without the lock; now_ changes under it.
    if (!virtual_)
        return realNow();
    std::lock_guard lock(mutex_);
    return now_;
}

Participant* Scheduler::self() {
    // A thread registered with another scheduler counts as unmanaged here, so its waits on this
    // one never touch the baton.
    if (tl_registered && tl_registered->owner == this)
        return tl_registered;
    tl_unregistered.owner = this;
    tl_unregistered.managed = false;
    return &tl_unregistered;
}

// --- the run queue ---------------------------------------------------------------------------

void Scheduler::queueLocked(Participant* p, double wake) {
    // Must come before wake and seq change: they are the set's sort keys, and altering them in
    // place would break its order and the later erase.
    unqueueLocked(p);
    p->state = Participant::State::waiting;
    p->wake = wake;
    // A fresh number puts p behind everyone already queued for the same instant: of two wakes at
    // 5.0, seq 7 runs before seq 8.
    p->seq = nextSeq_++;
    // A wait without a limit stays out of the queue, so the front is always a time the clock can
    // move to. signal() brings such a participant in.
    if (virtual_ && p->managed && !shutdown_ && wake != kNever) {
        runQueue_.insert(p);
        p->queued = true;
    }
}

void Scheduler::unqueueLocked(Participant* p) {
    if (!p->queued)
        return;
    runQueue_.erase(p);
    p->queued = false;
}

Participant* Scheduler::frontLocked() const {
    return runQueue_.empty() ? nullptr : *runQueue_.begin();
}

void Scheduler::forgetLocked(Participant* p) {
    unqueueLocked(p);
    participants_.erase(p);
    if (timekeeper_ == p)
        timekeeper_ = nullptr;
    // This is the calling thread's own variable, so a registered participant has to be forgotten
    // on the thread that runs it. The caller still has to clear holder_ and delete p.
    if (tl_registered == p)
        tl_registered = nullptr;
}

// --- participants ----------------------------------------------------------------------------

Participant* Scheduler::adoptCallingThread() {
    std::lock_guard lock(mutex_);
    auto* p = new Participant;
    p->owner = this;
    p->managed = true;
    p->state = Participant::State::running;
    p->origin = Origin{"the main thread", {}};
    participants_.insert(p);
    ++adopted_;
    // Overwrites holder_ without a look, so nobody else may hold the baton here. self() finds p
    // only once threadParticipant() has been assigned it.
    if (virtual_)
        holder_ = p;
    return p;
}

void Scheduler::addWork(std::function<void(Participant*)> launch,
                        std::shared_ptr<CancelState> cancel, Origin origin) {
    // Made before the lock is taken: workers ending their work take it too.
    auto* p = new Participant;
    p->owner = this;
    p->managed = true;
    p->cancel = std::move(cancel);
    p->origin = origin;
    Lock lock(mutex_);
    participants_.insert(p);
    if (!virtual_ || shutdown_) {
        lock.unlock();
        // Runs without the lock, and p may already be deleted when it returns, because exit(p)
        // frees it; nothing may touch p afterwards.
        launch(p);
        return;
    }
    p->launch = std::move(launch);
    // Due at once, but behind participants already due. While somebody holds the baton the work
    // just waits in the queue; the dispatch below covers the case where all are blocked.
    queueLocked(p, now_);
    if (!holder_)
        dispatchLocked(lock);
}

void Scheduler::begin(Participant* p) {
    if (!virtual_)
        return;  // no baton to wait for
    Lock lock(mutex_);
    // For new work giveLocked has already made p the holder before launching it, so this normally
    // returns without sleeping.
    acquireLocked(lock, p);
}

void Scheduler::exit(Participant* p) {
    {
        Lock lock(mutex_);
        p->state = Participant::State::exited;
        forgetLocked(p);
        if (virtual_ && holder_ == p) {
            // dispatchLocked expects no holder, so the baton is dropped first. The teardown is
            // told only after p has left participants_, or its check would still count p.
            holder_ = nullptr;
            dispatchLocked(lock);
        }
        notifyShutdownLocked();
    }
    // Forgotten, so nobody else reaches it: it goes outside the lock.
    delete p;
}

void Scheduler::release(Participant* p) {
    Lock lock(mutex_);
    // Tested before forgetLocked erases p, so the adopted count falls only for a participant still
    // registered. The baton is not passed on here.
    if (participants_.contains(p) && adopted_ > 0)
        --adopted_;
    forgetLocked(p);
    if (holder_ == p)
        holder_ = nullptr;
    delete p;
}

std::size_t Scheduler::workCount() const {
    std::lock_guard lock(mutex_);
    // The minimum keeps the unsigned subtraction from wrapping: 3 participants with 1 adopted give
    // 2, and an empty set gives 0.
    return participants_.size() - std::min(adopted_, participants_.size());
}

std::vector<std::shared_ptr<CancelState>> Scheduler::workCancellations() {
    std::lock_guard lock(mutex_);
    std::vector<std::shared_ptr<CancelState>> out;
    out.reserve(participants_.size());
    for (Participant* p : participants_) {
        if (p->cancel)
            out.push_back(p->cancel);
    }
    return out;
}

// --- waits -----------------------------------------------------------------------------------

bool Scheduler::wait(Waiter& w, std::optional<double> deadline) {
    // Declared before the lock and so destroyed after it: workerBlocks is called without mutex_
    // held at both ends.
    WorkerBlocking blocking;
    Lock lock(mutex_);
    Participant* p = self();
    // Recorded under the lock, so no wake-up is lost: an earlier signal has set signaled, which
    // the next test sees, and a later one finds the participant.
    w.participant = p;
    if (w.signaled)
        return true;
    if (!virtual_ || !p->managed || shutdown_)
        return waitFreeLocked(lock, p, w, deadline);
    if (holder_ != p)
        fatal("runtime: a thread reached a blocking point without the baton");
    p->waiter = &w;
    queueLocked(p, deadline.value_or(kNever));
    // Cleared before dispatching, because p itself may be next. With the clock at 10 and p the
    // front with deadline 12, the clock jumps to 12, p gets the baton back and the wait returns
    // false without sleeping.
    holder_ = nullptr;
    dispatchLocked(lock);
    acquireLocked(lock, p);
    p->waiter = nullptr;
    // Teardown let p through acquireLocked without a signal. A timed wait ends here with false;
    // one without a limit goes on in free mode until it is signalled.
    if (!w.signaled && shutdown_ && !deadline)
        return waitFreeLocked(lock, p, w, deadline);
    return w.signaled;
}

bool Scheduler::waitFreeLocked(Lock& lock, Participant* p, Waiter& w,
                               std::optional<double> deadline) {
    unqueueLocked(p);
    p->waiter = &w;
    p->state = Participant::State::waiting;
    p->wake = deadline.value_or(kNever);
    // p may have just become parked, which can be the change shutdown() waits for.
    notifyShutdownLocked();
    // Each wake-up only leads to another look at the conditions, so spurious or shared
    // notifications do no harm.
    for (;;) {
        if (w.signaled)
            break;
        if (shutdown_ && deadline)
            break;
        if (!virtual_) {
            if (deadline) {
                if (realNow() >= *deadline)
                    break;
                p->cv.wait_until(lock, realTimePoint(*deadline));
            } else {
                p->cv.wait(lock);
            }
            continue;
        }
        // The virtual clock is moved by others, so this thread sleeps until notified. Managed
        // participants come here on a virtual clock only during teardown, and use their own
        // condition variable; unmanaged threads share the one advanceToLocked notifies.
        if (deadline && now_ >= *deadline)
            break;
        if (p->managed) {
            p->cv.wait(lock);
        } else {
            unmanagedCv_.wait(lock);
        }
    }
    p->waiter = nullptr;
    p->state = Participant::State::running;
    return w.signaled;
}

void Scheduler::signal(Waiter& w) {
    Lock lock(mutex_);
    if (w.signaled)
        return;
    w.signaled = true;
    Participant* p = w.participant;
    if (!p)
        return;
    // In baton mode a signal does not wake the thread, it only makes it due. The waiter test skips
    // a participant that has since moved on to another wait.
    if (virtual_ && p->managed && !shutdown_ && p->state == Participant::State::waiting &&
        p->waiter == &w && holder_ != p) {
        // A wait until 20 signalled at 12 becomes due at 12, and so does an endless one, behind
        // those already due at 12.
        queueLocked(p, std::min(p->wake, now_));
        if (!holder_)
            dispatchLocked(lock);
        return;
    }
    // Free waits sleep on either variable, so both are notified.
    p->cv.notify_all();
    unmanagedCv_.notify_all();
}

void Scheduler::yieldIfOthersRunnable() {
    if (!virtual_)
        return;  // threads run freely: nobody waits for main to let them go
    Lock lock(mutex_);
    if (shutdown_)
        return;
    Participant* p = self();
    if (holder_ != p)
        return;
    Participant* best = frontLocked();
    if (!best || best->wake > now_)
        return;
    p->waiter = nullptr;
    // The new sequence number puts the caller behind everyone already due, so the front found
    // above really goes first.
    queueLocked(p, now_);
    holder_ = nullptr;
    dispatchLocked(lock);
    acquireLocked(lock, p);
}

bool Scheduler::othersRunnable() {
    if (!virtual_)
        return false;
    Lock lock(mutex_);
    if (shutdown_)
        return false;
    Participant* best = frontLocked();
    return best && best != self() && best->wake <= now_;
}

void Scheduler::external(const std::function<void()>& call) {
    WorkerBlocking blocking;
    Lock lock(mutex_);
    Participant* p = self();
    if (!p->managed) {
        lock.unlock();
        call();
        return;
    }
    if (!virtual_ || shutdown_) {
        // No baton to give up; marked only so that a loop being destroyed does not wait for it.
        p->state = Participant::State::external;
        notifyShutdownLocked();
        lock.unlock();
        call();
        lock.lock();
        p->state = Participant::State::running;
        return;
    }
    if (holder_ != p)
        fatal("runtime: externalWait without the baton");
    p->state = Participant::State::external;
    // Counted before dispatching, so that dispatchLocked lets time follow the real clock instead
    // of jumping to the next wake time.
    ++externals_;
    holder_ = nullptr;
    dispatchLocked(lock);
    lock.unlock();
    call();
    lock.lock();
    --externals_;
    // Brings the clock up to date before p is queued at now_. If all were idle from 5.0 and the
    // call took 0.3 s, p is queued at 5.3, unless an earlier wake time caps it.
    if (!holder_ && idleSinceReal_)
        applyIdleLocked();
    p->waiter = nullptr;
    queueLocked(p, now_);
    if (!holder_)
        dispatchLocked(lock);
    acquireLocked(lock, p);
}

// --- teardown --------------------------------------------------------------------------------

void Scheduler::notifyShutdownLocked() {
    // Only a teardown waits for these changes, and it sets shutdown_ under this lock first.
    if (shutdown_)
        shutdownCv_.notify_all();
}

std::vector<const Participant*> Scheduler::stillRunningLocked(const Participant* me) const {
    std::vector<const Participant*> running;
    for (const Participant* p : participants_) {
        if (p != me && p->state != Participant::State::external && !isParked(p))
            running.push_back(p);
    }
    return running;
}

namespace {
std::string describeAll(const std::vector<const Participant*>& participants) {
    std::vector<std::string> names;
    for (const Participant* p : participants)
        names.push_back(p->origin.describe());
    std::sort(names.begin(), names.end());
    return fmt::format("{}", fmt::join(names, "; "));
}
}  // namespace

void Scheduler::shutdown(double limitSeconds) {
    Lock lock(mutex_);
    shutdown_ = true;
    timekeeper_ = nullptr;
    for (Participant* p : runQueue_)
        p->queued = false;
    runQueue_.clear();
    // Work that never got the baton starts now, and sees the cancellation teardown set.
    std::vector<std::pair<Participant*, std::function<void(Participant*)>>> launches;
    for (Participant* p : participants_) {
        // exchange leaves launch empty, so work starts once only. The launches run after the lock
        // is released, as started work may need it.
        if (p->launch)
            launches.emplace_back(p, std::exchange(p->launch, nullptr));
        p->cv.notify_all();
    }
    unmanagedCv_.notify_all();
    lock.unlock();
    for (auto& [p, launch] : launches)
        launch(p);
    // Destroys whatever the functions captured while the lock is not held.
    launches.clear();
    lock.lock();
    Participant* me = self();
    auto deadline = std::chrono::steady_clock::now() +
                    std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                        std::chrono::duration<double>(limitSeconds));
    // Parked participants and those in external calls do not hold this up. The limit is real time,
    // whatever clock the scheduler uses.
    if (!shutdownCv_.wait_until(lock, deadline, [&] { return stillRunningLocked(me).empty(); })) {
        fatal(
            fmt::format("threads still running {:g} s after the loop's teardown began "
                        "(they do not end when cancelled): {}",
                        limitSeconds, describeAll(stillRunningLocked(me))));
    }
    std::vector<const Participant*> parked;
    for (const Participant* p : participants_) {
        if (p != me && isParked(p))
            parked.push_back(p);
    }
    if (!parked.empty()) {
        std::fprintf(stderr,
                     "tovelin runtime: left waiting for a signal at the loop's teardown: %s\n",
                     describeAll(parked).c_str());
    }
}

// --- the baton -------------------------------------------------------------------------------

void Scheduler::giveLocked(Participant* p) {
    unqueueLocked(p);
    holder_ = p;
    p->state = Participant::State::running;
    // This launch runs with mutex_ held, so it must neither take the lock nor wait for a thread
    // that needs it. The new thread's begin(p) blocks until the lock is free.
    if (p->launch) {
        // First baton of new work: put it on a thread now; that thread finds the baton its own.
        std::exchange(p->launch, nullptr)(p);
        return;
    }
    p->cv.notify_all();
}

void Scheduler::advanceToLocked(double t) {
    // The clock never goes back. Unmanaged waiters are notified each time to compare their
    // deadlines with it.
    if (t > now_)
        now_ = t;
    unmanagedCv_.notify_all();
}

void Scheduler::applyIdleLocked() {
    // Needs idleSinceReal_ to be set. Real time counts only up to the earliest wake: from 10 with
    // 3 s elapsed, a front at 12 gives 12, a front at 15 gives 13.
    double elapsed = realNow() - *idleSinceReal_;
    idleSinceReal_.reset();
    double target = now_ + std::max(0.0, elapsed);
    if (Participant* best = frontLocked(); best && best->wake < target)
        target = best->wake;
    advanceToLocked(target);
}

// Called with nobody holding the baton: gives it to the next participant, or moves the clock.
void Scheduler::dispatchLocked(Lock&) {
    if (shutdown_)
        return;
    if (idleSinceReal_)
        applyIdleLocked();
    timekeeper_ = nullptr;
    Participant* best = frontLocked();
    // Nothing queued: the clock follows real time if an external call is running, otherwise it
    // stands still until a signal.
    if (!best) {
        if (externals_ > 0)
            idleSinceReal_ = realNow();
        return;
    }
    if (best->wake <= now_) {
        giveLocked(best);
        return;
    }
    if (externals_ > 0) {
        // Something outside is working: time follows the real clock until it returns or the
        // earliest waiter's time comes; that waiter keeps the time meanwhile.
        idleSinceReal_ = realNow();
        timekeeper_ = best;
        // Wakes the timekeeper from its plain wait in acquireLocked, so that it sleeps until its
        // own time instead.
        best->cv.notify_all();
        return;
    }
    advanceToLocked(best->wake);
    giveLocked(best);
}

void Scheduler::acquireLocked(Lock& lock, Participant* p) {
    for (;;) {
        if (holder_ == p)
            return;
        // In teardown the caller goes on without the baton.
        if (shutdown_) {
            p->state = Participant::State::running;
            return;
        }
        if (timekeeper_ == p && idleSinceReal_) {
            // Maps the virtual wake time to the real clock: idle since real 1000 with the clock at
            // 5 and a wake at 7 gives 1002.
            double realDeadline = *idleSinceReal_ + (p->wake - now_);
            p->cv.wait_until(lock, realTimePoint(realDeadline));
            // All is checked again, because while p slept another participant may have got the
            // baton or a new idle period may have begun. The clock then lands exactly on p->wake,
            // not on the slightly later real time.
            if (!holder_ && timekeeper_ == p && idleSinceReal_ && realNow() >= realDeadline) {
                idleSinceReal_.reset();
                timekeeper_ = nullptr;
                advanceToLocked(p->wake);
                giveLocked(p);
            }
            continue;
        }
        // The ten seconds only pace the stall check; a hand-off notifies p and ends the wait
        // early.
        if (p->cv.wait_for(lock, std::chrono::seconds(10)) == std::cv_status::timeout && !holder_ &&
            !timekeeper_ && externals_ == 0 && !warnedStall_) {
            // Every thread waits for a signal and nothing can move the clock: only a thread the
            // runtime did not start can help now. Usually a test waiting on itself.
            warnedStall_ = true;
            std::fprintf(stderr,
                         "tovelin runtime: the virtual clock is stalled: every runtime thread "
                         "waits for a signal without a time limit\n");
        }
    }
}

}  // namespace tovelin::platform::detail
