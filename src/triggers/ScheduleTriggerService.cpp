/*
 * Fires the trigger's action when a check finds the time inside the weekly window and the previous
 * check did not. A repeating timer posts checkSchedule() with the time of its tick; that reads the
 * settings, asks the pure test isInScheduleWindow() and keeps the answer in wasInScheduleWindow
 * for the next comparison.
 */
#include "triggers/ScheduleTriggerService.h"

#include <algorithm>
#include <set>

#include "app/MenuBarManager.h"
#include "app/MenuBarProfileWorkflow.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/ProcessContext.h"
#include "platform/runtime/Clock.h"

namespace tovelin {

namespace {

const platform::Logger kScheduleTriggerServiceLog{"com.tovelin.app", "ScheduleTrigger"};

constexpr double kCheckInterval = 60;

}  // namespace

ScheduleTriggerService::Calendar ScheduleTriggerService::currentCalendar() {
    return [](platform::Date moment) -> std::optional<platform::CalendarComponents> {
        // The time zone is read at each call, so a changed zone counts from the next check on.
        auto parts = platform::calendarComponents(
            moment, platform::ProcessContext::current()->timeZoneIdentifier);
        if (parts.weekday < 1 || parts.weekday > 7)
            return std::nullopt;  // the calendar could not tell
        return parts;
    };
}

ScheduleTriggerService::~ScheduleTriggerService() {
    timer.cancel();
}

void ScheduleTriggerService::startMonitoring() {
    if (timer.isValid() || menuBarManager.expired())
        return;
    // This first check comes before the timer exists, so a start inside the window fires without
    // waiting a minute.
    checkSchedule(platform::wallNow());
    std::weak_ptr<ScheduleTriggerService> weak = weak_from_this();
    timer = platform::mainLoop().scheduleRepeating(platform::seconds(kCheckInterval), [weak] {
        // The time is taken when the timer fires, not when the posted task runs, so a busy main
        // loop does not shift the moment that is tested.
        platform::Date tick = platform::wallNow();
        platform::mainLoop().post([weak, tick] {
            if (auto service = weak.lock())
                service->checkSchedule(tick);
        });
    });
    kScheduleTriggerServiceLog.info("Started schedule trigger monitoring");
}

void ScheduleTriggerService::stopMonitoring() {
    timer.cancel();
    timer = {};
    wasInScheduleWindow = false;
    kScheduleTriggerServiceLog.info("Stopped schedule trigger monitoring");
}

void ScheduleTriggerService::checkSchedule(platform::Date moment) {
    auto manager = menuBarManager.lock();
    if (!manager)
        return;
    const TovelinSettings settings = manager->settings.get();
    if (!settings.showOnSchedule)
        return;
    bool inside = isInScheduleWindow(moment, settings.scheduleWeekdays, settings.scheduleStartHour,
                                     settings.scheduleStartMinute, settings.scheduleEndHour,
                                     settings.scheduleEndMinute, currentCalendar());
    // For a window from 9:00 to 17:00, a check at 8:59:30 stores false, the one at 9:00:30 fires
    // and stores true, and the one at 9:01:30 does nothing.
    if (inside && !wasInScheduleWindow) {
        kScheduleTriggerServiceLog.info("Schedule trigger entered active window");
        manager->profileWorkflow().performTriggerAction(
            settings.scheduleTriggerAction, settings.scheduleTriggerProfileId, "schedule");
    }
    wasInScheduleWindow = inside;
}

bool ScheduleTriggerService::isInScheduleWindow(platform::Date moment,
                                                const std::vector<std::int64_t>& weekdays,
                                                std::int64_t startHour, std::int64_t startMinute,
                                                std::int64_t endHour, std::int64_t endMinute,
                                                const Calendar& calendar) {
    // Numbers outside 1 to 7 are dropped and duplicates merge; if nothing is left, no moment is
    // inside.
    std::set<std::int64_t> days;
    for (std::int64_t day : weekdays) {
        if (day >= 1 && day <= 7)
            days.insert(day);
    }
    if (days.empty())
        return false;
    auto hour = [](std::int64_t h) { return std::clamp<std::int64_t>(h, 0, 23); };
    auto minute = [](std::int64_t m) { return std::clamp<std::int64_t>(m, 0, 59); };
    // Times become minutes of the day, 0 to 1439. An end hour of 24 is clamped to 23, so 24:00
    // counts as 23:00, and the latest possible end, 23:59, leaves out the day's last minute unless
    // start and end are equal.
    std::int64_t start = hour(startHour) * 60 + minute(startMinute);
    std::int64_t end = hour(endHour) * 60 + minute(endMinute);
    // Calling an empty std::function would throw, so a missing calendar is treated like one that
    // cannot tell: not inside.
    auto parts = calendar ? calendar(moment) : std::nullopt;
    if (!parts)
        return false;
    std::int64_t now = static_cast<std::int64_t>(parts->hour) * 60 + parts->minute;
    if (!days.contains(parts->weekday))
        return false;
    if (start == end)
        return true;
    if (start < end)
        return start <= now && now < end;
    // From 22:00 to 6:00 start is 1320 and end 360. With only Monday chosen, Monday 23:00 (1380)
    // and Monday 5:00 (300) are inside, while Tuesday 5:00 already failed the weekday test above.
    return now >= start || now < end;
}

}  // namespace tovelin
