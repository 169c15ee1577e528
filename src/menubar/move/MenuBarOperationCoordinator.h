#pragma once
// Pure decisions over the health of the program's own status items: whether a move may start,
// how the status items are doing and what the recovery does next. No state.
//
// This header holds why a status-item position validation runs; the decision functions join it.
#include <array>
#include <string_view>
#include <utility>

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

}  // namespace tovelin
