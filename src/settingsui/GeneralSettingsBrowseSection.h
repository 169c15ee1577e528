#pragma once
// The Control tab's "Browse Icons" section: which view the browse window uses (the Icon Panel or
// the Second Menu Bar), which zone rows the Second Menu Bar shows, and what a left click on the
// main icon does. The section stores nothing: the Control tab hands it two bindings derived from
// settings fields (the row preset and the left-click mode, whose derivations live here so the
// tab and the section share one reading), the tab's "custom rows expanded" state and the closure
// that switches the browse view. Every write is a write of the manager's published settings.
// Main thread.
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/runtime/Published.h"
#include "platform/ui/Binding.h"
#include "platform/ui/Node.h"
#include "platform/ui/State.h"
#include "settings/EnumTexts.h"
#include "settings/TovelinSettings.h"

namespace tovelin {

class MenuBarManager;

/// Which rows the Second Menu Bar shows; read from two settings fields, never stored.
enum class GeneralSettingsSecondMenuBarPreset { minimal, balanced, power };

/// What a left click on the main icon does; read from `leftClickOpensBrowseIcons`.
enum class GeneralSettingsBrowseLeftClickMode { toggleHidden, openBrowseIcons };

template <>
struct EnumTexts<GeneralSettingsSecondMenuBarPreset> {
    using P = GeneralSettingsSecondMenuBarPreset;
    static constexpr std::string_view typeName = "GeneralSettingsSecondMenuBarPreset";
    static constexpr std::array<std::pair<P, std::string_view>, 3> cases{{
        {P::minimal, "minimal"},
        {P::balanced, "balanced"},
        {P::power, "power"},
    }};
};

template <>
struct EnumTexts<GeneralSettingsBrowseLeftClickMode> {
    using M = GeneralSettingsBrowseLeftClickMode;
    static constexpr std::string_view typeName = "GeneralSettingsBrowseLeftClickMode";
    static constexpr std::array<std::pair<M, std::string_view>, 2> cases{{
        {M::toggleHidden, "toggleHidden"},
        {M::openBrowseIcons, "openBrowseIcons"},
    }};
};

struct GeneralSettingsBrowseSection {
    std::shared_ptr<MenuBarManager> menuBarManager;
    platform::ui::Binding<bool> showBrowseRowCustomization;
    platform::ui::Binding<GeneralSettingsBrowseLeftClickMode> leftClickMode;
    platform::ui::Binding<GeneralSettingsSecondMenuBarPreset> secondMenuBarPreset;
    /// True for the Second Menu Bar, false for the Icon Panel.
    std::function<void(bool)> applyBrowseIconsViewSelection;

    platform::ui::Node body(platform::ui::Scope& scope) const;

    /// "Hidden", then "Visible" and "Always Hidden" when shown, joined with " + ".
    static std::string rowsShownSummary(const TovelinSettings& settings);

    static std::string presetTitle(GeneralSettingsSecondMenuBarPreset preset);
    static std::string presetTooltip(GeneralSettingsSecondMenuBarPreset preset);
    static std::string leftClickTitle(GeneralSettingsBrowseLeftClickMode mode);
    /// The open-browse tooltip names the view chosen now.
    static std::string leftClickTooltip(GeneralSettingsBrowseLeftClickMode mode,
                                        bool useSecondMenuBar);

    /// Always Hidden shown reads as all rows whatever Visible says.
    static GeneralSettingsSecondMenuBarPreset presetOf(const TovelinSettings& settings);
    /// Writes the preset's fields one write each; the two smaller presets collapse the custom
    /// rows, all rows also switches the Always Hidden section on when it is off.
    static void applyPreset(platform::Published<TovelinSettings>& settings,
                            GeneralSettingsSecondMenuBarPreset preset,
                            const platform::ui::Binding<bool>& showBrowseRowCustomization);
    static GeneralSettingsBrowseLeftClickMode leftClickModeOf(const TovelinSettings& settings);
    static void applyLeftClickMode(platform::Published<TovelinSettings>& settings,
                                   GeneralSettingsBrowseLeftClickMode mode);
};

}  // namespace tovelin
