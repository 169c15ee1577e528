#pragma once
// Whether the icons left of the separator are currently pushed off the screen (`hidden`) or shown
// (`expanded`). Published by the hiding service; the zone classification places icons in Always
// Hidden by geometry only while it is `expanded`.
#include <array>
#include <string_view>
#include <utility>

#include "settings/EnumTexts.h"

namespace tovelin {

enum class HidingState { hidden, expanded };

template <>
struct EnumTexts<HidingState> {
    static constexpr std::string_view typeName = "HidingState";
    static constexpr std::array<std::pair<HidingState, std::string_view>, 2> cases{{
        {HidingState::hidden, "hidden"},
        {HidingState::expanded, "expanded"},
    }};
};

}  // namespace tovelin
