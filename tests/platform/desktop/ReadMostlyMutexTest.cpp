#include "platform/desktop/ReadMostlyMutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <vector>

namespace tovelin::platform::desktop {
namespace {

// Readers on many threads never see a writer's change half made, and the writers all get in.
TEST(ReadMostlyMutex, ReadersSeeWholeChangesAndWritersGetIn) {
    ReadMostlyMutex mutex;
    long a = 0, b = 0;
    std::atomic<bool> torn{false};
    std::atomic<int> writersDone{0};
    constexpr int kWriters = 2, kWrites = 2000;
    std::vector<std::thread> threads;
    for (int r = 0; r < 6; ++r)
        threads.emplace_back([&] {
            while (writersDone.load() < kWriters) {
                std::shared_lock lock(mutex);
                if (a != b)
                    torn = true;
            }
        });
    for (int w = 0; w < kWriters; ++w)
        threads.emplace_back([&] {
            for (int i = 0; i < kWrites; ++i) {
                std::lock_guard lock(mutex);
                ++a;
                ++b;
            }
            ++writersDone;
        });
    for (auto& t : threads)
        t.join();
    EXPECT_FALSE(torn);
    EXPECT_EQ(a, kWriters * kWrites);
}

// A thread that holds the lock shared takes it shared again while a writer waits for it: the
// writer waits for the first hold to end, so making the second wait for the writer would hang.
TEST(ReadMostlyMutex, NestedSharedHoldPassesAWaitingWriter) {
    ReadMostlyMutex mutex;
    std::atomic<bool> wrote{false};
    mutex.lock_shared();
    std::thread writer([&] {
        std::lock_guard lock(mutex);
        wrote = true;
    });
    // Once the writer has announced itself, other threads' new shared holds are refused.
    for (;;) {
        bool refused = false;
        std::thread([&] {
            refused = !mutex.try_lock_shared();
            if (!refused)
                mutex.unlock_shared();
        }).join();
        if (refused)
            break;
        std::this_thread::yield();
    }
    mutex.lock_shared();
    EXPECT_FALSE(wrote);
    mutex.unlock_shared();
    EXPECT_FALSE(wrote);
    mutex.unlock_shared();
    writer.join();
    EXPECT_TRUE(wrote);
}

TEST(ReadMostlyMutex, TryLocksFailWhileTheOtherKindHolds) {
    ReadMostlyMutex mutex;
    {
        std::shared_lock reading(mutex);
        bool took = true;
        std::thread([&] { took = mutex.try_lock(); }).join();
        EXPECT_FALSE(took);
    }
    {
        std::unique_lock writing(mutex);
        bool took = true;
        std::thread([&] { took = mutex.try_lock_shared(); }).join();
        EXPECT_FALSE(took);
    }
    // Both were given back whole: either kind can be taken again.
    EXPECT_TRUE(mutex.try_lock());
    mutex.unlock();
    EXPECT_TRUE(mutex.try_lock_shared());
    mutex.unlock_shared();
}

}  // namespace
}  // namespace tovelin::platform::desktop
