#pragma once
// The software-update framework the application embeds (a standard updater controller with its
// updater, and the two delegates through which the application takes part: the updater's and the
// user driver's). The updater checks the feed named by the bundle's "VellUpdateFeedURL" on a
// schedule (every `updateCheckInterval` seconds while `automaticallyChecksForUpdates` holds) and
// on request; without a feed it checks nothing and contacts nobody. What a feed offers comes from
// the world's `UpdateFeeds` (the simulated update server), so no network is ever used.
//
// When a check finds an update the updater tells its delegate, then the user driver asks its
// delegate whether a scheduled update is shown by the framework (a window) or left to the
// application's gentle reminder, and announces that it is about to show it. The user attending
// to the update, installing it and the end of the session are reported the same way. The check
// interval and the automatic-check switch persist in the application's defaults.
//
// Main thread: the delegates are called on the main loop, never inside the call that caused them.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/runtime/MainLoop.h"

namespace tovelin::platform::system {

/// One update a feed offers.
struct UpdateItem {
    std::string displayVersionString;
    std::string versionString;
    bool operator==(const UpdateItem&) const = default;
};

/// The updates each feed offers now: the simulated update server. Any thread.
class UpdateFeeds {
  public:
    static std::shared_ptr<UpdateFeeds> current();
    static std::shared_ptr<UpdateFeeds> install(std::shared_ptr<UpdateFeeds> feeds);

    void offer(const std::string& feedURL, UpdateItem item);
    void withdraw(const std::string& feedURL);
    std::optional<UpdateItem> latest(const std::string& feedURL) const;
    /// How often each feed was asked (a test's check that nothing was contacted).
    int requestCount(const std::string& feedURL) const;

  private:
    mutable std::mutex mutex_;
    std::map<std::string, UpdateItem> offers_;
    mutable std::map<std::string, int> requests_;
};

class UpdaterDelegate {
  public:
    virtual ~UpdaterDelegate() = default;
    virtual void didFindValidUpdate(const UpdateItem&) {}
    virtual void willInstallUpdate(const UpdateItem&) {}
};

class UserDriverDelegate {
  public:
    virtual ~UserDriverDelegate() = default;
    virtual bool supportsGentleScheduledUpdateReminders() { return false; }
    /// Whether the framework shows a scheduled update itself; `immediateFocus` tells whether the
    /// application is in front.
    virtual bool standardUserDriverShouldHandleShowingScheduledUpdate(const UpdateItem&,
                                                                      bool immediateFocus) {
        (void)immediateFocus;
        return true;
    }
    virtual void standardUserDriverWillHandleShowingUpdate(bool handleShowingUpdate,
                                                           const UpdateItem&, bool userInitiated) {
        (void)handleShowingUpdate;
        (void)userInitiated;
    }
    virtual void standardUserDriverDidReceiveUserAttention(const UpdateItem&) {}
    virtual void standardUserDriverWillFinishUpdateSession() {}
};

class StandardUpdaterController;

class Updater {
  public:
    static constexpr const char* kFeedURLKey = "VellUpdateFeedURL";
    static constexpr const char* kCheckIntervalKey = "VellUpdateCheckInterval";
    static constexpr const char* kAutomaticChecksKey = "VellAutomaticallyChecksForUpdates";
    /// The framework's own default interval: one day.
    static constexpr double kDefaultCheckInterval = 86400;

    double updateCheckInterval() const;
    void setUpdateCheckInterval(double seconds);
    bool automaticallyChecksForUpdates() const;
    void setAutomaticallyChecksForUpdates(bool on);
    /// The bundle's feed address, none when it declares none.
    std::optional<std::string> feedURL() const;
    bool sessionInProgress() const { return session_.has_value(); }
    /// The update the framework shows in its own window, if it shows one.
    const std::optional<UpdateItem>& shownUpdate() const { return shown_; }

  private:
    friend class StandardUpdaterController;
    explicit Updater(StandardUpdaterController& controller) : controller_(controller) {}
    StandardUpdaterController& controller_;
    std::optional<UpdateItem> session_;
    std::optional<UpdateItem> shown_;
};

class StandardUpdaterController : public std::enable_shared_from_this<StandardUpdaterController> {
  public:
    /// The controller, with its updater started at once when `startingUpdater` (scheduled checks
    /// then run while a feed is declared). The delegates are held weakly.
    static std::shared_ptr<StandardUpdaterController> make(
        bool startingUpdater, std::weak_ptr<UpdaterDelegate> updaterDelegate,
        std::weak_ptr<UserDriverDelegate> userDriverDelegate);
    ~StandardUpdaterController();

    Updater& updater() { return updater_; }
    const Updater& updater() const { return updater_; }
    /// A user-initiated check ("Check for Updates...").
    void checkForUpdates();
    /// One scheduled check now, as the updater's timer makes it.
    void runScheduledCheck();

    // What the person does with the framework's window or the application's reminder.
    /// The user gives the update their attention (opens it from the reminder).
    void userAttendsToUpdate();
    /// The user chooses to install the offered update; the session then ends.
    void userInstallsUpdate();
    /// The user dismisses it; the session ends.
    void userDismissesUpdate();

  private:
    StandardUpdaterController(std::weak_ptr<UpdaterDelegate> updaterDelegate,
                              std::weak_ptr<UserDriverDelegate> userDriverDelegate);
    void start();
    void check(bool userInitiated);
    void scheduleNextCheck();
    void endSession();

    friend class Updater;
    Updater updater_{*this};
    std::weak_ptr<UpdaterDelegate> updaterDelegate_;
    std::weak_ptr<UserDriverDelegate> userDriverDelegate_;
    bool started_ = false;
    Timer checkTimer_;
};

}  // namespace tovelin::platform::system
