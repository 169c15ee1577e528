/*
 * Builds the browse window's root view around one model that lives in the view's state. On each
 * render it hands the model a way to ask for the next render, subscribes it to notifications,
 * fills one of two layouts from its current values, and wraps that layout in a shared set of
 * hooks. Control then runs the other way: a user action or notification reaches a model method
 * through a closure, the model changes its fields, and the resulting render reads them again. The
 * closures made here hold the model weakly, so one that fires after the view's state is gone does
 * nothing.
 */
#include "browse/views/MenuBarSearchView.h"

#include "app/MenuBarManager.h"
#include "browse/SearchWindowController.h"
#include "browse/views/BrowseFindIconPanelView.h"
#include "browse/views/BrowseSecondMenuBarPanelView.h"
#include "browse/views/HotkeyAssignmentSheet.h"
#include "browse/views/MenuBarSearchModel.h"
#include "menubar/scan/AccessibilityService.h"
#include "menubar/statusitems/MenuBarVisibilityWorkflow.h"
#include "platform/appkit/Application.h"
#include "platform/foundation/Text.h"
#include "platform/ui/State.h"

namespace tovelin {

namespace ui = platform::ui;

// In the initialisers the names inside the parentheses are the parameters, which hide the members
// of the same name. Two of them are moved from, so code added to the constructor body must not
// read `service` or `onDismiss` without `this->`.
MenuBarSearchView::MenuBarSearchView(bool isSecondMenuBar,
                                     std::shared_ptr<SearchServiceProtocol> service,
                                     const std::optional<std::string>& searchText,
                                     std::function<void()> onDismiss)
    : isSecondMenuBar(isSecondMenuBar),
      service(std::move(service)),
      initialSearchText(platform::trimmed(searchText.value_or(""))),
      onDismiss(std::move(onDismiss)) {}

ui::Node MenuBarSearchView::body(ui::Scope& s) const {
    // The factory serves only to create the state entry. The initial search text and the dismiss
    // action therefore seed a new model, and a later render carrying other values does not replace
    // those of a model already held.
    auto model = s.stateWith<std::shared_ptr<MenuBarSearchModel>>("model", [&] {
                      return MenuBarSearchModel::make(isSecondMenuBar, service, initialSearchText,
                                                      onDismiss);
                  }).get();
    // Set before any hook is attached, so a change made by one of them can already ask for a
    // render.
    model->changed = s.invalidator();
    auto manager = MenuBarManager::shared();
    // The settings, and whether the always-hidden separator exists.
    s.observe(*manager);
    // The stored mode re-renders the view when it changes here or anywhere else.
    const std::string storedMode =
        s.appStorage<std::string>(MenuBarSearchModel::kStoredModeKey, "all").get();
    std::weak_ptr<MenuBarSearchModel> weak = model;
    // Turns a model method without arguments into a closure. The weak pointer is locked at the
    // time of the call, and the resulting shared pointer keeps the model alive until the method
    // returns.
    auto hook = [weak](void (MenuBarSearchModel::*f)()) {
        return [weak, f] {
            if (auto m = weak.lock())
                ((*m).*f)();
        };
    };
    // The same for methods that read the notification itself.
    auto noteHook = [weak](void (MenuBarSearchModel::*f)(const platform::Notification&)) {
        return [weak, f](const platform::Notification& n) {
            if (auto m = weak.lock())
                ((*m).*f)(n);
        };
    };
    // Subscriptions whose method takes no argument are written out, because the receiver is called
    // with a notification and `hook` yields a closure that accepts none.
    s.onReceive(SearchWindowController::resetSearchNotification,
                [weak](const platform::Notification&) {
                    if (auto m = weak.lock())
                        m->onResetSearch();
                });
    s.onReceive(SearchWindowController::setSearchTextNotification,
                noteHook(&MenuBarSearchModel::onSetSearchText));
    s.onReceive(AccessibilityService::menuBarIconsDidChangeNotification,
                [weak](const platform::Notification&) {
                    if (auto m = weak.lock())
                        m->onIconsDidChange();
                });
    s.onReceive(SearchWindowController::iconMoveDidFinishNotification,
                [weak](const platform::Notification&) {
                    if (auto m = weak.lock())
                        m->onMoveDidFinish();
                });
    s.onReceive(MenuBarVisibilityWorkflow::kVisibleLaneCrowdingNotification,
                noteHook(&MenuBarSearchModel::scheduleCrowdedVisibleHintEvaluation));
    s.onReceive(SearchWindowController::windowDidShowNotification,
                [weak](const platform::Notification&) {
                    if (auto m = weak.lock())
                        m->onWindowDidShow();
                });
    s.onReceive(platform::appkit::Application::didBecomeActiveNotification,
                [weak](const platform::Notification&) {
                    if (auto m = weak.lock())
                        m->onDidBecomeActive();
                });

    ui::Node layout;
    // The second menu bar gets separate values and closures, not the model. Its hidden row
    // receives the filtered list, while the visible and always-hidden lists are passed as the
    // model holds them, with the search text beside them.
    if (isSecondMenuBar) {
        BrowseSecondMenuBarPanelView panel;
        panel.visibleApps = model->visibleApps;
        panel.hiddenApps = model->filteredApps();
        panel.alwaysHiddenApps = model->alwaysHiddenApps;
        panel.searchText = model->searchTextDebounced;
        panel.hasAccessibility = model->hasAccessibility;
        panel.isRefreshing = model->isRefreshing;
        panel.onDismiss = onDismiss;
        panel.onActivate = [weak](const RunningApp& app, bool right) {
            if (auto m = weak.lock())
                m->activateApp(app, right);
        };
        panel.notice = model->tileNotice;
        panel.onDismissNotice = hook(&MenuBarSearchModel::dismissTileNotice);
        panel.onMoveNoticedToVisible = hook(&MenuBarSearchModel::moveNoticedIconToVisible);
        panel.onRetry = hook(&MenuBarSearchModel::retryAccessibility);
        // The field edits the immediate text, whereas `panel.searchText` above is the debounced
        // copy, so typed characters show without waiting for the lists. With the model gone it
        // reads as empty and drops what is written.
        panel.searchTextBinding = ui::Binding<std::string>(
            [weak] {
                auto m = weak.lock();
                return m ? m->searchText : std::string();
            },
            [weak](std::string v) {
                if (auto m = weak.lock())
                    m->setSearchText(std::move(v));
            });
        layout = ui::view(std::move(panel));
    } else {
        layout = ui::view(BrowseFindIconPanelView{model});
    }

    const auto manager2 = manager;
    // Reading the list again is cheap, since the model keeps the derived lists until their inputs
    // change. The hook below compares only this number: five icons replaced by five others do not
    // trigger it, five becoming four do.
    const int filteredCount = static_cast<int>(model->filteredApps().size());
    // The lists follow the stored mode, and the mode shown when the always-hidden separator
    // comes or goes under a stored Always Hidden.
    const std::string modeKey = storedMode + "/" + std::string(rawValue(model->effectiveMode()));
    return std::move(layout)
        .onAppear(hook(&MenuBarSearchModel::onAppear))
        .onChange(modeKey,
                  [weak](const std::string&) {
                      if (auto m = weak.lock())
                          m->onStoredModeChanged();
                  })
        .onDisappear(hook(&MenuBarSearchModel::onDisappear))
        .sheetItem(
            ui::Binding<std::optional<RunningApp>>(
                [weak] {
                    // The sheet is up while `hotkeyApp` holds an icon; an empty value, which is
                    // also the answer once the model is gone, means no sheet.
                    auto m = weak.lock();
                    return m ? m->hotkeyApp : std::nullopt;
                },
                [weak](std::optional<RunningApp> v) {
                    if (auto m = weak.lock()) {
                        m->hotkeyApp = std::move(v);
                        // `hotkeyApp` is a plain field, so assigning it renders nothing by itself.
                        m->invalidate();
                    }
                }),
            [](const RunningApp& app) { return app.uniqueId(); },
            [weak, manager2](const RunningApp& app) {
                // The sheet closes itself through this closure, which has to clear the same field
                // as the binding above; otherwise the next render would find the icon still set
                // and present the sheet again.
                return ui::view(HotkeyAssignmentSheet{app,
                                                      [weak] {
                                                          if (auto m = weak.lock()) {
                                                              m->hotkeyApp.reset();
                                                              m->invalidate();
                                                          }
                                                      },
                                                      manager2});
            })
        .onKeyPress({}, {ui::KeyPhase::down, ui::KeyPhase::repeat},
                    [weak](const ui::KeyPress& press) {
                        // Repeats are handled like first presses, so holding a key down calls the
                        // handler again and again. Without a model the press is reported as
                        // ignored and stays available to other handlers.
                        auto m = weak.lock();
                        return m ? m->handleKeyPress(press) : ui::KeyPressResult::ignored;
                    })
        .onChange(filteredCount,
                  [weak](int) {
                      if (auto m = weak.lock())
                          m->onFilteredCountChanged();
                  })
        .onExitCommand(onDismiss);
}

}  // namespace tovelin
