#pragma once
// Who asked for a physical icon move: the user, a script, or the system's own recovery after
// wake. Only the last is held to the automatic-move budget.
#include <array>
#include <string_view>
#include <utility>

#include "settings/EnumTexts.h"

namespace tovelin {

enum class MenuBarPhysicalMoveOrigin {
    explicitUserAction,
    appleScriptUserAction,
    systemWakeRecovery
};

template <>
struct EnumTexts<MenuBarPhysicalMoveOrigin> {
    static constexpr std::string_view typeName = "MenuBarPhysicalMoveOrigin";
    static constexpr std::array<std::pair<MenuBarPhysicalMoveOrigin, std::string_view>, 3> cases{{
        {MenuBarPhysicalMoveOrigin::explicitUserAction, "explicitUserAction"},
        {MenuBarPhysicalMoveOrigin::appleScriptUserAction, "appleScriptUserAction"},
        {MenuBarPhysicalMoveOrigin::systemWakeRecovery, "systemWakeRecovery"},
    }};
};

}  // namespace tovelin
