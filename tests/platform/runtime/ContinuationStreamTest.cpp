/*
 * Covers the two ways of handing values to a suspended coroutine from outside: a continuation,
 * which takes one value, and a stream, which takes many and then ends. Both are driven on a
 * virtual loop, so sleeps of seconds pass on its clock. The stream rows share one consumer and
 * differ in how the stream ends, which decides what was read and which reason the termination
 * handler gets. The death test fixes the limit of one waiting task for each stream.
 */
#include <gtest/gtest.h>

#include "RuntimeTestSupport.h"

namespace tovelin::platform {
namespace {

using testing::VirtualLoopTest;
using ContinuationTest = VirtualLoopTest;
using StreamTest = VirtualLoopTest;

TEST_F(ContinuationTest, ResumedExactlyOnceFromAnyThread) {
    struct Row {
        const char* name;
        bool fromBackground;
    };
    for (const Row& row : {Row{"from a worker", true}, Row{"inside the start function", false}}) {
        SCOPED_TRACE(row.name);
        std::vector<bool> resumes;
        std::optional<int> got;
        spawn([&]() -> Async<void> {
            int v = co_await withContinuation<int>([&](Continuation<int> c) {
                // The continuation is captured by copy, so both calls, and the copy of this lambda
                // that goes to the worker, address the same pending await.
                auto twice = [&resumes, c] {
                    resumes.push_back(c.resume(1));
                    resumes.push_back(c.resume(2));
                };
                if (row.fromBackground) {
                    background([twice] {
                        blockingSleep(seconds(1));
                        twice();
                    });
                } else {
                    // Here the value arrives while the start function is still running, before
                    // withContinuation has returned to the coroutine, and the await must still
                    // deliver it.
                    twice();
                }
            });
            got = v;
        });
        loop->runFor(seconds(2));
        EXPECT_EQ(got, 1);
        // The first resume wins and returns true. The second returns false and its value 2 is
        // dropped, which is why got holds 1.
        EXPECT_EQ(resumes, (std::vector<bool>{true, false}));
    }
}

TEST_F(StreamTest, ValuesArriveInOrderAndTheTerminationHandlerRunsOnce) {
    struct Row {
        const char* name;
        int ending;  // 0 finish by the producer, 1 cancel the consumer task, 2 drop every handle
        std::vector<int> read;
        StreamTermination why;
    };
    const Row rows[] = {
        {"finished", 0, {1, 2, 3}, StreamTermination::finished},
        {"consumer cancelled", 1, {1, 2}, StreamTermination::cancelled},
        {"dropped", 2, {1, 2}, StreamTermination::cancelled},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<StreamTermination> endings;
        std::vector<int> read;
        // Held in an optional so that the last row can destroy the test's own handle in the middle
        // of the test.
        std::optional<Stream<int>> stream(std::in_place);
        stream->onTermination([&](StreamTermination why) { endings.push_back(why); });
        Task<void> consumer = spawn(
            [&read](Stream<int> s) -> Async<void> {
                for (;;) {
                    std::optional<int> v = co_await s.next();
                    if (!v)
                        co_return;
                    read.push_back(*v);
                }
            },
            *stream);
        stream->yield(1);
        stream->yield(2);
        // Lets the consumer read 1 and 2 and suspend in next() before the ending is applied, so
        // each row ends a stream that has a waiting reader.
        loop->runUntilIdle();
        switch (row.ending) {
            case 0:
                stream->yield(3);
                stream->finish();
                // After finish a yield is refused and 4 never reaches the reader, while 3, yielded
                // before it, is still read.
                EXPECT_FALSE(stream->yield(4));
                break;
            case 1:
                consumer.cancel();
                break;
            case 2:
                stream.reset();
                loop.reset();  // the consumer's frame, holding the last handle, goes with the loop
                loop = MainLoop::makeVirtual();
                break;
        }
        loop->runUntilIdle();
        EXPECT_EQ(read, row.read);
        EXPECT_EQ(endings, std::vector<StreamTermination>{row.why});
        // In the dropped row the consumer's frame was destroyed with the old loop and did not run
        // to its end, so completion is checked for the other two rows.
        if (row.ending != 2) {
            EXPECT_TRUE(consumer.isDone());
        }
    }
}

TEST(StreamDeath, TwoTasksAwaitingOneStreamIsAnError) {
    // The threadsafe style runs the test binary again for the child process instead of going on
    // from a fork, which matters where threads may exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            auto loop = MainLoop::makeVirtual();
            Stream<int> stream;
            for (int i = 0; i < 2; ++i) {
                // Nothing is ever yielded, so the first task stays suspended in next() and the
                // second one's next() on the same stream sets off the error.
                spawn(
                    [](Stream<int> s) -> Async<void> {
                        std::optional<int> v = co_await s.next();
                        (void)v;
                    },
                    stream);
            }
            loop->runFor(seconds(1));
        },
        "two tasks await one stream");
}

}  // namespace
}  // namespace tovelin::platform
