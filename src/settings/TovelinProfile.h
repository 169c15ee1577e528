#pragma once
// A named saved configuration: a settings record and, optionally, the layout of the own status
// items and the custom main icon. Stored one file each by the persistence service (named by the id
// in upper case plus ".json", dates as seconds since 2001) and carried inside export archives
// (dates as ISO-8601 text).
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Uuid.h"
#include "platform/runtime/Time.h"
#include "settings/JsonTypes.h"
#include "settings/TovelinLayoutSnapshot.h"
#include "settings/TovelinSettings.h"

namespace tovelin {

struct TovelinProfile {
    platform::Uuid id = platform::Uuid::random();
    std::string name;
    TovelinSettings settings;
    std::optional<TovelinLayoutSnapshot> layoutSnapshot;
    std::optional<TovelinCustomIconSnapshot> customIconSnapshot;
    platform::Date createdAt;
    platform::Date modifiedAt;

    /// `id`, `name`, `settings`, `createdAt` and `modifiedAt` required; the snapshots omitted when
    /// none. The settings are read with the record's tolerant rules.
    static Result<TovelinProfile> fromJson(const Json& json, DateStyle dates);
    Json toJson(DateStyle dates) const;
    /// The same members written straight as text (see JsonTextWriter).
    void writeJson(JsonTextWriter& writer) const;
    /// Lists the members for either writer.
    template <class Writer>
    void writeFields(Writer& writer) const;

    /// "Profile " followed by the lowest number from 1 whose name is not taken exactly (letter
    /// case counts).
    static std::string nextDefaultName(const std::vector<std::string>& existingNames);
};

}  // namespace tovelin
