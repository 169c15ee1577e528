/*
 * Turns the settings record, its hotkeys and its icon groups into JSON and back, merges the
 * trigger settings of one record into another and maps icon styles to system symbols. Loading
 * starts from the defaults in the header, overlays the keys that are present, checks for an error
 * once and only then normalises a few values. Saving runs through a writeFields template that
 * serves both the JSON tree and the direct text writer. A new setting therefore needs a read line
 * and a write line under the same key, and a line in copyTriggerSettings if it belongs to an
 * automatic trigger.
 */
#include "settings/TovelinSettings.h"

#include <algorithm>

#include "settings/JsonFields.h"

namespace tovelin {

// Neither key has a fallback, unlike those of the settings record around it: {"keyCode": 3}
// without "modifiers" is an error, and one such hotkey fails the whole settings load.
Result<KeyboardShortcutData> KeyboardShortcutData::fromJson(const Json& json, DateStyle dates) {
    auto reader = JsonFieldReader::open(json, dates);
    if (!reader) {
        return platform::fail(reader.error());
    }
    KeyboardShortcutData shortcut;
    reader->require("keyCode", shortcut.keyCode);
    reader->require("modifiers", shortcut.modifiers);
    if (auto done = reader->finish(); !done) {
        return platform::fail(done.error());
    }
    return shortcut;
}

// Defined in this source file, so it can be instantiated only from here. toJson and writeJson
// below do that for the two writers, and other files have to go through them.
template <class Writer>
void KeyboardShortcutData::writeFields(Writer& w) const {
    w.write("keyCode", keyCode);
    w.write("modifiers", modifiers);
}

Json KeyboardShortcutData::toJson(DateStyle dates) const {
    JsonFieldWriter w(dates);
    writeFields(w);
    return w.take();
}

void KeyboardShortcutData::writeJson(JsonTextWriter& w) const {
    writeFields(w);
}

Result<TovelinSettings::IconGroup> TovelinSettings::IconGroup::fromJson(const Json& json,
                                                                        DateStyle dates) {
    auto reader = JsonFieldReader::open(json, dates);
    if (!reader) {
        return platform::fail(reader.error());
    }
    // The id comes from the file (or the group is refused): no random one to overwrite.
    IconGroup group{platform::Uuid{}, {}, {}};
    reader->require("id", group.id);
    reader->require("name", group.name);
    reader->require("appBundleIds", group.appBundleIds);
    // A bad group is not skipped: the error returned here fails the list and with it the whole
    // settings record.
    if (auto done = reader->finish(); !done) {
        return platform::fail(done.error());
    }
    return group;
}

template <class Writer>
void TovelinSettings::IconGroup::writeFields(Writer& w) const {
    w.write("id", id);
    w.write("name", name);
    // Written even when the list is empty, because fromJson insists on the key.
    w.write("appBundleIds", appBundleIds);
}

Json TovelinSettings::IconGroup::toJson(DateStyle dates) const {
    JsonFieldWriter w(dates);
    writeFields(w);
    return w.take();
}

void TovelinSettings::IconGroup::writeJson(JsonTextWriter& w) const {
    writeFields(w);
}

// Works in three steps: read into a default-built record, stop if a read failed, then clamp and
// normalise. An absent key leaves the member's initialiser in force, so {} yields the full set of
// defaults.
Result<TovelinSettings> TovelinSettings::fromJson(const Json& json, DateStyle dates) {
    auto opened = JsonFieldReader::open(json, dates);
    if (!opened) {
        return platform::fail(opened.error());
    }
    JsonFieldReader& r = *opened;
    TovelinSettings s;
    r.read("autoRehide", s.autoRehide);
    r.read("rehideDelay", s.rehideDelay);
    r.read("findIconRehideDelay", s.findIconRehideDelay);
    r.read("spacerCount", s.spacerCount);
    r.read("spacerStyle", s.spacerStyle);
    r.read("spacerWidth", s.spacerWidth);
    r.read("showOnAppLaunch", s.showOnAppLaunch);
    r.read("triggerApps", s.triggerApps);
    // Enums are stored as the texts listed in EnumTexts, here "Show Icons" or "Apply Profile", not
    // as the enumerator names. Any other text fails the record, so changing a text there makes
    // files already saved with it unreadable.
    r.read("appLaunchTriggerAction", s.appLaunchTriggerAction);
    r.read("appLaunchTriggerProfileId", s.appLaunchTriggerProfileId);
    r.read("iconHotkeys", s.iconHotkeys);
    r.read("iconGroups", s.iconGroups);
    r.read("showOnLowBattery", s.showOnLowBattery);
    r.read("batteryThreshold", s.batteryThreshold);
    r.read("batteryTriggerAction", s.batteryTriggerAction);
    r.read("batteryTriggerProfileId", s.batteryTriggerProfileId);
    r.read("hasCompletedOnboarding", s.hasCompletedOnboarding);
    r.read("requireAuthToShowHiddenIcons", s.requireAuthToShowHiddenIcons);
    r.read("menuBarAppearance", s.menuBarAppearance);
    r.read("showOnNetworkChange", s.showOnNetworkChange);
    r.read("triggerNetworks", s.triggerNetworks);
    r.read("networkTriggerAction", s.networkTriggerAction);
    r.read("networkTriggerProfileId", s.networkTriggerProfileId);
    r.read("showDockIcon", s.showDockIcon);
    r.read("showOnFocusModeChange", s.showOnFocusModeChange);
    r.read("triggerFocusModes", s.triggerFocusModes);
    r.read("focusTriggerAction", s.focusTriggerAction);
    r.read("focusTriggerProfileId", s.focusTriggerProfileId);
    r.read("showOnSchedule", s.showOnSchedule);
    r.read("scheduleWeekdays", s.scheduleWeekdays);
    r.read("scheduleTriggerAction", s.scheduleTriggerAction);
    r.read("scheduleTriggerProfileId", s.scheduleTriggerProfileId);
    r.read("scheduleStartHour", s.scheduleStartHour);
    r.read("scheduleStartMinute", s.scheduleStartMinute);
    r.read("scheduleEndHour", s.scheduleEndHour);
    r.read("scheduleEndMinute", s.scheduleEndMinute);
    r.read("showOnHover", s.showOnHover);
    r.read("hoverDelay", s.hoverDelay);
    r.read("showOnScroll", s.showOnScroll);
    r.read("showOnClick", s.showOnClick);
    r.read("hideApplicationMenusOnInlineReveal", s.hideApplicationMenusOnInlineReveal);
    r.read("gestureToggles", s.gestureToggles);
    r.read("useDirectionalScroll", s.useDirectionalScroll);
    r.read("showOnUserDrag", s.showOnUserDrag);
    r.read("rehideOnAppChange", s.rehideOnAppChange);
    r.read("disableOnExternalMonitor", s.disableOnExternalMonitor);
    r.read("menuBarSpacing", s.menuBarSpacing);
    r.read("menuBarSelectionPadding", s.menuBarSelectionPadding);
    r.read("checkForUpdatesAutomatically", s.checkForUpdatesAutomatically);
    // Dates are read in the style given to open(), so a file has to be loaded with the same
    // DateStyle it was written with.
    r.read("lastUpdateCheck", s.lastUpdateCheck);
    r.read("hideMainIcon", s.hideMainIcon);
    r.read("dividerStyle", s.dividerStyle);
    r.read("menuBarIconStyle", s.menuBarIconStyle);
    r.read("alwaysHiddenSectionEnabled", s.alwaysHiddenSectionEnabled);
    // A file of the time before the second menu bar had its name says "useDropdownPanel".
    std::optional<bool> secondMenuBar;
    // Read into an optional to tell an absent key from a stored false: with "useSecondMenuBar"
    // false and "useDropdownPanel" true, the new key wins and the result is false.
    r.read("useSecondMenuBar", secondMenuBar);
    if (!secondMenuBar) {
        r.read("useDropdownPanel", secondMenuBar);
    }
    // With neither key present the second menu bar is off, the same as the member's own default.
    s.useSecondMenuBar = secondMenuBar.value_or(false);
    r.read("secondMenuBarShowVisible", s.secondMenuBarShowVisible);
    r.read("secondMenuBarShowAlwaysHidden", s.secondMenuBarShowAlwaysHidden);
    r.read("leftClickOpensBrowseIcons", s.leftClickOpensBrowseIcons);
    r.read("alwaysHiddenPinnedItemIds", s.alwaysHiddenPinnedItemIds);
    r.read("hideAllOtherMenuBarItems", s.hideAllOtherMenuBarItems);
    r.read("hideAllOtherVisibleItemIds", s.hideAllOtherVisibleItemIds);
    r.read("layoutMode", s.layoutMode);
    r.read("hasCompletedHealthWizard", s.hasCompletedHealthWizard);
    // The restore point and its time are two separate optionals. Nothing here ties them together,
    // so one can be present without the other.
    r.read("layoutRescueRestorePoint", s.layoutRescueRestorePoint);
    r.read("layoutRescueRestorePointCreatedAt", s.layoutRescueRestorePointCreatedAt);
    r.read("scriptTriggerEnabled", s.scriptTriggerEnabled);
    r.read("scriptTriggerPath", s.scriptTriggerPath);
    r.read("scriptTriggerInterval", s.scriptTriggerInterval);
    // Has to come before the clamping and the return. The reads above have their outcome checked
    // nowhere else, so this is the one place where a wrong type or an unknown enum text stops the
    // load. Without it a damaged file would load as a mix of stored and default values.
    if (auto done = r.finish(); !done) {
        return platform::fail(done.error());
    }

    // Clamped, not refused: a stored hour of 24 becomes 23 and -1 becomes 0. Start and end are
    // bounded separately and not put in order, so an end earlier than the start passes through
    // unchanged.
    s.scheduleStartHour = std::clamp<std::int64_t>(s.scheduleStartHour, 0, 23);
    s.scheduleEndHour = std::clamp<std::int64_t>(s.scheduleEndHour, 0, 23);
    // Minutes do not carry into the hour: 9:75 becomes 9:59, not 10:15.
    s.scheduleStartMinute = std::clamp<std::int64_t>(s.scheduleStartMinute, 0, 59);
    s.scheduleEndMinute = std::clamp<std::int64_t>(s.scheduleEndMinute, 0, 59);
    // Clicking the menu bar no longer reveals; a stored true is read and dropped.
    s.showOnClick = false;
    return s;
}

// Each key must be spelled exactly as in fromJson. Because absent keys are tolerated there, a
// mismatch raises no error: the setting just falls back to its default at the next load.
template <class Writer>
void TovelinSettings::writeFields(Writer& w) const {
    w.write("autoRehide", autoRehide);
    w.write("rehideDelay", rehideDelay);
    w.write("findIconRehideDelay", findIconRehideDelay);
    w.write("spacerCount", spacerCount);
    w.write("spacerStyle", spacerStyle);
    w.write("spacerWidth", spacerWidth);
    w.write("showOnAppLaunch", showOnAppLaunch);
    w.write("triggerApps", triggerApps);
    w.write("appLaunchTriggerAction", appLaunchTriggerAction);
    // An optional that is none leaves no key at all, and fromJson takes the absence as none again,
    // so the round trip keeps it.
    w.write("appLaunchTriggerProfileId", appLaunchTriggerProfileId);
    w.write("iconHotkeys", iconHotkeys);
    w.write("iconGroups", iconGroups);
    w.write("showOnLowBattery", showOnLowBattery);
    w.write("batteryThreshold", batteryThreshold);
    w.write("batteryTriggerAction", batteryTriggerAction);
    w.write("batteryTriggerProfileId", batteryTriggerProfileId);
    w.write("hasCompletedOnboarding", hasCompletedOnboarding);
    w.write("requireAuthToShowHiddenIcons", requireAuthToShowHiddenIcons);
    w.write("menuBarAppearance", menuBarAppearance);
    w.write("showOnNetworkChange", showOnNetworkChange);
    w.write("triggerNetworks", triggerNetworks);
    w.write("networkTriggerAction", networkTriggerAction);
    w.write("networkTriggerProfileId", networkTriggerProfileId);
    w.write("showDockIcon", showDockIcon);
    w.write("showOnFocusModeChange", showOnFocusModeChange);
    w.write("triggerFocusModes", triggerFocusModes);
    w.write("focusTriggerAction", focusTriggerAction);
    w.write("focusTriggerProfileId", focusTriggerProfileId);
    w.write("showOnSchedule", showOnSchedule);
    w.write("scheduleWeekdays", scheduleWeekdays);
    w.write("scheduleTriggerAction", scheduleTriggerAction);
    w.write("scheduleTriggerProfileId", scheduleTriggerProfileId);
    w.write("scheduleStartHour", scheduleStartHour);
    w.write("scheduleStartMinute", scheduleStartMinute);
    w.write("scheduleEndHour", scheduleEndHour);
    w.write("scheduleEndMinute", scheduleEndMinute);
    w.write("showOnHover", showOnHover);
    w.write("hoverDelay", hoverDelay);
    w.write("showOnScroll", showOnScroll);
    // The key stays in the file although loading discards its value: a true set in memory would be
    // written here but come back as false.
    w.write("showOnClick", showOnClick);
    w.write("hideApplicationMenusOnInlineReveal", hideApplicationMenusOnInlineReveal);
    w.write("gestureToggles", gestureToggles);
    w.write("useDirectionalScroll", useDirectionalScroll);
    w.write("showOnUserDrag", showOnUserDrag);
    w.write("rehideOnAppChange", rehideOnAppChange);
    w.write("disableOnExternalMonitor", disableOnExternalMonitor);
    w.write("menuBarSpacing", menuBarSpacing);
    w.write("menuBarSelectionPadding", menuBarSelectionPadding);
    w.write("checkForUpdatesAutomatically", checkForUpdatesAutomatically);
    w.write("lastUpdateCheck", lastUpdateCheck);
    w.write("hideMainIcon", hideMainIcon);
    w.write("dividerStyle", dividerStyle);
    w.write("menuBarIconStyle", menuBarIconStyle);
    w.write("alwaysHiddenSectionEnabled", alwaysHiddenSectionEnabled);
    // The old name "useDropdownPanel" is not written. This key is, even when false, so a file
    // saved once no longer depends on the fallback in fromJson.
    w.write("useSecondMenuBar", useSecondMenuBar);
    w.write("secondMenuBarShowVisible", secondMenuBarShowVisible);
    w.write("secondMenuBarShowAlwaysHidden", secondMenuBarShowAlwaysHidden);
    w.write("leftClickOpensBrowseIcons", leftClickOpensBrowseIcons);
    w.write("alwaysHiddenPinnedItemIds", alwaysHiddenPinnedItemIds);
    w.write("hideAllOtherMenuBarItems", hideAllOtherMenuBarItems);
    w.write("hideAllOtherVisibleItemIds", hideAllOtherVisibleItemIds);
    w.write("layoutMode", layoutMode);
    w.write("hasCompletedHealthWizard", hasCompletedHealthWizard);
    w.write("layoutRescueRestorePoint", layoutRescueRestorePoint);
    w.write("layoutRescueRestorePointCreatedAt", layoutRescueRestorePointCreatedAt);
    w.write("scriptTriggerEnabled", scriptTriggerEnabled);
    w.write("scriptTriggerPath", scriptTriggerPath);
    w.write("scriptTriggerInterval", scriptTriggerInterval);
}

Json TovelinSettings::toJson(DateStyle dates) const {
    JsonFieldWriter w(dates);
    writeFields(w);
    return w.take();
}

void TovelinSettings::writeJson(JsonTextWriter& w) const {
    writeFields(w);
}

// Starts from a copy of this record and overwrites it field by field, so neither input changes.
// Everything not listed keeps this record's value, including the reveal gestures such as
// showOnHover and the per-icon hotkeys. A new trigger field left out of the list would silently
// keep this record's value too.
TovelinSettings TovelinSettings::copyTriggerSettings(const TovelinSettings& other) const {
    TovelinSettings s = *this;
    s.showOnAppLaunch = other.showOnAppLaunch;
    s.triggerApps = other.triggerApps;
    s.appLaunchTriggerAction = other.appLaunchTriggerAction;
    // Action and profile id travel together for each trigger. Taking the action alone could leave
    // applyProfile pointing at the profile chosen in this record.
    s.appLaunchTriggerProfileId = other.appLaunchTriggerProfileId;

    s.showOnLowBattery = other.showOnLowBattery;
    s.batteryThreshold = other.batteryThreshold;
    s.batteryTriggerAction = other.batteryTriggerAction;
    s.batteryTriggerProfileId = other.batteryTriggerProfileId;

    s.showOnNetworkChange = other.showOnNetworkChange;
    s.triggerNetworks = other.triggerNetworks;
    s.networkTriggerAction = other.networkTriggerAction;
    s.networkTriggerProfileId = other.networkTriggerProfileId;

    s.showOnFocusModeChange = other.showOnFocusModeChange;
    s.triggerFocusModes = other.triggerFocusModes;
    s.focusTriggerAction = other.focusTriggerAction;
    s.focusTriggerProfileId = other.focusTriggerProfileId;

    s.showOnSchedule = other.showOnSchedule;
    s.scheduleWeekdays = other.scheduleWeekdays;
    s.scheduleTriggerAction = other.scheduleTriggerAction;
    s.scheduleTriggerProfileId = other.scheduleTriggerProfileId;
    // The times are taken as they stand in `other`; the clamping happens in fromJson, not here.
    s.scheduleStartHour = other.scheduleStartHour;
    s.scheduleStartMinute = other.scheduleStartMinute;
    s.scheduleEndHour = other.scheduleEndHour;
    s.scheduleEndMinute = other.scheduleEndMinute;

    s.scriptTriggerEnabled = other.scriptTriggerEnabled;
    s.scriptTriggerPath = other.scriptTriggerPath;
    s.scriptTriggerInterval = other.scriptTriggerInterval;
    return s;
}

// The returned views point at string literals, so they stay valid for the life of the program. As
// the switch has no default case, a compiler can warn when a new style is not handled.
std::optional<std::string_view> symbolName(TovelinSettings::MenuBarIconStyle style) {
    using Style = TovelinSettings::MenuBarIconStyle;
    switch (style) {
        case Style::filter:
            return "line.3.horizontal.decrease";
        case Style::sliders:
            return "slider.horizontal.3";
        case Style::dots:
            return "ellipsis";
        case Style::lines:
            return "line.3.horizontal";
        case Style::chevron:
            return "chevron.up.chevron.down";
        case Style::coin:
            return "circle.circle";
        case Style::custom:
            return std::nullopt;
    }
    // Reached only with a value outside the enumerators, such as one cast from an integer; it then
    // gets no symbol, like `custom`.
    return std::nullopt;
}

}  // namespace tovelin
