#include <gtest/gtest.h>

#include "RuntimeTestSupport.h"

namespace tovelin::platform {
namespace {

using testing::VirtualLoopTest;
using ObservableTest = VirtualLoopTest;

TEST_F(ObservableTest, ThreeEqualAssignmentsGiveThreeDeliveries) {
    for (Delivery delivery : {Delivery::synchronous, Delivery::mainLoop}) {
        SCOPED_TRACE(delivery == Delivery::synchronous ? "synchronous" : "main loop");
        Published<int> value{5};
        std::vector<int> got;
        Subscription sub = value.subscribe([&](const int& v) { got.push_back(v); },
                                           {.replayCurrent = false, .delivery = delivery});
        value.set(5);
        value.set(5);
        value.set(6);
        value.set(5);
        if (delivery == Delivery::mainLoop) {
            EXPECT_TRUE(got.empty());
            loop->runUntilIdle();
        }
        EXPECT_EQ(got, (std::vector<int>{5, 5, 6, 5})) << "one delivery per assignment, in order";
    }
}

TEST_F(ObservableTest, WillChangeFiresBeforeTheStoreAndSubscribersSeeTheNewValueFirst) {
    struct Model : ObservableObject {
        Published<std::string> title{this, "old"};
    } model;
    std::vector<std::string> log;
    Subscription a = model.objectWillChange().subscribe(
        [&] { log.push_back("object will change: " + model.title.get()); });
    Subscription b = model.title.willChange().subscribe(
        [&] { log.push_back("will change: " + model.title.get()); });
    Subscription c = model.title.subscribe(
        [&](const std::string& v) {
            log.push_back("received " + v + ", stored " + model.title.get());
        },
        {.replayCurrent = true});
    Subscription d = model.title.subscribe(
        [&](const std::string& v) {
            log.push_back("on main " + v + ", stored " + model.title.get());
        },
        {.replayCurrent = false, .delivery = Delivery::mainLoop});
    model.title = "new";
    log.push_back("after set: " + model.title.get());
    loop->runUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{
                       "received old, stored old",  // the replay
                       "will change: old",
                       "object will change: old",
                       "received new, stored old",
                       "after set: new",
                       "on main new, stored new",
                   }));
}

TEST_F(ObservableTest, SubscriptionsEndWhenDestroyedEvenFromTheirOwnCallbackOrBeforeDelivery) {
    Published<int> value{0};
    std::vector<int> got;
    std::optional<Subscription> selfEnding;
    selfEnding = value.subscribe([&](const int& v) {
        got.push_back(v);
        selfEnding.reset();
    });
    value.set(1);
    value.set(2);
    EXPECT_EQ(got, (std::vector<int>{1}));

    std::optional<Subscription> later = value.subscribe(
        [&](const int& v) { got.push_back(v * 100); }, {.delivery = Delivery::mainLoop});
    value.set(3);
    later.reset();  // the queued delivery must not reach it
    loop->runUntilIdle();
    EXPECT_EQ(got, (std::vector<int>{1}));

    // A subscription may outlive what it observed.
    Subscription outliving;
    {
        Published<int> shortLived{1};
        outliving = shortLived.subscribe([](const int&) {});
    }
    outliving.cancel();
}

TEST_F(ObservableTest, AReplayOnTheLoopIsNotDeliveredToASubscriptionDroppedBeforeIt) {
    struct Model : ObservableObject {
        Published<int> published{this, 1};
        Observed<int> observed{this, 2};
    } model;
    std::vector<int> got;
    auto record = [&](const int& v) { got.push_back(v); };
    const SubscribeOptions replayOnLoop{.replayCurrent = true, .delivery = Delivery::mainLoop};
    std::optional<Subscription> a = model.published.subscribe(record, replayOnLoop);
    std::optional<Subscription> b = model.observed.subscribe(record, replayOnLoop);
    Subscription kept = model.published.subscribe(record, replayOnLoop);
    a.reset();
    b.reset();
    loop->runUntilIdle();
    EXPECT_EQ(got, (std::vector<int>{1}));
}

TEST_F(ObservableTest, ACancelledSubscriberIsReleasedAtOnce) {
    for (Delivery delivery : {Delivery::synchronous, Delivery::mainLoop}) {
        SCOPED_TRACE(delivery == Delivery::synchronous ? "synchronous" : "main loop");
        Published<int> value{0};
        auto capture = std::make_shared<int>(0);
        std::weak_ptr<int> released = capture;
        Subscription sub = value.subscribe([capture](const int& v) { *capture = v; },
                                           {.replayCurrent = false, .delivery = delivery});
        capture.reset();
        value.set(1);  // for the loop delivery: one item still queued
        sub.cancel();
        EXPECT_TRUE(released.expired()) << "the closure outlived its subscription";
        loop->runUntilIdle();
    }
}

TEST_F(ObservableTest, ObservedNotifiesOnlyOnARealChange) {
    struct Model : ObservableObject {
        Observed<int> count{this, 0};
    } model;
    int willChange = 0;
    std::vector<int> got;
    Subscription a = model.objectWillChange().subscribe([&] { ++willChange; });
    Subscription b = model.count.subscribe([&](const int& v) {
        EXPECT_EQ(model.count.get(), v) << "stored before notifying";
        got.push_back(v);
    });
    EXPECT_FALSE(model.count.set(0));
    EXPECT_TRUE(model.count.set(1));
    EXPECT_FALSE(model.count.set(1));
    EXPECT_TRUE(model.count.set(2));
    EXPECT_EQ(got, (std::vector<int>{1, 2}));
    EXPECT_EQ(willChange, 2);
}

}  // namespace
}  // namespace tovelin::platform
