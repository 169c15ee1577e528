#pragma once
// The browse root view's state and operations (the view is MenuBarSearchView.h): the stored
// mode, the icon lists of the current mode, the search text and its debounced copy, the keyboard
// selection, the group and category filters, the drag state, the moving and failed markers, the
// tasks that refresh the lists and watch the Accessibility permission, and the crowded-lane
// hint. It fills its lists from the Accessibility item cache without scanning, refreshes them in
// the background, filters them for display and hands every user action to the part that
// performs it (activation, the move queue, the group editor).
//
// One model per window content, held in the root view's state and rebuilt with it. Main thread;
// its tasks hold it weakly and stale work is voided by the two generation counters. Every change
// of what the views show calls `changed`, which marks the window for a render. The derived lists
// (the filtered icons, their duplicate markers, the All tab's zones) are computed once per change
// of what they are made of, not once per icon or per render.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "browse/BrowseDuplicates.h"
#include "browse/BrowsePanelModel.h"
#include "browse/SearchService.h"
#include "browse/views/BrowseTileNotice.h"
#include "menubar/scan/AppCategory.h"
#include "platform/appkit/Event.h"
#include "platform/events/GlobalMonitor.h"
#include "platform/foundation/Uuid.h"
#include "platform/runtime/NotificationCenter.h"
#include "platform/runtime/Task.h"
#include "platform/ui/Types.h"

namespace tovelin {

class MenuBarManager;

class MenuBarSearchModel : public std::enable_shared_from_this<MenuBarSearchModel> {
  public:
    /// The user-defaults key of the Icon Panel's stored mode.
    static constexpr const char* kStoredModeKey = "MenuBarSearchView.mode";

    /// What the lists are filtered into for display: made once per change of the lists, the
    /// filters or the search text, shared by the views that show it.
    struct Derived {
        std::vector<RunningApp> filteredApps;
        /// Their identity strings, in the same order.
        std::vector<std::string> identities;
        BrowseDuplicateMarkers duplicateMarkers;
        std::vector<AppCategory> availableCategories;
        /// The All tab's zone of every listed icon, by identity.
        std::map<std::string, BrowseAppZone> zones;
    };

    static std::shared_ptr<MenuBarSearchModel> make(bool isSecondMenuBar,
                                                    std::shared_ptr<SearchServiceProtocol> service,
                                                    std::string initialSearchText,
                                                    std::function<void()> onDismiss);
    MenuBarSearchModel(bool isSecondMenuBar, std::shared_ptr<SearchServiceProtocol> service,
                       std::string initialSearchText, std::function<void()> onDismiss);
    ~MenuBarSearchModel();

    // ---- Inputs ------------------------------------------------------------------------------
    const bool isSecondMenuBar;
    const std::shared_ptr<SearchServiceProtocol> service;
    const std::function<void()> onDismiss;
    /// Marks the window for a render; the view sets it at every render.
    std::function<void()> changed;
    /// Gives the search field the keyboard focus (or takes it); the view sets it.
    std::function<void(bool)> focusSearchField;

    // ---- State -------------------------------------------------------------------------------
    std::string storedMode() const;
    std::string searchText;
    std::string searchTextDebounced;
    bool isSearchVisible = true;
    bool isSearchFieldFocused = false;
    std::optional<int> selectedAppIndex;
    std::vector<RunningApp> menuBarApps;
    std::vector<RunningApp> visibleApps;
    std::vector<RunningApp> alwaysHiddenApps;
    bool isRefreshing = false;
    bool hasAccessibility = false;
    platform::Task<void> permissionMonitorTask, refreshTask, postMoveRefreshTask,
        crowdedVisibleHintTask, crowdedVisibleHintDismissTask;
    std::int64_t refreshGeneration = 0;
    std::int64_t postMoveRefreshGeneration = 0;
    std::optional<RunningApp> hotkeyApp;
    bool showingBrowseHelp = false;
    std::optional<BrowsePanelMode> targetedModeDrop;
    bool isModeStripDropActive = false;
    std::optional<BrowseAppZone> activeModeStripSourceZone;
    std::optional<platform::appkit::Event::MonitorToken> localModeStripDragEndMonitor;
    std::optional<platform::events::GlobalMonitorToken> globalModeStripDragEndMonitor;
    std::optional<platform::Uuid> selectedGroupId;
    std::optional<AppCategory> selectedSmartCategory;
    std::optional<std::string> movingAppId;
    std::optional<std::string> lastFailedMoveAppId;
    bool needsPostMoveRefresh = false;
    bool showingCrowdedVisibleHint = false;
    /// The tile whose last click reached nothing, and why.
    std::optional<BrowseTileNotice> tileNotice;

    // ---- Derived ------------------------------------------------------------------------------
    BrowsePanelMode effectiveMode() const;
    bool isAlwaysHiddenEnabled() const;
    /// Whether the list holds an icon the panel can show (the clock and Control Center, always
    /// listed among the visible icons, never show).
    bool hasMenuBarApps() const;
    /// The filtered list and what goes with it (recomputed only when its inputs changed).
    std::shared_ptr<const Derived> derived();
    const std::vector<RunningApp>& filteredApps() { return derived()->filteredApps; }
    BrowseAppZone appZone(const RunningApp& app);
    std::vector<BrowsePanelMode> moveHintModes() const;
    bool shouldShowMoveHint() const;

    // ---- Lists (the root view's operations) ---------------------------------------------------
    bool syncAccessibilityState();
    void loadCachedApps();
    void refreshApps(bool force);
    void startPermissionMonitoring();
    void schedulePostMoveFollowupRefresh();
    void cancelPanelTasks();
    void selectMode(BrowsePanelMode mode);
    void retryAccessibility();
    void openAccessibilitySettings();

    // ---- Search, selection, keys, activation ------------------------------------------------
    void setSearchText(std::string text);
    void setSelectedAppIndex(std::optional<int> index);
    void setSearchFieldFocused(bool focused);
    void showSearchAndFocus();
    platform::ui::KeyPressResult handleKeyPress(const platform::ui::KeyPress& press);
    void activateApp(const RunningApp& app, bool isRightClick);
    /// An activation of `app` ended; a problem becomes its tile's notice.
    void noteActivationEnded(const RunningApp& app,
                             std::optional<SearchServiceSupport::ActivationProblem> problem);
    void dismissTileNotice();
    /// The notice's offer: the noticed icon goes to Visible through the move queue.
    void moveNoticedIconToVisible();
    void activateSelectedApp(const RunningApp& app) { activateApp(app, false); }
    void setHotkey(const RunningApp& app);

    // ---- Drags and moves -----------------------------------------------------------------------
    void noteDragStarted(BrowseAppZone zone);
    void clearModeStripDragState();
    bool handleGridDrop(const std::vector<std::string>& identities, const RunningApp& target);
    bool handleZoneDrop(const std::vector<std::string>& identities, BrowsePanelMode mode);
    bool requestZoneMove(const RunningApp& app, BrowseAppZone from, BrowseAppZone to);
    /// The tile actions: whether each is offered for an icon, and what it does.
    bool offersMoveToHidden(const RunningApp& app);
    bool offersMoveToAlwaysHidden(const RunningApp& app);
    void toggleHidden(const RunningApp& app);
    void moveToHidden(const RunningApp& app);
    void moveToAlwaysHidden(const RunningApp& app);
    void installModeStripDragEndMonitors();
    void removeModeStripDragEndMonitors();

    // ---- Groups --------------------------------------------------------------------------------
    void createCustomGroup();
    void deleteGroup(platform::Uuid id);
    void addAppToGroup(const std::string& member, platform::Uuid group);
    void removeAppFromGroup(const std::string& member, platform::Uuid group);

    // ---- Crowded-lane hint
    // -----------------------------------------------------------------------
    void scheduleCrowdedVisibleHintEvaluation(const platform::Notification& notification);
    void showCrowdedVisibleHint();
    void dismissCrowdedVisibleHint();
    void enableSecondMenuBarFromHint();

    // ---- Lifecycle hooks
    // -------------------------------------------------------------------------
    void onAppear();
    void onResetSearch();
    void onSetSearchText(const platform::Notification& notification);
    void onIconsDidChange();
    void onMoveDidFinish();
    void onStoredModeChanged();
    void onWindowDidShow();
    void onDidBecomeActive();
    void onDisappear();
    void onFilteredCountChanged();
    void onMovingAppIdChanged();

    /// Something the views show changed: the derived lists are made again when they are next
    /// read, and the window renders.
    void invalidate();

  private:
    /// The item cache's zones as the listing names them.
    SearchClassifiedApps cachedZones();
    /// The zone of the list the icon is shown in (the row, or the tab).
    BrowseAppZone listedZone(const RunningApp& app);
    BrowsePanelMoveContext moveContext();
    BrowsePanelZoneClassifier::AllTabContext allTabContext();
    void setMovingAppID(std::optional<std::string> id);
    void notifyChanged();

    /// What the derived lists were made from, besides the model's own inputs.
    struct DerivedKey {
        std::uint64_t inputGeneration = 0;
        std::string mode;
        std::vector<std::string> groupMembers;
        double itemCacheTime = 0;
        std::vector<std::string> pins;
        bool operator==(const DerivedKey&) const = default;
    };
    DerivedKey derivedKey() const;
    /// Whether the derived lists were made from what holds now (compared in place).
    bool derivedIsCurrent() const;
    const std::vector<std::string>* selectedGroupMembers() const;

    std::shared_ptr<const Derived> derived_;
    DerivedKey derivedMadeFrom_;
    std::uint64_t inputGeneration_ = 1;
};

}  // namespace tovelin
