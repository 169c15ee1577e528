/*
 * Each command answers at once, and its answer says no more than that the work was handed over.
 * What may reveal hidden icons passes `refuseRevealWithoutAuthentication` before anything is
 * spawned, so a refused command starts no task and gives an empty result. The Icon Panel, quick
 * search and the second menu bar share `revealAndShowBrowseWindow` and differ in the mode and
 * search text they give it.
 */
#include "automation/VisibilityScriptCommands.h"

#include <optional>
#include <string>

#include "app/MenuBarManager.h"
#include "app/TovelinSettingsWindow.h"
#include "automation/ScriptIconLookup.h"
#include "browse/SearchWindowController.h"
#include "menubar/statusitems/MenuBarVisibilityWorkflow.h"

namespace tovelin {

namespace {

platform::Async<void> toggleHiddenItems() {
    auto manager = MenuBarManager::shared();
    co_await manager->visibilityWorkflow().toggleHiddenItems(MenuBarRevealTrigger::automation);
}

// The window is shown once the reveal was made or declined, whatever its answer.
platform::Async<void> revealAndShowBrowseWindow(SearchWindowMode mode,
                                                std::optional<std::string> searchText) {
    // Both parameters are taken by value, since the command that spawned this task has usually
    // answered before the wait ends.
    bool revealed = co_await MenuBarVisibilityWorkflow::showHiddenItemsAfterRunningMoves(
        MenuBarManager::shared(), MenuBarRevealTrigger::search, "Icon panel reveal");
    (void)revealed;
    // An empty text becomes no text, so `show` gets words to look for or nothing: "wifi" is passed
    // on, "" is not.
    if (searchText && searchText->empty())
        searchText.reset();
    SearchWindowController::shared()->show(mode, std::move(searchText));
}

}  // namespace

platform::appkit::ScriptResult ToggleCommand::performDefaultImplementation() {
    // Checked before the workflow is asked, so a toggle that would end up hiding the icons is
    // refused too.
    if (refuseRevealWithoutAuthentication(*this))
        return {};
    platform::spawn(toggleHiddenItems);
    return {};
}

platform::appkit::ScriptResult ShowCommand::performDefaultImplementation() {
    if (refuseRevealWithoutAuthentication(*this))
        return {};
    platform::spawn([] { MenuBarManager::shared()->visibilityWorkflow().showHiddenItems(); });
    return {};
}

platform::appkit::ScriptResult HideCommand::performDefaultImplementation() {
    // Hiding reveals nothing, so no authentication check comes first.
    platform::spawn([] { MenuBarManager::shared()->visibilityWorkflow().hideHiddenItems(); });
    return true;
}

platform::appkit::ScriptResult ShowIconPanelCommand::performDefaultImplementation() {
    if (refuseRevealWithoutAuthentication(*this))
        return {};
    platform::spawn(revealAndShowBrowseWindow, SearchWindowMode::findIcon,
                    std::optional<std::string>());
    return true;
}

platform::appkit::ScriptResult QuickSearchCommand::performDefaultImplementation() {
    std::optional<std::string> text;
    // A missing or non-text parameter is no error: `text` stays unset and the panel opens without
    // a search.
    if (auto given = platform::appkit::scriptText(directParameter()))
        text = trimScriptText(*given);
    if (refuseRevealWithoutAuthentication(*this))
        return {};
    platform::spawn(revealAndShowBrowseWindow, SearchWindowMode::findIcon, std::move(text));
    return true;
}

platform::appkit::ScriptResult ShowSecondMenuBarCommand::performDefaultImplementation() {
    if (refuseRevealWithoutAuthentication(*this))
        return {};
    platform::spawn(revealAndShowBrowseWindow, SearchWindowMode::secondMenuBar,
                    std::optional<std::string>());
    return true;
}

platform::appkit::ScriptResult CloseBrowsePanelCommand::performDefaultImplementation() {
    platform::spawn([] {
        auto controller = SearchWindowController::shared();
        // A move started from the browse window needs it until the move ends.
        if (controller->isMoveInProgress)
            return;
        // The rehide below is scheduled even when there is no window to take away.
        if (controller->window)
            controller->window->orderOut();
        controller->scheduleRehideAfterDismiss("close");
    });
    return true;
}

platform::appkit::ScriptResult OpenSettingsWindowCommand::performDefaultImplementation() {
    platform::spawn([] { openSettingsWindow(); });
    return true;
}

platform::appkit::ScriptResult CloseSettingsWindowCommand::performDefaultImplementation() {
    // With no settings window there is nothing to close, and the answer is still true.
    onScriptMainThread([] {
        if (auto window = settingsWindow())
            window->close();
    });
    return true;
}

}  // namespace tovelin
