/*
 * Adapts the root's data to the second menu bar's row view: `body` wraps whatever `rowView`
 * assembles, and `rowView` uses `filtered` for the two lists that arrive whole.
 */
#include "browse/views/BrowseSecondMenuBarPanelView.h"

#include "app/MenuBarManager.h"
#include "platform/foundation/Text.h"
#include "uikit/VellColors.h"

namespace tovelin {

namespace ui = platform::ui;

std::vector<RunningApp> BrowseSecondMenuBarPanelView::filtered(const std::vector<RunningApp>& apps,
                                                               const std::string& searchText) {
    // An empty text means no filter, so the whole list is returned without a single name being
    // compared.
    if (searchText.empty())
        return apps;
    std::vector<RunningApp> out;
    // Keeps the incoming order. With the icons "Clock" and "Battery", the text "cl" leaves only
    // "Clock".
    for (const auto& app : apps)
        if (platform::localizedCaseInsensitiveContains(app.name, searchText))
            out.push_back(app);
    return out;
}

SecondMenuBarView BrowseSecondMenuBarPanelView::rowView() const {
    SecondMenuBarView rows;
    rows.visibleApps = filtered(visibleApps, searchText);
    // Passed on as it is, because this list is already narrowed; filtering it again would only
    // repeat the work.
    rows.apps = hiddenApps;
    rows.alwaysHiddenApps = filtered(alwaysHiddenApps, searchText);
    rows.hasAccessibility = hasAccessibility;
    rows.isRefreshing = isRefreshing;
    rows.onDismiss = onDismiss;
    rows.onActivate = onActivate;
    rows.notice = notice;
    rows.onDismissNotice = onDismissNotice;
    rows.onMoveNoticedToVisible = onMoveNoticedToVisible;
    rows.onRetry = onRetry;
    // The binding lets the row view edit the text, while the lists above were narrowed with the
    // plain `searchText`, which can lag behind it.
    rows.searchText = searchTextBinding;
    rows.menuBarManager = MenuBarManager::shared();
    rows.textPrimary = ui::Color::white();
    rows.textSecondary = ui::Color::white().opacity(0.92);
    rows.textMuted = ui::Color::white().opacity(0.82);
    rows.accentStart = VellColors::accentBlue();
    rows.accentHighlight = VellColors::lightBlue();
    return rows;
}

ui::Node BrowseSecondMenuBarPanelView::body(ui::Scope&) const {
    return ui::view(rowView());
}

}  // namespace tovelin
