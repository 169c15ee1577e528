#pragma once
// The Appearance tab of the settings window, four sections in this order: "Menu Bar Icon" (the
// main icon's style and its custom image), "Divider Style" (the separator's character and the
// decorative extra dividers), "Menu Bar Style" (the overlay drawn over the menu bar) and "Menu Bar
// Layout" (the system-wide spacing between menu-bar icons and their click areas).
//
// Every control writes the manager's published settings, which the manager then applies and
// saves; a write publishes even when the value is unchanged, so choosing the custom style again
// reloads "custom_icon.png". The view keeps no state: what it shows is recomputed from the
// settings and, for the image preview, from the stored image. It stores two things itself: the
// custom image (through the manager's file store) and the system spacing preferences (through
// MenuBarSpacingService), the latter always after the settings so that the record keeps the
// user's choice when the system write fails. Main thread; the file chooser runs modally.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/Node.h"
#include "platform/ui/State.h"
#include "settings/TovelinSettings.h"

namespace tovelin {

class MenuBarManager;

struct AppearanceSettingsView {
    std::shared_ptr<MenuBarManager> menuBarManager;

    struct IconStyleChoice {
        TovelinSettings::MenuBarIconStyle style;
        const char* title;
        const char* symbol;
    };
    /// The icon-style menu, in order ("Custom Image..." ends in three full stops).
    static constexpr IconStyleChoice kIconStyles[] = {
        {TovelinSettings::MenuBarIconStyle::filter, "Filter", "line.3.horizontal.decrease"},
        {TovelinSettings::MenuBarIconStyle::sliders, "Sliders", "slider.horizontal.3"},
        {TovelinSettings::MenuBarIconStyle::dots, "Dots", "ellipsis"},
        {TovelinSettings::MenuBarIconStyle::lines, "Lines", "line.3.horizontal"},
        {TovelinSettings::MenuBarIconStyle::chevron, "Chevron", "chevron.up.chevron.down"},
        {TovelinSettings::MenuBarIconStyle::coin, "Circle", "circle.circle"},
        {TovelinSettings::MenuBarIconStyle::custom, "Custom Image...", "photo"},
    };

    platform::ui::Node body(platform::ui::Scope& scope) const;

    /// A row of the icon-style menu: any style but custom is written; custom is written and then
    /// the image chooser runs.
    void selectIconStyle(TovelinSettings::MenuBarIconStyle style) const;
    /// The modal image chooser. A chosen readable image is stored (a failed save prints a line
    /// and goes on) and the style written as custom; an unreadable file changes nothing; a
    /// cancel falls back to the filter style only when no image is stored.
    void chooseCustomIcon() const;

    /// Writes both stored spacing values to the system preferences and posts the refresh
    /// notifications; a refused value prints a line and skips the rest.
    void applySpacing() const;
    /// Clears both stored values, then returns the system preferences to their defaults.
    void resetSpacing() const;

    /// "Subtle", "Soft", "Round", "Pill" or "Circle" for the whole points of a radius.
    static std::string cornerRadiusLabel(double cornerRadius);
    /// "Tight", "Normal", "Roomy" or "Wide".
    static std::string spacingLabel(std::int64_t value);
    /// "Small", "Normal", "Large" or "Extra".
    static std::string clickAreaLabel(std::int64_t value);
    /// The opacity in whole per cent, cut toward zero: "28%" for 0.29.
    static std::string percentageLabel(double opacity);

    bool operator==(const AppearanceSettingsView&) const = default;
};

}  // namespace tovelin
