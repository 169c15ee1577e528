#include "platform/events/GlobalMonitor.h"

#include "platform/desktop/InputWorld.h"

namespace tovelin::platform::events {

std::optional<GlobalMonitorToken> addGlobalMonitorForEvents(
    appkit::EventMask mask, std::function<void(const appkit::Event&)> handler) {
    auto world = desktop::InputWorld::current();
    if (!world)
        return std::nullopt;
    auto id = world->addGlobalMonitor(mask, std::move(handler));
    if (!id)
        return std::nullopt;
    return GlobalMonitorToken{*id};
}

void removeGlobalMonitor(GlobalMonitorToken token) {
    if (auto world = desktop::InputWorld::current())
        world->removeGlobalMonitor(token.value);
}

}  // namespace tovelin::platform::events
