/*
 * Lets a script command wait for main-thread work without stalling it. A waiter off the main
 * thread blocks, while one on it runs the loop in short slices, because the task it waits for
 * needs that same loop. The checks made before a command read manager state through main-thread
 * hops and record a refusal on the command itself.
 */
#include "automation/TovelinScriptCommand.h"

#include "app/MenuBarManager.h"
#include "menubar/statusitems/HidingService.h"
#include "platform/ax/Accessibility.h"

namespace tovelin {

namespace {

constexpr double kSliceSeconds = 0.05;

}  // namespace

void TovelinScriptCommand::fail(std::string message, int number) {
    setScriptErrorNumber(number);
    setScriptErrorString(std::move(message));
}

namespace detail {

void ScriptFillSignal::fill() {
    // The flag is set before the signal, so a woken waiter finds it true; the release store pairs
    // with the acquire in isFilled and makes the value written before it visible too.
    filled_.store(true, std::memory_order_release);
    wake_.signal();
}

bool ScriptFillSignal::waitUntil(platform::Instant deadline) {
    auto* loop = platform::MainLoop::current();
    const bool onMain = loop && loop->isMainThread();
    while (!isFilled()) {
        const auto now = platform::now();
        if (now >= deadline)
            break;
        if (onMain)
            loop->runFor(platform::seconds(kSliceSeconds));
        else
            (void)wake_.wait(deadline - now);
    }
    // Reads the flag once more, so a fill that lands between the last check and the deadline still
    // counts.
    return isFilled();
}

void pauseScriptSlice() {
    auto* loop = platform::MainLoop::current();
    if (loop && loop->isMainThread())
        loop->runFor(platform::seconds(kSliceSeconds));
    else
        platform::blockingSleep(platform::seconds(kSliceSeconds));
}

bool cancelOwnMove(const std::shared_ptr<ScriptTaskMove>& own) {
    return onScriptMainThread([own] {
        if (!own->move.valid())
            return false;
        if (!own->move.isDone())
            own->move.cancel();
        // True also for a move that had already ended: the answer says only that one was started.
        return true;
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

bool waitForStartupToSettle(TovelinScriptCommand& command, double timeout) {
    const auto deadline = platform::now() + platform::seconds(timeout);
    auto settled = [] {
        // Both conditions are read in one hop, so they describe the same moment.
        return onScriptMainThread([] {
            auto manager = MenuBarManager::shared();
            return !manager->isSettlingStartup && manager->recreatedItemsWarming == 0;
        });
    };
    while (!settled()) {
        if (platform::now() >= deadline) {
            command.fail(ScriptCommandMessages::notReady, kScriptCommandNotReadyErrorNumber);
            return false;
        }
        detail::pauseScriptSlice();
    }
    return true;
}

}  // namespace tovelin
