// The schedule trigger: the window test over weekdays and times (clamping, the whole day,
// half-open, overnight on the moment's own weekday), and the service on the virtual calendar
// clock: the check at start, the entering edge, stop resetting it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "TriggerTestSupport.h"
#include "platform/foundation/Locale.h"

namespace tovelin::test {
namespace {

using platform::Date;

/// 2024-01-01 was a Monday (weekday 2); `day` 0 is that Monday.
Date at(int day, int hour, int minute) {
    return Date::fromUnix(1704067200.0 + day * 86400.0 + hour * 3600.0 + minute * 60.0);
}

ScheduleTriggerService::Calendar utc() {
    return [](Date moment) -> std::optional<platform::CalendarComponents> {
        return platform::calendarComponents(moment, "UTC");
    };
}

TEST(ScheduleWindowTest, TheWindowOverWeekdaysAndTimes) {
    struct Row {
        const char* name;
        std::vector<std::int64_t> weekdays;
        int startHour, startMinute, endHour, endMinute;
        Date moment;
        bool inside;
    };
    const std::vector<std::int64_t> weekdays{2, 3, 4, 5, 6};
    const Row rows[] = {
        {"the start minute is inside", weekdays, 9, 0, 17, 0, at(0, 9, 0), true},
        {"the minute before is not", weekdays, 9, 0, 17, 0, at(0, 8, 59), false},
        {"the end minute is outside", weekdays, 9, 0, 17, 0, at(0, 17, 0), false},
        {"the last minute is inside", weekdays, 9, 0, 17, 0, at(0, 16, 59), true},
        {"Saturday is not chosen", weekdays, 9, 0, 17, 0, at(5, 12, 0), false},
        {"overnight, before midnight", {2}, 22, 0, 6, 0, at(0, 23, 30), true},
        {"overnight, after midnight on an unchosen day", {2}, 22, 0, 6, 0, at(1, 2, 0), false},
        {"overnight, early on the chosen day itself", {2}, 22, 0, 6, 0, at(0, 2, 0), true},
        {"overnight, midday", {2}, 22, 0, 6, 0, at(0, 12, 0), false},
        {"start = end is the whole day", {1}, 12, 0, 12, 0, at(6, 0, 0), true},
        {"start = end on another day", {1}, 12, 0, 12, 0, at(0, 12, 0), false},
        {"no valid weekday", {0, 8}, 0, 0, 0, 0, at(0, 12, 0), false},
        {"invalid days are dropped", {9, 3}, 0, 0, 0, 0, at(1, 12, 0), true},
        {"an empty list", {}, 0, 0, 0, 0, at(0, 12, 0), false},
        {"start 25:70 counts as 23:59", weekdays, 25, 70, 23, 0, at(0, 23, 58), false},
        {"start 25:70, with the end before it", weekdays, 25, 70, 1, 0, at(0, 23, 59), true},
        {"a negative minute counts as 0", weekdays, 9, -5, 17, 0, at(0, 9, 0), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ScheduleTriggerService::isInScheduleWindow(row.moment, row.weekdays,
                                                             row.startHour, row.startMinute,
                                                             row.endHour, row.endMinute, utc()),
                  row.inside);
    }
    auto blind = [](Date) -> std::optional<platform::CalendarComponents> { return std::nullopt; };
    EXPECT_FALSE(
        ScheduleTriggerService::isInScheduleWindow(at(0, 12, 0), weekdays, 0, 0, 0, 0, blind));
}

TEST(ScheduleWindowTest, TheCurrentCalendarIsTheProcessesTimeZone) {
    platform::TemporaryProcessContext context;
    context.context().timeZoneIdentifier = "America/New_York";
    // Monday 03:00 in UTC is Sunday 22:00 in New York.
    auto parts = ScheduleTriggerService::currentCalendar()(at(0, 3, 0));
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->weekday, 1);
    EXPECT_EQ(parts->hour, 22);
}

class ScheduleTriggerServiceTest : public TriggerTest {
  protected:
    ScheduleTriggerServiceTest() {
        makeTriggerManager();
        changeSettings([](TovelinSettings& s) { s.showOnSchedule = true; });
    }
    ScheduleTriggerService& schedule() { return *manager->scheduleTriggerService; }
};

TEST_F(ScheduleTriggerServiceTest, EnteringTheWindowFiresOnceAndStartingInsideFiresAtOnce) {
    TovelinProfile office = saveProfile("Office");
    changeSettings([&](TovelinSettings& s) {
        s.scheduleTriggerAction = TovelinSettings::TriggerAction::applyProfile;
        s.scheduleTriggerProfileId = office.id;
    });
    desktop.loop().setWallNow(at(0, 8, 58));  // a Monday, the default window 09:00 to 17:00
    schedule().startMonitoring();
    EXPECT_TRUE(logged("ScheduleTrigger", "Started schedule trigger monitoring"));
    EXPECT_EQ(applications("Office", "schedule"), 0);
    desktop.runFor(60);
    EXPECT_EQ(applications("Office", "schedule"), 0);
    desktop.runFor(60);  // the first tick at or after 09:00
    EXPECT_EQ(applications("Office", "schedule"), 1);
    desktop.runFor(3600);
    EXPECT_EQ(applications("Office", "schedule"), 1);

    // Off and on again inside the window fires at once: stopping reset the edge.
    schedule().stopMonitoring();
    EXPECT_FALSE(schedule().wasInScheduleWindow);
    desktop.runFor(10);
    schedule().startMonitoring();
    EXPECT_EQ(applications("Office", "schedule"), 2);
    schedule().startMonitoring();  // running: no second check
    EXPECT_EQ(applications("Office", "schedule"), 2);
}

TEST_F(ScheduleTriggerServiceTest, LeavingOnlyRearmsAndChangesApplyAtTheNextTick) {
    desktop.loop().setWallNow(at(0, 16, 58));
    schedule().startMonitoring();
    EXPECT_EQ(shows(), 1);
    desktop.runFor(180);  // 17:01: left, nothing fires
    EXPECT_FALSE(schedule().wasInScheduleWindow);
    EXPECT_EQ(shows(), 1);

    // A window that now holds the time fires at the next tick, as the check before was outside.
    changeSettings([](TovelinSettings& s) { s.scheduleEndHour = 18; });
    EXPECT_EQ(shows(), 1);
    desktop.runFor(60);
    EXPECT_EQ(shows(), 2);

    // Off in the settings: the checks stop at the setting and keep the edge.
    changeSettings([](TovelinSettings& s) { s.showOnSchedule = false; });
    schedule().checkSchedule(at(0, 20, 0));
    EXPECT_TRUE(schedule().wasInScheduleWindow);

    // Without the manager link it does not start.
    schedule().stopMonitoring();
    manager->scheduleTriggerService->menuBarManager.reset();
    schedule().startMonitoring();
    EXPECT_FALSE(schedule().isMonitoring());
}

}  // namespace
}  // namespace tovelin::test
