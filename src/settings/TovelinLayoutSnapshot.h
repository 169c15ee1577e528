#pragma once
// The remembered positions of the system's own status items: the preferred positions the platform
// keeps for the main icon, the separator and the always-hidden separator, the spacers' slots, the
// screen width they were calibrated at, and per-width backups. Carried by profiles, export archives
// and the settings' layout restore point; captured and applied by the status-bar controller.
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "settings/JsonTypes.h"

namespace tovelin {

struct TovelinLayoutSnapshot {
    /// The positions backed up for one whole screen width.
    struct DisplayBackup {
        std::int64_t widthBucket = 0;
        std::optional<double> mainPosition;
        std::optional<double> separatorPosition;

        /// `widthBucket` required; the positions omitted when none.
        static Result<DisplayBackup> fromJson(const Json& json, DateStyle dates);
        Json toJson(DateStyle dates) const;
        /// The same members written straight as text (see JsonTextWriter).
        void writeJson(JsonTextWriter& writer) const;
        /// Lists the members for either writer.
        template <class Writer>
        void writeFields(Writer& writer) const;
        bool operator==(const DisplayBackup&) const = default;
    };

    std::optional<double> mainPosition;
    std::optional<double> separatorPosition;
    std::optional<double> alwaysHiddenSeparatorPosition;
    /// Spacer slot (0 to 11) → preferred position; slots without a position are absent. In JSON
    /// an object keyed by the slot in decimal.
    std::map<std::int64_t, double> spacerPositions;
    std::optional<double> calibratedScreenWidth;
    std::vector<DisplayBackup> displayBackups;

    /// `spacerPositions` and `displayBackups` are required; the optional positions are omitted
    /// when none.
    static Result<TovelinLayoutSnapshot> fromJson(const Json& json, DateStyle dates);
    Json toJson(DateStyle dates) const;
    /// The same members written straight as text (see JsonTextWriter).
    void writeJson(JsonTextWriter& writer) const;
    /// Lists the members for either writer.
    template <class Writer>
    void writeFields(Writer& writer) const;
    bool operator==(const TovelinLayoutSnapshot&) const = default;
};

/// The custom main-icon image as profiles and archives carry it. Wherever the snapshot itself is
/// optional its three states differ: present with data (this image), present without data (no
/// custom icon: applying removes the file), absent (the custom icon is left alone).
struct TovelinCustomIconSnapshot {
    std::optional<Data> pngData;

    /// `pngData` is strict Base64, omitted when none.
    static Result<TovelinCustomIconSnapshot> fromJson(const Json& json, DateStyle dates);
    Json toJson(DateStyle dates) const;
    /// The same members written straight as text (see JsonTextWriter).
    void writeJson(JsonTextWriter& writer) const;
    /// Lists the members for either writer.
    template <class Writer>
    void writeFields(Writer& writer) const;
    bool operator==(const TovelinCustomIconSnapshot&) const = default;
};

}  // namespace tovelin
