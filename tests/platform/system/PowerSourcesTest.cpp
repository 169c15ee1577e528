// The power sources as the system reads them: the scenario's descriptions, a battery that drains
// and charges with the clock, the charger coming and going, and the shapes a reader must survive.
#include "platform/system/PowerSources.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/desktop/PowerWorld.h"
#include "support/TestDesktop.h"

namespace tovelin::platform::system {
namespace {

using test::TestDesktop;

std::optional<std::int64_t> firstValue(const char* key) {
    auto info = copyPowerSourcesInfo();
    if (!info || !info->list().ifArray() || info->list().ifArray()->empty())
        return std::nullopt;
    auto description = powerSourceDescription(*info, info->list().ifArray()->front());
    const PropertyList* value = description ? description->find(key) : nullptr;
    return value ? value->asInt() : std::nullopt;
}

TEST(PowerSourcesTest, ABatteryDrainsOnBatteryPowerAndChargesOnTheCharger) {
    auto desktop = TestDesktop::fromJson(R"({"system": {"powerSources": [
        {"Name": "InternalBattery-0", "Type": "InternalBattery",
         "Power Source State": "Battery Power", "Current Capacity": 50, "Max Capacity": 100,
         "Is Charging": false, "Time to Empty": 100, "Time to Full Charge": 50}]}})");
    EXPECT_EQ(firstValue(PowerSourceKey::currentCapacity), 50);
    desktop->runFor(30 * 60);  // 30 of the 100 minutes it lasts
    EXPECT_EQ(firstValue(PowerSourceKey::currentCapacity), 35);
    EXPECT_EQ(firstValue(PowerSourceKey::timeToEmpty), 70);

    auto power = desktop::PowerWorld::current();
    power->plugIn();  // charges the missing 65 over its 50 minutes
    desktop->runFor(25 * 60);
    EXPECT_EQ(firstValue(PowerSourceKey::currentCapacity), 67);
    desktop->runFor(60 * 60);
    EXPECT_EQ(firstValue(PowerSourceKey::currentCapacity), 100);
    auto info = copyPowerSourcesInfo();
    auto description = powerSourceDescription(*info, info->list().ifArray()->front());
    EXPECT_EQ(description->find(PowerSourceKey::isCharging)->asBool(), false);

    power->unplug();
    power->setLevel(20);
    EXPECT_EQ(firstValue(PowerSourceKey::currentCapacity), 20);
}

TEST(PowerSourcesTest, WhatAReaderMayFind) {
    TestDesktop desktop;  // no power sources: a desktop Mac
    auto power = desktop::PowerWorld::current();
    auto info = copyPowerSourcesInfo();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->list(), PropertyList(PropertyList::Array{}));

    // Values keep the types they were written with, so a reader sees a broken description.
    power->setSources({PropertyList(PropertyList::Dictionary{
        {"Current Capacity", PropertyList("many")}, {"Max Capacity", PropertyList(0)}})});
    info = copyPowerSourcesInfo();
    auto description = powerSourceDescription(*info, info->list().ifArray()->front());
    ASSERT_TRUE(description);
    EXPECT_EQ(*description->find("Current Capacity"), PropertyList("many"));
    EXPECT_FALSE(powerSourceDescription(*info, PropertyList("elsewhere")));

    power->setListOverride(PropertyList("not a list"));
    EXPECT_EQ(copyPowerSourcesInfo()->list(), PropertyList("not a list"));
    power->setSnapshotAvailable(false);
    EXPECT_FALSE(copyPowerSourcesInfo());
    EXPECT_EQ(power->snapshotCount(), 4u);
}

TEST(PowerSourcesTest, AMalformedScenarioEntryIsAnError) {
    auto desktopWorld = desktop::Desktop::make(desktop::Scenario::minimal());
    auto power = desktop::PowerWorld::of(desktopWorld);
    EXPECT_FALSE(power->loadFromJson({{"Current Capacity", 10}}));
    EXPECT_FALSE(power->loadFromJson(nlohmann::json::array({5})));
    auto withNull = power->loadFromJson(nlohmann::json::array({{{"Name", nullptr}}}));
    ASSERT_FALSE(withNull);
    EXPECT_EQ(withNull.error().message.rfind("[0]: ", 0), 0u);
}

}  // namespace
}  // namespace tovelin::platform::system
