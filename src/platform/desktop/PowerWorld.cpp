/*
 * Simulates power sources whose batteries drain and charge as time passes. Each source is kept as
 * a description and the instant at which it held; nothing ticks, and a read works out the present
 * values from the two. Changing a source first settles it, which rewrites the description to the
 * present, so the time already gone counts under the old state. Reads and changes take mutex_, and
 * the helpers that work on a Source expect their caller to hold it.
 */
#include "platform/desktop/PowerWorld.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "platform/desktop/PerDesktop.h"
#include "platform/runtime/Clock.h"

namespace tovelin::platform::desktop {

namespace {

// Owns the state of each desktop; the entry of a desktop that is gone is dropped when a later
// lookup goes through the map.
PerDesktop<PowerWorld> gPowerWorlds;

// The keys and values below are those of the IOKit power-source descriptions, so they must stay
// spelled exactly like this.
constexpr const char* kCurrent = "Current Capacity";
constexpr const char* kMax = "Max Capacity";
constexpr const char* kState = "Power Source State";
constexpr const char* kCharging = "Is Charging";
constexpr const char* kCharged = "Is Charged";
constexpr const char* kTimeToEmpty = "Time to Empty";
constexpr const char* kTimeToFull = "Time to Full Charge";
constexpr const char* kBatteryPower = "Battery Power";
constexpr const char* kACPower = "AC Power";

// Only integer kinds count; a missing key or a value of another kind, such as a string or a real,
// gives none, and callers treat both alike.
std::optional<std::int64_t> integer(const PropertyList::Dictionary& d, const char* key) {
    auto found = d.find(key);
    if (found == d.end() || (found->second.kind() != PropertyList::Kind::int64 &&
                             found->second.kind() != PropertyList::Kind::uint64))
        return std::nullopt;
    return found->second.asInt();
}

// A missing key or a value that does not read as a boolean counts as false.
bool flag(const PropertyList::Dictionary& d, const char* key) {
    auto found = d.find(key);
    return found != d.end() && found->second.asBool().value_or(false);
}

bool isOnBattery(const PropertyList::Dictionary& d) {
    auto found = d.find(kState);
    return found != d.end() && found->second.ifString() &&
           *found->second.ifString() == kBatteryPower;
}

/// The description as it reads `minutes` after it was written: a draining or charging battery
/// moved along its time; anything else as written.
PropertyList::Dictionary advanced(PropertyList::Dictionary d, double minutes) {
    // Without a level, a positive maximum and some elapsed time there is nothing to project, and
    // the description comes back unchanged.
    auto current = integer(d, kCurrent);
    auto maximum = integer(d, kMax);
    if (!current || !maximum || *maximum <= 0 || minutes <= 0)
        return d;
    if (isOnBattery(d)) {
        auto total = integer(d, kTimeToEmpty);
        // A battery without a positive remaining time holds its level; this also rules out a
        // division by zero, and leaves a battery that has run down to 0 as it is.
        if (!total || *total <= 0)
            return d;
        // The level falls in a straight line to 0 at the end of the stated time: 80 with 120
        // minutes to go reads, 30 minutes later, 80 * 90 / 120 = 60 with 90 minutes left.
        double left = std::max(0.0, static_cast<double>(*total) - minutes);
        double level = static_cast<double>(*current) * left / static_cast<double>(*total);
        d[kCurrent] = PropertyList(static_cast<std::int64_t>(std::floor(level)));
        d[kTimeToEmpty] = PropertyList(static_cast<std::int64_t>(std::floor(left)));
    } else if (flag(d, kCharging)) {
        auto total = integer(d, kTimeToFull);
        if (!total || *total <= 0)
            return d;
        double left = std::max(0.0, static_cast<double>(*total) - minutes);
        // Here the missing charge shrinks in a straight line: 40 of 100 with 60 minutes to go is,
        // after 15 minutes, short by 60 * 45 / 60 = 45, so it reads 55.
        double missing =
            static_cast<double>(*maximum - *current) * left / static_cast<double>(*total);
        d[kCurrent] = PropertyList(static_cast<std::int64_t>(std::floor(*maximum - missing)));
        d[kTimeToFull] = PropertyList(static_cast<std::int64_t>(std::floor(left)));
        // Once the time is up the level equals the maximum, and the flags change over, so later
        // calls no longer take the charging branch.
        if (left <= 0) {
            d[kCharging] = PropertyList(false);
            d[kCharged] = PropertyList(true);
        }
    }
    return d;
}

}  // namespace

std::shared_ptr<PowerWorld> PowerWorld::of(const std::shared_ptr<Desktop>& desktop) {
    return gPowerWorlds.of(desktop);
}

std::shared_ptr<PowerWorld> PowerWorld::current() {
    return of(Desktop::current());
}

// The desktop is unused, but PerDesktop makes its state with T(desktop), so the constructor has to
// accept one.
PowerWorld::PowerWorld(const std::shared_ptr<Desktop>&) {}

Result<void> PowerWorld::loadFromJson(const nlohmann::json& sources) {
    if (!sources.is_array())
        return fail(makeError("Scenario", 1, ": expected a list of power-source descriptions"));
    // Everything is converted before setSources is called, so an error in any entry leaves the
    // present sources untouched.
    std::vector<PropertyList> descriptions;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        if (!sources[i].is_object())
            return fail(
                makeError("Scenario", 1, "[" + std::to_string(i) + "]: expected an object"));
        auto value = propertyListFromJson(sources[i]);
        if (!value)
            return fail(
                makeError("Scenario", 1, "[" + std::to_string(i) + "]: " + value.error().message));
        descriptions.push_back(std::move(*value));
    }
    setSources(std::move(descriptions));
    return {};
}

// Works on a copy and leaves the source as stored, so reading often does not add up rounding.
PropertyList PowerWorld::describeAt(const Source& source, Instant at) {
    double minutes = (at - source.since).count() / 60.0;
    return PropertyList(advanced(source.description, minutes));
}

void PowerWorld::settle(Source& source, Instant at) const {
    source.description = advanced(source.description, (at - source.since).count() / 60.0);
    // The instant must move along with the description, or the same minutes would be counted again
    // at the next read.
    source.since = at;
}

std::optional<PropertyList> PowerWorld::snapshotList() const {
    std::lock_guard lock(mutex_);
    // Counts every request, those answered with none included.
    ++snapshots_;
    if (!available_)
        return std::nullopt;
    // The override is returned as given, without being advanced; unavailability still takes
    // precedence over it.
    if (listOverride_)
        return *listOverride_;
    // One instant serves the whole list, so all sources are described at the same moment.
    Instant at = now();
    PropertyList::Array list;
    for (const auto& source : sources_)
        list.push_back(describeAt(source, at));
    return PropertyList(std::move(list));
}

void PowerWorld::setSources(std::vector<PropertyList> descriptions) {
    std::lock_guard lock(mutex_);
    sources_.clear();
    Instant at = now();
    for (auto& description : descriptions) {
        Source source;
        source.since = at;
        // A description that is not a dictionary still takes its place as an empty source, which
        // keeps the indexes in step with the list given.
        if (auto* d = description.ifDictionary())
            source.description = std::move(*d);
        sources_.push_back(std::move(source));
    }
}

void PowerWorld::setValue(std::size_t index, const std::string& key,
                          std::optional<PropertyList> value) {
    std::lock_guard lock(mutex_);
    if (index >= sources_.size())
        return;
    Source& source = sources_[index];
    // Settling comes before the edit: otherwise a new level would be treated as if it had held
    // since the last change and would at once lose the minutes already gone.
    settle(source, now());
    if (value)
        source.description[key] = std::move(*value);
    else
        source.description.erase(key);
}

void PowerWorld::changeFirstSource(const std::function<void(PropertyList::Dictionary&)>& change) {
    std::lock_guard lock(mutex_);
    if (sources_.empty())
        return;
    Source& source = sources_.front();
    settle(source, now());
    // The callback runs with mutex_ held, so it should only touch the dictionary it is given.
    change(source.description);
}

void PowerWorld::setLevel(int percent) {
    changeFirstSource([percent](PropertyList::Dictionary& d) {
        // The percentage is taken of the source's own maximum, or of 100 when it has none, and the
        // division truncates: 50 percent of 85 is stored as 42. The remaining times stay as they
        // are, so a draining battery then runs from the new level to 0 over the time it had left.
        auto maximum = integer(d, kMax).value_or(100);
        d[kCurrent] = PropertyList(static_cast<std::int64_t>(maximum * percent / 100));
    });
}

void PowerWorld::plugIn() {
    changeFirstSource([](PropertyList::Dictionary& d) {
        d[kState] = PropertyList(kACPower);
        // Full needs both numbers; when either is missing the source counts as charging. The level
        // then rises only if the description has a positive time to full charge.
        bool full =
            integer(d, kCurrent) && integer(d, kMax) && *integer(d, kCurrent) >= *integer(d, kMax);
        d[kCharging] = PropertyList(!full);
        d[kCharged] = PropertyList(full);
    });
}

void PowerWorld::unplug() {
    changeFirstSource([](PropertyList::Dictionary& d) {
        d[kState] = PropertyList(kBatteryPower);
        // Both flags are cleared whatever they were, since a full battery also stops being
        // reported as charged once it is unplugged.
        d[kCharging] = PropertyList(false);
        d[kCharged] = PropertyList(false);
    });
}

void PowerWorld::setSnapshotAvailable(bool available) {
    std::lock_guard lock(mutex_);
    available_ = available;
}

void PowerWorld::setListOverride(std::optional<PropertyList> value) {
    std::lock_guard lock(mutex_);
    listOverride_ = std::move(value);
}

std::size_t PowerWorld::snapshotCount() const {
    std::lock_guard lock(mutex_);
    return snapshots_;
}

}  // namespace tovelin::platform::desktop
