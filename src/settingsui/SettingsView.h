#pragma once
// The settings window's root view: the tab it opens at. This header holds the tabs; the tabs'
// contents come with the settings window itself, and until then the view is a plain page that
// names the tab it opened at. Main thread.
#include <array>
#include <string_view>
#include <utility>

#include "platform/ui/Node.h"
#include "settings/EnumTexts.h"

namespace tovelin {

struct SettingsView {
    enum class SettingsTab { control, rules, appearance, shortcuts, health, about };

    SettingsTab defaultTab = SettingsTab::control;

    platform::ui::Node body(platform::ui::Scope&) const;
};

template <>
struct EnumTexts<SettingsView::SettingsTab> {
    using Tab = SettingsView::SettingsTab;
    static constexpr std::string_view typeName = "SettingsTab";
    static constexpr std::array<std::pair<Tab, std::string_view>, 6> cases{{
        {Tab::control, "control"},
        {Tab::rules, "rules"},
        {Tab::appearance, "appearance"},
        {Tab::shortcuts, "shortcuts"},
        {Tab::health, "health"},
        {Tab::about, "about"},
    }};
};

}  // namespace tovelin
