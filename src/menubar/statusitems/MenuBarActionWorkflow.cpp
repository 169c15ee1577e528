/*
 * Handles clicks on the program's status items and the commands of its status menu, and passes the
 * work on to the visibility, profile, browse, settings and update parts. A click is sorted into a
 * toggle, the browse window or the status menu. The menu's life runs through three steps that
 * share flags on the manager: showStatusMenu() marks the opening as intended, menuWillOpen()
 * accepts or cancels it and stops the auto-rehide, and menuDidClose() clears the flags and may arm
 * the rehide again. Tasks and menu handlers hold the manager weakly and do nothing once it is
 * gone.
 */
#include "menubar/statusitems/MenuBarActionWorkflow.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "app/MenuBarManager.h"
#include "app/MenuBarProfileWorkflow.h"
#include "app/SettingsWindowPresenter.h"
#include "app/UpdateService.h"
#include "browse/SearchWindowController.h"
#include "menubar/statusitems/HidingService.h"
#include "menubar/statusitems/MenuBarVisibilityWorkflow.h"
#include "menubar/statusitems/StatusBarController.h"
#include "menubar/statusitems/VisibilityPolicyRules.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/Bundle.h"
#include "platform/appkit/StatusBarButton.h"
#include "platform/foundation/Logger.h"
#include "platform/runtime/MainLoop.h"
#include "platform/runtime/NotificationCenter.h"
#include "platform/system/Workspace.h"
#include "settings/TovelinProfile.h"
#include "triggers/HoverService.h"
#include "uikit/system/VellDistribution.h"

namespace tovelin {

namespace {

const platform::Logger kMenuBarActionWorkflowLog{"com.tovelin.app", "MenuBarActionWorkflow"};

using platform::appkit::Event;
using platform::appkit::Menu;
using platform::appkit::MenuItem;
using platform::appkit::StatusBarButton;

constexpr double kSecondMenuBarFallbackDelay = 0.35;

/// The platform's rectangle debug text.
std::string rectText(const platform::Rect& r) {
    // 128 bytes are ample: %g prints at most 13 characters for a double, such as -1.23457e+308, so
    // four numbers and 12 characters of punctuation need 64 and the terminator.
    char text[128];
    std::snprintf(text, sizeof text, "{{%g, %g}, {%g, %g}}", r.origin.x, r.origin.y, r.size.width,
                  r.size.height);
    return text;
}

const char* clickTypeName(StatusBarController::ClickType type) {
    switch (type) {
        case StatusBarController::ClickType::leftClick:
            return "leftClick";
        case StatusBarController::ClickType::rightClick:
            return "rightClick";
        case StatusBarController::ClickType::optionClick:
            return "optionClick";
    }
    // Reached only by a value outside the enumeration, since the switch covers each enumerator.
    return "leftClick";
}

// The arguments are taken by value so that they live in the coroutine across the await, and the
// locked pointer keeps the manager alive until the toggle has finished.
platform::Async<void> toggleTask(std::weak_ptr<MenuBarManager> weak, MenuBarRevealTrigger trigger) {
    if (auto manager = weak.lock())
        co_await manager->visibilityWorkflow().toggleHiddenItems(trigger);
}

/// 0.35 s after a left click that should have revealed: the second menu bar when the reveal
/// stayed hidden.
platform::Async<void> secondMenuBarFallback(std::weak_ptr<MenuBarManager> weak, HidingState noted) {
    // The toggle runs in a task of its own, so its outcome can be judged only after a wait.
    co_await platform::sleep(platform::seconds(kSecondMenuBarFallbackDelay));
    auto manager = weak.lock();
    if (!manager)
        co_return;
    auto browse = SearchWindowController::shared();
    // Settings are read after the wait, so a change made in those 0.35 s counts. `noted` is the
    // state from before the click; compared with the present one it tells whether the reveal took
    // place.
    const TovelinSettings& settings = manager->settings.peek();
    if (!settings.leftClickOpensBrowseIcons &&
        secondMenuBarFallbackOpens(settings, noted, manager->hidingService->state.get(),
                                   browse->isWindowVisible())) {
        kMenuBarActionWorkflowLog.info(
            "Left-click fallback: reveal stayed hidden; opening Second Menu Bar");
        browse->toggle(SearchWindowController::Mode::secondMenuBar);
    }
}

}  // namespace

// Only the presence of the key as a string counts, not its value. Such a build gets no update
// command in its menu.
bool isAppStoreBuild() {
    return infoDictionaryString("AppStoreProductID", platform::appkit::Bundle::main()).has_value();
}

StatusBarController::StatusMenuActions MenuBarActionWorkflow::statusMenuActions() {
    std::weak_ptr<MenuBarManager> weak = manager.weak_from_this();
    // Pairs a selector text with a member function. The handler finds the workflow through the
    // manager at the time of the click instead of capturing `this`, so a menu that outlives the
    // manager does nothing.
    auto slot = [weak](std::string selector, void (MenuBarActionWorkflow::*action)()) {
        return VellStandardMenu::Action{std::move(selector), [weak, action](MenuItem&) {
                                            if (auto manager = weak.lock())
                                                (manager->actionWorkflow().*action)();
                                        }};
    };
    StatusBarController::StatusMenuActions actions;
    actions.toggle = slot("menuToggleHiddenItems:", &MenuBarActionWorkflow::menuToggleHiddenItems);
    actions.browse = slot("openFindIcon:", &MenuBarActionWorkflow::openFindIcon);
    actions.arrange = slot("menuArrangeNow:", &MenuBarActionWorkflow::menuArrangeNow);
    actions.help = slot("openHealth:", &MenuBarActionWorkflow::openHealth);
    actions.settings = slot("openSettings:", &MenuBarActionWorkflow::openSettings);
    actions.donate = slot("openDonate:", &MenuBarActionWorkflow::openDonate);
    actions.about = slot("openAbout:", &MenuBarActionWorkflow::openAbout);
    actions.quit = slot("quitApp:", &MenuBarActionWorkflow::quitApp);
    // Without this entry refreshCheckForUpdatesItem() finds no item and returns early.
    if (!isAppStoreBuild()) {
        actions.checkForUpdates = {
            "userDidClickCheckForUpdates:", [weak](MenuItem& sender) {
                if (auto manager = weak.lock())
                    manager->actionWorkflow().userDidClickCheckForUpdates(&sender);
            }};
    }
    actions.target = this;
    return actions;
}

// ---- Clicks ----------------------------------------------------------------------------------

void MenuBarActionWorkflow::statusItemClicked(StatusBarButton* sender) {
    // Comes first because AppKit opens a menu attached to a status item on a click instead of
    // sending the item's action; the status menu is popped up by hand in showStatusMenu().
    manager.clearStatusItemMenus();
    if (manager.hidingService->isAnimating.get()) {
        kMenuBarActionWorkflowLog.info("Ignoring click while animating");
        return;
    }
    std::optional<Event> event = platform::appkit::Application::shared()->currentEvent();
    // With no event to classify, the click becomes a plain toggle. It skips handleLeftClick(), and
    // with it the browse setting and the second-menu-bar fallback.
    if (!event) {
        kMenuBarActionWorkflowLog.error(
            "statusItemClicked: No current event available; defaulting to left click");
        startToggle(MenuBarRevealTrigger::click);
        return;
    }
    StatusBarController::ClickType type = StatusBarController::clickType(*event);
    kMenuBarActionWorkflowLog.info("statusItemClicked: event type=%lu, clickType=%s",
                                   static_cast<unsigned long>(event->type), clickTypeName(type));
    if (manager.hoverService)
        manager.hoverService->markMouseInMenuBar();
    switch (type) {
        case StatusBarController::ClickType::leftClick:
            handleLeftClick();
            return;
        case StatusBarController::ClickType::rightClick:
            showStatusMenu(sender, event);
            return;
        case StatusBarController::ClickType::optionClick:
            kMenuBarActionWorkflowLog.info("Option-click: opening Browse Icons");
            toggleBrowseWindow();
            return;
    }
}

// Opens the browse window when the settings say so; otherwise toggles the icons and, if the rules
// ask for it, starts the delayed check that opens the second menu bar when nothing was revealed.
void MenuBarActionWorkflow::handleLeftClick() {
    const TovelinSettings& settings = manager.settings.peek();
    if (settings.leftClickOpensBrowseIcons) {
        kMenuBarActionWorkflowLog.info(
            "Left-click: opening Browse Icons (leftClickOpensBrowseIcons)");
        toggleBrowseWindow();
        return;
    }
    kMenuBarActionWorkflowLog.info("Left-click: calling toggleHiddenItems()");
    // The state and the decision are taken before the toggle starts, because the toggle changes
    // the state that both depend on.
    HidingState noted = manager.hidingService->state.get();
    bool armed = armsSecondMenuBarFallback(settings, noted);
    startToggle(MenuBarRevealTrigger::click);
    if (armed)
        platform::spawn(secondMenuBarFallback, manager.weak_from_this(), noted);
}

void MenuBarActionWorkflow::toggleBrowseWindow() {
    SearchWindowController::shared()->toggle(manager.settings.peek().useSecondMenuBar
                                                 ? SearchWindowController::Mode::secondMenuBar
                                                 : SearchWindowController::Mode::findIcon);
}

// Returns at once; the toggle runs as its own task. The trigger is handed to the visibility
// workflow: `click` for a click on the item, `automation` for the menu command and for a menu
// opening that was cancelled.
void MenuBarActionWorkflow::startToggle(MenuBarRevealTrigger trigger) {
    platform::spawn(toggleTask, manager.weak_from_this(), trigger);
}

// ---- The status menu ---------------------------------------------------------------------------

void MenuBarActionWorkflow::showStatusMenu(StatusBarButton* anchor,
                                           const std::optional<Event>& event) {
    std::shared_ptr<Menu> menu = manager.statusMenu;
    if (!menu)
        return;
    // Held for the modal session: the anchor's item may be recreated while the menu is open.
    std::shared_ptr<StatusBarButton> held;
    // Without a sender the menu hangs from the main item's button, or from the separator's when
    // the main item or its button is absent. With neither, no menu is shown.
    if (!anchor) {
        for (const auto& item : {manager.mainStatusItem(), manager.separatorItem()}) {
            if (item && (held = item->button()))
                break;
        }
        anchor = held.get();
    }
    if (!anchor)
        return;
    auto window = anchor->window();
    kMenuBarActionWorkflowLog.info(
        "Showing status menu (anchor: %{public}s, buttonFrame: %{public}s, windowFrame: "
        "%{public}s)",
        anchor->identifier().value_or("unknown"), rectText(anchor->bounds()),
        rectText(window ? window->frame() : platform::Rect{}));
    // The pop-up calls block while the menu is open, and a command chosen there may release the
    // manager elsewhere. This reference keeps it alive for the write after the menu closes.
    std::shared_ptr<MenuBarManager> owner = manager.shared_from_this();
    // Must be set before the pop-up, since menuWillOpen() runs inside that call and uses the flag
    // to recognise an intended opening, for instance one that has no event.
    owner->pendingExplicitStatusMenuRightClick = true;
    if (event) {
        Menu::popUpContextMenu(menu, *event, *anchor);
    } else {
        platform::Rect bounds = anchor->bounds();
        // With no event to give a location, the menu is placed at the middle of the button's width
        // and at its maximum y: bounds of 24 by 22 at the origin give (12, 22).
        menu->popUp(nullptr, {bounds.midX(), bounds.maxY()}, *anchor);
    }
    // Cleared here as well as in menuDidClose(), so that a pop-up that never opened cannot leave
    // the flag set and excuse a later, unintended opening.
    owner->pendingExplicitStatusMenuRightClick = false;
}

// Reuses the "Profiles" item if the menu has one, but builds its submenu afresh, so profiles
// saved, renamed or deleted since the last opening show correctly.
void MenuBarActionWorkflow::rebuildProfilesSubmenu(Menu& menu) {
    std::shared_ptr<MenuItem> profiles = menu.itemWithTitle("Profiles");
    if (!profiles) {
        profiles = MenuItem::make("Profiles");
        // The new item goes right below the toggle command: found at index 0, it gives 1. Without
        // that command the index is 2 or the item count, whichever is smaller, so a menu of one
        // item gets it at 1 and never past the end.
        std::optional<std::size_t> toggle = menu.indexOfItemWithTitle("Show / Hide Icons");
        menu.insertItem(profiles,
                        toggle ? *toggle + 1 : std::min<std::size_t>(menu.numberOfItems(), 2));
    }
    auto submenu = Menu::make("Profiles");
    std::weak_ptr<MenuBarManager> weak = manager.weak_from_this();
    std::vector<TovelinProfile> saved = manager.profileWorkflow().listProfiles();
    for (const TovelinProfile& profile : saved) {
        auto item = submenu->addItem(profile.name, [weak](MenuItem& sender) {
            if (auto owner = weak.lock())
                owner->actionWorkflow().applyProfileFromMenuAction(sender);
        });
        // The handler given to addItem() is passed back unchanged; this call only adds the
        // selector text.
        item->setAction(item->action(), "applyProfileFromMenuAction:");
        item->setTarget(this);
        // The id, not the title, identifies the profile when the item is chosen, so two profiles
        // of the same name stay distinct.
        item->setRepresentedObject(profile.id.uuidString());
    }
    if (saved.empty()) {
        auto none = MenuItem::make("No Saved Profiles");
        none->setEnabled(false);
        submenu->addItem(none);
    }
    submenu->addItem(MenuItem::separator());
    auto save = submenu->addItem("Save Current as Profile", [weak](MenuItem&) {
        if (auto owner = weak.lock())
            owner->actionWorkflow().saveCurrentProfileFromMenuAction();
    });
    save->setAction(save->action(), "saveCurrentProfileFromMenuAction:");
    save->setTarget(this);
    profiles->setSubmenu(submenu);
}

void MenuBarActionWorkflow::menuWillOpen(Menu& menu) {
    // Done before the opening is judged, so the submenu is rebuilt even when the menu is then
    // cancelled.
    rebuildProfilesSubmenu(menu);
    std::optional<Event> event = platform::appkit::Application::shared()->currentEvent();
    auto main = manager.mainStatusItem();
    auto separator = manager.separatorItem();
    kMenuBarActionWorkflowLog.debug(
        "Menu will open (event=%s mainHasMenu=%{bool}d sepHasMenu=%{bool}d)",
        event ? std::to_string(static_cast<unsigned long>(event->type)) : "nil",
        main && main->menu() != nullptr, separator && separator->menu() != nullptr);
    // Tells a deliberate opening from one that an ordinary click caused. The latter is cancelled,
    // the manager is told that no menu is open, and the icons are toggled, which is what such a
    // click is meant to do.
    if (!isStatusMenuOpeningFromRightClick(event, manager.pendingExplicitStatusMenuRightClick)) {
        kMenuBarActionWorkflowLog.error(
            "Menu opened from non-right click; cancelling and toggling instead");
        menu.cancelTracking();
        manager.isMenuOpen.set(false);
        startToggle(MenuBarRevealTrigger::automation);
        return;
    }
    manager.isMenuOpen.set(true);
    // Stops the icons from being hidden under an open menu. The pending delay is lost, and
    // menuDidClose() starts a full new one.
    manager.hidingService->cancelRehide();
    kMenuBarActionWorkflowLog.debug("Menu will open - checking targets...");
    for (const auto& item : menu.items()) {
        if (!item->isSeparatorItem())
            kMenuBarActionWorkflowLog.debug("  '%s': target=%s", item->title(),
                                            item->target() ? "set" : "nil");
    }
}

void MenuBarActionWorkflow::menuDidClose(Menu&) {
    kMenuBarActionWorkflowLog.debug("Menu did close");
    manager.isMenuOpen.set(false);
    manager.pendingExplicitStatusMenuRightClick = false;
    const TovelinSettings& settings = manager.settings.peek();
    // The rehide starts again only if the icons are still shown, the setting is on, the reveal is
    // not pinned and the external-monitor rule does not forbid hiding. A menu closed while the
    // icons are hidden therefore arms nothing.
    if (manager.hidingState.get() == HidingState::expanded && settings.autoRehide &&
        !manager.isRevealPinned.get() && !manager.shouldSkipHideForExternalMonitor()) {
        kMenuBarActionWorkflowLog.debug("Restarting auto-rehide timer after menu close");
        manager.hidingService->scheduleRehide(settings.rehideDelay);
    }
}

// ---- Menu actions ------------------------------------------------------------------------------

void MenuBarActionWorkflow::menuToggleHiddenItems() {
    kMenuBarActionWorkflowLog.info("Menu: Toggle Hidden Items");
    startToggle(MenuBarRevealTrigger::automation);
}

void MenuBarActionWorkflow::menuArrangeNow() {
    kMenuBarActionWorkflowLog.info("Menu: Arrange Now");
    manager.profileWorkflow().arrangeNow("status-menu");
}

void MenuBarActionWorkflow::openFindIcon() {
    kMenuBarActionWorkflowLog.info("Menu: Browse Icons");
    toggleBrowseWindow();
}

void MenuBarActionWorkflow::openHealth() {
    kMenuBarActionWorkflowLog.info("Menu: Opening Health");
    openSettingsWindow(SettingsView::SettingsTab::health);
}

void MenuBarActionWorkflow::openSettings() {
    kMenuBarActionWorkflowLog.info("Menu: Opening Settings");
    // No tab is named here, unlike the Health and About commands, which each ask for their own.
    openSettingsWindow(std::nullopt);
}

void MenuBarActionWorkflow::openAbout() {
    kMenuBarActionWorkflowLog.info("Menu: Opening About / Report");
    openSettingsWindow(SettingsView::SettingsTab::about);
}

void MenuBarActionWorkflow::openDonate() {
    kMenuBarActionWorkflowLog.info("Menu: Opening donation page");
    (void)platform::system::Workspace::shared().open(kDonationPageURL);
}

void MenuBarActionWorkflow::quitApp() {
    kMenuBarActionWorkflowLog.info("Menu: Quit");
    // Posted before terminate(), which may end the process without returning, so that observers
    // hear of the user's quit in time.
    platform::NotificationCenter::defaultCenter().post(kExplicitTerminationNotification);
    platform::appkit::Application::shared()->terminate();
}

// Reads back the id that rebuildProfilesSubmenu() stored in the item. An item without text, or
// with text that is not a UUID, is ignored without a message.
void MenuBarActionWorkflow::applyProfileFromMenuAction(const MenuItem& sender) {
    std::optional<std::string> text = sender.representedText();
    if (!text)
        return;
    std::optional<platform::Uuid> id = platform::Uuid::parse(*text);
    if (!id)
        return;
    (void)manager.profileWorkflow().applySavedProfile(
        *id, false, manager.settings.peek().requireAuthToShowHiddenIcons, "status-menu");
}

void MenuBarActionWorkflow::saveCurrentProfileFromMenuAction() {
    // The existing names are collected first because the default name for the new profile is
    // derived from them. A failed save is only logged; the user sees no message.
    std::vector<std::string> names;
    for (const TovelinProfile& profile : manager.profileWorkflow().listProfiles())
        names.push_back(profile.name);
    auto saved =
        manager.profileWorkflow().saveCurrentAsProfile(TovelinProfile::nextDefaultName(names));
    if (!saved)
        kMenuBarActionWorkflowLog.error("Menu: failed to save profile %{public}s",
                                        saved.error().message);
}

// ---- Updates -----------------------------------------------------------------------------------

void MenuBarActionWorkflow::refreshCheckForUpdatesItem() {
    if (!manager.statusMenu)
        return;
    // The item is looked up by its title, so the menu must have been built with the same title
    // function. No match means there is nothing to refresh.
    std::shared_ptr<MenuItem> item =
        manager.statusMenu->itemWithTitle(VellStandardMenu::checkForUpdatesTitle());
    if (!item)
        return;
    // A missing update service counts as a disabled channel. The tooltip with the reason is given
    // only when the item is disabled, and an enabled item is passed none.
    bool enabled = manager.updateService && manager.updateService->updateChannelEnabled;
    VellStandardMenu::setUpdateItemAvailability(
        *item, enabled,
        enabled ? std::nullopt : std::optional<std::string>(kUpdatesUnavailableToolTip));
}

// Copies the user's setting into the updater. Call it only once manager.updateService exists; a
// disabled channel or an absent updater leaves everything unchanged.
void MenuBarActionWorkflow::applyAutomaticUpdateCheckSetting() {
    UpdateService& updates = *manager.updateService;
    if (updates.updateChannelEnabled && updates.updaterController) {
        updates.updaterController->updater().setAutomaticallyChecksForUpdates(
            manager.settings.peek().checkForUpdatesAutomatically);
    }
}

void MenuBarActionWorkflow::userDidClickCheckForUpdates(const void* sender) {
    (void)sender;
    kMenuBarActionWorkflowLog.info("User requested update check");
    // Records when the user asked, not when the check ended, and is saved before the check begins,
    // so the time is kept even if the check fails.
    manager.settings.modify(
        [](TovelinSettings& s) { s.lastUpdateCheck = platform::mainLoop().wallNow(); });
    manager.saveSettings();
    // A menu bar program is usually not the active one, so it is brought forward before the check
    // and the windows that follow can take the focus.
    platform::appkit::Application::shared()->activate(true);
    manager.updateService->checkForUpdates();
}

}  // namespace tovelin
