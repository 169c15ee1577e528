// Sleep and wake, the displays' own sleep, Space changes and the user session: each posts the
// workspace notifications a Mac posts, in its order, on the loop.
#include "platform/desktop/Desktop.h"
#include "platform/desktop/World.h"
#include "platform/foundation/Preferences.h"
#include "platform/runtime/NotificationCenter.h"
#include "platform/system/WorkspaceNotifications.h"

namespace tovelin::platform::desktop {

namespace {
namespace Note = system::WorkspaceNotification;
}  // namespace

// The state changes under the lock and the notifications go out after it is released, so an
// observer can query the desktop. The other events that keep state work the same way, and a
// repeated one returns early without posting.
void Desktop::sleep() {
    {
        std::lock_guard lock(mutex_);
        if (world_->asleep)
            return;
        world_->asleep = true;
        // Sleep takes the displays with it, whether or not they were already asleep, and wake
        // brings both back.
        world_->screensAsleep = true;
    }
    postWorkspaceNotification(Note::willSleep);
    postWorkspaceNotification(Note::screensDidSleep);
}

void Desktop::wake() {
    {
        std::lock_guard lock(mutex_);
        if (!world_->asleep)
            return;
        world_->asleep = false;
        world_->screensAsleep = false;
    }
    postWorkspaceNotification(Note::didWake);
    postWorkspaceNotification(Note::screensDidWake);
}

void Desktop::sleepScreens() {
    {
        std::lock_guard lock(mutex_);
        if (world_->screensAsleep)
            return;
        world_->screensAsleep = true;
    }
    postWorkspaceNotification(Note::screensDidSleep);
}

void Desktop::wakeScreens() {
    {
        std::lock_guard lock(mutex_);
        // The displays cannot wake by themselves while the whole machine sleeps; only wake() ends
        // that.
        if (!world_->screensAsleep || world_->asleep)
            return;
        world_->screensAsleep = false;
    }
    postWorkspaceNotification(Note::screensDidWake);
}

// No Space is recorded, so each call posts, unlike the events that compare with a stored state.
void Desktop::switchSpace() {
    postWorkspaceNotification(Note::activeSpaceDidChange);
}

void Desktop::setDarkInterfaceStyle(bool dark) {
    auto preferences = Preferences::current();
    // Left empty for the light style: there is a value for dark only, and light is passed on as no
    // value.
    std::optional<PropertyList> style;
    if (dark)
        style = PropertyList("Dark");
    (void)preferences->setValue("AppleInterfaceStyle", style, Preferences::kAnyApplication,
                                Preferences::Host::any);
    // Synchronized before the post, so that an observer that reads the preference on hearing the
    // notification finds the new style.
    preferences->synchronize(Preferences::kAnyApplication, Preferences::Host::any);
    DistributedNotificationCenter::defaultCenter().post("AppleInterfaceThemeChangedNotification");
}

void Desktop::resignSession() {
    {
        std::lock_guard lock(mutex_);
        if (!world_->sessionActive)
            return;
        world_->sessionActive = false;
    }
    postWorkspaceNotification(Note::sessionDidResignActive);
}

void Desktop::activateSession() {
    {
        std::lock_guard lock(mutex_);
        if (world_->sessionActive)
            return;
        world_->sessionActive = true;
    }
    postWorkspaceNotification(Note::sessionDidBecomeActive);
}

bool Desktop::isAsleep() const {
    std::lock_guard lock(mutex_);
    return world_->asleep;
}

bool Desktop::screensAreAsleep() const {
    std::lock_guard lock(mutex_);
    return world_->screensAsleep;
}

bool Desktop::isSessionActive() const {
    std::lock_guard lock(mutex_);
    return world_->sessionActive;
}

// Runs an event by its name. True means that the name is known, not that anything changed: "wake"
// on a desktop that is awake returns true and posts nothing. Names are matched exactly, including
// case.
bool Desktop::performSystemEvent(const std::string& action) {
    if (action == "sleep")
        sleep();
    else if (action == "wake")
        wake();
    else if (action == "sleepScreens")
        sleepScreens();
    else if (action == "wakeScreens")
        wakeScreens();
    else if (action == "switchSpace")
        switchSpace();
    else if (action == "resignSession")
        resignSession();
    else if (action == "activateSession")
        activateSession();
    else
        return false;
    return true;
}

}  // namespace tovelin::platform::desktop
