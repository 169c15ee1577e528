/*
 * Runs blocking work on background threads, a global queue, coroutines and the main loop, and
 * checks what finishes, in which order and at what time. Most tests use a virtual clock, where a
 * two-second wait moves the loop's time by exactly two, so times are compared as exact values; the
 * real-clock tests check results only. Work is started first, then the main thread blocks or runs
 * the loop to let it proceed, and the results are read from captured locals. Since those locals
 * are captured by reference, a test has to run its work to the end before they go out of scope.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "RuntimeTestSupport.h"

namespace tovelin::platform {
namespace {

using testing::VirtualLoopTest;
using ThreadsTest = VirtualLoopTest;
using Strings = std::vector<std::string>;

TEST_F(ThreadsTest, ABackgroundStallTripsATwoSecondSemaphoreWatchdog) {
    struct Row {
        const char* name;
        double work;
        bool signalled;
        double returnsAt;
    };
    // The 10 s body outlasts the 2 s watchdog, so the wait gives up at 2 with false; the 1 s body
    // signals first and the wait returns true at 1.
    const Row rows[] = {{"stalled drag body", 10, false, 2}, {"prompt drag body", 1, true, 1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Both rows share one loop whose clock keeps going, so times are taken relative to the
        // row's start.
        auto rowStart = loop->now();
        Semaphore done;
        auto body = background([&] {
            blockingSleep(seconds(row.work));
            done.signal();
        });
        bool ok = done.wait(seconds(2));  // the main thread blocks, as the drag hop does
        EXPECT_EQ(ok, row.signalled);
        EXPECT_DOUBLE_EQ((loop->now() - rowStart).count(), row.returnsAt);
        // The stalled body still has 8 s to sleep and then signals `done`, a local of this row; it
        // must finish before the row ends.
        loop->runUntil([&] { return body.isDone(); }, seconds(20));
    }
}

TEST_F(ThreadsTest, ThreeBlockedBackgroundChildrenCostOneWaitNotThree) {
    std::vector<bool> answers;
    double endedAt = -1;
    spawn([&]() -> Async<void> {
        TaskGroup<bool> group;
        for (int i = 0; i < 3; ++i) {
            // Each child blocks its thread on a semaphore that nobody signals. Were the children
            // to share one thread, the three waits would add up to 6 s.
            group.addBackground([] {
                Semaphore never;
                return never.wait(seconds(2));
            });
        }
        for (;;) {
            // An empty optional means that the group has no children left. `!r` tests for that and
            // not for the answer, so a false answer is still collected.
            std::optional<bool> r = co_await group.next();
            if (!r)
                break;
            answers.push_back(*r);
        }
        endedAt = elapsed();
    });
    // Long enough for a one-after-another run to finish too, which would then show as an `endedAt`
    // of 6 and not as a missing value.
    loop->runFor(seconds(10));
    EXPECT_EQ(answers, (std::vector<bool>{false, false, false}));
    EXPECT_DOUBLE_EQ(endedAt, 2);
}

// What the lifetime tests count: work on the runtime's threads from its start to its end,
// blocked or not; the main thread is no work.
TEST_F(ThreadsTest, LiveWorkIsCountedFromItsStartToItsEnd) {
    EXPECT_EQ(loop->liveWorkCount(), 0u);
    auto body = background([] { blockingSleep(seconds(1)); });
    globalQueue().async([] { blockingSleep(seconds(2)); });
    EXPECT_EQ(loop->liveWorkCount(), 2u);
    loop->runFor(seconds(1.5));
    EXPECT_TRUE(body.isDone());
    // At 1.5 s the first piece has ended at 1, while the queue's item sleeps until 2 and still
    // counts.
    EXPECT_EQ(loop->liveWorkCount(), 1u);
    loop->runFor(seconds(1));
    EXPECT_EQ(loop->liveWorkCount(), 0u);
}

TEST_F(ThreadsTest, SyncOnMainFromAWorkerWhileMainIsInANestedRun) {
    const auto mainId = std::this_thread::get_id();
    bool served = false;
    Task<int> worker = background([&] {
        blockingSleep(seconds(1));
        EXPECT_FALSE(isMainThread());
        // Blocks the worker until the main thread has run the lambda, then carries its return
        // value back.
        std::optional<int> v = syncOnMain([&] {
            EXPECT_EQ(std::this_thread::get_id(), mainId);
            // The outer `runFor` is depth 1 and the `runUntil` inside the posted piece is depth 2,
            // so the worker is served by the inner run.
            EXPECT_EQ(loop->runDepth(), 2);
            served = true;
            return 5;
        });
        return v.value_or(-1);
    });
    loop->post([&] {
        // The outer run cannot go on until this piece returns, so the nested run has to serve the
        // worker itself. The worker asks at 1 s, which ends the run at 1.
        EXPECT_TRUE(loop->runUntil([&] { return served; }, seconds(5)));
        note(fmt::format("nested run returned @{}", elapsed()));
    });
    loop->runFor(seconds(2));
    EXPECT_EQ(takeTrace(), Strings{"nested run returned @1"});
    EXPECT_EQ(worker.result(), 5);
    // The main thread cannot wait for itself to serve the call, so the lambda has to run on the
    // spot.
    EXPECT_EQ(syncOnMain([] { return 3; }), 3) << "inline on main";
}

TEST_F(ThreadsTest, GlobalQueueItemsAreCancellableUntilTheyStart) {
    struct Row {
        const char* name;
        double cancelAt;  // < 0: never
        bool runs;
    };
    // The item starts at 1 s and sleeps until 2 s: a cancel at 0.5 comes before its start, one at
    // 1.5 in the middle of its sleep.
    const Row rows[] = {
        {"not cancelled", -1, true},
        {"cancelled before start", 0.5, false},
        {"cancelled after start", 1.5, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto rowStart = loop->now();
        bool finished = false;
        bool sawCancel = false;
        double startedAt = -1;
        WorkItem item = globalQueue().after(seconds(1), [&] {
            startedAt = (now() - rowStart).count();
            EXPECT_FALSE(isMainThread());
            blockingSleep(seconds(1));
            // Read after the sleep, so that a cancel at 1.5 is already visible. Cancelling does
            // not break off the item: it still reaches `finished`.
            sawCancel = isCancelled();
            finished = true;
        });
        if (row.cancelAt >= 0) {
            loop->runFor(seconds(row.cancelAt));
            item.cancel();
        }
        // Carries each row past 2 s, when a started item ends, so nothing touches the row's locals
        // after they are gone.
        loop->runFor(seconds(3));
        EXPECT_EQ(finished, row.runs);
        EXPECT_EQ(item.hasStarted(), row.runs);
        EXPECT_EQ(item.isCancelled(), row.cancelAt >= 0);
        EXPECT_EQ(sawCancel, row.runs && row.cancelAt >= 0) << "a started item sees its cancel";
        // An item that never ran leaves `startedAt` at -1.
        if (row.runs) {
            EXPECT_DOUBLE_EQ(startedAt, 1);
        }
    }
}

TEST_F(ThreadsTest, SemaphoresCountAndServeWaitersInArrivalOrder) {
    // The first two waits take the two units without delay, even with a zero timeout. The third
    // finds none left and times out after 1 s, so the elapsed time is 1 and not 2.
    Semaphore two(2);
    EXPECT_TRUE(two.wait(seconds(0)));
    EXPECT_TRUE(two.wait(seconds(1)));
    EXPECT_FALSE(two.wait(seconds(1)));
    EXPECT_DOUBLE_EQ(elapsed(), 1);

    Semaphore gate;
    for (int i = 1; i <= 3; ++i) {
        // `i` is copied because the loop goes on changing it before the item runs.
        globalQueue().async([&, i] {
            blockingSleep(seconds(0.1 * i));  // arrive in order 1, 2, 3
            gate.wait();
            note(fmt::format("waiter {}", i));
        });
    }
    // By 1 s all three are waiting, having arrived at 0.1, 0.2 and 0.3; only then are the signals
    // given.
    loop->runFor(seconds(1));
    for (int i = 0; i < 3; ++i)
        gate.signal();
    loop->runFor(seconds(1));
    EXPECT_EQ(takeTrace(), (Strings{"waiter 1", "waiter 2", "waiter 3"}));
}

TEST_F(ThreadsTest, BlockingSleepOnMainLetsOtherThreadsRunAndCostsItsTime) {
    background([&] {
        note(fmt::format("worker @{}", elapsed()));
        blockingSleep(seconds(0.5));
        note(fmt::format("worker again @{}", elapsed()));
    });
    // Nobody runs the loop here: the main thread's own sleep is what lets the worker start at 0
    // and wake at 0.5.
    blockingSleep(seconds(1));
    note(fmt::format("main @{}", elapsed()));
    EXPECT_EQ(takeTrace(), (Strings{"worker @0", "worker again @0.5", "main @1"}));
}

TEST_F(ThreadsTest, ExternalWaitHandsTheBatonOverForARealBlockingCall) {
    // The gate opens from main-loop work, now or after 20 ms; that work only runs if the worker
    // gave the baton up, and the timed one only if the clock follows real time meanwhile.
    for (double delay : {0.0, 0.02}) {
        SCOPED_TRACE(delay);
        auto rowStart = loop->now();
        std::promise<void> released;
        std::future<void> gate = released.get_future();
        Task<void> worker = background([&] {
            // The runtime knows nothing of a `std::future`. A bare `gate.wait()` would keep the
            // baton, and the main-loop work that opens the gate could not run.
            externalWait([&] { gate.wait(); });
            note("external call returned");
        });
        loop->postAfter(seconds(delay), [&] {
            // Noted before the release, so the order of the two trace entries is fixed.
            note("main released it");
            released.set_value();
        });
        loop->runUntil([&] { return worker.isDone(); }, seconds(5));
        EXPECT_EQ(takeTrace(), (Strings{"main released it", "external call returned"}));
        double took = (loop->now() - rowStart).count();
        // Real time passes during the external call, so the duration is only bounded and not
        // compared exactly.
        EXPECT_GE(took, delay);
        EXPECT_LT(took, 1.0);
    }
}

TEST_F(ThreadsTest, WorkOnAThreadOfItsOwnIsAnOrdinaryBlockingParticipant) {
    // Its thread is no pooled worker: background work started while it blocks gets another one,
    // and its result and its waits follow the clock as background work does.
    std::thread::id ownThread;
    Task<int> own = onOwnThread([&] {
        ownThread = std::this_thread::get_id();
        blockingSleep(seconds(3));
        return 7;
    });
    std::thread::id worker;
    Task<void> other = background([&] { worker = std::this_thread::get_id(); });
    loop->runUntil([&] { return other.isDone(); }, seconds(1));
    EXPECT_FALSE(own.isDone());
    loop->runUntil([&] { return own.isDone(); }, seconds(10));
    EXPECT_EQ(*own.result(), 7);
    // A thread id may be reused once its thread has ended, but the first thread is still asleep
    // when the worker records its own, so the two must differ.
    EXPECT_NE(ownThread, worker);
    EXPECT_NE(ownThread, std::this_thread::get_id());
    EXPECT_DOUBLE_EQ(elapsed(), 3);
}

// Builds a loop of its own and returns the trace, each entry stamped with the virtual time to two
// decimals, so that two runs can be compared entry by entry.
Strings runBusyScenario() {
    auto loop = MainLoop::makeVirtual();
    std::mutex m;
    Strings trace;
    auto note = [&](std::string what) {
        // Workers, the queue's item, the coroutine and the timer all append to the one trace.
        std::lock_guard lock(m);
        trace.push_back(fmt::format("{:.2f} {}", now().time_since_epoch().count(), what));
    };
    Semaphore produced;
    for (int i = 0; i < 3; ++i) {
        background([&, i] {
            for (int k = 0; k < 3; ++k) {
                // The steps are 0.3, 0.6 and 0.9 s long, so the workers end at 0.9, 1.8 and 2.7.
                // Several wake at the same moment, for example at 0.9, and the order among them
                // has to repeat as well.
                blockingSleep(seconds(0.3 * (i + 1)));
                note(fmt::format("worker {} step {}", i, k));
                produced.signal();
            }
        });
    }
    globalQueue().async([&] {
        // Nine rounds match the three signals from each of three workers.
        for (int k = 0; k < 9; ++k) {
            bool got = produced.wait(seconds(5));
            note(fmt::format("collected {}", got));
        }
    });
    spawn([&]() -> Async<void> {
        for (int k = 0; k < 4; ++k) {
            bool slept = co_await sleep(seconds(0.3));
            note(fmt::format("task {}", slept));
        }
    });
    Timer timer = loop->scheduleRepeating(seconds(0.6), [&] { note("timer"); });
    loop->runFor(seconds(3));
    timer.cancel();
    return trace;
}

TEST(ThreadsDeterminism, TheSameScenarioRunTwiceGivesTheSameTrace) {
    Strings first = runBusyScenario();
    Strings second = runBusyScenario();
    // Nine worker steps, nine collected signals, four task steps, and five timer firings at 0.6,
    // 1.2, 1.8, 2.4 and 3.0, the last one right at the end of the run.
    EXPECT_EQ(first.size(), 9u + 9u + 4u + 5u);
    EXPECT_EQ(first, second);
}

TEST(ThreadsRealClock, BackgroundWorkAndSemaphoresRunFreeOnARealLoop) {
    auto loop = MainLoop::makeReal();
    Semaphore done;
    Task<int> t = background([&] {
        done.signal();
        return 9;
    });
    // The main thread blocks without running the loop, so the worker has to get on without it.
    EXPECT_TRUE(done.wait(seconds(10)));
    EXPECT_TRUE(loop->runUntil([&] { return t.isDone(); }, seconds(10)));
    EXPECT_EQ(t.result(), 9);
}

// A worker takes the pieces queued behind its own, so the pool must notice when it cannot: when
// its piece blocks, when it spins without blocking, and when the main thread waits for what it
// posted while it goes on working. One case at a time, so that no other worker comes to the
// rescue by chance.
TEST(ThreadsRealClock, WorkQueuedBehindAStuckWorkerStillRuns) {
    auto loop = MainLoop::makeReal();
    // Shorter than the idle time after which a parked worker would look at the queue anyway.
    const auto spinUntil = [](const std::atomic<bool>& flag) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (!flag && std::chrono::steady_clock::now() < limit) {
        }
        return flag.load();
    };
    // Runs the loop until both pieces are done; a missing result counts as a failure.
    const auto finish = [&](Task<bool>& first, Task<bool>& second) {
        EXPECT_TRUE(loop->runUntil([&] { return first.isDone() && second.isDone(); }, seconds(20)));
        return first.result().value_or(false) && second.result().value_or(false);
    };

    Semaphore signal;
    // Only the second piece gives the signal. Held up behind this one, it would come too late: the
    // wait would time out after 10 s and answer false.
    Task<bool> blocks = background([&] { return signal.wait(seconds(10)); });
    Task<bool> unblocks = background([&] {
        signal.signal();
        return true;
    });
    EXPECT_TRUE(finish(blocks, unblocks)) << "a blocked piece held up the one behind it";

    std::atomic<bool> released{false};
    Task<bool> spins = background([&] { return spinUntil(released); });
    Task<bool> releases = background([&] {
        released = true;
        return true;
    });
    EXPECT_TRUE(finish(spins, releases)) << "a spinning piece held up the one behind it";

    // With a piece queued behind its own, the worker puts the main thread's wake off.
    std::atomic<bool> mainRan{false};
    // Filled in by the worker, so it is read only after `waitsForMain` is done.
    std::optional<Task<bool>> behind;
    Task<bool> waitsForMain = background([&] {
        // Queued before the post, so that the worker already has a piece behind its own when it
        // posts to the main thread.
        behind = background([] { return true; });
        loop->post([&] { mainRan = true; });
        return spinUntil(mainRan);
    });
    // Waits for the first piece alone, because `*behind` may not be touched before that piece has
    // set it.
    EXPECT_TRUE(loop->runUntil([&] { return waitsForMain.isDone(); }, seconds(20)));
    ASSERT_TRUE(behind.has_value());
    EXPECT_TRUE(finish(waitsForMain, *behind)) << "main slept through what a busy worker posted";
}

}  // namespace
}  // namespace tovelin::platform
