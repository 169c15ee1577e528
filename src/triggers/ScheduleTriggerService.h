#pragma once
// The weekly schedule reveal trigger: chosen weekdays (1 = Sunday … 7 = Saturday, as the calendar
// numbers them), a daily window from a start to an end time of local time. Starting checks at
// once and then every 60 s; entering the window asks the manager's profile workflow to carry out
// the trigger's action (reason "schedule"). Staying inside fires nothing more, leaving only
// re-arms the edge, and stopping clears it (so switching the trigger off and on inside the window
// fires again). Changed window settings take effect at the next tick.
//
// The window test: hours clamped to 0…23 and minutes to 0…59; start = end is the whole of each
// chosen day; start < end is half-open [start, end); start > end runs over midnight. The weekday
// is always the moment's own, also in the part of an overnight window after midnight.
//
// Created by the manager and handed it by the deferred set-up; without that link it does not
// start. Start and stop are virtual so that tests can stand in for the service. Main thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/foundation/Locale.h"
#include "platform/runtime/MainLoop.h"
#include "platform/runtime/Time.h"

namespace tovelin {

class MenuBarManager;

class ScheduleTriggerService : public std::enable_shared_from_this<ScheduleTriggerService> {
  public:
    /// A calendar: a moment's weekday, hour and minute, or none when it cannot tell.
    using Calendar = std::function<std::optional<platform::CalendarComponents>(platform::Date)>;
    /// The user's current calendar: the Gregorian one in the process's time zone of the moment.
    static Calendar currentCalendar();

    ScheduleTriggerService() = default;
    virtual ~ScheduleTriggerService();
    ScheduleTriggerService(const ScheduleTriggerService&) = delete;
    ScheduleTriggerService& operator=(const ScheduleTriggerService&) = delete;

    /// Checks now, then every 60 s; nothing while running or without the manager link.
    virtual void startMonitoring();
    /// Drops the timer and the edge state.
    virtual void stopMonitoring();
    bool isMonitoring() const { return timer.isValid(); }
    /// One check for a moment.
    void checkSchedule(platform::Date moment);

    static bool isInScheduleWindow(platform::Date moment, const std::vector<std::int64_t>& weekdays,
                                   std::int64_t startHour, std::int64_t startMinute,
                                   std::int64_t endHour, std::int64_t endMinute,
                                   const Calendar& calendar);

    /// Set by the deferred set-up; never owning.
    std::weak_ptr<MenuBarManager> menuBarManager;
    bool wasInScheduleWindow = false;

  private:
    platform::Timer timer;
};

}  // namespace tovelin
