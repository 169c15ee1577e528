#pragma once
// The program's side of the software-update framework. Updates are offered only by the release
// build (bundle identifier "com.tovelin.app"): only there is the framework's updater created and
// started, with this service as its updater and user-driver delegate. The framework's check
// interval is always one day or one week. An update that a scheduled check finds while the
// program is not in immediate focus is announced by a quiet reminder of the program's own — the
// Dock badge "1" (when the Dock icon is shown) and one user notification — instead of a window;
// any update display the user started or the framework shows itself, the user's attention to the
// update, a manual check and the end of the update session clear it again. Usage events go out
// when an update is found, when one is about to be installed and on a manual check.
//
// The manager creates the one instance while it creates its services and owns it; the service
// reads the manager's `showDockIcon`. Main thread; the usage events and the notification run in
// tasks nobody waits for.
#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/system/SoftwareUpdate.h"
#include "settings/EnumTexts.h"

namespace tovelin {

class MenuBarManager;

/// How often the framework checks, as the settings window offers it.
enum class UpdateCheckFrequency { daily, weekly };

class UpdateService {
  public:
    static constexpr double kDailyInterval = 86400;
    static constexpr double kWeeklyInterval = 604800;
    /// From 4 days on a stored interval counts as weekly.
    static constexpr double kWeeklyThreshold = 345600;
    static constexpr const char* kReleaseBundleIdentifier = "com.tovelin.app";
    static constexpr const char* kReminderIdentifier = "com.tovelin.app.scheduled-update-reminder";
    /// The framework's system-profiling switch in the information dictionary.
    static constexpr const char* kSystemProfilingKey = "VellEnableSystemProfiling";

    explicit UpdateService(MenuBarManager& manager);
    ~UpdateService();
    UpdateService(const UpdateService&) = delete;
    UpdateService& operator=(const UpdateService&) = delete;

    /// One week for an interval of at least 4 days, else one day.
    static double normalizedCheckInterval(double interval);
    static UpdateCheckFrequency frequency(double interval);
    static double interval(UpdateCheckFrequency frequency);

    /// The manual check: beeps on a build that is not the release build.
    void checkForUpdates();
    /// The frequency the framework's interval stands for; daily without an updater.
    UpdateCheckFrequency checkFrequency() const;
    /// Writes the interval, only while the channel is enabled and the updater exists.
    void setCheckFrequency(UpdateCheckFrequency frequency);
    void showScheduledUpdateReminder(const platform::system::UpdateItem& update);
    void clearScheduledUpdateReminder(const std::string& reason);

    MenuBarManager& manager;
    /// Present only in the release build.
    std::shared_ptr<platform::system::StandardUpdaterController> updaterController;
    bool updateChannelEnabled = false;
    bool scheduledUpdateReminderActive = false;

  private:
    class Delegate;
    friend class Delegate;
    void trackUpdateEvent(const char* event, const platform::system::UpdateItem& update);
    std::shared_ptr<Delegate> delegate_;
};

template <>
struct EnumTexts<UpdateCheckFrequency> {
    static constexpr std::string_view typeName = "UpdateCheckFrequency";
    static constexpr std::array<std::pair<UpdateCheckFrequency, std::string_view>, 2> cases{{
        {UpdateCheckFrequency::daily, "daily"},
        {UpdateCheckFrequency::weekly, "weekly"},
    }};
};

}  // namespace tovelin
