/*
 * Decides which key events belong to a system-wide hot key and hands ours to their handlers.
 * Registrations (ours_) and other applications' combinations (taken_) are compared by key code and
 * reduced modifiers, so each way in strips the flags first. consume matches a key down against
 * both maps and remembers its key code in down_, which then swallows repeats and pairs the release
 * with its press. Handlers are copied under mutex_ and run after it is released.
 */
#include "platform/desktop/HotKeyWorld.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "platform/desktop/PerDesktop.h"
#include "platform/runtime/MainLoop.h"

namespace tovelin::platform::desktop {

namespace {

PerDesktop<HotKeyWorld> gHotKeyWorlds;

// An empty function is dropped here, which covers hot keys registered without a pressed handler
// and releases that have nobody to tell. Without a main loop the handler runs at once on the
// calling thread.
void onHotKeyLoop(std::function<void()> fn) {
    if (!fn)
        return;
    if (MainLoop* loop = MainLoop::current())
        loop->post(std::move(fn));
    else
        fn();
}

}  // namespace

std::shared_ptr<HotKeyWorld> HotKeyWorld::of(const std::shared_ptr<Desktop>& desktop) {
    return gHotKeyWorlds.of(desktop);
}

std::shared_ptr<HotKeyWorld> HotKeyWorld::current() {
    return of(Desktop::current());
}

HotKeyWorld::HotKeyWorld(const std::shared_ptr<Desktop>&) {}

// Keeps four bits and clears the rest, so Command with Caps Lock on compares equal to plain
// Command.
std::uint64_t HotKeyWorld::significantModifiers(std::uint64_t flags) {
    return flags & (events::flag::command | events::flag::alternate | events::flag::control |
                    events::flag::shift);
}

Result<void> HotKeyWorld::loadFromJson(const nlohmann::json& hotKeys) {
    if (!hotKeys.is_object())
        return fail(makeError("Scenario", 1, "expected an object"));
    // Filled aside and moved in after the last check, so a malformed entry leaves the earlier list
    // standing. A successful load replaces the whole list, including combinations added by
    // takeByAnotherApplication.
    std::map<HotKeyCombination, std::string> taken;
    if (auto list = hotKeys.find("taken"); list != hotKeys.end()) {
        if (!list->is_array())
            return fail(makeError("Scenario", 1, "taken: expected a list"));
        for (std::size_t i = 0; i < list->size(); ++i) {
            const auto& entry = (*list)[i];
            if (!entry.is_object() || !entry.contains("keyCode") ||
                !entry["keyCode"].is_number_integer() || !entry.contains("modifiers") ||
                !entry["modifiers"].is_number_unsigned() ||
                (entry.contains("by") && !entry["by"].is_string()))
                return fail(makeError("Scenario", 1,
                                      "taken[" + std::to_string(i) +
                                          "]: expected {\"keyCode\": integer, \"modifiers\": "
                                          "bits, \"by\": name}"));
            HotKeyCombination combination{
                entry["keyCode"].get<int>(),
                significantModifiers(entry["modifiers"].get<std::uint64_t>())};
            // Entries that differ only in ignored modifier bits share one key, and the later
            // entry's name stays.
            taken[combination] = entry.value("by", std::string("another application"));
        }
    }
    std::lock_guard lock(mutex_);
    taken_ = std::move(taken);
    return {};
}

void HotKeyWorld::takeByAnotherApplication(HotKeyCombination combination, std::string holder) {
    combination.modifiers = significantModifiers(combination.modifiers);
    std::lock_guard lock(mutex_);
    taken_[combination] = std::move(holder);
}

// Refuses a combination already in either map, which keeps at most one match in ours_ for consume
// to find.
std::optional<std::uint64_t> HotKeyWorld::registerHotKey(HotKeyCombination combination,
                                                         std::function<void()> released,
                                                         std::function<void()> pressed) {
    combination.modifiers = significantModifiers(combination.modifiers);
    std::lock_guard lock(mutex_);
    if (taken_.contains(combination))
        return std::nullopt;
    for (const auto& [id, registration] : ours_) {
        if (registration.combination == combination)
            return std::nullopt;
    }
    // Ids start at 1, which leaves 0 free to mark another application's key in down_.
    std::uint64_t id = nextId_++;
    ours_[id] = Registration{combination, std::move(released), std::move(pressed)};
    return id;
}

// down_ is left alone: if the key is still held, its release is consumed but calls no handler.
void HotKeyWorld::unregisterHotKey(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    ours_.erase(id);
}

std::vector<HotKeyCombination> HotKeyWorld::registered() const {
    std::lock_guard lock(mutex_);
    std::vector<HotKeyCombination> out;
    for (const auto& [id, registration] : ours_)
        out.push_back(registration.combination);
    return out;
}

bool HotKeyWorld::consume(const events::Event& event) {
    if (event.type != events::EventType::keyDown && event.type != events::EventType::keyUp)
        return false;
    std::function<void()> deliver;
    {
        std::lock_guard lock(mutex_);
        if (event.type == events::EventType::keyUp) {
            // Found by key code alone, so letting go of Command before the letter still ends the
            // hot key. A key up without a recorded press is passed on.
            auto held = down_.find(event.keyCode);
            if (held == down_.end())
                return false;
            std::uint64_t id = held->second;
            down_.erase(held);
            // An id of 0 or one unregistered since the press finds nothing; deliver stays empty
            // and the release is still swallowed.
            if (auto ours = ours_.find(id); ours != ours_.end())
                deliver = ours->second.released;
        } else {
            // Asked before the modifiers are looked at, so a held key stays swallowed even when
            // its modifiers change between repeats.
            if (down_.contains(event.keyCode))
                return true;  // a repeat of a combination held down
            HotKeyCombination pressed{event.keyCode, significantModifiers(event.flags)};
            // Other applications come first: a combination entered in taken_ after we registered
            // it no longer reaches our handler.
            if (taken_.contains(pressed)) {
                down_[event.keyCode] = 0;
                return true;
            }
            auto ours = std::find_if(ours_.begin(), ours_.end(), [&](const auto& entry) {
                return entry.second.combination == pressed;
            });
            if (ours == ours_.end())
                return false;
            down_[event.keyCode] = ours->first;
            deliver = ours->second.pressed;
        }
    }
    // The lock is free by now, because without a main loop the handler runs right here and may
    // itself call registerHotKey or unregisterHotKey.
    onHotKeyLoop(std::move(deliver));
    return true;
}

}  // namespace tovelin::platform::desktop
