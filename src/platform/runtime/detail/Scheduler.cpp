#include "platform/runtime/detail/Scheduler.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "platform/runtime/detail/Core.h"

namespace tovelin::platform::detail {

namespace {
thread_local Participant* tl_registered = nullptr;
thread_local Participant tl_unregistered;

std::chrono::steady_clock::time_point realTimePoint(double seconds) {
    return std::chrono::steady_clock::time_point(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(seconds)));
}
}  // namespace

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
    if (!virtual_)
        return realNow();
    std::lock_guard lock(mutex_);
    return now_;
}

bool Scheduler::isShutDown() const {
    std::lock_guard lock(mutex_);
    return shutdown_;
}

Participant* Scheduler::self() {
    if (tl_registered && tl_registered->owner == this)
        return tl_registered;
    tl_unregistered.owner = this;
    tl_unregistered.managed = false;
    return &tl_unregistered;
}

Participant* Scheduler::adoptCallingThread() {
    std::lock_guard lock(mutex_);
    auto* p = new Participant;
    p->owner = this;
    p->managed = true;
    p->state = Participant::State::running;
    participants_.push_back(p);
    if (virtual_)
        holder_ = p;
    return p;
}

Participant* Scheduler::addThread() {
    Lock lock(mutex_);
    auto* p = new Participant;
    p->owner = this;
    p->managed = true;
    participants_.push_back(p);
    if (virtual_ && !shutdown_) {
        p->state = Participant::State::waiting;
        p->wake = now_;
        p->seq = nextSeq_++;
        if (!holder_)
            dispatchLocked(lock);
    }
    return p;
}

void Scheduler::begin(Participant* p) {
    Lock lock(mutex_);
    if (!virtual_)
        return;
    acquireLocked(lock, p);
}

void Scheduler::exit(Participant* p) {
    Lock lock(mutex_);
    p->state = Participant::State::exited;
    std::erase(participants_, p);
    if (virtual_ && holder_ == p) {
        holder_ = nullptr;
        dispatchLocked(lock);
    }
    if (timekeeper_ == p)
        timekeeper_ = nullptr;
    shutdownCv_.notify_all();
    if (tl_registered == p)
        tl_registered = nullptr;
    delete p;
}

void Scheduler::release(Participant* p) {
    Lock lock(mutex_);
    std::erase(participants_, p);
    if (holder_ == p)
        holder_ = nullptr;
    if (timekeeper_ == p)
        timekeeper_ = nullptr;
    if (tl_registered == p)
        tl_registered = nullptr;
    delete p;
}

bool Scheduler::wait(Waiter& w, std::optional<double> deadline) {
    Lock lock(mutex_);
    Participant* p = self();
    w.participant = p;
    if (w.signaled)
        return true;
    if (!virtual_ || !p->managed || shutdown_)
        return waitFreeLocked(lock, p, w, deadline);
    if (holder_ != p)
        fatal("runtime: a thread reached a blocking point without the baton");
    p->waiter = &w;
    p->state = Participant::State::waiting;
    p->wake = deadline.value_or(kNever);
    p->seq = nextSeq_++;
    holder_ = nullptr;
    dispatchLocked(lock);
    acquireLocked(lock, p);
    p->waiter = nullptr;
    if (!w.signaled && shutdown_ && !deadline)
        return waitFreeLocked(lock, p, w, deadline);
    return w.signaled;
}

bool Scheduler::waitFreeLocked(Lock& lock, Participant* p, Waiter& w,
                               std::optional<double> deadline) {
    p->waiter = &w;
    p->state = Participant::State::waiting;
    p->wake = deadline.value_or(kNever);
    shutdownCv_.notify_all();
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
    if (virtual_ && p->managed && !shutdown_ && p->state == Participant::State::waiting &&
        p->waiter == &w && holder_ != p) {
        if (p->wake > now_)
            p->wake = now_;
        p->seq = nextSeq_++;
        if (!holder_)
            dispatchLocked(lock);
        return;
    }
    p->cv.notify_all();
    unmanagedCv_.notify_all();
}

void Scheduler::yieldIfOthersRunnable() {
    Lock lock(mutex_);
    if (!virtual_ || shutdown_)
        return;
    Participant* p = self();
    if (holder_ != p)
        return;
    Participant* best = bestWaitingLocked(p);
    if (!best || best->wake > now_)
        return;
    p->state = Participant::State::waiting;
    p->wake = now_;
    p->seq = nextSeq_++;
    p->waiter = nullptr;
    holder_ = nullptr;
    dispatchLocked(lock);
    acquireLocked(lock, p);
}

bool Scheduler::othersRunnable() {
    Lock lock(mutex_);
    if (!virtual_ || shutdown_)
        return false;
    Participant* best = bestWaitingLocked(self());
    return best && best->wake <= now_;
}

void Scheduler::external(const std::function<void()>& call) {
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
        shutdownCv_.notify_all();
        lock.unlock();
        call();
        lock.lock();
        p->state = Participant::State::running;
        return;
    }
    if (holder_ != p)
        fatal("runtime: externalWait without the baton");
    p->state = Participant::State::external;
    ++externals_;
    holder_ = nullptr;
    dispatchLocked(lock);
    lock.unlock();
    call();
    lock.lock();
    --externals_;
    if (!holder_ && idleSinceReal_)
        applyIdleLocked();
    p->state = Participant::State::waiting;
    p->wake = now_;
    p->seq = nextSeq_++;
    p->waiter = nullptr;
    if (!holder_)
        dispatchLocked(lock);
    acquireLocked(lock, p);
}

void Scheduler::shutdown() {
    Lock lock(mutex_);
    shutdown_ = true;
    timekeeper_ = nullptr;
    for (Participant* p : participants_)
        p->cv.notify_all();
    unmanagedCv_.notify_all();
    Participant* me = self();
    shutdownCv_.wait(lock, [&] {
        for (Participant* p : participants_) {
            if (p == me)
                continue;
            if (p->state == Participant::State::external)
                continue;
            if (p->state == Participant::State::waiting && p->wake == kNever && p->waiter &&
                !p->waiter->signaled)
                continue;
            return false;
        }
        return true;
    });
}

// --- the baton -------------------------------------------------------------------------------

Participant* Scheduler::bestWaitingLocked(const Participant* except) const {
    Participant* best = nullptr;
    for (Participant* p : participants_) {
        if (p == except || p->state != Participant::State::waiting || p->wake == kNever)
            continue;
        if (!best || p->wake < best->wake || (p->wake == best->wake && p->seq < best->seq)) {
            best = p;
        }
    }
    return best;
}

void Scheduler::giveLocked(Participant* p) {
    holder_ = p;
    p->state = Participant::State::running;
    p->cv.notify_all();
}

void Scheduler::advanceToLocked(double t) {
    if (t > now_)
        now_ = t;
    unmanagedCv_.notify_all();
}

void Scheduler::applyIdleLocked() {
    double elapsed = realNow() - *idleSinceReal_;
    idleSinceReal_.reset();
    double target = now_ + std::max(0.0, elapsed);
    if (Participant* best = bestWaitingLocked(nullptr); best && best->wake < target) {
        target = best->wake;
    }
    advanceToLocked(target);
}

// Called with nobody holding the baton: gives it to the next participant, or moves the clock.
void Scheduler::dispatchLocked(Lock&) {
    if (shutdown_)
        return;
    if (idleSinceReal_)
        applyIdleLocked();
    timekeeper_ = nullptr;
    Participant* best = bestWaitingLocked(nullptr);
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
        if (shutdown_) {
            p->state = Participant::State::running;
            return;
        }
        if (timekeeper_ == p && idleSinceReal_) {
            double realDeadline = *idleSinceReal_ + (p->wake - now_);
            p->cv.wait_until(lock, realTimePoint(realDeadline));
            if (!holder_ && timekeeper_ == p && idleSinceReal_ && realNow() >= realDeadline) {
                idleSinceReal_.reset();
                timekeeper_ = nullptr;
                advanceToLocked(p->wake);
                giveLocked(p);
            }
            continue;
        }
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
