/*
 * Registers monitors with the simulated desktop's input world and turns each delivered event into
 * an AppKit event before the caller's handler sees it. The token wraps the world's own monitor id,
 * which removal hands back.
 */
#include "platform/events/GlobalMonitor.h"

#include <algorithm>

#include "platform/desktop/InputWorld.h"

namespace tovelin::platform::events {

std::optional<GlobalMonitorToken> addGlobalMonitorForEvents(
    appkit::EventMask mask, std::function<void(const appkit::Event&)> handler) {
    auto world = desktop::InputWorld::current();
    if (!world)
        return std::nullopt;
    std::function<void(const desktop::DeliveredEvent&)> deliver;
    // An empty handler stays an empty function; wrapped, it would look callable and throw
    // std::bad_function_call on the first event.
    if (handler)
        deliver = [handler = std::move(handler)](const desktop::DeliveredEvent& delivered) {
            handler(appKitEvent(delivered.event, delivered.appKitLocation));
        };
    auto id = world->addGlobalMonitor(mask, std::move(deliver));
    if (!id)
        return std::nullopt;
    return GlobalMonitorToken{*id};
}

void removeGlobalMonitor(GlobalMonitorToken token) {
    if (auto world = desktop::InputWorld::current())
        world->removeGlobalMonitor(token.value);
}

appkit::Event appKitEvent(const Event& e, Point appKitLocation) {
    appkit::Event a;
    // The cast holds because both enums number their shared types from one table, such as 22 for
    // scrollWheel.
    a.type = static_cast<appkit::EventType>(static_cast<int>(e.type));
    // Keeps bits 16 to 31: command, 0x100000, survives, while the low 16 bits are cleared.
    a.modifierFlags =
        static_cast<appkit::ModifierFlags>(static_cast<std::uint32_t>(e.flags & 0xffff0000u));
    a.buttonNumber = static_cast<int>(e.button);
    bool press = e.type == EventType::leftMouseDown || e.type == EventType::leftMouseUp ||
                 e.type == EventType::rightMouseDown || e.type == EventType::rightMouseUp ||
                 e.type == EventType::otherMouseDown || e.type == EventType::otherMouseUp;
    // A press or release counts at least 1, even with a clickState of 0; drags, moves, keys and
    // scrolls get 0.
    a.clickCount = press ? std::max(1, e.clickState) : 0;
    a.locationInWindow = appKitLocation;
    a.keyCode = e.keyCode;
    a.characters = e.characters;
    a.charactersIgnoringModifiers = e.characters;
    a.isARepeat = e.autorepeat;
    a.scrollingDeltaX = e.scrollDeltaX;
    a.scrollingDeltaY = e.scrollDeltaY;
    a.timestamp = e.timestamp;
    a.sourcePid = e.sourcePid;
    return a;
}

}  // namespace tovelin::platform::events
