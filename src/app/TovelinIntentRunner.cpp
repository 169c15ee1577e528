#include "app/TovelinIntentRunner.h"

#include "app/MenuBarManager.h"
#include "app/MenuBarProfileWorkflow.h"
#include "app/TovelinIntents.h"
#include "browse/SearchWindowController.h"
#include "menubar/statusitems/MenuBarVisibilityWorkflow.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/Text.h"

namespace tovelin {

namespace {

const platform::Logger kLog{"com.tovelin.app", "App"};

platform::Async<void> toggleForIntent() {
    auto manager = MenuBarManager::shared();
    co_await manager->visibilityWorkflow().toggleHiddenItems(MenuBarRevealTrigger::automation);
}

TovelinIntentResult applyProfileNamed(const std::string& profileName) {
    const std::string name = platform::trimmed(profileName);
    if (name.empty())
        return {TovelinIntentDialog::chooseProfileName, true};
    auto manager = MenuBarManager::shared();
    auto& profiles = manager->profileWorkflow();
    auto match = profileMatching(profiles.listProfiles(), name);
    if (!match)
        return {TovelinIntentDialog::profileNotFound(name), true};
    profiles.applyProfile(*match, false, true, "app-intent");
    return {TovelinIntentDialog::applied(match->name)};
}

platform::Async<void> quickSearch(std::string query) {
    auto manager = MenuBarManager::shared();
    // A refused authentication ends the search before the window lists the hidden icons.
    if (manager->settings.peek().requireAuthToShowHiddenIcons) {
        bool granted = co_await manager->visibilityWorkflow().authenticate("Unlock hidden icons");
        if (!granted) {
            kLog.notice("Quick Search blocked by auth");
            co_return;
        }
    }
    bool revealed =
        co_await manager->visibilityWorkflow().showHiddenItemsNow(MenuBarRevealTrigger::search);
    (void)revealed;
    // Asked above when it had to be: the window does not ask again.
    SearchWindowController::shared()->show(
        SearchWindowController::Mode::findIcon, platform::trimmed(query),
        SearchWindowController::ShowAuthorization::alreadyAuthorized);
}

}  // namespace

platform::Async<std::optional<TovelinIntentResult>> performTovelinIntent(std::string typeName,
                                                                         std::string parameter) {
    if (typeName == "ToggleHiddenItemsIntent") {
        platform::spawn(toggleForIntent);
        co_return TovelinIntentResult{};
    }
    if (typeName == "ShowHiddenItemsIntent") {
        MenuBarManager::shared()->visibilityWorkflow().showHiddenItems();
        co_return TovelinIntentResult{};
    }
    if (typeName == "HideHiddenItemsIntent") {
        MenuBarManager::shared()->visibilityWorkflow().hideHiddenItems();
        co_return TovelinIntentResult{};
    }
    if (typeName == "ApplyTovelinProfileIntent")
        co_return applyProfileNamed(parameter);
    if (typeName == "QuickSearchTovelinIntent") {
        co_await quickSearch(std::move(parameter));
        co_return TovelinIntentResult{};
    }
    co_return std::nullopt;
}

}  // namespace tovelin
