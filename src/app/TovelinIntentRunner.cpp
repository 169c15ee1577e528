/*
 * Turns an intent's type name into a call on the shared manager and packs the outcome into a
 * result. Names are compared exactly. A name that matches nothing falls through to none, while a
 * profile intent that could not act gives a result marked failed, so callers have to check for
 * both.
 */
#include "app/TovelinIntentRunner.h"

#include "app/MenuBarManager.h"
#include "app/MenuBarProfileWorkflow.h"
#include "app/SearchRequest.h"
#include "app/TovelinIntents.h"
#include "browse/SearchWindowController.h"
#include "menubar/statusitems/MenuBarVisibilityWorkflow.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/Text.h"

namespace tovelin {

namespace {

const platform::Logger kTovelinIntentRunnerLog{"com.tovelin.app", "App"};

// The task fetches the manager itself, so nothing in the caller's frame has to outlive it.
platform::Async<void> toggleForIntent() {
    auto manager = MenuBarManager::shared();
    co_await manager->visibilityWorkflow().toggleHiddenItems(MenuBarRevealTrigger::automation);
}

TovelinIntentResult applyProfileNamed(const std::string& profileName) {
    // profileMatching compares the name as given, so the blanks go here: " Work " finds "Work",
    // and a text of blanks alone asks for a name.
    const std::string name = platform::trimmed(profileName);
    if (name.empty())
        return {TovelinIntentDialog::chooseProfileName, true};
    auto manager = MenuBarManager::shared();
    auto& profiles = manager->profileWorkflow();
    // The match is a copy, so its name is still there for the dialog whatever applying does to the
    // list.
    auto match = profileMatching(profiles.listProfiles(), name);
    if (!match)
        return {TovelinIntentDialog::profileNotFound(name), true};
    profiles.applyProfile(*match, false, true, "app-intent");
    return {TovelinIntentDialog::applied(match->name)};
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
        co_await performSearchRequest(std::move(parameter), "Quick Search blocked by auth");
        co_return TovelinIntentResult{};
    }
    co_return std::nullopt;
}

}  // namespace tovelin
