#pragma once
// The one record of every user setting: hiding, reveal gestures, automatic triggers, the own status
// items, the zones, browsing, the appearance overlay and a few pieces of application state.
//
// A plain value: copied on assignment, compared field by field to detect changes. The JSON keys
// are the field names. Reading is tolerant in the ways the settings file has always been read
// (every key optional, absent or null keeps the default, the four schedule times clamped,
// `showOnClick` always false afterwards, the legacy "useDropdownPanel" standing in for a missing
// "useSecondMenuBar") and strict otherwise: a value of the wrong type, an unknown raw text or a bad
// nested record fails the whole record. Writing emits every field except the optional ones that
// are none. Dates follow the carrying file's convention.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/Uuid.h"
#include "platform/runtime/Time.h"
#include "settings/EnumTexts.h"
#include "settings/JsonTypes.h"
#include "settings/TovelinLayoutSnapshot.h"
#include "settingsui/MenuBarAppearanceSettings.h"

namespace tovelin {

/// A stored per-icon hotkey: the virtual key code and the modifier-flag bits.
struct KeyboardShortcutData {
    std::uint16_t keyCode = 0;
    std::uint64_t modifiers = 0;

    /// Both keys required.
    static Result<KeyboardShortcutData> fromJson(const Json& json, DateStyle dates);
    Json toJson(DateStyle dates) const;
    /// The same members written straight as text (see JsonTextWriter).
    void writeJson(JsonTextWriter& writer) const;
    /// Lists the members for either writer.
    template <class Writer>
    void writeFields(Writer& writer) const;
    auto operator<=>(const KeyboardShortcutData&) const = default;
};

struct TovelinSettings {
    /// What an automatic trigger does.
    enum class TriggerAction { showIcons, applyProfile };
    enum class SpacerStyle { line, dot };
    enum class SpacerWidth { compact, normal, wide };
    /// The separator's look while icons are shown.
    enum class DividerStyle { slash, backslash, pipe, pipeThin, dot };
    /// The main icon's symbol.
    enum class MenuBarIconStyle { filter, sliders, dots, lines, chevron, coin, custom };
    /// stability: status-item positions are repaired only at start-up or on request; live: also
    /// after wake and display changes.
    enum class LayoutMode { stability, live };
    /// Not stored: the settings window shows `gestureToggles` through it and writes
    /// `gestureToggles` and `useDirectionalScroll` together from the choice.
    enum class GestureMode { showOnly, showAndHide };

    /// A user-defined group of the browse window.
    struct IconGroup {
        platform::Uuid id = platform::Uuid::random();
        std::string name;
        std::vector<std::string> appBundleIds;

        /// All three keys required.
        static Result<IconGroup> fromJson(const Json& json, DateStyle dates);
        Json toJson(DateStyle dates) const;
        /// The same members written straight as text (see JsonTextWriter).
        void writeJson(JsonTextWriter& writer) const;
        /// Lists the members for either writer.
        template <class Writer>
        void writeFields(Writer& writer) const;
        bool operator==(const IconGroup&) const = default;
    };

    bool autoRehide = true;
    double rehideDelay = 5.0;
    double findIconRehideDelay = 15.0;
    std::int64_t spacerCount = 0;
    SpacerStyle spacerStyle = SpacerStyle::line;
    SpacerWidth spacerWidth = SpacerWidth::normal;
    bool showOnAppLaunch = false;
    std::vector<std::string> triggerApps;
    TriggerAction appLaunchTriggerAction = TriggerAction::showIcons;
    std::optional<platform::Uuid> appLaunchTriggerProfileId;
    std::map<std::string, KeyboardShortcutData> iconHotkeys;
    std::vector<IconGroup> iconGroups;
    bool showOnLowBattery = false;
    std::int64_t batteryThreshold = 20;
    TriggerAction batteryTriggerAction = TriggerAction::showIcons;
    std::optional<platform::Uuid> batteryTriggerProfileId;
    bool hasCompletedOnboarding = false;
    bool requireAuthToShowHiddenIcons = false;
    MenuBarAppearanceSettings menuBarAppearance;
    bool showOnNetworkChange = false;
    std::vector<std::string> triggerNetworks;
    TriggerAction networkTriggerAction = TriggerAction::showIcons;
    std::optional<platform::Uuid> networkTriggerProfileId;
    bool showDockIcon = false;
    bool showOnFocusModeChange = false;
    /// "(Focus Off)" stands for Focus turned off.
    std::vector<std::string> triggerFocusModes;
    TriggerAction focusTriggerAction = TriggerAction::showIcons;
    std::optional<platform::Uuid> focusTriggerProfileId;
    bool showOnSchedule = false;
    /// 1 = Sunday to 7 = Saturday.
    std::vector<std::int64_t> scheduleWeekdays = {2, 3, 4, 5, 6};
    TriggerAction scheduleTriggerAction = TriggerAction::showIcons;
    std::optional<platform::Uuid> scheduleTriggerProfileId;
    std::int64_t scheduleStartHour = 9;
    std::int64_t scheduleStartMinute = 0;
    std::int64_t scheduleEndHour = 17;
    std::int64_t scheduleEndMinute = 0;
    bool showOnHover = false;
    double hoverDelay = 2.0;
    bool showOnScroll = false;
    /// Always false after decoding.
    bool showOnClick = false;
    bool hideApplicationMenusOnInlineReveal = true;
    bool gestureToggles = false;
    bool useDirectionalScroll = false;
    bool showOnUserDrag = true;
    bool rehideOnAppChange = false;
    bool disableOnExternalMonitor = false;
    /// 1 to 10; none is the system default.
    std::optional<std::int64_t> menuBarSpacing;
    std::optional<std::int64_t> menuBarSelectionPadding;
    bool checkForUpdatesAutomatically = true;
    std::optional<platform::Date> lastUpdateCheck;
    /// Retired: the status-item set-up turns it back to false.
    bool hideMainIcon = false;
    DividerStyle dividerStyle = DividerStyle::slash;
    MenuBarIconStyle menuBarIconStyle = MenuBarIconStyle::filter;
    bool alwaysHiddenSectionEnabled = false;
    bool useSecondMenuBar = false;
    bool secondMenuBarShowVisible = true;
    bool secondMenuBarShowAlwaysHidden = false;
    bool leftClickOpensBrowseIcons = false;
    std::vector<std::string> alwaysHiddenPinnedItemIds;
    bool hideAllOtherMenuBarItems = false;
    std::vector<std::string> hideAllOtherVisibleItemIds;
    LayoutMode layoutMode = LayoutMode::stability;
    bool hasCompletedHealthWizard = false;
    std::optional<TovelinLayoutSnapshot> layoutRescueRestorePoint;
    std::optional<platform::Date> layoutRescueRestorePointCreatedAt;
    bool scriptTriggerEnabled = false;
    std::string scriptTriggerPath;
    double scriptTriggerInterval = 10.0;

    /// Fails with the error of the first offending key; never a partial record.
    static Result<TovelinSettings> fromJson(const Json& json, DateStyle dates);
    Json toJson(DateStyle dates) const;
    /// The same members written straight as text (see JsonTextWriter).
    void writeJson(JsonTextWriter& writer) const;
    /// Lists the members for either writer.
    template <class Writer>
    void writeFields(Writer& writer) const;

    /// This record with the 27 automatic-trigger fields (application launch, battery, Wi-Fi,
    /// Focus, schedule, script) taken from `other`.
    TovelinSettings copyTriggerSettings(const TovelinSettings& other) const;

    bool operator==(const TovelinSettings&) const = default;
};

/// The system symbol drawn for a main-icon style; none for `custom`, which draws the custom image.
std::optional<std::string_view> symbolName(TovelinSettings::MenuBarIconStyle style);

template <>
struct EnumTexts<TovelinSettings::TriggerAction> {
    static constexpr std::string_view typeName = "TriggerAction";
    static constexpr std::array<std::pair<TovelinSettings::TriggerAction, std::string_view>, 2>
        cases{{{TovelinSettings::TriggerAction::showIcons, "Show Icons"},
               {TovelinSettings::TriggerAction::applyProfile, "Apply Profile"}}};
};

template <>
struct EnumTexts<TovelinSettings::SpacerStyle> {
    static constexpr std::string_view typeName = "SpacerStyle";
    static constexpr std::array<std::pair<TovelinSettings::SpacerStyle, std::string_view>, 2> cases{
        {{TovelinSettings::SpacerStyle::line, "line"}, {TovelinSettings::SpacerStyle::dot, "dot"}}};
};

template <>
struct EnumTexts<TovelinSettings::SpacerWidth> {
    static constexpr std::string_view typeName = "SpacerWidth";
    static constexpr std::array<std::pair<TovelinSettings::SpacerWidth, std::string_view>, 3> cases{
        {{TovelinSettings::SpacerWidth::compact, "compact"},
         {TovelinSettings::SpacerWidth::normal, "normal"},
         {TovelinSettings::SpacerWidth::wide, "wide"}}};
};

template <>
struct EnumTexts<TovelinSettings::DividerStyle> {
    static constexpr std::string_view typeName = "DividerStyle";
    static constexpr std::array<std::pair<TovelinSettings::DividerStyle, std::string_view>, 5>
        cases{{{TovelinSettings::DividerStyle::slash, "slash"},
               {TovelinSettings::DividerStyle::backslash, "backslash"},
               {TovelinSettings::DividerStyle::pipe, "pipe"},
               {TovelinSettings::DividerStyle::pipeThin, "pipeThin"},
               {TovelinSettings::DividerStyle::dot, "dot"}}};
};

template <>
struct EnumTexts<TovelinSettings::MenuBarIconStyle> {
    static constexpr std::string_view typeName = "MenuBarIconStyle";
    static constexpr std::array<std::pair<TovelinSettings::MenuBarIconStyle, std::string_view>, 7>
        cases{{{TovelinSettings::MenuBarIconStyle::filter, "filter"},
               {TovelinSettings::MenuBarIconStyle::sliders, "sliders"},
               {TovelinSettings::MenuBarIconStyle::dots, "dots"},
               {TovelinSettings::MenuBarIconStyle::lines, "lines"},
               {TovelinSettings::MenuBarIconStyle::chevron, "chevron"},
               {TovelinSettings::MenuBarIconStyle::coin, "coin"},
               {TovelinSettings::MenuBarIconStyle::custom, "custom"}}};
};

template <>
struct EnumTexts<TovelinSettings::LayoutMode> {
    static constexpr std::string_view typeName = "LayoutMode";
    static constexpr std::array<std::pair<TovelinSettings::LayoutMode, std::string_view>, 2> cases{
        {{TovelinSettings::LayoutMode::stability, "Stability"},
         {TovelinSettings::LayoutMode::live, "Live"}}};
};

template <>
struct EnumTexts<TovelinSettings::GestureMode> {
    static constexpr std::string_view typeName = "GestureMode";
    static constexpr std::array<std::pair<TovelinSettings::GestureMode, std::string_view>, 2> cases{
        {{TovelinSettings::GestureMode::showOnly, "Show only"},
         {TovelinSettings::GestureMode::showAndHide, "Show and hide"}}};
};

}  // namespace tovelin
