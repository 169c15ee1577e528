#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "RuntimeTestSupport.h"

namespace tovelin::platform {
namespace {

struct SetOnDestruction {
    std::atomic<bool>* flag;
    ~SetOnDestruction() { *flag = true; }
};

TEST(LoopTeardown, ABackgroundChildInATimedWaitEndsBeforeTheFramesGo) {
    std::atomic<bool> frameGone{false};
    std::atomic<bool> childSawFrameGone{true};
    std::atomic<bool> childSawCancel{false};
    {
        auto loop = MainLoop::makeVirtual();
        spawn([&]() -> Async<void> {
            SetOnDestruction guard{&frameGone};
            int answered = 0;  // in the frame: the child writes it after its wait
            TaskGroup<int> group;
            group.addBackground([&] {
                blockingSleep(seconds(6));  // an Accessibility time-out
                childSawFrameGone = frameGone.load();
                childSawCancel = isCancelled();
                answered = 1;
                return 1;
            });
            co_await group.waitAll();
            EXPECT_EQ(answered, 1);
        });
        loop->runFor(seconds(1));  // the loop goes mid-scan
    }
    EXPECT_TRUE(frameGone);
    EXPECT_FALSE(childSawFrameGone) << "the child ran on after its frame was destroyed";
    EXPECT_TRUE(childSawCancel);
}

TEST(LoopTeardown, LoopsThatWaitForCancellationEndWithTheLoop) {
    struct Row {
        const char* name;
        bool fromTask;  // else from a plain loop item
    };
    for (const Row& row : {Row{"started by a task", true}, Row{"started by a loop item", false}}) {
        SCOPED_TRACE(row.name);
        std::atomic<int> ended{0};
        {
            auto loop = MainLoop::makeVirtual();
            auto start = [&ended] {
                auto finished = std::make_shared<Semaphore>();
                background([&ended, finished] {
                    while (!isCancelled())
                        blockingSleep(seconds(0.5));
                    ++ended;
                    finished->signal();
                });
                // A watchdog that only ends when the worker signals.
                globalQueue().async([&ended, finished] {
                    while (!finished->wait(seconds(1))) {
                    }
                    ++ended;
                });
            };
            if (row.fromTask) {
                spawn([start]() -> Async<void> {
                    start();
                    bool slept = co_await sleep(seconds(60));
                    (void)slept;
                });
            } else {
                loop->post(start);
            }
            loop->runFor(seconds(3));
        }
        EXPECT_EQ(ended, 2);
    }
}

TEST(LoopTeardownDeath, AThreadThatDoesNotEndIsReportedByWhereItWasStarted) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            auto loop = MainLoop::makeVirtual();
            loop->setTeardownLimit(seconds(0.05));
            background([] {
                for (;;)
                    blockingSleep(seconds(0.5));  // deaf to cancellation
            });
            loop->runFor(seconds(1));
        },
        "still running .*background work started at "
        "tests/platform/runtime/TeardownTest.cpp:[0-9]+");
}

TEST(LoopTeardown, PendingDeadlinesDoNotKeepTheLoopAlive) {
    std::weak_ptr<detail::LoopCore> core;
    {
        auto loop = MainLoop::makeVirtual();
        core = loop->core();
        Task<void> never = spawn(
            []() -> Async<void> { co_await withContinuation<void>([](Continuation<void>) {}); });
        for (int i = 0; i < 200; ++i) {
            spawn([never]() -> Async<void> {
                bool ended = co_await awaitWithDeadline(never, seconds(60));
                (void)ended;
            });
        }
        loop->runFor(seconds(1));
    }
    EXPECT_TRUE(core.expired());
}

TEST(LoopTeardown, SyncOnMainFromAWorkerOutlivingTheLoopDoesNotRunOnTheWorker) {
    std::atomic<bool> ran{false};
    std::atomic<bool> answered{true};
    {
        auto loop = MainLoop::makeVirtual();
        background([&] {
            blockingSleep(seconds(10));
            std::optional<int> v = syncOnMain([&] {
                ran = true;
                return 1;
            });
            answered = v.has_value();
        });
        loop->runFor(seconds(1));
    }
    EXPECT_FALSE(ran) << "the main-thread work ran on the worker";
    EXPECT_FALSE(answered);
}

}  // namespace
}  // namespace tovelin::platform
