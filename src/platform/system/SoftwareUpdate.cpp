/*
 * Runs update checks against the installed feeds and keeps the state of the session they open. A
 * check, from the timer or on request, reads the bundle's feed address, asks `UpdateFeeds` for its
 * offer and records it as the session; the delegates then hear of it from a task posted to the
 * main loop. The session lasts until the user installs or dismisses the update, and both paths end
 * in `endSession`. Settings live in the user defaults, and changing one arms the timer afresh.
 */
#include "platform/system/SoftwareUpdate.h"

#include "platform/appkit/Application.h"
#include "platform/foundation/ProcessContext.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"

namespace tovelin::platform::system {

namespace {

// Created on first use. The reference leads to the shared pointer itself, so callers hold
// `feedsMutex` while they read or replace it.
std::shared_ptr<UpdateFeeds>& installedFeeds() {
    static std::shared_ptr<UpdateFeeds> feeds = std::make_shared<UpdateFeeds>();
    return feeds;
}
std::mutex& feedsMutex() {
    static std::mutex mutex;
    return mutex;
}

}  // namespace

// ---- Feeds ----------------------------------------------------------------------------------

std::shared_ptr<UpdateFeeds> UpdateFeeds::current() {
    std::lock_guard lock(feedsMutex());
    return installedFeeds();
}

std::shared_ptr<UpdateFeeds> UpdateFeeds::install(std::shared_ptr<UpdateFeeds> feeds) {
    std::lock_guard lock(feedsMutex());
    auto previous = installedFeeds();
    // A null argument installs empty feeds, so `current` never returns null and `check` can use it
    // directly.
    installedFeeds() = feeds ? std::move(feeds) : std::make_shared<UpdateFeeds>();
    return previous;
}

// A feed has one offer at a time; a new one replaces the old.
void UpdateFeeds::offer(const std::string& feedURL, UpdateItem item) {
    std::lock_guard lock(mutex_);
    offers_[feedURL] = std::move(item);
}

void UpdateFeeds::withdraw(const std::string& feedURL) {
    std::lock_guard lock(mutex_);
    offers_.erase(feedURL);
}

std::optional<UpdateItem> UpdateFeeds::latest(const std::string& feedURL) const {
    std::lock_guard lock(mutex_);
    // Counted before the lookup, so asking a feed that offers nothing counts too.
    ++requests_[feedURL];
    auto it = offers_.find(feedURL);
    if (it == offers_.end())
        return std::nullopt;
    return it->second;
}

int UpdateFeeds::requestCount(const std::string& feedURL) const {
    std::lock_guard lock(mutex_);
    auto it = requests_.find(feedURL);
    return it == requests_.end() ? 0 : it->second;
}

// ---- Updater --------------------------------------------------------------------------------

double Updater::updateCheckInterval() const {
    return UserDefaults::standard().doubleValue(kCheckIntervalKey).value_or(kDefaultCheckInterval);
}

void Updater::setUpdateCheckInterval(double seconds) {
    (void)UserDefaults::standard().set(kCheckIntervalKey, PropertyList(seconds));
    // The wait starts over from now: after a change to 3600 the next check comes 3600 seconds from
    // this call, not from the last check.
    controller_.scheduleNextCheck();
}

bool Updater::automaticallyChecksForUpdates() const {
    return UserDefaults::standard().boolean(kAutomaticChecksKey).value_or(true);
}

void Updater::setAutomaticallyChecksForUpdates(bool on) {
    (void)UserDefaults::standard().set(kAutomaticChecksKey, PropertyList(on));
    // Switching off cancels the pending check; switching on begins a full interval, provided the
    // controller was started.
    controller_.scheduleNextCheck();
}

std::optional<std::string> Updater::feedURL() const {
    auto value = ProcessContext::current()->mainBundle.infoString(kFeedURLKey);
    if (!value)
        return std::nullopt;
    // An address of nothing but white space counts as no feed, which turns off both scheduled and
    // requested checks.
    std::string url = trimmed(*value);
    return url.empty() ? std::nullopt : std::optional<std::string>(url);
}

// ---- Controller -----------------------------------------------------------------------------

std::shared_ptr<StandardUpdaterController> StandardUpdaterController::make(
    bool startingUpdater, std::weak_ptr<UpdaterDelegate> updaterDelegate,
    std::weak_ptr<UserDriverDelegate> userDriverDelegate) {
    std::shared_ptr<StandardUpdaterController> controller(
        new StandardUpdaterController(std::move(updaterDelegate), std::move(userDriverDelegate)));
    // Starting has to wait until the shared pointer exists: inside the constructor
    // `weak_from_this` would be empty, and the timer's callback would find no controller.
    if (startingUpdater)
        controller->start();
    return controller;
}

StandardUpdaterController::StandardUpdaterController(
    std::weak_ptr<UpdaterDelegate> updaterDelegate,
    std::weak_ptr<UserDriverDelegate> userDriverDelegate)
    : updaterDelegate_(std::move(updaterDelegate)),
      userDriverDelegate_(std::move(userDriverDelegate)) {}

StandardUpdaterController::~StandardUpdaterController() {
    checkTimer_.cancel();
}

void StandardUpdaterController::start() {
    started_ = true;
    scheduleNextCheck();
}

void StandardUpdaterController::scheduleNextCheck() {
    // Cancelling first keeps at most one check pending, however often settings change. If a
    // condition below fails, no timer is left.
    checkTimer_.cancel();
    checkTimer_ = {};
    if (!started_ || !updater_.automaticallyChecksForUpdates() || !updater_.feedURL())
        return;
    std::weak_ptr<StandardUpdaterController> weak = weak_from_this();
    checkTimer_ = mainLoop().postAfter(seconds(updater_.updateCheckInterval()), [weak] {
        if (auto controller = weak.lock())
            controller->runScheduledCheck();
    });
}

// Does not depend on `start` or the automatic-check switch, and leaves the pending scheduled check
// as it is.
void StandardUpdaterController::checkForUpdates() {
    check(true);
}

void StandardUpdaterController::runScheduledCheck() {
    check(false);
    // Each timer serves one check, so the next is armed here, with the interval and switch as they
    // are by then.
    scheduleNextCheck();
}

void StandardUpdaterController::check(bool userInitiated) {
    auto feed = updater_.feedURL();
    if (!feed)
        return;  // nothing to ask: no network, no window
    auto item = UpdateFeeds::current()->latest(*feed);
    if (!item)
        return;
    // The session opens at once, before the delegates hear of it. A check that finds no offer
    // returns above and leaves an earlier session untouched.
    updater_.session_ = *item;
    std::weak_ptr<StandardUpdaterController> weak = weak_from_this();
    UpdateItem found = *item;
    // The task carries its own copy of the item and only a weak hold on the controller, so it does
    // nothing if the controller is gone when it runs.
    mainLoop().post([weak, found, userInitiated] {
        auto controller = weak.lock();
        if (!controller)
            return;
        if (auto delegate = controller->updaterDelegate_.lock())
            delegate->didFindValidUpdate(found);
        // The framework shows the update unless a scheduled check meets a driver that supports
        // gentle reminders and declines. A user-initiated check is therefore shown without asking.
        bool handle = true;
        auto driver = controller->userDriverDelegate_.lock();
        if (!userInitiated && driver && driver->supportsGentleScheduledUpdateReminders()) {
            auto application = appkit::Application::sharedIfExists();
            handle = driver->standardUserDriverShouldHandleShowingScheduledUpdate(
                found, application && application->isActive());
        }
        // The driver hears the decision either way: with `handle` false this is its cue for its
        // own reminder, and `shown_` is not set.
        if (driver)
            driver->standardUserDriverWillHandleShowingUpdate(handle, found, userInitiated);
        if (handle)
            controller->updater_.shown_ = found;
    });
}

void StandardUpdaterController::userAttendsToUpdate() {
    if (!updater_.session_)
        return;
    // Attention brings up the framework's window even for an update that was left to a reminder.
    updater_.shown_ = updater_.session_;
    if (auto driver = userDriverDelegate_.lock())
        driver->standardUserDriverDidReceiveUserAttention(*updater_.session_);
}

void StandardUpdaterController::userInstallsUpdate() {
    if (!updater_.session_)
        return;
    // Told while the session is still open, so the item passed is the session's own.
    if (auto delegate = updaterDelegate_.lock())
        delegate->willInstallUpdate(*updater_.session_);
    endSession();
}

void StandardUpdaterController::userDismissesUpdate() {
    if (updater_.session_)
        endSession();
}

void StandardUpdaterController::endSession() {
    // The driver is told before the state is cleared, so `sessionInProgress` still holds during
    // its callback.
    if (auto driver = userDriverDelegate_.lock())
        driver->standardUserDriverWillFinishUpdateSession();
    updater_.session_.reset();
    updater_.shown_.reset();
}

}  // namespace tovelin::platform::system
