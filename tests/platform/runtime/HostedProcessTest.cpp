// A program's process hosted on the test's loop: its tasks end with it at once, as every thread
// of an exited or killed process ends, while the loop's own work goes on.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "RuntimeTestSupport.h"
#include "platform/runtime/Processes.h"

namespace tovelin::platform {
namespace {

using testing::VirtualLoopTest;

struct SetOnDestruction {
    std::atomic<bool>* flag;
    ~SetOnDestruction() { *flag = true; }
};

/// Counts a tick every 100 ms until cancelled.
Async<void> ticking(std::shared_ptr<std::atomic<int>> ticks) {
    for (;;) {
        bool slept = co_await sleep(seconds(0.1));
        if (!slept)
            co_return;
        ++*ticks;
    }
}

class HostedProcessTest : public VirtualLoopTest {};

TEST_F(HostedProcessTest, ItsTasksEndAtOnceAndTheLoopsOwnGoOn) {
    auto before = std::make_shared<std::atomic<int>>(0);
    spawn(ticking, before);  // the loop's own, spawned before the process began

    const std::uint64_t process = loop->beginProcess();
    auto direct = std::make_shared<std::atomic<int>>(0);
    auto nested = std::make_shared<std::atomic<int>>(0);
    auto posted = std::make_shared<std::atomic<int>>(0);
    auto children = std::make_shared<std::atomic<int>>(0);
    std::atomic<bool> frameGone{false};
    std::atomic<bool> resumedAfterTheEnd{false};
    spawn(ticking, direct);  // the test calling into the program
    spawn([nested]() -> Async<void> {
        spawn(ticking, nested);
        co_return;
    });
    loop->post([posted] { spawn(ticking, posted); });  // an observer delivery, a timer
    spawn([&, children]() -> Async<void> {
        SetOnDestruction guard{&frameGone};
        TaskGroup<void> group;
        group.add(ticking, children);
        group.add(ticking, children);
        co_await group.waitAll();
        resumedAfterTheEnd = true;
    });
    loop->runFor(seconds(1));
    ASSERT_GT(*direct, 0);
    ASSERT_GT(*nested, 0);
    ASSERT_GT(*posted, 0);
    ASSERT_GT(*children, 0);

    loop->endProcess(process);
    EXPECT_TRUE(frameGone) << "the suspended frames go with the process";
    EXPECT_EQ(loop->liveTaskCount(), 1u) << "only the loop's own task is left";
    const int directAtEnd = *direct, nestedAtEnd = *nested, postedAtEnd = *posted,
              childrenAtEnd = *children, beforeAtEnd = *before;

    auto after = std::make_shared<std::atomic<int>>(0);
    spawn(ticking, after);  // spawned after the end: no process's
    loop->runFor(seconds(1));
    EXPECT_EQ(*direct, directAtEnd);
    EXPECT_EQ(*nested, nestedAtEnd);
    EXPECT_EQ(*posted, postedAtEnd);
    EXPECT_EQ(*children, childrenAtEnd);
    EXPECT_FALSE(resumedAfterTheEnd);
    EXPECT_GT(*before, beforeAtEnd);
    EXPECT_GT(*after, 0);
}

TEST_F(HostedProcessTest, BackgroundWorkItStartedSeesTheEndAndHandsBackToNobody) {
    const std::uint64_t process = loop->beginProcess();
    std::atomic<bool> sawCancel{false};
    std::atomic<bool> workEnded{false};
    std::atomic<bool> taskWentOn{false};
    spawn([&]() -> Async<void> {
        int answer = co_await background([&] {
            blockingSleep(seconds(2));  // an Accessibility time-out
            sawCancel = isCancelled();
            workEnded = true;
            return 1;
        });
        taskWentOn = answer == 1;
    });
    loop->runFor(seconds(1));
    loop->endProcess(process);
    EXPECT_EQ(loop->liveTaskCount(), 0u);
    loop->runFor(seconds(2));
    EXPECT_TRUE(workEnded);
    EXPECT_TRUE(sawCancel);
    EXPECT_FALSE(taskWentOn);
    EXPECT_EQ(loop->liveWorkCount(), 0u);
}

TEST_F(HostedProcessTest, AnEndAskedWhileOneOfItsTasksRunsTakesThatTaskAtItsNextSuspension) {
    const std::uint64_t process = loop->beginProcess();
    std::atomic<bool> stepEnded{false};
    std::atomic<bool> resumedAfterTheEnd{false};
    std::atomic<bool> frameGone{false};
    spawn([&]() -> Async<void> {
        SetOnDestruction guard{&frameGone};
        // A termination that the application accepts, served by a nested run of this task.
        mainLoop().post([&] { mainLoop().endProcess(process); });
        mainLoop().runFor(seconds(0.1));
        // Code of a step cannot be stopped half-way: the task runs on to its next suspension.
        stepEnded = true;
        co_await yield();
        resumedAfterTheEnd = true;
    });
    loop->runFor(seconds(2));
    EXPECT_TRUE(stepEnded);
    EXPECT_TRUE(frameGone);
    EXPECT_FALSE(resumedAfterTheEnd);
    EXPECT_EQ(loop->liveTaskCount(), 0u);
}

TEST_F(HostedProcessTest, ItsThreadsKnowTheyEndedAndReachMainNoMore) {
    const std::uint64_t process = loop->beginProcess();
    std::atomic<bool> endedBefore{true}, endedAfter{false}, startedByItEnded{false};
    std::atomic<bool> answeredAfter{true}, ranOnMain{false}, ownWorkEnded{true};
    std::atomic<int> finished{0};
    // Started from a plain loop item (a timer of the program's), as the drag of a move is.
    loop->post([&] {
        globalQueue().async([&] {
            endedBefore = callingProcessEnded();
            blockingSleep(seconds(1));  // the process ends meanwhile
            endedAfter = callingProcessEnded();
            globalQueue().async([&] {  // what it starts after its end is of the same process
                startedByItEnded = callingProcessEnded();
                ++finished;
            });
            answeredAfter = syncOnMain([&] { ranOnMain = true; });
            ++finished;
        });
    });
    loop->runFor(seconds(0.5));
    loop->endProcess(process);
    // The loop's own work, started after the end, belongs to no process.
    globalQueue().async([&] {
        ownWorkEnded = callingProcessEnded();
        ++finished;
    });
    EXPECT_FALSE(callingProcessEnded()) << "main after the end is the loop's own";
    loop->runUntil([&] { return finished == 3; }, seconds(2));
    ASSERT_EQ(finished, 3);
    EXPECT_FALSE(endedBefore);
    EXPECT_TRUE(endedAfter);
    EXPECT_TRUE(startedByItEnded);
    EXPECT_FALSE(answeredAfter) << "syncOnMain from a thread of an ended process answers empty";
    EXPECT_FALSE(ranOnMain);
    EXPECT_FALSE(ownWorkEnded);
    EXPECT_EQ(loop->liveWorkCount(), 0u);
}

}  // namespace
}  // namespace tovelin::platform
