#pragma once
// Pure decisions over the health of the program's own status items: whether a move may start,
// how the status items are doing and what the recovery does next. No state.
//
// This header holds why a status-item position validation runs, the move gate's verdict and the
// geometry classification of a health snapshot (defined with the other health judgements in
// StatusItemHealth.cpp); the recovery's decisions are in StatusItemRecoveryDecision.h. Each rule
// has one definition, which the recovery, the first hide and the move engine all call.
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

    /// Whether a move may start now, and if not, why.
    enum class MoveGateVerdict {
        ok,
        hidingBusy,
        structureNotReady,
        awaitingAnchor,
        moveInProgress,
        alwaysHiddenSeparatorUnavailable,
        noScreens,
    };

    /// The first rule that applies: no screens; items not ready (only detached windows while
    /// hidden, with a precise source identity and both items visible, go on); the hiding service
    /// busy; the bootstrap awaiting its anchor; the always-hidden separator needed but missing;
    /// another move running; otherwise ok. The snapshot's `requestFlag` says whether the moved
    /// icon's identity is imprecise (absent counts as imprecise).
    static MoveGateVerdict moveGateVerdict(const StatusItemHealthSnapshot& snapshot,
                                           bool requiresAlwaysHiddenSeparator);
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
struct EnumTexts<MenuBarOperationCoordinator::MoveGateVerdict> {
    using Verdict = MenuBarOperationCoordinator::MoveGateVerdict;
    static constexpr std::string_view typeName = "MoveGateVerdict";
    static constexpr std::array<std::pair<Verdict, std::string_view>, 7> cases{{
        {Verdict::ok, "ok"},
        {Verdict::hidingBusy, "hidingBusy"},
        {Verdict::structureNotReady, "structureNotReady"},
        {Verdict::awaitingAnchor, "awaitingAnchor"},
        {Verdict::moveInProgress, "moveInProgress"},
        {Verdict::alwaysHiddenSeparatorUnavailable, "alwaysHiddenSeparatorUnavailable"},
        {Verdict::noScreens, "noScreens"},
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
