#pragma once
// Pure decisions over the health of the program's own status items: whether a move may start,
// how the status items are doing and what the recovery does next. No state.
//
// This header holds why a status-item position validation runs and the geometry classification of
// a health snapshot (defined with the other health judgements in StatusItemHealth.cpp); the
// recovery's decisions are in StatusItemRecoveryDecision.h, the move gate's join them.
#include <array>
#include <string_view>
#include <utility>

#include "menubar/statusitems/StatusItemHealthSnapshot.h"
#include "settings/EnumTexts.h"

namespace tovelin {

struct MenuBarOperationCoordinator {
    /// Why a status-item position validation runs; its text goes into reasons and logs.
    enum class PositionValidationContext {
        startupFollowUp,
        screenParametersChanged,
        activeSpaceChanged,
        wakeResume,
        manualLayoutRestore,
    };
};

/// What a health snapshot says of the own items' geometry: `none` is healthy.
enum class StatusItemGeometryClass {
    invalidStatusItems,
    missingCoordinates,
    invalidGeometry,
    none
};

/// The first rule that applies: structure not ready; an anchor not live or an edge unknown; an
/// edge not finite (none); the separator at or right of the main icon; else the drift test.
StatusItemGeometryClass classifyStatusItemGeometry(const StatusItemHealthSnapshot& snapshot);

/// Whether the main icon's distance from the right end of its screen is plausible, from its stored
/// position, the camera housing or the screen width. Assumes both edges finite and the separator
/// left of the main icon.
bool passesGeometryDriftTest(const StatusItemHealthSnapshot& snapshot);

template <>
struct EnumTexts<MenuBarOperationCoordinator::PositionValidationContext> {
    using Context = MenuBarOperationCoordinator::PositionValidationContext;
    static constexpr std::string_view typeName = "PositionValidationContext";
    static constexpr std::array<std::pair<Context, std::string_view>, 5> cases{{
        {Context::startupFollowUp, "startup-follow-up"},
        {Context::screenParametersChanged, "screen-parameters-changed"},
        {Context::activeSpaceChanged, "active-space-changed"},
        {Context::wakeResume, "wake-resume"},
        {Context::manualLayoutRestore, "manual-layout-restore"},
    }};
};

template <>
struct EnumTexts<StatusItemGeometryClass> {
    static constexpr std::string_view typeName = "StatusItemGeometryClass";
    static constexpr std::array<std::pair<StatusItemGeometryClass, std::string_view>, 4> cases{{
        {StatusItemGeometryClass::invalidStatusItems, "invalid-status-items"},
        {StatusItemGeometryClass::missingCoordinates, "missing-coordinates"},
        {StatusItemGeometryClass::invalidGeometry, "invalid-geometry"},
        {StatusItemGeometryClass::none, "none"},
    }};
};

}  // namespace tovelin
