#pragma once
// The power-management service's power sources (IOPSCopyPowerSourcesInfo and its readers): a
// snapshot of the moment, the list of sources in it, and each source's description, a dictionary
// of the service's keys ("Current Capacity", "Max Capacity", "Power Source State", "Is
// Charging", …). Values are read as they are: a reader checks their types. A Mac without a
// battery lists nothing; the service can also answer no snapshot at all. Any thread.
#include <optional>

#include "platform/foundation/PropertyList.h"

namespace tovelin::platform::system {

/// The description keys the system reads.
namespace PowerSourceKey {
inline constexpr const char* currentCapacity = "Current Capacity";
inline constexpr const char* maxCapacity = "Max Capacity";
inline constexpr const char* powerSourceState = "Power Source State";
inline constexpr const char* isCharging = "Is Charging";
inline constexpr const char* timeToEmpty = "Time to Empty";
inline constexpr const char* type = "Type";
inline constexpr const char* name = "Name";
}  // namespace PowerSourceKey

/// One reading of the power sources.
class PowerSourcesInfo {
  public:
    explicit PowerSourcesInfo(PropertyList list) : list_(std::move(list)) {}
    /// The sources (IOPSCopyPowerSourcesList): normally an array, one entry per source.
    const PropertyList& list() const { return list_; }

  private:
    PropertyList list_;
};

/// A snapshot of this moment; none when the service answers nothing.
std::optional<PowerSourcesInfo> copyPowerSourcesInfo();
/// The description of one entry of the snapshot's list (IOPSGetPowerSourceDescription); none for
/// an entry that is not a source of the snapshot.
std::optional<PropertyList> powerSourceDescription(const PowerSourcesInfo& info,
                                                   const PropertyList& source);

}  // namespace tovelin::platform::system
