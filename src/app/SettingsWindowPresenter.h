#pragma once
// Opening the settings window: at a tab, or (none) keeping the tab it shows, Control for a new
// window; the application is activated so the window comes to the front. This header holds what
// the status menu and the recovery's Health fallback need: which tab is shown and how often the
// window was opened; the window itself comes with the application delegate. Main thread.
#include <optional>

#include "settingsui/SettingsView.h"

namespace tovelin {

struct SettingsWindowPresenter {
    /// The tab shown; none while the window was never opened.
    std::optional<SettingsView::SettingsTab> shownTab;
    int openCount = 0;

    /// The process's presenter.
    static SettingsWindowPresenter& shared();
    void open(std::optional<SettingsView::SettingsTab> tab);
};

/// `SettingsWindowPresenter::shared().open(tab)`.
void openSettingsWindow(std::optional<SettingsView::SettingsTab> tab);

}  // namespace tovelin
