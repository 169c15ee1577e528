// The simulated update framework: scheduled checks run at the stored interval only while a feed is
// declared and automatic checks are on; what a check finds reaches the delegates on a later loop
// turn; the person's answers end the session.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/foundation/Preferences.h"
#include "platform/foundation/ProcessContext.h"
#include "platform/runtime/MainLoop.h"
#include "platform/system/SoftwareUpdate.h"

namespace tovelin::platform::system {
namespace {

// Runs the updater against a simulated feed on a virtual loop, so that days of scheduled checks
// pass without waiting. The fixture puts its own preferences and feeds in the shared slots and
// gives the former ones back at the end. Delegate calls are written down as short strings, so one
// comparison covers both their content and their order.
constexpr const char* kFeed = "https://updates.example/appcast";

// Plays both delegate roles with one object, so calls from the updater and from the user driver
// land in a single list in the order they came.
class Recorder : public UpdaterDelegate, public UserDriverDelegate {
  public:
    void didFindValidUpdate(const UpdateItem& item) override {
        calls.push_back("found " + item.displayVersionString);
    }
    void willInstallUpdate(const UpdateItem&) override { calls.push_back("install"); }
    void standardUserDriverWillHandleShowingUpdate(bool handle, const UpdateItem&,
                                                   bool userInitiated) override {
        calls.push_back(std::string("show ") + (handle ? "framework" : "app") +
                        (userInitiated ? " user" : " scheduled"));
    }
    void standardUserDriverWillFinishUpdateSession() override { calls.push_back("finish"); }
    std::vector<std::string> calls;
};

class SoftwareUpdateTest : public ::testing::Test {
  protected:
    // Members are initialised in the order they are declared, so the test's preferences and feeds
    // are in place before the loop is made. Each install hands back what it replaced, kept for the
    // destructor.
    SoftwareUpdateTest()
        : preferences(std::make_shared<Preferences>()),
          previousPreferences(Preferences::install(preferences)),
          feeds(std::make_shared<UpdateFeeds>()),
          previousFeeds(UpdateFeeds::install(feeds)),
          loop(MainLoop::makeVirtual()),
          recorder(std::make_shared<Recorder>()) {}
    ~SoftwareUpdateTest() override {
        // The loop goes first, while the test's feeds and preferences are still installed, and the
        // former ones return in reverse order.
        loop.reset();
        UpdateFeeds::install(previousFeeds);
        Preferences::install(previousPreferences);
    }
    std::shared_ptr<StandardUpdaterController> make() {
        return StandardUpdaterController::make(true, recorder, recorder);
    }

    TemporaryProcessContext context;
    std::shared_ptr<Preferences> preferences;
    std::shared_ptr<Preferences> previousPreferences;
    std::shared_ptr<UpdateFeeds> feeds;
    std::shared_ptr<UpdateFeeds> previousFeeds;
    std::unique_ptr<MainLoop> loop;
    std::shared_ptr<Recorder> recorder;
};

TEST_F(SoftwareUpdateTest, ScheduledChecksNeedAFeedAndTheSwitch) {
    auto undeclared = make();
    loop->runFor(seconds(3 * 86400));
    EXPECT_EQ(feeds->requestCount(kFeed), 0);
    // Destroyed before a feed is declared, so that its schedule cannot add to the requests counted
    // below.
    undeclared.reset();

    context.context().mainBundle.infoDictionary[Updater::kFeedURLKey] = kFeed;
    auto controller = make();
    controller->updater().setUpdateCheckInterval(3600);
    // Hourly checks over three hours make three requests; the extra second carries the run past
    // the moment the third falls due.
    loop->runFor(seconds(3 * 3600 + 1));
    EXPECT_EQ(feeds->requestCount(kFeed), 3);
    controller->updater().setAutomaticallyChecksForUpdates(false);
    // Five more hours would bring five more checks if the switch were ignored.
    loop->runFor(seconds(5 * 3600));
    EXPECT_EQ(feeds->requestCount(kFeed), 3);
    EXPECT_TRUE(recorder->calls.empty());  // the feed offered nothing
}

TEST_F(SoftwareUpdateTest, AFoundUpdateReachesTheDelegatesThenTheSessionEnds) {
    context.context().mainBundle.infoDictionary[Updater::kFeedURLKey] = kFeed;
    feeds->offer(kFeed, {"3.0", "300"});
    auto controller = make();
    controller->checkForUpdates();
    EXPECT_TRUE(recorder->calls.empty());  // never inside the call
    loop->runUntilIdle();
    // The person's answer comes after the loop has reported the update, and adds "install" and
    // "finish" to the list. The entry before them ends in "user" because the check was asked for
    // and not scheduled.
    controller->userInstallsUpdate();
    EXPECT_EQ(recorder->calls,
              (std::vector<std::string>{"found 3.0", "show framework user", "install", "finish"}));
    EXPECT_FALSE(controller->updater().sessionInProgress());
}

}  // namespace
}  // namespace tovelin::platform::system
