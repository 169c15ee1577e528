#include "platform/runtime/Clock.h"

#include <chrono>

#include "platform/runtime/detail/LoopCore.h"

namespace tovelin::platform {

Instant now() {
    // A thread of a loop reads its own loop's clock without taking a reference to it: every
    // Accessibility message reads the clock, from many threads at once.
    if (const auto& own = detail::threadCore()) {
        if (!own->dead.load())
            return Instant(Duration(own->nowSeconds()));
    } else if (auto core = detail::currentCore()) {
        return Instant(Duration(core->nowSeconds()));
    }
    return std::chrono::time_point_cast<Duration>(std::chrono::steady_clock::now());
}

Date wallNow() {
    if (auto core = detail::currentCore())
        return core->wallNow();
    auto sinceEpoch =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch());
    return Date::fromUnix(sinceEpoch.count());
}

void externalWait(const std::function<void()>& blockingCall) {
    detail::currentScheduler().external(blockingCall);
}

}  // namespace tovelin::platform
