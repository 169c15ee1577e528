#pragma once
// Why the hidden icons were last revealed: the main-icon click, a pointer gesture, a shortcut, a
// command, a search or a find-icon activation. The visibility policy records it with every reveal
// from a hidden state and arms auto-rehide by it.
#include <array>
#include <string_view>
#include <utility>

#include "settings/EnumTexts.h"

namespace tovelin {

enum class MenuBarRevealTrigger {
    hotkey,
    search,
    automation,
    hover,
    scroll,
    click,
    userDrag,
    settingsButton,
    findIcon,
};

template <>
struct EnumTexts<MenuBarRevealTrigger> {
    static constexpr std::string_view typeName = "MenuBarRevealTrigger";
    static constexpr std::array<std::pair<MenuBarRevealTrigger, std::string_view>, 9> cases{{
        {MenuBarRevealTrigger::hotkey, "hotkey"},
        {MenuBarRevealTrigger::search, "search"},
        {MenuBarRevealTrigger::automation, "automation"},
        {MenuBarRevealTrigger::hover, "hover"},
        {MenuBarRevealTrigger::scroll, "scroll"},
        {MenuBarRevealTrigger::click, "click"},
        {MenuBarRevealTrigger::userDrag, "userDrag"},
        {MenuBarRevealTrigger::settingsButton, "settingsButton"},
        {MenuBarRevealTrigger::findIcon, "findIcon"},
    }};
};

}  // namespace tovelin
