#include <gtest/gtest.h>

#include "RuntimeTestSupport.h"

namespace tovelin::platform {
namespace {

using testing::VirtualLoopTest;
using TaskGroupTest = VirtualLoopTest;

Async<int> answerAfter(double delay, int value) {
    bool slept = co_await sleep(seconds(delay));
    co_return slept ? value : -value;
}

TEST_F(TaskGroupTest, GroupGivesResultsInCompletionOrderAndEndsAfterEveryChild) {
    std::vector<int> results;
    double endedAt = -1;
    spawn([&]() -> Async<void> {
        TaskGroup<int> group;
        group.add(answerAfter, 3.0, 3);
        group.add(answerAfter, 1.0, 1);
        group.addBackground([] {
            blockingSleep(seconds(2));
            return 2;
        });
        for (;;) {
            std::optional<int> r = co_await group.next();
            if (!r)
                break;
            results.push_back(*r);
        }
        endedAt = elapsed();
    });
    loop->runFor(seconds(5));
    EXPECT_EQ(results, (std::vector<int>{1, 2, 3}));
    EXPECT_DOUBLE_EQ(endedAt, 3);
}

TEST_F(TaskGroupTest, ChildrenInheritTheCancellationOfTheTaskThatMadeTheGroup) {
    std::vector<int> results;
    bool backgroundSawCancel = false;
    double endedAt = -1;
    Task<void> task = spawn([&]() -> Async<void> {
        TaskGroup<int> group;
        group.add(answerAfter, 10.0, 1);
        group.addBackground([&] {
            while (!isCancelled())
                blockingSleep(seconds(0.5));
            backgroundSawCancel = true;
            return 2;
        });
        for (;;) {
            std::optional<int> r = co_await group.next();
            if (!r)
                break;
            results.push_back(*r);
        }
        endedAt = elapsed();
    });
    loop->runFor(seconds(2.2));
    task.cancel();
    loop->runFor(seconds(2));
    EXPECT_EQ(results, (std::vector<int>{-1, 2}));
    EXPECT_TRUE(backgroundSawCancel);
    EXPECT_DOUBLE_EQ(endedAt, 2.5);
}

TEST_F(TaskGroupTest, ARaceWhoseLoserIgnoresCancellationStillHoldsTheGroupOpen) {
    struct Row {
        const char* name;
        bool backgroundLoser;
    };
    for (const Row& row : {Row{"background loser", true}, Row{"main-loop loser", false}}) {
        SCOPED_TRACE(row.name);
        auto rowStart = loop->now();
        std::optional<int> winner;
        double answeredAt = -1;
        bool loserFinished = false;
        spawn([&]() -> Async<void> {
            TaskGroup<int> group;
            group.add(answerAfter, 1.0, 1);
            if (row.backgroundLoser) {
                group.addBackground([&] {
                    blockingSleep(seconds(4));  // deaf to cancellation
                    loserFinished = true;
                    return 2;
                });
            } else {
                group.add([&]() -> Async<int> {
                    // A callback-driven wait that cancellation does not end.
                    co_await withContinuation<void>([](Continuation<void> c) {
                        mainLoop().postAfter(seconds(4), [c] { c.resume(); });
                    });
                    loserFinished = true;
                    co_return 2;
                });
            }
            std::optional<int> first = co_await race(group);
            winner = first;
            answeredAt = (loop->now() - rowStart).count();
        });
        loop->runFor(seconds(6));
        EXPECT_EQ(winner, 1);
        EXPECT_TRUE(loserFinished);
        EXPECT_DOUBLE_EQ(answeredAt, 4);
    }
}

TEST_F(TaskGroupTest, FirstMatchWinsThenTheRestAreCancelledAndDrained) {
    struct Row {
        const char* name;
        int atLeast;
        std::optional<int> expected;
        double returnsAt;
        std::vector<int> endings;  // what each child answered, in the order they ended
    };
    const Row rows[] = {
        // 2 wins at 2 s; the 3 s child is cut short, the deaf background one holds on to 2.5 s.
        {"a later child matches", 2, 2, 2.5, {1, 2, -4, 3}},
        {"nothing matches", 10, std::nullopt, 3, {1, 2, 3, 4}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto rowStart = loop->now();
        auto endings = std::make_shared<std::vector<int>>();
        std::optional<int> got = -1;
        double returnedAt = -1;
        spawn([&, endings]() -> Async<void> {
            auto noted = [endings](int delay, int value) -> Async<int> {
                int v = co_await answerAfter(delay, value);
                endings->push_back(v);
                co_return v;
            };
            TaskGroup<int> group;
            group.add(noted, 1, 1);
            group.add(noted, 2, 2);
            group.add(noted, 3, 4);
            group.addBackground([endings] {
                blockingSleep(seconds(2.5));  // deaf to cancellation
                syncOnMain([endings] { endings->push_back(3); });
                return 3;
            });
            const int atLeast = row.atLeast;
            std::optional<int> match =
                co_await firstMatch(group, [atLeast](int v) { return v >= atLeast; });
            got = match;
            returnedAt = (loop->now() - rowStart).count();
            EXPECT_EQ(group.running(), 0);
        });
        loop->runFor(seconds(4));
        EXPECT_EQ(got, row.expected);
        EXPECT_DOUBLE_EQ(returnedAt, row.returnsAt);
        EXPECT_EQ(*endings, row.endings);
    }
}

TEST_F(TaskGroupTest, RaceOfCallablesCancelsTheSlowerOne) {
    std::optional<int> winner;
    spawn([&]() -> Async<void> {
        std::optional<int> w = co_await race(
            []() -> Async<int> {
                int v = co_await answerAfter(5, 5);
                co_return v;
            },
            []() -> Async<int> {
                int v = co_await answerAfter(1, 1);
                co_return v;
            });
        winner = w;
        EXPECT_DOUBLE_EQ(mainLoop().now().time_since_epoch().count(), 1);
    });
    loop->runFor(seconds(6));
    EXPECT_EQ(winner, 1);
}

TEST_F(TaskGroupTest, DeadlineReturnsWhileTheTaskRunsOn) {
    struct Row {
        const char* name;
        double work;
        std::optional<int> expected;
        double returnsAt;
    };
    const Row rows[] = {{"late task", 3, std::nullopt, 1}, {"prompt task", 0.5, 6, 0.5}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto rowStart = loop->now();
        Task<int> work = spawn(answerAfter, row.work, 6);
        std::optional<int> got = -1;
        double returnedAt = -1;
        spawn([&]() -> Async<void> {
            std::optional<int> v = co_await awaitWithDeadline(work, seconds(1));
            got = v;
            returnedAt = (loop->now() - rowStart).count();
        });
        loop->runFor(seconds(1.5));
        EXPECT_EQ(got, row.expected);
        EXPECT_DOUBLE_EQ(returnedAt, row.returnsAt);
        EXPECT_EQ(work.isDone(), row.work < 1.5);
        loop->runFor(seconds(3));
        EXPECT_TRUE(work.isDone()) << "the task ran on to its end";
        EXPECT_FALSE(work.isCancelled());
    }
}

TEST(TaskGroupDeath, AGroupLeftWithChildrenRunningEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (bool backgroundChild : {false, true}) {
        SCOPED_TRACE(backgroundChild ? "background child" : "main-loop child");
        EXPECT_DEATH(
            {
                auto loop = MainLoop::makeVirtual();
                spawn([backgroundChild]() -> Async<void> {
                    TaskGroup<int> group;
                    if (backgroundChild) {
                        group.addBackground([] {
                            blockingSleep(seconds(5));
                            return 2;
                        });
                    } else {
                        group.add(answerAfter, 5.0, 1);
                    }
                    co_return;  // leaves without draining
                });
                loop->runFor(seconds(1));
            },
            "a task group was destroyed with 1 child still running");
    }
}

TEST(TaskGroupDeath, TwoTasksAwaitingOneGroupsNextIsAnError) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            auto loop = MainLoop::makeVirtual();
            auto group = std::make_shared<TaskGroup<int>>();
            for (int i = 0; i < 2; ++i) {
                spawn([group]() -> Async<void> {
                    if (group->running() == 0)
                        group->add(answerAfter, 5.0, 1);
                    std::optional<int> r = co_await group->next();
                    (void)r;
                });
            }
            loop->runFor(seconds(1));
        },
        "two tasks await one task group");
}

}  // namespace
}  // namespace tovelin::platform
