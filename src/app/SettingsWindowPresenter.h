#pragma once
// Opening the settings window: at a tab, or (none) keeping the tab it shows, Control for a new
// window; the application is activated so the window comes to the front. This header holds what
// the status menu and the recovery's Health fallback need: which tab is shown and how often the
// window was opened. The window itself is TovelinSettingsWindow.h's, which reports every opening
// here. Main thread.
#include <optional>

#include "app/TovelinSettingsWindow.h"
#include "settingsui/SettingsView.h"

namespace tovelin {

struct SettingsWindowPresenter {
    /// The tab shown; none while the window was never opened.
    std::optional<SettingsView::SettingsTab> shownTab;
    int openCount = 0;

    /// The process's presenter.
    static SettingsWindowPresenter& shared();
    /// Opens the settings window (openSettingsWindow).
    void open(std::optional<SettingsView::SettingsTab> tab);
    /// The window was opened at `tab` (none: it kept its tab).
    void opened(std::optional<SettingsView::SettingsTab> tab);
};

}  // namespace tovelin
