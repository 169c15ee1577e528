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
    // One request asks once: the reveal does not prompt again after "Unlock hidden icons". The
    // window opens on the icons once they are in sight, after the moves under way.
    std::weak_ptr<MenuBarManager> weak = manager;
    manager.reset();
    bool revealed = co_await MenuBarVisibilityWorkflow::showHiddenItemsAfterRunningMoves(
        std::move(weak), MenuBarRevealTrigger::search, "Search reveal", authenticated);
    (void)revealed;
    // Asked above when it had to be: the window does not ask again.
    if (query)
        query = platform::trimmed(*query);
    SearchWindowController::shared()->show(
        SearchWindowController::Mode::findIcon, std::move(query),
        SearchWindowController::ShowAuthorization::alreadyAuthorized);
}

}  // namespace tovelin
