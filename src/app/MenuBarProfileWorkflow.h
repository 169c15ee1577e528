#pragma once
// Saved profiles and what the automatic reveal triggers do, plus the three ways back to a known
// good layout of the own status items.
//
// A profile bundles a settings record and, optionally, the preferred positions of the own status
// items and the custom main-icon image. Applying one writes the image and the positions, assigns
// the settings (the observer workflow then applies them to every service), repairs the status
// items and replays the visibility intent. Automatic triggers either show the icons or apply their
// profile, each trigger request at most once per 5 s (keyed by reason and profile) and never while
// the same profile's trigger application is still running further up the call chain.
//
// The layout restore point lives in the settings record; the health repair (behind "Arrange Now",
// the Health tab, the first-run health check and the URL command "repair") reveals the icons,
// warms the separator geometry, recovers the status items once when they are unhealthy and checks
// them up to 16 times before it replays the visibility intent.
//
// Created by the manager on first use; holds it by a plain reference. Profile files, the custom
// icon and their folder are those of the manager's file store. Main thread.
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "menubar/statusitems/StatusItemHealthSnapshot.h"
#include "platform/foundation/Result.h"
#include "platform/foundation/Uuid.h"
#include "platform/runtime/Task.h"
#include "platform/runtime/Time.h"
#include "settings/TovelinProfile.h"
#include "settings/TovelinSettings.h"

namespace tovelin {

class MenuBarManager;

class MenuBarProfileWorkflow {
  public:
    /// A trigger request with the same key within this many seconds is a duplicate.
    static constexpr double kTriggerDeduplicationWindow = 5;
    static constexpr int kHealthRepairChecks = 16;
    static constexpr double kHealthRepairPause = 0.15;

    explicit MenuBarProfileWorkflow(MenuBarManager& manager) : manager(manager) {}

    // ---- Triggers and profiles -----------------------------------------------------------
    /// The action of an automatic trigger: show the icons, or apply its profile (showing the
    /// icons instead when there is none, or when it cannot be read).
    void performTriggerAction(TovelinSettings::TriggerAction action,
                              std::optional<platform::Uuid> profileID, const std::string& reason);
    /// The saved profiles, or none on a read error (logged).
    std::vector<TovelinProfile> listProfiles();
    /// Saves the current settings, layout and custom icon as a new profile named `name`.
    platform::Result<void> saveCurrentAsProfile(const std::string& name);
    /// Reads the profile file and applies it; false when it is missing or unreadable.
    bool applySavedProfile(const platform::Uuid& profileID, bool keepTriggerRules,
                           bool keepAuthRequirement, const std::string& reason);
    void applyProfile(const TovelinProfile& profile, bool keepTriggerRules,
                      bool keepAuthRequirement, const std::string& reason);

    /// The settings a profile application assigns.
    struct AppliedSettings {
        TovelinSettings settings;
        /// The profile would have switched on a script other than the current one; the current
        /// script trigger was kept instead.
        bool scriptTriggerKept = false;
    };
    /// The profile's settings, with the current automatic triggers when `keepTriggerRules`, the
    /// current authentication requirement when `keepAuthRequirement` and it is on, and always the
    /// current completion flags and restore point. A profile that would switch the script trigger
    /// on for a different script keeps the current script trigger unless the triggers are kept.
    static AppliedSettings settingsToApply(const TovelinSettings& profileSettings,
                                           const TovelinSettings& current, bool keepTriggerRules,
                                           bool keepAuthRequirement);
    /// reason + "|" + the profile id in upper-case text.
    static std::string deduplicationKey(const std::string& reason, const platform::Uuid& profileID);

    // ---- Layout mode, restore point and health repair -----------------------------------
    /// The health test: items ready and attached, both anchors live, geometry live or cached.
    static bool canSaveLayout(const StatusItemHealthSnapshot& snapshot);
    static std::string layoutSaveBlockedMessage(const StatusItemHealthSnapshot& snapshot);
    bool createLayoutRescueRestorePoint(const std::string& reason);
    /// The same from live positions: while the icons rest hidden the stretched separator leaves
    /// only cached ones, so the icons are shown for the moment the save needs (as the health
    /// repair shows them, asking for authentication when that is required) and hidden again.
    /// False when the save was refused all the same.
    platform::Async<bool> createLayoutRescueRestorePointFromLiveLayout(std::string reason);
    bool restoreLayoutRescueRestorePoint(const std::string& reason);
    /// Returns the last snapshot taken.
    platform::Async<StatusItemHealthSnapshot> performHealthRepair(std::string reason);
    /// Starts the health repair with "arrange-now-" + reason in a task; returns at once.
    void arrangeNow(const std::string& reason);
    /// The repair's snapshot when switching to live ran one; none otherwise.
    platform::Async<std::optional<StatusItemHealthSnapshot>> setLayoutMode(
        TovelinSettings::LayoutMode mode, std::string reason);
    /// The visibility-intent replay's reason after a repair (marking the wake allow-list replay
    /// pending when the hide-all-other allow-list is active).
    std::string repairReplayReason(const std::string& reason);

    MenuBarManager& manager;
    /// When each trigger request key last started applying its profile; never pruned.
    std::map<std::string, platform::Date> triggerProfileApplicationKeys;
    /// Profiles whose trigger-driven application is running now.
    std::set<platform::Uuid> activeTriggerProfileIds;

    /// After a layout was written: the recovery of a manual restore for the items' fresh health
    /// (hidden-cached health counts as healthy). A healthy layout whose positions the restore
    /// left as they were is not recreated: recreating it would change nothing but what the bar
    /// shows meanwhile.
    void recoverStatusItemsForManualRestore(bool positionsChanged = true);

  private:
    platform::Async<bool> revealHiddenIconsForRepair(std::string reason);
    /// Does nothing when the icons are shown; else the repair's reveal.
    platform::Async<bool> makeIconsVisible(std::string reason);
};

}  // namespace tovelin
