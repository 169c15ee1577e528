#include "app/SearchRequest.h"

#include "app/MenuBarManager.h"
#include "browse/SearchWindowController.h"
#include "menubar/statusitems/MenuBarVisibilityWorkflow.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/Text.h"

namespace tovelin {

namespace {

const platform::Logger kSearchRequestLog{"com.tovelin.app", "App"};

}  // namespace

platform::Async<void> performSearchRequest(std::optional<std::string> query,
                                           std::string refusedLog) {
    auto manager = MenuBarManager::shared();
    const bool authenticated = manager->settings.peek().requireAuthToShowHiddenIcons;
    if (authenticated) {
        bool granted = co_await manager->visibilityWorkflow().authenticate("Unlock hidden icons");
        if (!granted) {
            kSearchRequestLog.notice("%{public}s", refusedLog);
            co_return;
        }
    }
    // One request asks once: the reveal does not prompt again after "Unlock hidden icons".
    bool revealed = false;
    if (authenticated)
        revealed = co_await manager->visibilityWorkflow().showHiddenItemsNowAfterAuthentication(
            MenuBarRevealTrigger::search);
    else
        revealed =
            co_await manager->visibilityWorkflow().showHiddenItemsNow(MenuBarRevealTrigger::search);
    (void)revealed;
    // Asked above when it had to be: the window does not ask again.
    if (query)
        query = platform::trimmed(*query);
    SearchWindowController::shared()->show(
        SearchWindowController::Mode::findIcon, std::move(query),
        SearchWindowController::ShowAuthorization::alreadyAuthorized);
}

}  // namespace tovelin
