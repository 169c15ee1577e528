#pragma once
// The program's side of the software-update framework: updates are offered only by the release
// build ("com.tovelin.app"), the framework's check interval is always one day or one week, and an
// update that a scheduled check finds while the program is not in immediate focus is announced by
// a quiet reminder of its own (a Dock badge and a user notification) instead of a window.
//
// The manager creates the one instance while it creates its services and owns it. Main thread.
#include <array>
#include <string_view>
#include <utility>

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

    explicit UpdateService(MenuBarManager& manager);
    virtual ~UpdateService() = default;

    /// One week for an interval of at least 4 days, else one day.
    static double normalizedCheckInterval(double interval);
    static UpdateCheckFrequency frequency(double interval);
    static double interval(UpdateCheckFrequency frequency);

    MenuBarManager& manager;
    /// The running bundle is the release build.
    bool updateChannelEnabled = false;
    /// The program's own reminder is showing.
    bool scheduledUpdateReminderActive = false;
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
