/*
 * Keeps the process-wide record of which settings tab is shown and how often the window was
 * opened. open() only passes the request on; the record changes in opened().
 */
#include "app/SettingsWindowPresenter.h"

#include <memory>

#include "app/TovelinSettingsWindow.h"
#include "platform/foundation/Logger.h"
#include "platform/runtime/Registry.h"

namespace tovelin {

namespace {

const platform::Logger kSettingsWindowPresenterLog{"com.tovelin.app", "TovelinAppDelegate"};

}  // namespace

SettingsWindowPresenter& SettingsWindowPresenter::shared() {
    return *platform::Registry::instance<SettingsWindowPresenter>(
        [] { return std::make_shared<SettingsWindowPresenter>(); });
}

void SettingsWindowPresenter::open(std::optional<SettingsView::SettingsTab> tab) {
    openSettingsWindow(tab);
}

void SettingsWindowPresenter::opened(std::optional<SettingsView::SettingsTab> tab) {
    // A given tab wins, none keeps the earlier one, and a first opening without a tab counts as
    // Control. shownTab therefore has a value when the log line dereferences it.
    if (tab)
        shownTab = tab;
    else if (!shownTab)
        shownTab = SettingsView::SettingsTab::control;
    ++openCount;
    kSettingsWindowPresenterLog.info("Opened settings window (%{public}s)", rawValue(*shownTab));
}

}  // namespace tovelin
