#pragma once
// The health of the program's own status items at one moment: which items exist and are visible,
// whether their windows sit on the menu bar, where the separator and the main icon are and how far
// those positions can be trusted. Every decision about repairing, re-hiding or moving the own
// items starts from one of these, taken by the status-item recovery workflow. A plain value; the
// judgements over it are in StatusItemHealth.h.
//
// Every x in it is a global AppKit coordinate (the primary screen's left edge is 0; a screen to
// its left has negative x), the camera housing's edge included, so the rules compare like with
// like on every screen.
#include <array>
#include <optional>
#include <string_view>
#include <utility>

#include "menubar/move/MenuBarBootstrapPhase.h"
#include "menubar/scan/MenuBarGeometryResolver.h"
#include "settings/EnumTexts.h"

namespace tovelin {

/// Whether the items exist, are visible and have attached windows.
enum class StatusItemStructure { ready, missingItems, invisibleItems, unattachedWindows };
/// How far the separator and main-icon positions can be trusted.
enum class StatusItemGeometryConfidence { live, cached, shielded, stale, missing };
enum class StatusItemHidingPhase { hidden, expanded, transitioning };
enum class StatusItemBrowseActivity { idle, sessionActive, moveInProgress };

struct StatusItemHealthSnapshot {
    /// Carried unchanged for the move gate, which alone supplies it.
    std::optional<bool> requestFlag;
    StatusItemGeometryConfidence geometryConfidence = StatusItemGeometryConfidence::missing;
    StatusItemStructure structure = StatusItemStructure::missingItems;
    MenuBarAnchorSource separatorAnchorSource = MenuBarAnchorSource::missing;
    MenuBarAnchorSource mainAnchorSource = MenuBarAnchorSource::missing;
    MenuBarBootstrapPhase bootstrapPhase = MenuBarBootstrapPhase::steady;
    StatusItemHidingPhase hidingPhase = StatusItemHidingPhase::expanded;
    StatusItemBrowseActivity browseActivity = StatusItemBrowseActivity::idle;
    /// The main icon's and the separator's windows sit on the menu bar (or their positions show
    /// a valid separator order).
    bool windowsValid = false;
    bool hasAlwaysHiddenSeparator = false;
    bool moveInProgress = false;
    bool hasScreens = false;
    std::optional<bool> mainItemVisible;
    std::optional<bool> separatorVisible;
    std::optional<bool> alwaysHiddenSeparatorVisible;
    /// The windows are not valid and one of them lies off the menu bar (the system parked it).
    bool offMenuBar = false;
    /// The camera housing of the items' screen covers the main icon, the separator or an icon of
    /// the Visible section: something that should be in sight is not (a health fault).
    bool housingOverflow = false;
    std::optional<double> separatorOriginX;
    std::optional<double> alwaysHiddenRightEdgeX;
    std::optional<double> mainLeftEdgeX;
    /// From the main icon's left edge to the right edge of its screen.
    std::optional<double> mainRightGap;
    std::optional<double> screenWidth;
    /// The right edge of the camera housing (the left edge of the screen's top-right auxiliary
    /// area), on screens with one.
    std::optional<double> notchRightEdgeX;
    std::optional<double> persistedMainPosition;

    bool operator==(const StatusItemHealthSnapshot&) const = default;
};

template <>
struct EnumTexts<StatusItemStructure> {
    static constexpr std::string_view typeName = "StatusItemStructure";
    static constexpr std::array<std::pair<StatusItemStructure, std::string_view>, 4> cases{{
        {StatusItemStructure::ready, "ready"},
        {StatusItemStructure::missingItems, "missingItems"},
        {StatusItemStructure::invisibleItems, "invisibleItems"},
        {StatusItemStructure::unattachedWindows, "unattachedWindows"},
    }};
};

template <>
struct EnumTexts<StatusItemGeometryConfidence> {
    static constexpr std::string_view typeName = "StatusItemGeometryConfidence";
    static constexpr std::array<std::pair<StatusItemGeometryConfidence, std::string_view>, 5> cases{
        {
            {StatusItemGeometryConfidence::live, "live"},
            {StatusItemGeometryConfidence::cached, "cached"},
            {StatusItemGeometryConfidence::shielded, "shielded"},
            {StatusItemGeometryConfidence::stale, "stale"},
            {StatusItemGeometryConfidence::missing, "missing"},
        }};
};

template <>
struct EnumTexts<StatusItemHidingPhase> {
    static constexpr std::string_view typeName = "StatusItemHidingPhase";
    static constexpr std::array<std::pair<StatusItemHidingPhase, std::string_view>, 3> cases{{
        {StatusItemHidingPhase::hidden, "hidden"},
        {StatusItemHidingPhase::expanded, "expanded"},
        {StatusItemHidingPhase::transitioning, "transitioning"},
    }};
};

template <>
struct EnumTexts<StatusItemBrowseActivity> {
    static constexpr std::string_view typeName = "StatusItemBrowseActivity";
    static constexpr std::array<std::pair<StatusItemBrowseActivity, std::string_view>, 3> cases{{
        {StatusItemBrowseActivity::idle, "idle"},
        {StatusItemBrowseActivity::sessionActive, "sessionActive"},
        {StatusItemBrowseActivity::moveInProgress, "moveInProgress"},
    }};
};

}  // namespace tovelin
