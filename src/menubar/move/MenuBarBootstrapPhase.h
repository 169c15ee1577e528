#pragma once
// Whether the own status items have shown a usable anchor since they were (re)created: `steady`,
// or `awaitingAnchor` from their creation until a health snapshot first sees both the separator
// and the main icon live. Moves are refused while it awaits its anchor.
#include <array>
#include <string_view>
#include <utility>

#include "settings/EnumTexts.h"

namespace tovelin {

enum class MenuBarBootstrapPhase { steady, awaitingAnchor };

template <>
struct EnumTexts<MenuBarBootstrapPhase> {
    static constexpr std::string_view typeName = "MenuBarBootstrapPhase";
    static constexpr std::array<std::pair<MenuBarBootstrapPhase, std::string_view>, 2> cases{{
        {MenuBarBootstrapPhase::steady, "steady"},
        {MenuBarBootstrapPhase::awaitingAnchor, "awaitingAnchor"},
    }};
};

}  // namespace tovelin
