/*
 * Tests the main loop: its clocks, the order in which it serves posted items and timers, and the
 * ways of running it. Most tests use a virtual loop, whose clock advances only when the loop runs
 * or the code blocks in a virtual sleep, so elapsed times can be compared exactly. Work is
 * recorded with note and read back with takeTrace, which also empties the record. The others cover
 * the clocks without a loop, a loop on the real clock, the nesting limit and the count of timer
 * firings kept for each scheduling place.
 */
#include <gtest/gtest.h>

#include <thread>

#include "RuntimeTestSupport.h"

namespace tovelin::platform {
namespace {

using testing::VirtualLoopTest;
using MainLoopTest = VirtualLoopTest;
using Strings = std::vector<std::string>;

TEST_F(MainLoopTest, VirtualClocksStartAtTheFixedDateAndMoveOnlyWithTheLoop) {
    EXPECT_TRUE(loop->isVirtual());
    EXPECT_EQ(wallNow(), MainLoop::defaultVirtualStart());
    EXPECT_EQ(now(), loop->now());
    loop->runFor(seconds(2.5));
    EXPECT_DOUBLE_EQ(elapsed(), 2.5);
    EXPECT_DOUBLE_EQ(wallNow().timeIntervalSince(MainLoop::defaultVirtualStart()), 2.5);

    // A changed calendar date moves the wall clock only.
    loop->setWallNow(Date::fromReference(1000));
    loop->runFor(seconds(1));
    EXPECT_DOUBLE_EQ(wallNow().sinceReferenceDate, 1001);
    // The elapsed time goes on from 2.5 to 3.5 as if the date had not been changed, so intervals
    // must be measured with this clock and not with the wall clock.
    EXPECT_DOUBLE_EQ(elapsed(), 3.5);
}

TEST(MainLoopClock, WithoutALoopTheClocksAreReal) {
    Instant a = now();
    Instant b = now();
    EXPECT_LE(a, b);
    EXPECT_GT(wallNow().sinceReferenceDate, 7e8);  // after 2023
    EXPECT_EQ(MainLoop::current(), nullptr);
}

TEST_F(MainLoopTest, PostedWorkAndTimersRunInOrder) {
    loop->post([&] { note("post 1"); });
    loop->postAfter(seconds(0), [&] { note("after 0"); });
    loop->postAfter(seconds(2), [&] { note("after 2 @" + std::to_string(int(elapsed()))); });
    loop->postAfter(seconds(1), [&] {
        note("after 1");
        loop->post([&] { note("posted by timer"); });
    });
    loop->post([&] { note("post 2"); });
    EXPECT_TRUE(takeTrace().empty()) << "posting never runs work inline";
    loop->runFor(seconds(3));
    // Posted items that are ready go ahead of a timer that is due, even one with no delay: "post
    // 2" was queued after the zero timer and still runs before it. The item posted by the timer at
    // 1 s runs before the clock moves on to 2 s.
    EXPECT_EQ(takeTrace(),
              (Strings{"post 1", "post 2", "after 0", "after 1", "posted by timer", "after 2 @2"}));
}

TEST_F(MainLoopTest, TimersCancelAndRepeatingTimersSkipMissedFirings) {
    int oneShot = 0;
    Timer cancelled = loop->postAfter(seconds(1), [&] { ++oneShot; });
    EXPECT_TRUE(cancelled.isValid());
    cancelled.cancel();
    EXPECT_FALSE(cancelled.isValid());

    std::vector<double> firings;
    Timer repeating = loop->scheduleRepeating(seconds(1), [&] { firings.push_back(elapsed()); });
    loop->runFor(seconds(2.5));
    EXPECT_EQ(firings, (std::vector<double>{1, 2}));

    // The main thread blocks for 3.2 s: the firings it missed are skipped, the phase is kept.
    blockingSleep(seconds(3.2));
    loop->runFor(seconds(1.5));
    // The clock goes from 2.5 to 5.7 while blocked, past the firings due at 3, 4 and 5. They
    // collapse into one late firing at 5.7, and the next come at 6 and 7 rather than 6.7, because
    // the phase counts from the start. The run ends at 7.2.
    EXPECT_EQ(firings, (std::vector<double>{1, 2, 5.7, 6, 7}));
    repeating.cancel();
    loop->runFor(seconds(5));
    EXPECT_EQ(firings.size(), 5u);
    EXPECT_EQ(oneShot, 0);

    Timer fired = loop->postAfter(seconds(1), [] {});
    loop->runFor(seconds(1));
    // A one-shot timer turns invalid by firing as well as by being cancelled.
    EXPECT_FALSE(fired.isValid());
}

TEST_F(MainLoopTest, RunUntilRunOnceAndRunUntilIdle) {
    bool flag = false;
    loop->postAfter(seconds(1.5), [&] { flag = true; });
    // The limit of 5 s is only a ceiling: the run stops at 1.5, when the condition turns true. The
    // next call never sees its condition hold, so it spends its full 2 s and returns false at 3.5.
    EXPECT_TRUE(loop->runUntil([&] { return flag; }, seconds(5)));
    EXPECT_DOUBLE_EQ(elapsed(), 1.5);
    EXPECT_FALSE(loop->runUntil([] { return false; }, seconds(2)));
    EXPECT_DOUBLE_EQ(elapsed(), 3.5);

    // runOnce serves one item, or returns at its date.
    loop->post([&] { note("a"); });
    loop->post([&] { note("b"); });
    EXPECT_TRUE(loop->runOnce(loop->now() + seconds(0.05)));
    EXPECT_EQ(takeTrace(), Strings{"a"});
    EXPECT_TRUE(loop->runOnce(loop->now() + seconds(0.05)));
    // The two calls before found an item ready and left the clock at 3.5. This one finds nothing,
    // waits until its date and returns false at 3.55.
    EXPECT_FALSE(loop->runOnce(loop->now() + seconds(0.05)));
    EXPECT_DOUBLE_EQ(elapsed(), 3.55);

    // runUntilIdle serves what is ready now, and never moves the clock.
    takeTrace();
    loop->post([&] { loop->post([&] { note("chained"); }); });
    loop->postAfter(seconds(1), [&] { note("later"); });
    // The count is 2 because the item posted while serving the first one is served in the same
    // call. The timer one second ahead stays pending.
    EXPECT_EQ(loop->runUntilIdle(), 2u);
    EXPECT_EQ(takeTrace(), Strings{"chained"});
    EXPECT_DOUBLE_EQ(elapsed(), 3.55);
}

TEST_F(MainLoopTest, NestedRunsServeOtherWorkAndKeepTheOuterDeadline) {
    loop->postAfter(seconds(1), [&] {
        note("outer item starts");
        EXPECT_EQ(loop->runDepth(), 1);
        // This run lasts from 1 to 3 and serves the timer due at 2 from inside the outer item. The
        // outer run still ends at 5, since its deadline was fixed at the start and the nested time
        // counts towards it.
        loop->runFor(seconds(2));  // a modal session
        note("outer item ends @" + std::to_string(int(elapsed())));
    });
    loop->postAfter(seconds(2), [&] {
        EXPECT_EQ(loop->runDepth(), 2);
        note("served inside the nested run");
    });
    loop->runFor(seconds(5));
    EXPECT_EQ(takeTrace(),
              (Strings{"outer item starts", "served inside the nested run", "outer item ends @3"}));
    EXPECT_DOUBLE_EQ(elapsed(), 5);
    EXPECT_EQ(loop->runDepth(), 0);
}

TEST_F(MainLoopTest, RunLoopQuitsFromAnotherThread) {
    // run has no deadline, so only quit can end it. The call comes from a worker, where
    // MainLoop::current() must still find this loop.
    loop->postAfter(seconds(3), [] { globalQueue().async([] { MainLoop::current()->quit(); }); });
    loop->run();
    EXPECT_DOUBLE_EQ(elapsed(), 3);
}

TEST(MainLoopDeath, NestingBeyondSixteenAsserts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            auto loop = MainLoop::makeVirtual();
            std::function<void()> nest = [&] {
                // Each level posts the next one before it runs the loop again, so the nested run
                // picks it up and goes one deeper until the limit is hit.
                loop->post(nest);
                loop->runFor(seconds(1));
            };
            loop->post(nest);
            loop->runFor(seconds(1));
        },
        "deeper than 16");
}

TEST(MainLoopReal, RealLoopRunsTimersOnTheRealClock) {
    auto loop = MainLoop::makeReal();
    EXPECT_FALSE(loop->isVirtual());
    int fired = 0;
    loop->postAfter(seconds(0.01), [&] { ++fired; });
    std::thread other([&] { loop->post([&] { loop->quit(); }); });
    // The 5 s are real time here and only bound a failing test; normally the wait ends soon after
    // the timer fires at 0.01 s.
    loop->runUntil([&] { return fired == 1; }, seconds(5));
    other.join();
    EXPECT_EQ(fired, 1);
    loop->run();  // the quit posted from the other thread ends it
}

}  // namespace
}  // namespace tovelin::platform

namespace tovelin::platform {
namespace {

TEST(MainLoopWakeups, TimersAndSleepsAreCountedByThePlaceThatScheduledThem) {
    auto loop = MainLoop::makeVirtual();
    // Firings are counted by source line, so each __LINE__ offset must match the distance to the
    // call it names. A line added between one of these constants and its call breaks the expected
    // keys.
    const unsigned repeatingLine = __LINE__ + 1;
    auto repeating = loop->scheduleRepeating(seconds(1), [] {});
    const unsigned onceLine = __LINE__ + 1;
    loop->postAfter(seconds(0.5), [] {});
    const unsigned sleepLine = __LINE__ + 3;
    spawn([]() -> Async<void> {
        for (int i = 0; i < 3; ++i) {
            bool slept = co_await sleep(seconds(0.1));
            (void)slept;
        }
    });
    loop->runFor(seconds(5.5));
    repeating.cancel();
    auto at = [](unsigned line) {
        return "tests/platform/runtime/MainLoopTest.cpp:" + std::to_string(line);
    };
    // In 5.5 s the repeating timer fires at 1, 2, 3, 4 and 5. The sleep is one place in the
    // source, so its three rounds add up under a single key.
    EXPECT_EQ(loop->timerFirings(),
              (std::map<std::string, std::uint64_t>{
                  {at(repeatingLine), 5}, {at(onceLine), 1}, {at(sleepLine), 3}}));
}

}  // namespace
}  // namespace tovelin::platform
