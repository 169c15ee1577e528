#pragma once
// The application delegate of the normal mode: the launch sequence that turns the bare accessory
// application into the running menu-bar manager (keep-alive activity, duplicate-instance handoff,
// the termination observer, the move-to-Applications offer, the central manager, the global
// shortcuts, the Dock policy, the launch event), the shutdown step, the termination guard, and
// the doors the system opens for the application: "tovelin:" URLs, the Dock menu, reopen.
//
// Made once by the process entry and kept for the process (the application holds it weakly).
// Every method runs on the main thread. The handoff and every URL command run as main-loop tasks
// that hold the delegate weakly; none of them keeps it alive at shutdown.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/appkit/Application.h"
#include "platform/appkit/RunningApplication.h"
#include "platform/foundation/ProcessActivity.h"
#include "platform/runtime/NotificationCenter.h"
#include "platform/runtime/Task.h"

namespace tovelin {

class TovelinAppDelegate : public platform::appkit::ApplicationDelegate,
                           public std::enable_shared_from_this<TovelinAppDelegate> {
  public:
    static constexpr const char* explicitTerminationNotification =
        "TovelinExplicitTerminationRequested";
    static constexpr const char* keepAliveReason = "Tovelin must stay active as a menu bar app";
    /// How long a duplicate launch waits for the running instance before it decides.
    static constexpr double handoffGracePeriod = 2.0;
    /// How long a launch the handoff kept waits for the instance lock to be let go.
    static constexpr double instanceLockWait = 10.0;

    /// The activity that keeps automatic and sudden termination off; none before the launch.
    std::shared_ptr<platform::ActivityToken> keepAliveActivity;
    /// A Quit command or the automation quit marker asked for termination; never reset.
    bool explicitTerminationRequested = false;

    // ---- Platform entries ------------------------------------------------------------------
    void applicationDidFinishLaunching(platform::appkit::Application&) override;
    void applicationWillTerminate(platform::appkit::Application&) override;
    platform::appkit::TerminateReply applicationShouldTerminate(
        platform::appkit::Application&) override;
    void applicationOpenURLs(platform::appkit::Application&,
                             const std::vector<std::string>& urls) override;
    std::shared_ptr<platform::appkit::Menu> applicationDockMenu(
        platform::appkit::Application&) override;
    bool applicationShouldHandleReopen(platform::appkit::Application&,
                                       bool hasVisibleWindows) override;

    // ---- Launch and shutdown ---------------------------------------------------------------
    /// The launch sequence. While another instance runs, it stops after the move offer and the
    /// handoff finishes it (`completeLaunch`) only if this launch stays: a launch that yields
    /// writes nothing to the preferences, the settings or the status items' positions.
    void launchApplication();
    /// The rest of the launch: the tool-tip delay, the accessory policy, the manager, the
    /// shortcuts, the Dock policy and the launch event, once this process holds the home's
    /// instance lock (TovelinInstanceLock.h); without it, the launch is refused instead.
    void completeLaunch();
    /// Ends this launch before it wrote anything, saying why (the process exits with status 1).
    void refuseLaunch(const std::string& reason);
    bool launchDeferredUntilHandoff() const { return launchDeferredUntilHandoff_; }
    /// The shutdown step. A move under way is cancelled first and given a few seconds to take
    /// back what its drags did (its road past the camera housing leaves its icon in the Hidden
    /// lane between two drags), so that the next start finds every icon where it stood.
    void terminateApplication();

    // ---- Single instance and termination ---------------------------------------------------
    /// Returns at once; with another instance running, decides after the grace period.
    void terminateDuplicateInstances();
    void explicitTerminationWasRequested();
    /// The Dock menu's Quit: marks the termination explicit, then asks for it.
    void requestExplicitTermination();

    // ---- URLs, Dock menu, reopen ----------------------------------------------------------
    void handleOpenURLs(const std::vector<std::string>& urls);
    void handleURL(const std::string& url);
    static platform::Async<void> handleURLCommand(std::string command,
                                                  std::optional<std::string> query);
    std::shared_ptr<platform::appkit::Menu> makeDockMenu();
    void showAllIconsFromDock();
    void checkForUpdatesFromDock();
    void openSettingsFromDock();
    void openAboutFromDock();
    void quitFromDock();
    bool handleReopen(bool hasVisibleWindows);

  private:
    platform::ObserverToken terminationObserver_;
    platform::Task<void> handoffTask_;
    bool launchDeferredUntilHandoff_ = false;
};

/// The running applications with this bundle identifier, in the system's order, without the
/// process `processIdentifier`.
std::vector<platform::appkit::RunningApplication> otherRunningInstances(
    const std::string& bundleIdentifier, int processIdentifier);
/// The highest build number among the applications' bundles; none when none is readable.
std::optional<std::int64_t> highestBuildNumber(
    const std::vector<platform::appkit::RunningApplication>& applications);
/// Activates (all windows forward) the one with the lowest pid other than `currentPid`.
void activateSurvivingInstance(const std::vector<platform::appkit::RunningApplication>& survivors,
                               int currentPid);

}  // namespace tovelin
