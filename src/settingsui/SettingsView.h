#pragma once
// The settings window's root view: the settings shell (VellSettingsContainer) filled with the
// system's six tabs, and the grip in the bottom-right corner that resizes the window.
//
// A tab's raw value is its title, and that is also its identity in the sidebar. The selected tab
// is the shell's own view state and is never saved: every new `SettingsView` starts at its
// `defaultTab`, so an opener that asks for a tab hosts a new one, and one that does not keeps the
// window's controller (and with it the tab the user last chose). The window's sizes come from
// VellSettingsWindowDefaults; the shell only fills whatever size the window has.
//
// Each tab's content is made in one place of its own (`SettingsView::content`'s cases, in
// SettingsView.cpp), built afresh with the tab view's own initializer and carrying the tab's
// navigation title as the attribute "navigationTitle". Main thread.
#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ui/Node.h"
#include "platform/ui/State.h"
#include "settings/EnumTexts.h"
#include "uikit/settings/VellSettingsContainer.h"

namespace tovelin {

struct SettingsView {
    enum class SettingsTab { control, rules, appearance, shortcuts, health, about };

    static constexpr const char* kResizeHint = "Drag the corner to resize Settings.";

    SettingsTab defaultTab = SettingsTab::control;

    platform::ui::Node body(platform::ui::Scope&) const;

    /// The detail view of one tab, as the shell shows it.
    static platform::ui::Node content(SettingsTab tab);

    static std::string title(SettingsTab tab);
    /// The system symbol of the tab's sidebar row.
    static std::string icon(SettingsTab tab);
    static platform::ui::Color iconColor(SettingsTab tab);

    bool operator==(const SettingsView&) const = default;
};

template <>
struct EnumTexts<SettingsView::SettingsTab> {
    using Tab = SettingsView::SettingsTab;
    static constexpr std::string_view typeName = "SettingsTab";
    static constexpr std::array<std::pair<Tab, std::string_view>, 6> cases{{
        {Tab::control, "Control"},
        {Tab::rules, "Rules"},
        {Tab::appearance, "Appearance"},
        {Tab::shortcuts, "Shortcuts"},
        {Tab::health, "Health"},
        {Tab::about, "About"},
    }};
};

template <>
struct VellSettingsTabTraits<SettingsView::SettingsTab> {
    using Tab = SettingsView::SettingsTab;
    static std::vector<Tab> allCases() { return tovelin::allCases<Tab>(); }
    static std::string rawValue(Tab tab) { return std::string(tovelin::rawValue(tab)); }
    static std::string title(Tab tab) { return SettingsView::title(tab); }
    static std::string icon(Tab tab) { return SettingsView::icon(tab); }
    static platform::ui::Color iconColor(Tab tab) { return SettingsView::iconColor(tab); }
};

static_assert(VellSettingsTab<SettingsView::SettingsTab>);

}  // namespace tovelin
