#include "automation/TovelinScriptCommand.h"

#include "app/MenuBarManager.h"
#include "menubar/statusitems/HidingService.h"
#include "platform/ax/Accessibility.h"

namespace tovelin {

void TovelinScriptCommand::fail(std::string message) {
    setScriptErrorNumber(kScriptCommandErrorNumber);
    setScriptErrorString(std::move(message));
}

namespace detail {

void spinScriptRunLoopSlice() {
    auto* loop = platform::MainLoop::current();
    if (loop && loop->isMainThread()) {
        loop->runFor(platform::seconds(0.05));
        return;
    }
    platform::blockingSleep(platform::seconds(0.05));
}

void cancelActiveMoveTask() {
    onScriptMainThread([] {
        auto manager = MenuBarManager::shared();
        if (manager && manager->activeMoveTask.valid() && !manager->activeMoveTask.isDone())
            manager->activeMoveTask.cancel();
    });
}

}  // namespace detail

bool requiresRevealAuthentication() {
    return onScriptMainThread(
        [] { return MenuBarManager::shared()->settings.peek().requireAuthToShowHiddenIcons; });
}

bool iconsCurrentlyHidden() {
    return onScriptMainThread([] {
        return MenuBarManager::shared()->hidingService->state.peek() == HidingState::hidden;
    });
}

bool refuseRevealWithoutAuthentication(TovelinScriptCommand& command) {
    if (!requiresRevealAuthentication() || !iconsCurrentlyHidden())
        return false;
    command.fail(ScriptCommandMessages::revealAuthentication);
    return true;
}

bool scriptProcessIsTrusted() {
    return platform::ax::isProcessTrusted();
}

}  // namespace tovelin
