/*
 * Tests two centres that deliver notifications by different rules. The in-process centre calls
 * matching observers during the post, except that an observer bound to the main queue is deferred
 * when the post comes from another thread. The distributed centre always delivers on a later turn
 * of the loop, keeps a bounded record of what was posted and can also be read as a stream.
 * Observation lasts as long as its ObserverToken, so the tests hold each token in a variable even
 * where they never use it again. The order of log entries is what tells inline from deferred
 * delivery.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "RuntimeTestSupport.h"

namespace tovelin::platform {
namespace {

using testing::VirtualLoopTest;
using NotificationCenterTest = VirtualLoopTest;
using Strings = std::vector<std::string>;

TEST_F(NotificationCenterTest, ANotificationIsHandledBeforeTheStatementAfterItsPost) {
    auto& center = NotificationCenter::defaultCenter();
    // The default centre is the one owned by the current loop, not a separate global one.
    EXPECT_EQ(&center, &loop->notificationCenter());
    Strings log;
    // A main-queue observer posted to from the main thread runs inline, just like the
    // posting-queue one, so both are logged before "terminate", in the order they were added.
    ObserverToken first =
        center.addObserver("TovelinExplicitTerminationRequested", nullptr, NotificationQueue::main,
                           [&](const Notification& n) { log.push_back("first " + n.name); });
    ObserverToken second = center.addObserver(
        "TovelinExplicitTerminationRequested", nullptr, NotificationQueue::posting,
        [&](const Notification&) { log.push_back("second"); });
    center.post("TovelinExplicitTerminationRequested");
    log.push_back("terminate");
    EXPECT_EQ(log, (Strings{"first TovelinExplicitTerminationRequested", "second", "terminate"}));
}

TEST_F(NotificationCenterTest, ObserversMatchByNameAndObjectAndCarryUserInfo) {
    NotificationCenter center;
    int senderA = 0;
    int senderB = 0;
    Strings log;
    auto record = [&](const std::string& who) {
        return [&log, who](const Notification& n) {
            // value throws on JSON that is not an object, so a post made without user info must
            // still carry an object here. It then falls back to "-" for the missing key.
            log.push_back(who + ":" + n.name + ":" + n.userInfo->value("bundleID", "-"));
        };
    };
    // An empty name matches every name, and a null object matches every sender.
    ObserverToken any = center.addObserver("", nullptr, NotificationQueue::posting, record("any"));
    ObserverToken fromA =
        center.addObserver("moved", &senderA, NotificationQueue::posting, record("fromA"));
    ObserverToken moved =
        center.addObserver("moved", nullptr, NotificationQueue::posting, record("moved"));
    center.post("moved", &senderA, {{"bundleID", "com.example.a"}});
    center.post("moved", &senderB);
    center.post("other");
    // The first post reaches all three observers, the second skips fromA because its sender
    // differs, and the third matches only the nameless one: 3 + 2 + 1 = 6 entries, within each
    // post in the order of registration.
    EXPECT_EQ(
        log, (Strings{"any:moved:com.example.a", "fromA:moved:com.example.a",
                      "moved:moved:com.example.a", "any:moved:-", "moved:moved:-", "any:other:-"}));
}

TEST_F(NotificationCenterTest, ObserversRemovedOrAddedDuringAPostMissIt) {
    NotificationCenter center;
    Strings log;
    std::optional<ObserverToken> second;
    std::optional<ObserverToken> third;
    ObserverToken first =
        center.addObserver("n", nullptr, NotificationQueue::posting, [&](const Notification&) {
            log.push_back("first");
            // Removes an observer that this same post has not reached yet. It must be skipped, so
            // the post cannot simply walk through a list of callbacks copied at its start.
            second.reset();
            if (!third) {
                third = center.addObserver("n", nullptr, NotificationQueue::posting,
                                           [&](const Notification&) { log.push_back("third"); });
            }
        });
    second = center.addObserver("n", nullptr, NotificationQueue::posting,
                                [&](const Notification&) { log.push_back("second"); });
    center.post("n");
    first.remove();
    // With first and second gone, this post reaches only third, which was added during the
    // previous post and did not run in it.
    center.post("n");
    EXPECT_EQ(log, (Strings{"first", "third"}));
    // A token may outlive its centre.
    std::optional<NotificationCenter> shortLived(std::in_place);
    ObserverToken outliving = shortLived->addObserver("n", nullptr, NotificationQueue::posting,
                                                      [](const Notification&) {});
    shortLived.reset();
    outliving.remove();
}

TEST_F(NotificationCenterTest, MainQueueObserversRunOnMainWhenPostedElsewhere) {
    auto& center = loop->notificationCenter();
    const auto mainId = std::this_thread::get_id();
    Strings log;
    ObserverToken onMain =
        center.addObserver("n", nullptr, NotificationQueue::main, [&](const Notification&) {
            EXPECT_EQ(std::this_thread::get_id(), mainId);
            log.push_back("main observer");
        });
    ObserverToken inPoster =
        center.addObserver("n", nullptr, NotificationQueue::posting, [&](const Notification&) {
            EXPECT_NE(std::this_thread::get_id(), mainId);
            log.push_back("posting-thread observer");
        });
    // Posting from a worker is what separates the two queues: one observer runs on the worker
    // inside post, the other has to travel to the main thread.
    Task<void> poster = background([&] {
        NotificationCenter::defaultCenter().post("n");
        log.push_back("post returned");
    });
    loop->runUntil([&] { return log.size() == 3; }, seconds(1));
    // "post returned" comes before "main observer" because post queues that delivery and does not
    // wait for it. Code after a post from a worker therefore cannot count on main-queue observers
    // having run.
    EXPECT_EQ(log, (Strings{"posting-thread observer", "post returned", "main observer"}));
}

TEST_F(NotificationCenterTest, TheDistributedCentreDeliversOnALaterTurnAndKeepsThePosts) {
    auto& center = DistributedNotificationCenter::defaultCenter();
    Strings log;
    ObserverToken any =
        center.addObserver("com.apple.accessibility.api", "",
                           [&](const Notification& n) { log.push_back("any " + n.sender); });
    // Here the empty string stands for any name, while the sender must match. In the observer
    // above it is the other way round.
    ObserverToken fromSender =
        center.addObserver("", "com.example.sender",
                           [&](const Notification& n) { log.push_back("from sender " + n.name); });
    center.post("com.apple.accessibility.api", "com.example.sender");
    // This post names no sender and a name nobody observes, so it adds nothing to the log, yet it
    // still appears in the record read below.
    center.post("NSStatusItemSpacingChanged");
    log.push_back("posted");
    loop->runUntilIdle();
    // "posted" comes first although both posts precede it: even on the main thread, delivery waits
    // until the loop runs.
    EXPECT_EQ(log, (Strings{"posted", "any com.example.sender",
                            "from sender com.apple.accessibility.api"}));
    auto posted = center.posted();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].name, "com.apple.accessibility.api");
    EXPECT_EQ(posted[1].name, "NSStatusItemSpacingChanged");
}

TEST_F(NotificationCenterTest, NotificationsAsAStreamEndObservingWhenTheStreamGoes) {
    auto& center = DistributedNotificationCenter::defaultCenter();
    Strings log;
    Task<void> reader = spawn([&]() -> Async<void> {
        Stream<Notification> changes = center.notifications("com.apple.donotdisturb.stateChanged");
        for (int i = 0; i < 2; ++i) {
            std::optional<Notification> n = co_await changes.next();
            if (!n)
                co_return;
            log.push_back(n->name);
        }
    });
    // The stream, and with it the observation, is created inside the reader, so the reader has to
    // run up to its first next() before anything is posted.
    loop->runUntilIdle();
    // One post more than the reader takes. After the second value the coroutine returns and its
    // frame destroys the stream, so the third finds no observer and the log stays at 2.
    for (int i = 0; i < 3; ++i) {
        center.post("com.apple.donotdisturb.stateChanged");
        loop->runUntilIdle();
    }
    EXPECT_EQ(log.size(), 2u);
    EXPECT_TRUE(reader.isDone());
    // The stream went with the reader's frame; posting again reaches nobody and holds nothing.
    center.post("com.apple.donotdisturb.stateChanged");
    // Zero items served shows that the post queued no delivery at all, not merely that no observer
    // reacted.
    EXPECT_EQ(loop->runUntilIdle(), 0u);
}

TEST_F(NotificationCenterTest, TheDistributedCentreKeepsOnlyTheLatestPosts) {
    auto& center = DistributedNotificationCenter::defaultCenter();
    const int total = static_cast<int>(DistributedNotificationCenter::kPostedLimit) + 500;
    for (int i = 0; i < total; ++i)
        center.post("n" + std::to_string(i));
    auto posted = center.posted();
    ASSERT_EQ(posted.size(), DistributedNotificationCenter::kPostedLimit);
    // With 500 posts over the limit, the oldest, n0 to n499, have been dropped and the record
    // starts at n500, still in posting order.
    EXPECT_EQ(posted.front().name, "n500");
    EXPECT_EQ(posted.back().name, "n" + std::to_string(total - 1));
}

}  // namespace
}  // namespace tovelin::platform
