#pragma once
// The target of the main icon's click action and the status menu's delegate. A left click toggles
// the hidden icons (or opens the browse window when the settings say so; with the second menu bar
// in use, a reveal that stayed hidden 0.35 s later opens it instead), an Option-click opens the
// browse window, a right or Control-click pops up the status menu. The menu is shown only so: an
// opening without a right click is cancelled and turned into a toggle. While it is open the
// pending auto-rehide is cancelled; closing it re-arms the rehide. Its items show and hide,
// arrange, open the settings window's tabs, apply and save profiles (the "Profiles" submenu is
// rebuilt on every opening), check for updates and quit ("TovelinExplicitTerminationRequested" is
// posted before the application is asked to terminate).
//
// Created by the manager on first use and kept for its life; it holds the manager without owning
// it. The manager's click and update operations are virtual so that tests can stand in for the
// workflow. Main thread; the toggles and the fallback are main-loop tasks that hold the manager
// weakly.
#include <memory>
#include <optional>
#include <string>

#include "menubar/statusitems/MenuBarRevealTrigger.h"
#include "menubar/statusitems/StatusBarController.h"
#include "platform/appkit/Menu.h"

namespace tovelin {

class MenuBarManager;

/// An App Store build: the main bundle holds a non-blank "AppStoreProductID"; it offers no update
/// check of its own.
bool isAppStoreBuild();

class MenuBarActionWorkflow : public platform::appkit::MenuDelegate {
  public:
    static constexpr const char* kExplicitTerminationNotification =
        "TovelinExplicitTerminationRequested";
    static constexpr const char* kDonationPageURL = "https://tovelin.app/donate";
    static constexpr const char* kUpdatesUnavailableToolTip =
        "Updates are available from the installed /Applications/Tovelin.app build.";

    explicit MenuBarActionWorkflow(MenuBarManager& manager) : manager(manager) {}
    ~MenuBarActionWorkflow() override = default;

    /// The main icon's click action ("statusItemClicked:"); `sender` is the clicked button.
    virtual void statusItemClicked(platform::appkit::StatusBarButton* sender = nullptr);
    /// Hands `checkForUpdatesAutomatically` to the update framework when the update channel is
    /// enabled and its controller exists.
    virtual void applyAutomaticUpdateCheckSetting();
    /// "Check for Updates...": stamps `lastUpdateCheck`, saves, activates the application and
    /// starts a user-initiated check. `sender` is none from the Dock menu.
    virtual void userDidClickCheckForUpdates(const void* sender);
    /// Enables "Check for Updates..." exactly while the update channel is enabled; a disabled
    /// item explains where updates come from.
    void refreshCheckForUpdatesItem();

    /// The status menu's slots, each calling this workflow, for the status bar controller; the
    /// update check is left out of App Store builds (a non-blank "AppStoreProductID").
    StatusBarController::StatusMenuActions statusMenuActions();
    /// Pops the status menu up at `anchor` (else the main icon's, else the separator's button)
    /// for `event`, or at the middle of the anchor's top edge without one; returns when it
    /// closed.
    void showStatusMenu(platform::appkit::StatusBarButton* anchor,
                        const std::optional<platform::appkit::Event>& event);
    /// Finds or inserts "Profiles" right after "Show / Hide Icons" and gives it a fresh submenu.
    void rebuildProfilesSubmenu(platform::appkit::Menu& menu);

    // ---- Menu delegate -------------------------------------------------------------------------
    void menuWillOpen(platform::appkit::Menu& menu) override;
    void menuDidClose(platform::appkit::Menu& menu) override;

    // ---- Menu actions --------------------------------------------------------------------------
    void menuToggleHiddenItems();
    void menuArrangeNow();
    void openFindIcon();
    void openHealth();
    void openSettings();
    void openAbout();
    void openDonate();
    void quitApp();
    void applyProfileFromMenuAction(const platform::appkit::MenuItem& sender);
    void saveCurrentProfileFromMenuAction();

    MenuBarManager& manager;

  private:
    void handleLeftClick();
    void toggleBrowseWindow();
    void startToggle(MenuBarRevealTrigger trigger);
};

}  // namespace tovelin
