// How other applications answer a press of their status items, whether a person clicked it or a
// program performed an Accessibility action on it: one place, so a click and an "AXPress" on the
// same item show the same thing.
#include <algorithm>
#include <nlohmann/json.hpp>

#include "platform/desktop/AccessibilityTrees.h"
#include "platform/desktop/World.h"
#include "platform/runtime/Clock.h"

namespace tovelin::platform::desktop {

namespace {

// The scenario's own setting, where an absent key counts as responding. It decides only while
// setResponding has stored nothing for the process.
bool scenarioResponds(const ProcessInfo& info) {
    return jsonBool(info.accessibility, "responds", true);
}

}  // namespace

void Desktop::setResponding(Pid pid, bool responds) {
    std::lock_guard lock(mutex_);
    world_->responding[pid] = responds;
}

bool Desktop::isResponding(Pid pid) const {
    std::lock_guard lock(mutex_);
    auto it = world_->processes.find(pid);
    // An unknown pid is false even if setResponding stored a value for it; for a known one the
    // stored value wins over the scenario's.
    if (it == world_->processes.end())
        return false;
    if (auto set = world_->responding.find(pid); set != world_->responding.end())
        return set->second;
    return scenarioResponds(it->second.info);
}

std::optional<WindowNumber> Desktop::reactionWindow(Pid pid) const {
    std::lock_guard lock(mutex_);
    auto it = world_->reactionWindows.find(pid);
    // The map can still hold the number of a window that has since gone, so the number counts only
    // while the window itself exists.
    if (it == world_->reactionWindows.end() || !world_->windows.contains(it->second))
        return std::nullopt;
    return it->second;
}

bool Desktop::setReaction(ItemId item, const std::string& reaction) {
    if (reaction != "menu" && reaction != "window" && reaction != "nothing")
        return false;
    std::lock_guard lock(mutex_);
    auto it = world_->items.find(item);
    if (it == world_->items.end())
        return false;
    // A json value that holds, say, a string or an array throws when indexed by key, so anything
    // but an object is replaced before the write.
    if (!it->second.accessibility.is_object())
        it->second.accessibility = nlohmann::json::object();
    it->second.accessibility["reaction"] = reaction;
    return true;
}

// True means something is showing afterwards: this item's menu is open, or a window was added for
// its owner. Items of the desktop's own process are refused.
bool Desktop::pressStatusItem(ItemId item, bool keepMenuOpen) {
    std::optional<WindowSpec> window;
    Pid owner = 0;
    {
        std::lock_guard lock(mutex_);
        World& w = *world_;
        auto info = w.itemInfo(item, now());
        if (!info || info->owner == w.selfPid)
            return false;
        auto proc = w.processes.find(info->owner);
        if (proc == w.processes.end() || !w.isRunning(info->owner))
            return false;
        // A hung application takes the press and never gets to it.
        auto set = w.responding.find(info->owner);
        // The same precedence as isResponding, spelled out here because mutex_ is already held.
        if (set != w.responding.end() ? !set->second : !scenarioResponds(proc->second.info))
            return false;
        // Nothing it shows can appear for an item out of sight: no menu opens, no window comes.
        if (!w.inSight(*info))
            return false;
        const std::string reaction = jsonString(info->accessibility, "reaction").value_or("menu");
        if (reaction == "nothing")
            return false;
        if (reaction == "window") {
            owner = info->owner;
            WindowSpec spec;
            spec.title =
                !info->title.empty() ? info->title : proc->second.info.localizedName.value_or("");
            // The main display's screen is preferred, then the first one. With no screen at all
            // the window keeps the default frame.
            const ScreenState* screen = w.mainDisplay ? w.screenByDisplay(*w.mainDisplay) : nullptr;
            if (!screen && !w.screens.empty())
                screen = &w.screens.front();
            if (screen) {
                const Rect v = screen->visibleFrame;
                spec.frame = {v.midX() - kReactionWindowWidth / 2,
                              v.midY() - kReactionWindowHeight / 2, kReactionWindowWidth,
                              kReactionWindowHeight};
            }
            window = spec;
        } else {
            ItemEntry& e = w.items.at(item);
            if (keepMenuOpen && e.menuOpen)
                return true;
            // Worked out before the loop clears the flags, this item's included. A second press
            // therefore closes an open menu and returns false; an item with an empty menu also
            // returns false, and other items' menus close in both cases.
            const bool open = !e.menuOpen && !e.menu.empty();
            for (auto& [id, other] : w.items)
                other.menuOpen = false;
            e.menuOpen = open;
            return open;
        }
    }
    // Done once the block above has released the lock, which is taken again just to record the
    // number. A later window replaces the earlier one as its owner's reaction window.
    WindowNumber number = addWindow(owner, *window);
    std::lock_guard lock(mutex_);
    world_->reactionWindows[owner] = number;
    return true;
}

}  // namespace tovelin::platform::desktop
