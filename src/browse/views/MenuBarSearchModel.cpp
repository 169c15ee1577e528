/*
 * Holds the state behind both browse windows, the Icon Panel and the second menu bar, and carries
 * out what their views ask for. Lists come first from cached positions and then from an
 * asynchronous refresh; changing them raises an input counter, and `derived` builds a new
 * filtered, sorted snapshot the next time it is asked. Background tasks hold the model weakly, and
 * numbers or compared values decide whether a late result still counts. Moves and clicks are
 * handed to other services, and their outcome comes back through callbacks or the hooks at the
 * end.
 */
#include "browse/views/MenuBarSearchModel.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "app/MenuBarManager.h"
#include "browse/BrowseCrowdedHint.h"
#include "browse/BrowsePanelGroupEditor.h"
#include "browse/BrowsePanelKeyboardNavigation.h"
#include "browse/BrowsePanelModeStripDragMonitor.h"
#include "browse/SearchWindowController.h"
#include "menubar/scan/AccessibilityService.h"
#include "menubar/scan/MenuBarGeometryResolver.h"
#include "platform/appkit/Bundle.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/runtime/MainLoop.h"
#include "platform/runtime/Registry.h"

namespace tovelin {

namespace {

using Origin = SearchServiceSupport::ActivationOrigin;

constexpr double kPostMoveFollowUp = 0.32;
constexpr double kSearchDebounce = 0.1;
constexpr double kMovingMarkerTimeout = 5;
constexpr double kSearchFocusDelay = 0.3;
constexpr double kShowSearchFocusDelay = 0.05;

platform::UserDefaults defaults() {
    return platform::UserDefaults::standard();
}

// All has no classified list of its own, so it answers empty; callers take the full list for that
// mode before they ask here.
std::vector<RunningApp> classifiedList(const SearchClassifiedApps& c, BrowsePanelMode mode) {
    switch (mode) {
        case BrowsePanelMode::hidden:
            return c.hidden;
        case BrowsePanelMode::visible:
            return c.visible;
        case BrowsePanelMode::alwaysHidden:
            return c.alwaysHidden;
        case BrowsePanelMode::all:
            return {};
    }
    return {};
}

// ---- Tasks (each holds the model weakly) --------------------------------------------------------

platform::Async<void> refreshTaskBody(std::weak_ptr<MenuBarSearchModel> weak,
                                      std::int64_t generation, bool force) {
    // What the reads need is copied out in the block below, so no strong reference is held across
    // the waits: a panel closed during a scan can be destroyed at once.
    std::shared_ptr<SearchServiceProtocol> service;
    bool fullList = false;
    {
        auto self = weak.lock();
        if (!self)
            co_return;
        // Only the run holding the current number shows the progress state. A superseded run would
        // switch it on and then leave at the later check without switching it off.
        if (self->refreshGeneration == generation) {
            self->isRefreshing = true;
            if (self->changed)
                self->changed();
        }
        service = self->service;
        fullList = !self->isSecondMenuBar && self->effectiveMode() == BrowsePanelMode::all;
    }
    // A forced refresh drops the cached positions before reading; dropping them afterwards would
    // throw away what was just read.
    if (force)
        AccessibilityService::shared()->invalidateMenuBarItemPositionCache();
    std::vector<RunningApp> all;
    SearchClassifiedApps classified;
    // One of the two reads is made and the other result stays empty. `fullList` remembers which,
    // because the mode can change during the wait.
    if (fullList)
        all = co_await service->refreshMenuBarApps();
    else
        classified = co_await service->refreshClassifiedAppsFromKnownOwners();
    classified = service->alwaysHiddenToldApartWhileHidden(std::move(classified));
    auto self = weak.lock();
    // A superseded run leaves without touching `isRefreshing`, which now belongs to the newer run.
    if (!self || self->refreshGeneration != generation)
        co_return;
    // A run that was cancelled but not replaced keeps the lists as they are and still falls
    // through to clear the progress state below.
    if (!platform::isCancelled()) {
        if (self->isSecondMenuBar) {
            self->visibleApps = classified.visible;
            self->menuBarApps = classified.hidden;
            self->alwaysHiddenApps = classified.alwaysHidden;
            auto browse = SearchWindowController::shared();
            browse->recordSecondMenuBarRefresh(
                static_cast<std::int64_t>(classified.visible.size()),
                static_cast<std::int64_t>(classified.hidden.size()),
                static_cast<std::int64_t>(classified.alwaysHidden.size()), force);
            browse->relayoutSecondMenuBar();
        } else {
            // The mode is read again: after a change meanwhile the new mode's list is stored, when
            // this refresh read it. When it did not (the full list for a zone's tab, or the
            // other way round), storing would empty a tab whose icons are there: the lists the
            // mode change loaded stay, and the new mode is read afresh.
            const BrowsePanelMode mode = self->effectiveMode();
            if (fullList != (mode == BrowsePanelMode::all)) {
                // This starts a run with a higher number and cancels the present one, so returning
                // here without clearing `isRefreshing` leaves that to the new run.
                self->refreshApps(force);
                co_return;
            }
            self->menuBarApps =
                mode == BrowsePanelMode::all ? all : classifiedList(classified, mode);
        }
    }
    self->isRefreshing = false;
    self->invalidate();
}

platform::Async<void> permissionTaskBody(std::weak_ptr<MenuBarSearchModel> weak,
                                         platform::Stream<bool> changes) {
    // The strong pointer lives inside one pass of the loop and is released before the next wait.
    // The task ends when the stream does, when it is cancelled or when the model is gone.
    for (;;) {
        std::optional<bool> granted = co_await changes.next();
        if (!granted || platform::isCancelled())
            co_return;
        auto self = weak.lock();
        if (!self)
            co_return;
        // A loss empties the lists even when a refresh has already read it (and left them).
        const bool listsShown = !self->menuBarApps.empty() || !self->visibleApps.empty() ||
                                !self->alwaysHiddenApps.empty();
        // Repeated answers are skipped, with one exception. If a refresh has already set
        // `hasAccessibility` to false while icons are still listed, a false answer equals the
        // stored one but must still empty the lists; with the lists empty it is skipped.
        if (*granted == self->hasAccessibility && (*granted || !listsShown))
            continue;
        self->hasAccessibility = *granted;
        if (!*granted) {
            // Cancelled before the lists are emptied, so that a refresh still under way does not
            // fill them again when it finishes.
            self->refreshTask.cancel();
            self->isRefreshing = false;
            self->menuBarApps.clear();
            self->visibleApps.clear();
            self->alwaysHiddenApps.clear();
            self->invalidate();
        } else {
            // The cache gives the panel something to show at once; the forced refresh then
            // replaces it with a new reading.
            self->loadCachedApps();
            self->refreshApps(true);
        }
    }
}

platform::Async<void> followUpBody(std::weak_ptr<MenuBarSearchModel> weak,
                                   std::int64_t generation) {
    bool slept = co_await platform::sleep(platform::seconds(kPostMoveFollowUp));
    (void)slept;  // cancelling does not stop the refresh; only a newer schedule does
    auto self = weak.lock();
    if (self && self->postMoveRefreshGeneration == generation)
        self->refreshApps(true);
}

platform::Async<void> debounceBody(std::weak_ptr<MenuBarSearchModel> weak, std::string value) {
    bool slept = co_await platform::sleep(platform::seconds(kSearchDebounce));
    (void)slept;
    auto self = weak.lock();
    // Each change of the text starts its own wait, and this comparison lets the last one win.
    // Typing "a" and then "ab" within 0.1 s wakes the first wait to find "ab", so it ends, and the
    // second stores its text.
    if (!self || platform::isCancelled() || self->searchText != value)
        co_return;
    self->searchTextDebounced = value;
    self->invalidate();
}

platform::Async<void> movingMarkerBody(std::weak_ptr<MenuBarSearchModel> weak, std::string value) {
    bool slept = co_await platform::sleep(platform::seconds(kMovingMarkerTimeout));
    (void)slept;
    auto self = weak.lock();
    // The marker is normally cleared when the move reports its end; this is the fallback when no
    // report comes. A marker that by now names another icon is left alone.
    if (self && self->movingAppId == value) {
        self->movingAppId.reset();
        if (self->changed)
            self->changed();
    }
}

platform::Async<void> focusLater(std::weak_ptr<MenuBarSearchModel> weak, double delay) {
    bool slept = co_await platform::sleep(platform::seconds(delay));
    (void)slept;
    if (auto self = weak.lock())
        self->setSearchFieldFocused(true);
}

platform::Async<void> activationBody(std::weak_ptr<MenuBarSearchModel> weak,
                                     std::shared_ptr<SearchServiceProtocol> service, RunningApp app,
                                     bool isRightClick) {
    // The service and the icon are the task's own copies, so the click is carried through even if
    // the panel closes meanwhile; only the notice about it needs the model.
    std::optional<SearchServiceSupport::ActivationProblem> problem =
        co_await service->activate(app, isRightClick, Origin::browsePanel);
    if (auto self = weak.lock())
        self->noteActivationEnded(app, problem);
}

}  // namespace

// The model has to be owned by a shared pointer, because its tasks and callbacks use
// `weak_from_this`, which gives an empty pointer for an object made any other way.
std::shared_ptr<MenuBarSearchModel> MenuBarSearchModel::make(
    bool isSecondMenuBar, std::shared_ptr<SearchServiceProtocol> service,
    std::string initialSearchText, std::function<void()> onDismiss) {
    return std::make_shared<MenuBarSearchModel>(isSecondMenuBar, std::move(service),
                                                std::move(initialSearchText), std::move(onDismiss));
}

// The starting text is trimmed and used as the debounced text too, so the first list is filtered
// without a wait. Copying from the member requires `searchText` to be declared before
// `searchTextDebounced`.
MenuBarSearchModel::MenuBarSearchModel(bool isSecondMenuBar,
                                       std::shared_ptr<SearchServiceProtocol> service,
                                       std::string initialSearchText,
                                       std::function<void()> onDismiss)
    : isSecondMenuBar(isSecondMenuBar),
      service(std::move(service)),
      onDismiss(std::move(onDismiss)),
      searchText(platform::trimmed(initialSearchText)),
      searchTextDebounced(searchText) {}

// Repeats the clean-up of `onDisappear`, for a model destroyed without that hook having run.
MenuBarSearchModel::~MenuBarSearchModel() {
    cancelPanelTasks();
    removeModeStripDragEndMonitors();
}

// For a change to what `derived` is built from: the lists, the debounced text, the selected group
// or category. Calling `notifyChanged` alone after such a change would redraw the old snapshot; it
// is meant for state that does not affect the list, such as the selection or a marker.
void MenuBarSearchModel::invalidate() {
    ++inputGeneration_;
    notifyChanged();
}

void MenuBarSearchModel::notifyChanged() {
    if (changed)
        changed();
}

// ---- Derived values -----------------------------------------------------------------------------

std::string MenuBarSearchModel::storedMode() const {
    return defaults().string(kStoredModeKey).value_or("all");
}

bool MenuBarSearchModel::isAlwaysHiddenEnabled() const {
    auto manager = platform::Registry::find<MenuBarManager>();
    return manager && manager->alwaysHiddenSeparatorItem() != nullptr;
}

// An unknown stored value counts as All, and so does Always Hidden while its separator is missing.
// The stored value is not rewritten, so the Always Hidden tab comes back with the separator.
BrowsePanelMode MenuBarSearchModel::effectiveMode() const {
    auto mode = browsePanelMode(storedMode()).value_or(BrowsePanelMode::all);
    if (mode == BrowsePanelMode::alwaysHidden && !isAlwaysHiddenEnabled())
        return BrowsePanelMode::all;
    return mode;
}

// Null means that no group filters the list, which includes a selected group that no longer
// exists; an empty vector is a group without members and filters everything out. The pointer leads
// into the settings, so use it before they are next changed.
const std::vector<std::string>* MenuBarSearchModel::selectedGroupMembers() const {
    if (!selectedGroupId)
        return nullptr;
    auto manager = platform::Registry::find<MenuBarManager>();
    if (!manager)
        return nullptr;
    for (const auto& group : manager->settings.peek().iconGroups)
        if (group.id == *selectedGroupId)
            return &group.appBundleIds;
    return nullptr;
}

// Compares the inputs in place instead of building a whole key, since this runs on each call of
// `derived`. What is checked here and what `derivedKey` stores must stay the same set; an input
// missing from either gives a stale list or a rebuild every time.
bool MenuBarSearchModel::derivedIsCurrent() const {
    if (!derived_ || derivedMadeFrom_.inputGeneration != inputGeneration_)
        return false;
    if (derivedMadeFrom_.mode != rawValue(effectiveMode()))
        return false;
    const std::vector<std::string>* members = selectedGroupMembers();
    static const std::vector<std::string> none;
    // No group is compared as an empty list, the form in which `derivedKey` leaves it.
    if ((members ? *members : none) != derivedMadeFrom_.groupMembers)
        return false;
    auto accessibility = platform::Registry::find<AccessibilityService>();
    const double cacheTime =
        accessibility ? accessibility->menuBarItemCacheTime.sinceReferenceDate : 0;
    // An exact comparison of doubles works here because the stored value is a plain copy of the
    // stamp, not the result of arithmetic. New positions can change the zones even when the lists
    // stay the same.
    if (cacheTime != derivedMadeFrom_.itemCacheTime)
        return false;
    auto manager = platform::Registry::find<MenuBarManager>();
    static const std::vector<std::string> noPins;
    return (manager ? manager->settings.peek().alwaysHiddenPinnedItemIds : noPins) ==
           derivedMadeFrom_.pins;
}

MenuBarSearchModel::DerivedKey MenuBarSearchModel::derivedKey() const {
    DerivedKey key;
    key.inputGeneration = inputGeneration_;
    key.mode = std::string(rawValue(effectiveMode()));
    if (const auto* members = selectedGroupMembers())
        key.groupMembers = *members;
    if (auto accessibility = platform::Registry::find<AccessibilityService>())
        key.itemCacheTime = accessibility->menuBarItemCacheTime.sinceReferenceDate;
    if (auto manager = platform::Registry::find<MenuBarManager>())
        key.pins = manager->settings.peek().alwaysHiddenPinnedItemIds;
    return key;
}

// Builds the snapshot in dependent steps: filter, sort, then identities, duplicates, categories
// and zones from the sorted result. Callers may keep the returned pointer as long as they like: a
// later change makes a new snapshot and leaves this one untouched.
std::shared_ptr<const MenuBarSearchModel::Derived> MenuBarSearchModel::derived() {
    if (derivedIsCurrent())
        return derived_;
    auto d = std::make_shared<Derived>();
    const std::vector<std::string>* members = selectedGroupMembers();
    // System items that cannot be moved are left out first. A selected group then takes precedence
    // over a selected category, and the search text narrows whichever of them applied.
    for (const RunningApp& app : menuBarApps) {
        if (app.isUnmovableSystemItem())
            continue;
        if (members) {
            // A member names the owner, or (for the system's own items) the menu extra.
            if (!BrowsePanelGroupEditor::isMember(app, *members))
                continue;
        } else if (selectedSmartCategory && app.category != *selectedSmartCategory) {
            continue;
        }
        if (!searchTextDebounced.empty() &&
            !platform::localizedCaseInsensitiveContains(app.name, searchTextDebounced))
            continue;
        d->filteredApps.push_back(app);
    }
    // An icon without a position counts as 0: positions 40, none and -3000 come out as -3000,
    // none, 40. The sort is stable, so icons at equal positions keep the order of the source list
    // and do not swap between renders.
    std::stable_sort(d->filteredApps.begin(), d->filteredApps.end(),
                     [](const RunningApp& a, const RunningApp& b) {
                         return a.xPosition.value_or(0) < b.xPosition.value_or(0);
                     });
    // Runs parallel to `filteredApps`: a tile reads both with one index, so this has to be filled
    // after the sort.
    d->identities.reserve(d->filteredApps.size());
    for (const RunningApp& app : d->filteredApps)
        d->identities.push_back(app.uniqueId());
    d->duplicateMarkers = groupDuplicateIdentities(d->filteredApps);
    // Taken from the whole list and not the filtered one, so a search or a selected group does not
    // make category tabs vanish. The enumeration's order, not the icons', sets the order of the
    // tabs.
    std::set<AppCategory> present;
    for (const RunningApp& app : menuBarApps)
        present.insert(app.category);
    for (AppCategory category : allCases<AppCategory>())
        if (present.contains(category))
            d->availableCategories.push_back(category);
    // Zones are worked out for the All tab alone; in the other tabs the tab itself tells the zone.
    // The context is built once for the whole loop because it reads settings, caches and separator
    // positions.
    if (!isSecondMenuBar && effectiveMode() == BrowsePanelMode::all) {
        const auto context = allTabContext();
        for (std::size_t i = 0; i < d->filteredApps.size(); ++i)
            d->zones[d->identities[i]] =
                BrowsePanelZoneClassifier::allTabZone(d->filteredApps[i], context);
    }
    derived_ = std::move(d);
    derivedMadeFrom_ = derivedKey();
    return derived_;
}

SearchClassifiedApps MenuBarSearchModel::cachedZones() {
    // Positions read before our separators last changed their lengths stand where that bar had
    // them: read in the hidden bar, every hidden icon stands far left, where the shown bar keeps
    // only Always Hidden. They tell no zone until the bar is read again.
    auto accessibility = AccessibilityService::shared();
    // The callers then get three empty lists, so a zone's tab loads empty from the cache and is
    // filled by the next refresh.
    if (accessibility->menuBarItemCacheLayoutGeneration != accessibility->barLayoutGeneration)
        return {};
    return service->alwaysHiddenToldApartWhileHidden(
        service->classifyApps(accessibility->menuBarItemCache, true, true));
}

BrowsePanelZoneClassifier::AllTabContext MenuBarSearchModel::allTabContext() {
    BrowsePanelZoneClassifier::AllTabContext context;
    auto accessibility = AccessibilityService::shared();
    context.classified = cachedZones();
    auto manager = MenuBarManager::shared();
    const auto& pins = manager->settings.peek().alwaysHiddenPinnedItemIds;
    context.pinnedIds = std::set<std::string>(pins.begin(), pins.end());
    context.allApps = service->cachedMenuBarApps();
    auto& geometry = manager->geometryResolver();
    context.separatorRightEdgeX = geometry.getSeparatorRightEdgeX(true);
    context.separatorOriginX = geometry.getSeparatorOriginX(true);
    context.alwaysHiddenBoundaryX = geometry.getAlwaysHiddenSeparatorBoundaryX();
    context.alwaysHiddenOriginX = geometry.getAlwaysHiddenSeparatorOriginX();
    return context;
}

// Looks at the unfiltered list, so a search without hits can be told from a bar without movable
// icons.
bool MenuBarSearchModel::hasMenuBarApps() const {
    return std::any_of(menuBarApps.begin(), menuBarApps.end(),
                       [](const RunningApp& app) { return !app.isUnmovableSystemItem(); });
}

// The snapshot answers for icons shown in the All tab. For others, such as icons in a zone's tab
// or filtered out by a search, the context is built for this one question, which costs more.
BrowseAppZone MenuBarSearchModel::appZone(const RunningApp& app) {
    auto d = derived();
    if (auto it = d->zones.find(app.uniqueId()); it != d->zones.end())
        return it->second;
    return BrowsePanelZoneClassifier::allTabZone(app, allTabContext());
}

// Lists the tabs a dragged icon could go to. With Always Hidden available, a drag that began in
// Hidden gives Visible and Always Hidden; All is not a zone and is left out, and so is the drag's
// own zone.
std::vector<BrowsePanelMode> MenuBarSearchModel::moveHintModes() const {
    std::vector<BrowsePanelMode> modes;
    for (BrowsePanelMode mode : kBrowsePanelModes) {
        if (mode == BrowsePanelMode::all)
            continue;
        if (mode == BrowsePanelMode::alwaysHidden && !isAlwaysHiddenEnabled())
            continue;
        if (isModeStripDropActive && activeModeStripSourceZone &&
            modeOf(*activeModeStripSourceZone) == mode)
            continue;
        modes.push_back(mode);
    }
    return modes;
}

bool MenuBarSearchModel::shouldShowMoveHint() const {
    return isModeStripDropActive && !moveHintModes().empty();
}

// ---- Lists
// ----------------------------------------------------------------------------------------

bool MenuBarSearchModel::syncAccessibilityState() {
    hasAccessibility = AccessibilityService::shared()->isGranted.get();
    return hasAccessibility;
}

void MenuBarSearchModel::loadCachedApps() {
    auto accessibility = AccessibilityService::shared();
    hasAccessibility = accessibility->isGranted.get();
    if (!hasAccessibility) {
        menuBarApps.clear();
        visibleApps.clear();
        alwaysHiddenApps.clear();
        invalidate();
        return;
    }
    const SearchClassifiedApps classified = cachedZones();
    // `menuBarApps` has two meanings: in the second menu bar it is the hidden row beside two other
    // lists, in the Icon Panel it is the one list of the selected tab. Code that reads it has to
    // know which window it serves.
    if (isSecondMenuBar) {
        visibleApps = classified.visible;
        menuBarApps = classified.hidden;
        alwaysHiddenApps = classified.alwaysHidden;
    } else {
        const BrowsePanelMode mode = effectiveMode();
        menuBarApps = mode == BrowsePanelMode::all ? service->cachedMenuBarApps()
                                                   : classifiedList(classified, mode);
    }
    invalidate();
}

void MenuBarSearchModel::refreshApps(bool force) {
    // Cancelled before the access check, so that a run under way also stops when no new one may
    // start.
    refreshTask.cancel();
    hasAccessibility = AccessibilityService::shared()->isGranted.get();
    if (!hasAccessibility) {
        isRefreshing = false;
        notifyChanged();
        return;
    }
    // The number is what makes older runs drop their results; cancelling alone would not, as a run
    // can be past its last wait for cancellation.
    const std::int64_t generation = ++refreshGeneration;
    refreshTask = platform::spawn(refreshTaskBody, weak_from_this(), generation, force);
}

void MenuBarSearchModel::startPermissionMonitoring() {
    permissionMonitorTask =
        platform::spawn(permissionTaskBody, weak_from_this(),
                        AccessibilityService::shared()->permissionChanges(false));
}

void MenuBarSearchModel::schedulePostMoveFollowupRefresh() {
    postMoveRefreshTask.cancel();
    // Needed beside the cancel above: a cancelled follow-up still goes on to refresh unless it
    // finds a newer number here.
    const std::int64_t generation = ++postMoveRefreshGeneration;
    postMoveRefreshTask = platform::spawn(followUpBody, weak_from_this(), generation);
}

// Covers the tasks whose handles the model keeps. The search, focus and moving-marker waits are
// not among them; they check the weak pointer when they wake.
void MenuBarSearchModel::cancelPanelTasks() {
    permissionMonitorTask.cancel();
    refreshTask.cancel();
    postMoveRefreshTask.cancel();
    crowdedVisibleHintTask.cancel();
    crowdedVisibleHintDismissTask.cancel();
}

void MenuBarSearchModel::selectMode(BrowsePanelMode mode) {
    if (mode == BrowsePanelMode::alwaysHidden && !isAlwaysHiddenEnabled())
        return;
    // The defaults tell the view, whose change hook reloads the lists (or refreshes them after a
    // move). That hook runs only after the render that shows the new tab, so the lists of the
    // tab's zone are loaded now: no frame names one tab over another tab's icons.
    (void)defaults().set(kStoredModeKey, platform::PropertyList(std::string(rawValue(mode))));
    // Has to come after the write above, since the mode is read back from the defaults to choose
    // the list.
    loadCachedApps();
}

void MenuBarSearchModel::retryAccessibility() {
    hasAccessibility = AccessibilityService::shared()->requestAccessibility(true);
    loadCachedApps();
    refreshApps(true);
}

void MenuBarSearchModel::openAccessibilitySettings() {
    (void)AccessibilityService::shared()->openAccessibilitySettings();
}

// ---- Search, selection, keys, activation
// ------------------------------------------------------------

void MenuBarSearchModel::setSearchText(std::string text) {
    // Setting the same text again starts no new wait and causes no render.
    if (text == searchText)
        return;
    searchText = std::move(text);
    platform::spawn(debounceBody, weak_from_this(), searchText);
    notifyChanged();
}

void MenuBarSearchModel::setSelectedAppIndex(std::optional<int> index) {
    selectedAppIndex = index;
    notifyChanged();
}

// The flag is the model's own record for key handling; the hook, when one is set, moves the real
// focus.
void MenuBarSearchModel::setSearchFieldFocused(bool focused) {
    isSearchFieldFocused = focused;
    if (focusSearchField)
        focusSearchField(focused);
    notifyChanged();
}

void MenuBarSearchModel::showSearchAndFocus() {
    isSearchVisible = true;
    notifyChanged();
    // The focus follows in a later step, because the field is only made visible by the change just
    // announced.
    platform::spawn(focusLater, weak_from_this(), kShowSearchFocusDelay);
}

platform::ui::KeyPressResult MenuBarSearchModel::handleKeyPress(
    const platform::ui::KeyPress& press) {
    // While the hotkey sheet is open, keys are left to it; otherwise recording a shortcut could
    // move the selection or click an icon.
    if (hotkeyApp)
        return platform::ui::KeyPressResult::ignored;
    std::weak_ptr<MenuBarSearchModel> weak = weak_from_this();
    BrowsePanelKeyboardNavigationContext context;
    context.isSearchFieldFocused = isSearchFieldFocused;
    context.setSearchFieldFocused = [weak](bool f) {
        if (auto self = weak.lock())
            self->setSearchFieldFocused(f);
    };
    context.selectedAppIndex = selectedAppIndex;
    context.setSelectedAppIndex = [weak](std::optional<int> i) {
        if (auto self = weak.lock())
            self->setSelectedAppIndex(i);
    };
    const std::shared_ptr<const Derived> shown = derived();  // kept while the key is handled
    // The selected index counts positions in this list, so both must come from the same snapshot.
    context.filteredApps = shown->filteredApps;
    context.activate = [weak](const RunningApp& app) {
        if (auto self = weak.lock())
            self->activateSelectedApp(app);
    };
    context.showSearchAndFocus = [weak] {
        if (auto self = weak.lock())
            self->showSearchAndFocus();
    };
    return context.handle(press);
}

void MenuBarSearchModel::activateApp(const RunningApp& app, bool isRightClick) {
    // An old notice goes before the new click starts, so a popover from the last attempt is not
    // taken for the answer to this one.
    if (tileNotice) {
        tileNotice.reset();
        notifyChanged();
    }
    platform::spawn(activationBody, weak_from_this(), service, app, isRightClick);
}

void MenuBarSearchModel::noteActivationEnded(
    const RunningApp& app, std::optional<SearchServiceSupport::ActivationProblem> problem) {
    // No problem means there is nothing to report, and no notice is made.
    if (!problem)
        return;
    tileNotice = BrowseTileNotice::of(app, listedZone(app), *problem);
    notifyChanged();
}

// Answers where the user sees the icon, which is not the same question as `appZone`. The second
// menu bar looks the icon up in its rows and falls back to Visible when it is in neither hidden
// one; the panel takes the selected tab's zone, and in All, which has none, asks `appZone`.
BrowseAppZone MenuBarSearchModel::listedZone(const RunningApp& app) {
    const std::string identity = app.uniqueId();
    auto holds = [&](const std::vector<RunningApp>& list) {
        return std::any_of(list.begin(), list.end(),
                           [&](const RunningApp& a) { return a.uniqueId() == identity; });
    };
    if (isSecondMenuBar) {
        if (holds(alwaysHiddenApps))
            return BrowseAppZone::alwaysHidden;
        if (holds(menuBarApps))
            return BrowseAppZone::hidden;
        return BrowseAppZone::visible;
    }
    if (auto zone = zoneOf(effectiveMode()))
        return *zone;
    return appZone(app);
}

void MenuBarSearchModel::dismissTileNotice() {
    if (!tileNotice)
        return;
    tileNotice.reset();
    notifyChanged();
}

void MenuBarSearchModel::moveNoticedIconToVisible() {
    if (!tileNotice)
        return;
    // A copy, because the reset on the next line destroys the icon held in the notice.
    const RunningApp app = tileNotice->app;
    tileNotice.reset();
    (void)requestZoneMove(app, listedZone(app), BrowseAppZone::visible);
    notifyChanged();
}

void MenuBarSearchModel::setHotkey(const RunningApp& app) {
    hotkeyApp = app;
    notifyChanged();
}

// ---- Drags and moves
// ---------------------------------------------------------------------------------

void MenuBarSearchModel::noteDragStarted(BrowseAppZone zone) {
    activeModeStripSourceZone = zone;
    isModeStripDropActive = true;
    // The zone the icon came from is no target for it, so a highlight left on its own tab is taken
    // away.
    if (targetedModeDrop == modeOf(zone))
        targetedModeDrop.reset();
    notifyChanged();
}

// Called from several ends of a drag: a drop on a tile, the end monitors and the panel closing.
// Two of them may follow the same drag; the second finds nothing left to clear.
void MenuBarSearchModel::clearModeStripDragState() {
    isModeStripDropActive = false;
    activeModeStripSourceZone.reset();
    targetedModeDrop.reset();
    notifyChanged();
}

// The callbacks hold the model weakly while the manager is held outright, so a move in progress
// can finish after its panel has closed.
BrowsePanelMoveContext MenuBarSearchModel::moveContext() {
    std::weak_ptr<MenuBarSearchModel> weak = weak_from_this();
    BrowsePanelMoveContext context;
    context.isAlwaysHiddenEnabled = isAlwaysHiddenEnabled();
    context.manager = MenuBarManager::shared();
    context.setMovingAppID = [weak](std::optional<std::string> id) {
        if (auto self = weak.lock())
            self->setMovingAppID(std::move(id));
    };
    context.recordFailedMove = [weak](std::optional<std::string> id) {
        if (auto self = weak.lock()) {
            self->lastFailedMoveAppId = std::move(id);
            self->notifyChanged();
        }
    };
    return context;
}

void MenuBarSearchModel::setMovingAppID(std::optional<std::string> id) {
    movingAppId = id;
    // A new move wipes the last failure. Clearing the marker does not, so a failure recorded just
    // before the end of a move stays visible.
    if (id)
        lastFailedMoveAppId.reset();
    onMovingAppIdChanged();
    notifyChanged();
}

bool MenuBarSearchModel::handleGridDrop(const std::vector<std::string>& identities,
                                        const RunningApp& target) {
    // Only the first identity counts. A tile dropped on itself is refused, and so is an identity
    // that is not among the icons shown now, such as text dragged in from elsewhere.
    if (identities.empty() || identities.front() == target.uniqueId())
        return false;
    const auto& shown = filteredApps();
    auto source = std::find_if(shown.begin(), shown.end(), [&](const RunningApp& a) {
        return a.uniqueId() == identities.front();
    });
    if (source == shown.end())
        return false;
    // The reorder runs on its own from here: true means that the drop was taken, not that the icon
    // has moved.
    platform::spawn(BrowsePanelMoveContext::performReorder, moveContext(), *source, target);
    return true;
}

bool MenuBarSearchModel::handleZoneDrop(const std::vector<std::string>& identities,
                                        BrowsePanelMode mode) {
    if (identities.empty())
        return false;
    const SearchClassifiedApps classified = cachedZones();
    // Yields the dragged icon together with the zone it comes from; the move request needs both
    // ends.
    auto located = BrowsePanelZoneClassifier::locateDraggedApp(
        identities.front(), classified, filteredApps(), effectiveMode(),
        [this](const RunningApp& app) { return appZone(app); });
    if (!located)
        return false;
    // All stands for no zone, so a drop on that tab is refused.
    auto target = zoneOf(mode);
    if (!target)
        return false;
    return requestZoneMove(located->first, located->second, *target);
}

bool MenuBarSearchModel::requestZoneMove(const RunningApp& app, BrowseAppZone from,
                                         BrowseAppZone to) {
    // Without a request for this pair of zones nothing is started and no marker is set, so a
    // refused move leaves no progress circle behind.
    auto request = BrowsePanelMoveContext::zoneMoveRequest(from, to, isAlwaysHiddenEnabled());
    if (!request)
        return false;
    // Marked before the move starts, so the tile shows its progress at once; this also starts the
    // timeout that takes the marker away again.
    setMovingAppID(app.uniqueId());
    platform::spawn(BrowsePanelMoveContext::performZoneMove, moveContext(), app, *request);
    return true;
}

// An icon from either hidden zone goes to Visible and one from Visible goes to Hidden. A zone's
// tab settles the starting point by itself; in All the icon's own zone is looked up.
void MenuBarSearchModel::toggleHidden(const RunningApp& app) {
    using Z = BrowseAppZone;
    switch (effectiveMode()) {
        case BrowsePanelMode::hidden:
            (void)requestZoneMove(app, Z::hidden, Z::visible);
            return;
        case BrowsePanelMode::visible:
            (void)requestZoneMove(app, Z::visible, Z::hidden);
            return;
        case BrowsePanelMode::alwaysHidden:
            (void)requestZoneMove(app, Z::alwaysHidden, Z::visible);
            return;
        case BrowsePanelMode::all: {
            const Z zone = appZone(app);
            (void)requestZoneMove(app, zone, zone == Z::visible ? Z::hidden : Z::visible);
            return;
        }
    }
}

// True for icons in Always Hidden only. The tab is tested first, so the zone lookup is made just
// for the All tab.
bool MenuBarSearchModel::offersMoveToHidden(const RunningApp& app) {
    const BrowsePanelMode mode = effectiveMode();
    return mode == BrowsePanelMode::alwaysHidden ||
           (mode == BrowsePanelMode::all && appZone(app) == BrowseAppZone::alwaysHidden);
}

bool MenuBarSearchModel::offersMoveToAlwaysHidden(const RunningApp& app) {
    const BrowsePanelMode mode = effectiveMode();
    return isAlwaysHiddenEnabled() && mode != BrowsePanelMode::alwaysHidden &&
           !(mode == BrowsePanelMode::all && appZone(app) == BrowseAppZone::alwaysHidden);
}

// The request is fixed as Always Hidden to Hidden, so call this only for icons for which
// `offersMoveToHidden` holds.
void MenuBarSearchModel::moveToHidden(const RunningApp& app) {
    setMovingAppID(app.uniqueId());
    platform::spawn(BrowsePanelMoveContext::performZoneMove, moveContext(), app,
                    MenuBarZoneMoveRequest::alwaysHiddenToHidden);
}

void MenuBarSearchModel::moveToAlwaysHidden(const RunningApp& app) {
    (void)requestZoneMove(app, appZone(app), BrowseAppZone::alwaysHidden);
}

// Catches drags that end away from the tiles and tabs, where no drop handler would reset the
// strip. The monitors hold the model weakly and are removed when the panel disappears.
void MenuBarSearchModel::installModeStripDragEndMonitors() {
    std::weak_ptr<MenuBarSearchModel> weak = weak_from_this();
    BrowsePanelModeStripDragMonitor::installMonitors(localModeStripDragEndMonitor,
                                                     globalModeStripDragEndMonitor, [weak] {
                                                         if (auto self = weak.lock())
                                                             self->clearModeStripDragState();
                                                     });
}

void MenuBarSearchModel::removeModeStripDragEndMonitors() {
    BrowsePanelModeStripDragMonitor::removeMonitors(localModeStripDragEndMonitor,
                                                    globalModeStripDragEndMonitor);
}

// ---- Groups
// ------------------------------------------------------------------------------------------

void MenuBarSearchModel::createCustomGroup() {
    std::weak_ptr<MenuBarSearchModel> weak = weak_from_this();
    // The answer arrives through a callback that may outlast the panel, hence the weak pointer.
    // The group it names becomes the selected one, and an empty answer selects none.
    BrowsePanelGroupEditor::promptForNewGroup(*MenuBarManager::shared(),
                                              [weak](std::optional<platform::Uuid> id) {
                                                  if (auto self = weak.lock()) {
                                                      self->selectedGroupId = id;
                                                      self->invalidate();
                                                  }
                                              });
}

void MenuBarSearchModel::deleteGroup(platform::Uuid id) {
    // The editor returns the selection that should remain after the deletion, so the tabs do not
    // go on pointing at a group that is gone.
    selectedGroupId =
        BrowsePanelGroupEditor::deleteGroup(id, selectedGroupId, *MenuBarManager::shared());
    invalidate();
}

void MenuBarSearchModel::addAppToGroup(const std::string& member, platform::Uuid group) {
    BrowsePanelGroupEditor::addApp(member, group, *MenuBarManager::shared());
    invalidate();
}

void MenuBarSearchModel::removeAppFromGroup(const std::string& member, platform::Uuid group) {
    BrowsePanelGroupEditor::removeApp(member, group, *MenuBarManager::shared());
    invalidate();
}

// ---- Crowded-lane hint
// ---------------------------------------------------------------------------------

void MenuBarSearchModel::scheduleCrowdedVisibleHintEvaluation(
    const platform::Notification& notification) {
    // Stops an evaluation still waiting before any check is made, so a newer notification ends the
    // older one even when it leads to nothing itself.
    crowdedVisibleHintTask.cancel();
    crowdedVisibleHintTask = {};
    auto manager = MenuBarManager::shared();
    if (isSecondMenuBar || manager->settings.peek().useSecondMenuBar || showingCrowdedVisibleHint)
        return;
    auto event = BrowseVisibleLaneCrowdingEvent::fromNotification(notification);
    if (!event)
        return;
    if (!shouldOfferCrowdedHint(defaults(), platform::appkit::Bundle::main()))
        return;
    std::weak_ptr<MenuBarSearchModel> weak = weak_from_this();
    BrowsePanelCrowdingHintContext context;
    context.isSecondMenuBar = isSecondMenuBar;
    // Passed as a function so that the setting is read again when the evaluation gets to it; the
    // user may have switched windows during the wait.
    context.useSecondMenuBar = [] {
        return MenuBarManager::shared()->settings.peek().useSecondMenuBar;
    };
    context.isShowing = showingCrowdedVisibleHint;
    context.visibleApps = [weak]() -> std::vector<RunningApp> {
        auto self = weak.lock();
        if (!self)
            return {};
        return self->service
            ->classifyApps(AccessibilityService::shared()->menuBarItemCache, true, true)
            .visible;
    };
    context.show = [weak] {
        if (auto self = weak.lock())
            self->showCrowdedVisibleHint();
    };
    crowdedVisibleHintTask = platform::spawn(evaluateCrowdedVisibleHint, context, *event);
}

void MenuBarSearchModel::showCrowdedVisibleHint() {
    // Stops the countdown of an earlier hint, which would otherwise close this one too soon. The
    // version is recorded as the hint appears, so it counts as shown even if nobody dismisses it.
    crowdedVisibleHintDismissTask.cancel();
    (void)defaults().set(
        kCrowdedVisibleHintVersionKey,
        platform::PropertyList(crowdedHintVersionKey(platform::appkit::Bundle::main())));
    showingCrowdedVisibleHint = true;
    std::weak_ptr<MenuBarSearchModel> weak = weak_from_this();
    crowdedVisibleHintDismissTask = platform::spawn(scheduleCrowdedVisibleHintDismissal, [weak] {
        if (auto self = weak.lock())
            self->dismissCrowdedVisibleHint();
    });
    notifyChanged();
}

void MenuBarSearchModel::dismissCrowdedVisibleHint() {
    // Both the user and the countdown end up here; after a dismissal by hand the countdown must
    // not go on running.
    crowdedVisibleHintDismissTask.cancel();
    showingCrowdedVisibleHint = false;
    notifyChanged();
}

void MenuBarSearchModel::enableSecondMenuBarFromHint() {
    crowdedVisibleHintDismissTask.cancel();
    dismissCrowdedVisibleHint();
    // The visible row is switched on before the second menu bar itself, so the crowded icons are
    // there when it opens. The transition comes last, when both settings are in place.
    auto manager = MenuBarManager::shared();
    if (!manager->settings.peek().secondMenuBarShowVisible)
        manager->settings.modify([](TovelinSettings& s) { s.secondMenuBarShowVisible = true; });
    manager->settings.modify([](TovelinSettings& s) { s.useSecondMenuBar = true; });
    SearchWindowController::shared()->transition(SearchWindowMode::secondMenuBar);
}

// ---- Lifecycle hooks
// -------------------------------------------------------------------------------------

void MenuBarSearchModel::onAppear() {
    syncAccessibilityState();
    // The cached lists fill the first frame and the refresh corrects them afterwards. The second
    // menu bar forces a new reading of positions, while the panel accepts the cached ones.
    loadCachedApps();
    refreshApps(isSecondMenuBar);
    startPermissionMonitoring();
    installModeStripDragEndMonitors();
    if (!isSecondMenuBar)
        platform::spawn(focusLater, weak_from_this(), kSearchFocusDelay);
}

void MenuBarSearchModel::onResetSearch() {
    // The filter follows after the usual search delay, so the narrowed list can stay for a moment
    // while the field is already empty.
    setSearchText("");
    isSearchVisible = true;
    setSearchFieldFocused(true);
    refreshApps(false);
}

void MenuBarSearchModel::onSetSearchText(const platform::Notification& notification) {
    std::string text;
    if (auto it = notification.userInfo->find("searchText");
        it != notification.userInfo->end() && it->is_string())
        text = it->get<std::string>();
    // Both texts are set at once, unlike in `setSearchText`, so the list is filtered without
    // delay. A wait still pending from earlier typing finds a different text and ends. A missing
    // or non-text value clears the search.
    searchText = text;
    searchTextDebounced = text;
    isSearchVisible = true;
    invalidate();
    setSearchFieldFocused(true);
    refreshApps(false);
}

void MenuBarSearchModel::onIconsDidChange() {
    movingAppId.reset();
    // Makes the next change of tab read the bar anew instead of using cached positions, which the
    // move may have outdated.
    needsPostMoveRefresh = true;
    refreshApps(true);
    // A second reading follows after 0.32 s, for positions that had not settled when the first was
    // made.
    schedulePostMoveFollowupRefresh();
    notifyChanged();
}

void MenuBarSearchModel::onMoveDidFinish() {
    movingAppId.reset();
    needsPostMoveRefresh = true;
    refreshApps(true);
    notifyChanged();
}

void MenuBarSearchModel::onStoredModeChanged() {
    // The flag is used up here, so one move causes one refresh and later tab changes load from the
    // cache again.
    if (needsPostMoveRefresh) {
        needsPostMoveRefresh = false;
        refreshApps(true);
    } else {
        loadCachedApps();
    }
}

void MenuBarSearchModel::onWindowDidShow() {
    syncAccessibilityState();
    loadCachedApps();
    refreshApps(isSecondMenuBar);
}

void MenuBarSearchModel::onDidBecomeActive() {
    // Without access there is nothing to read; emptying the lists is left to the permission task.
    if (!syncAccessibilityState())
        return;
    loadCachedApps();
    refreshApps(true);
}

void MenuBarSearchModel::onDisappear() {
    clearModeStripDragState();
    removeModeStripDragEndMonitors();
    cancelPanelTasks();
}

void MenuBarSearchModel::onFilteredCountChanged() {
    // After a change of length the old index could point at a different icon, and Return would
    // then click the wrong one.
    selectedAppIndex.reset();
    notifyChanged();
}

void MenuBarSearchModel::onMovingAppIdChanged() {
    // Only a set marker gets a timeout. The task remembers the identity, which is how it later
    // notices that the marker has passed to another icon.
    if (movingAppId)
        platform::spawn(movingMarkerBody, weak_from_this(), *movingAppId);
}

}  // namespace tovelin
