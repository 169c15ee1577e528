#pragma once
// The Mac's power sources as the power-management service reports them: a list of descriptions,
// each a dictionary of the service's own keys ("Name", "Type", "Power Source State" — "AC Power"
// or "Battery Power" —, "Current Capacity", "Max Capacity", "Is Charging", "Time to Empty",
// "Time to Full Charge", …). A laptop lists its internal battery; a desktop Mac lists nothing.
// The system facade (system/PowerSources.h) reads it; tests and the scenario (docs/scenario.md,
// "powerSources") set it.
//
// A battery follows the clock, as a real one does: while its state is "Battery Power" and it
// has a "Time to Empty" (minutes, more than 0), its "Current Capacity" falls linearly to 0 over
// that time and "Time to Empty" counts down with it; while "Is Charging" is true and it has a
// "Time to Full Charge", it rises to "Max Capacity" over that time. The capacities read as whole
// numbers (truncated); a value written with another type stays exactly as written, so a test can
// break what a reader expects. Changes take effect when made, stamped with the runtime clock.
//
// Faults: the snapshot can be unavailable (the service answers nothing), and the list can be
// replaced by any value (not a list). Any thread.
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "platform/desktop/Desktop.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Result.h"
#include "platform/runtime/Time.h"

namespace tovelin::platform::desktop {

class PowerWorld {
  public:
    /// The power sources of a desktop, made on first use; null for a null desktop.
    static std::shared_ptr<PowerWorld> of(const std::shared_ptr<Desktop>& desktop);
    static std::shared_ptr<PowerWorld> current();

    explicit PowerWorld(const std::shared_ptr<Desktop>& desktop);
    PowerWorld(const PowerWorld&) = delete;
    PowerWorld& operator=(const PowerWorld&) = delete;

    /// The scenario's "powerSources": a list of description objects (any JSON values inside, null
    /// excepted). Nothing changes when it is malformed.
    Result<void> loadFromJson(const nlohmann::json& sources);

    /// What a snapshot shows now: none while unavailable; else the list (or the value put in its
    /// place) with every battery's capacity at this instant.
    std::optional<PropertyList> snapshotList() const;

    /// Replaces every source (descriptions as the service writes them).
    void setSources(std::vector<PropertyList> descriptions);
    /// One key of one source (none removes it); a capacity written here is the level from now on.
    void setValue(std::size_t source, const std::string& key, std::optional<PropertyList> value);
    /// The first source's level in percent of its maximum, from now on.
    void setLevel(int percent);
    /// The charger is connected ("AC Power", charging below the maximum) or removed ("Battery
    /// Power", not charging), on the first source.
    void plugIn();
    void unplug();
    void setSnapshotAvailable(bool available);
    /// Puts any value in place of the list (none: the list again).
    void setListOverride(std::optional<PropertyList> value);
    /// How many snapshots were taken: what the readers cost.
    std::size_t snapshotCount() const;

  private:
    struct Source {
        PropertyList::Dictionary description;
        Instant since;  // when its capacity and times were last written
    };
    static PropertyList describeAt(const Source& source, Instant at);
    /// Folds the time since the last write into the source's stored values.
    void settle(Source& source, Instant at) const;
    /// Changes the first source's description (from its value at this instant), if there is one.
    void changeFirstSource(const std::function<void(PropertyList::Dictionary&)>& change);

    mutable std::mutex mutex_;
    std::vector<Source> sources_;
    bool available_ = true;
    std::optional<PropertyList> listOverride_;
    mutable std::size_t snapshots_ = 0;
};

}  // namespace tovelin::platform::desktop
