#include <gtest/gtest.h>

#include "RuntimeTestSupport.h"

namespace tovelin::platform {
namespace {

using testing::VirtualLoopTest;
using TaskTest = VirtualLoopTest;
using Strings = std::vector<std::string>;

Async<int> addOneAfter(double delay, int x) {
    bool slept = co_await sleep(seconds(delay));
    (void)slept;
    co_return x + 1;
}

TEST_F(TaskTest, SpawnEnqueuesTasksInOrderAfterWorkAlreadyPosted) {
    loop->post([&] { note("posted before"); });
    spawn([&]() -> Async<void> {
        note("task 1 starts");
        spawn([&]() -> Async<void> {
            note("task 3 starts");
            co_return;
        });
        co_await yield();
        note("task 1 after yield");
    });
    spawn(
        [&](std::string label) -> Async<void> {
            note(label);
            co_return;
        },
        std::string("task 2 starts"));
    note("after spawn");
    loop->runUntilIdle();
    EXPECT_EQ(takeTrace(), (Strings{"after spawn", "posted before", "task 1 starts",
                                    "task 2 starts", "task 3 starts", "task 1 after yield"}));
}

TEST_F(TaskTest, TwoAwaitersOfOneTaskAfterItsHandleFieldWasCleared) {
    struct Owner {
        Task<int> refresh;
        int runs = 0;
    } owner;
    owner.refresh = spawn([&owner]() -> Async<int> {
        ++owner.runs;
        int v = co_await addOneAfter(1, 41);
        co_return v;
    });
    std::vector<int> got;
    for (int i = 0; i < 2; ++i) {
        spawn(
            [&got](Task<int> joined) -> Async<void> {
                int v = co_await joined;
                got.push_back(v);
            },
            owner.refresh);
    }
    loop->runUntilIdle();
    owner.refresh = {};  // the owner lets go of its handle: the task runs on
    loop->runFor(seconds(2));
    EXPECT_EQ(got, (std::vector<int>{42, 42}));
    EXPECT_EQ(owner.runs, 1);
    EXPECT_EQ(loop->liveTaskCount(), 0u);
}

TEST_F(TaskTest, CancellingTheAwaiterDoesNotReachTheAwaitedAndViceVersa) {
    struct Row {
        const char* name;
        bool cancelAwaiter;
        // What each side's sleep answered, and when the awaiter finished.
        bool awaitedSleptFully;
        bool awaiterSeesCancelled;
        double awaiterDoneAt;
    };
    const Row rows[] = {
        {"cancel the awaiter", true, true, true, 3},
        {"cancel the awaited", false, false, false, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto rowStart = loop->now();
        bool awaitedSlept = false;
        bool awaiterCancelled = false;
        double doneAt = -1;
        Task<bool> awaited = spawn([&]() -> Async<bool> {
            awaitedSlept = co_await sleep(seconds(3));
            co_return awaitedSlept;
        });
        Task<void> awaiter = spawn([&, awaited]() -> Async<void> {
            bool v = co_await awaited;
            (void)v;
            awaiterCancelled = isCancelled();
            doneAt = (loop->now() - rowStart).count();
        });
        loop->runFor(seconds(1));
        (row.cancelAwaiter ? awaiter.cancel() : awaited.cancel());
        loop->runFor(seconds(5));
        EXPECT_EQ(awaitedSlept, row.awaitedSleptFully);
        EXPECT_EQ(awaiterCancelled, row.awaiterSeesCancelled);
        EXPECT_DOUBLE_EQ(doneAt, row.awaiterDoneAt);
        EXPECT_EQ(awaited.isCancelled(), !row.cancelAwaiter);
    }
}

TEST_F(TaskTest, CancellationIsSeenInsideAnAwaitedAsync) {
    struct Seen {
        bool slept = true;
        bool cancelledInside = false;
        bool cancelledAfter = false;
        double at = 0;
    } seen;
    auto inner = [](Seen* s) -> Async<int> {
        s->slept = co_await sleep(seconds(10));
        s->cancelledInside = isCancelled();
        co_return 7;
    };
    Task<void> task = spawn([&]() -> Async<void> {
        int v = co_await inner(&seen);
        EXPECT_EQ(v, 7);
        seen.cancelledAfter = isCancelled();
        seen.at = elapsed();
        // A sleep in an already cancelled task does not wait at all.
        bool again = co_await sleep(seconds(5));
        EXPECT_FALSE(again);
    });
    loop->runFor(seconds(2));
    task.cancel();
    loop->runFor(seconds(1));
    EXPECT_FALSE(seen.slept);
    EXPECT_TRUE(seen.cancelledInside);
    EXPECT_TRUE(seen.cancelledAfter);
    EXPECT_DOUBLE_EQ(seen.at, 2);
    EXPECT_TRUE(task.isDone());
}

TEST_F(TaskTest, AnOwnerDestroyedDuringItsTaskSleepIsNotTouched) {
    struct Service : std::enable_shared_from_this<Service> {
        int ticks = 0;
        static Async<void> poll(std::weak_ptr<Service> weak, std::vector<std::string>* log) {
            for (;;) {
                bool slept = co_await sleep(seconds(1));
                auto self = weak.lock();
                if (!slept || !self) {
                    log->push_back("stopped");
                    co_return;
                }
                ++self->ticks;
                log->push_back("tick");
            }
        }
    };
    auto service = std::make_shared<Service>();
    std::vector<std::string> log;
    spawn(&Service::poll, std::weak_ptr<Service>(service), &log);
    loop->runFor(seconds(2.5));
    service.reset();
    loop->runFor(seconds(2));
    EXPECT_EQ(log, (Strings{"tick", "tick", "stopped"}));
    EXPECT_EQ(loop->liveTaskCount(), 0u);
}

TEST_F(TaskTest, ATaskExecutingIsNotResumedFromANestedRun) {
    spawn([&]() -> Async<void> {
        note("task suspends");
        co_await withContinuation<void>([&](Continuation<void> c) {
            c.resume();
            // Still inside the task's step: a nested run here must not resume it.
            loop->runFor(seconds(1));
            note("nested run returned");
        });
        note("task resumed @" + std::to_string(int(elapsed())));
    });
    loop->runFor(seconds(2));
    EXPECT_EQ(takeTrace(), (Strings{"task suspends", "nested run returned", "task resumed @1"}));
}

TEST_F(TaskTest, LoopItemsServedByANestedRunInsideACancelledTaskHaveNoTaskContext) {
    struct Row {
        const char* name;
        bool timer;  // else posted work
    };
    for (const Row& row : {Row{"posted work", false}, Row{"a timer", true}}) {
        SCOPED_TRACE(row.name);
        struct Seen {
            std::optional<bool> cancelled;
            std::optional<bool> groupBornCancelled;
            Task<bool> background;
        } seen;
        auto item = [&seen] {
            seen.cancelled = isCancelled();
            TaskGroup<int> group;
            seen.groupBornCancelled = group.isCancelled();
            seen.background = background([] {
                blockingSleep(seconds(0.1));
                return isCancelled();
            });
        };
        Task<void> task = spawn([&]() -> Async<void> {
            bool slept = co_await sleep(seconds(10));
            EXPECT_FALSE(slept);
            if (row.timer) {
                loop->postAfter(seconds(0.5), item);
            } else {
                loop->post(item);
            }
            loop->runFor(seconds(1));  // a modal session inside the cancelled task
        });
        loop->runFor(seconds(1));
        task.cancel();
        loop->runFor(seconds(2));
        ASSERT_TRUE(task.isDone());
        EXPECT_EQ(seen.cancelled, false);
        EXPECT_EQ(seen.groupBornCancelled, false);
        EXPECT_EQ(seen.background.result(), false) << "background work joined the task's cancel";
    }
}

TEST_F(TaskTest, OnlyStructuredWorkTakesTheCallersCancellation) {
    enum class Kind { spawned, background, groupChild, groupBackground, globalQueue };
    struct Row {
        const char* name;
        Kind kind;
        bool inherits;
    };
    const Row rows[] = {
        {"spawned task", Kind::spawned, false},
        {"background function", Kind::background, true},
        {"group child", Kind::groupChild, true},
        {"group background child", Kind::groupBackground, true},
        {"global-queue work", Kind::globalQueue, false},
    };
    for (bool cancelledBeforeStart : {true, false}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(::testing::Message()
                         << row.name
                         << (cancelledBeforeStart ? ", caller cancelled first"
                                                  : ", caller cancelled later"));
            auto seen = std::make_shared<std::optional<bool>>();
            auto inTask = [seen]() -> Async<void> {
                bool slept = co_await sleep(seconds(2));
                (void)slept;
                *seen = isCancelled();
            };
            auto onThread = [seen] {
                blockingSleep(seconds(2));
                *seen = isCancelled();
            };
            Task<void> caller = spawn([&, inTask, onThread]() -> Async<void> {
                if (cancelledBeforeStart) {
                    bool slept = co_await sleep(seconds(10));
                    EXPECT_FALSE(slept);
                }
                TaskGroup<void> group;
                switch (row.kind) {
                    case Kind::spawned:
                        spawn(inTask);
                        break;
                    case Kind::background:
                        background(onThread);
                        break;
                    case Kind::groupChild:
                        group.add(inTask);
                        break;
                    case Kind::groupBackground:
                        group.addBackground(onThread);
                        break;
                    case Kind::globalQueue:
                        globalQueue().async(onThread);
                        break;
                }
                co_await group.waitAll();
            });
            loop->runFor(seconds(1));
            caller.cancel();
            loop->runFor(seconds(4));
            EXPECT_EQ(*seen, row.inherits);
        }
    }
}

TEST_F(TaskTest, PlainFunctionsSpawnAsTasks) {
    Task<int> t = spawn([](int a, int b) { return a * b; }, 6, 7);
    EXPECT_FALSE(t.isDone());
    loop->runUntilIdle();
    ASSERT_TRUE(t.isDone());
    EXPECT_EQ(t.result(), 42);
}

}  // namespace

namespace {
struct Probe {
    int* destroyed;
    ~Probe() { ++*destroyed; }
};

Async<int> sleepHoldingAProbe(int* destroyed) {
    Probe inner{destroyed};
    bool slept = co_await sleep(seconds(60));
    co_return slept ? 1 : 0;
}
}  // namespace

TEST(TaskLifetime, LoopTeardownDestroysSuspendedFramesWithoutResumingThem) {
    int destroyed = 0;
    int resumed = 0;
    {
        auto loop = MainLoop::makeVirtual();
        Task<void> never = spawn(
            []() -> Async<void> { co_await withContinuation<void>([](Continuation<void>) {}); });
        for (int i = 0; i < 300; ++i) {
            spawn(
                [&destroyed, &resumed, never](int kind, Stream<int> stream) -> Async<void> {
                    Probe probe{&destroyed};
                    if (kind == 0) {
                        bool slept = co_await sleep(seconds(60));
                        (void)slept;
                    } else if (kind == 1) {
                        std::optional<int> v = co_await stream.next();
                        (void)v;
                    } else if (kind == 2) {
                        co_await never;
                    } else {
                        // Two async functions deep: the inner frame goes too.
                        int v = co_await sleepHoldingAProbe(&destroyed);
                        (void)v;
                    }
                    ++resumed;
                },
                i % 4, Stream<int>{});
        }
        loop->runFor(seconds(1));
        EXPECT_EQ(loop->liveTaskCount(), 301u);
    }
    EXPECT_EQ(destroyed, 300 + 75);
    EXPECT_EQ(resumed, 0);
}

}  // namespace tovelin::platform
