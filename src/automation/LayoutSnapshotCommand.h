#pragma once
// The layout snapshot: one line of JSON, keys sorted, holding everything that decides where the
// menu bar's zones lie and whether the program may hide or rehide right now — the own items'
// positions as the geometry resolver sees them, the always-hidden separator's geometry and
// whether it can be trusted, screen and camera-housing measurements, the status items' on-menu-
// bar checks, the hiding state and what blocks a rehide, the browse window's geometry, the
// scanner's known-owner counters and the stored positions. Support staff and scripts read it.
//
// The geometry is often unknown for a moment after launch, wake or a display change, so the
// command builds the record again between 0.25 s turns of the main loop for up to 8 s, until one
// of the main icon's left edge, the separator's origin or its right edge is known, and tells how
// many attempts it took and whether it gave up. An unknown measurement is written as null; a
// measurement that is not a number is left out. Main thread (the command hops there).
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "automation/TovelinScriptCommand.h"
#include "platform/geometry/Geometry.h"

namespace tovelin {

class MenuBarManager;

/// The always-hidden separator's origin and boundary as the snapshot trusts them.
struct LayoutSnapshotAlwaysHiddenGeometry {
    std::optional<double> originX;
    std::optional<double> boundaryX;
    bool reliable = false;
};

/// The rules of the snapshot's derived values, pure.
struct LayoutSnapshotRules {
    /// Only while the icons are shown and the separator's origin `separatorX` is known: the raw
    /// origin when it lies left of the separator (the boundary then sanitized, else 20 points
    /// right of the origin), else 20 points left of the sanitized boundary; nothing otherwise.
    static LayoutSnapshotAlwaysHiddenGeometry alwaysHiddenGeometry(
        bool expanded, std::optional<double> separatorX, std::optional<double> rawOriginX,
        std::optional<double> rawBoundaryX);
    /// The room right of the main icon, from its window's left edge (a plausible window), else
    /// from `mainLeftEdgeX`; none unless the distance lies in [0, 1000).
    static std::optional<double> mainRightGap(std::optional<double> screenMaxX,
                                              const std::optional<platform::Rect>& mainWindowFrame,
                                              std::optional<double> mainLeftEdgeX);
    /// On a screen with a camera housing: the main icon within 8 points left of the area right
    /// of it (`notchRightSafeMinX`) or further right; otherwise the gap at most 18 % of the
    /// screen's width, taken between 300 and 480 points.
    static bool mainNearControlCenter(std::optional<double> notchRightSafeMinX,
                                      std::optional<double> mainLeftEdgeX,
                                      std::optional<double> mainRightGap,
                                      std::optional<double> screenWidth);
    /// A known measurement as a number, an unknown one as null; one that is not a number (NaN)
    /// is left out of the record.
    static void setMeasurement(nlohmann::json& record, const char* key,
                               const std::optional<double>& value);
    /// Compact JSON with sorted keys; `{"snapshotTimeout":true}` when it cannot be written.
    static std::string jsonText(const nlohmann::json& record);
};

/// One record of `manager` and the shared services, now; without the attempt keys.
nlohmann::json buildLayoutSnapshot(MenuBarManager& manager);

/// Builds the record until its geometry is there (at most 8 s of 0.25 s loop turns) and writes
/// it. Any thread: the record is built on the main thread.
std::string layoutSnapshotJSON();

class LayoutSnapshotCommand : public TovelinScriptCommand {
  public:
    using TovelinScriptCommand::TovelinScriptCommand;
    platform::appkit::ScriptResult performDefaultImplementation() override;
};

}  // namespace tovelin
