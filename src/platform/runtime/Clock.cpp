#include "platform/runtime/Clock.h"

#include <chrono>

#include "platform/runtime/detail/LoopCore.h"

namespace tovelin::platform {

Instant now() {
    if (auto core = detail::currentCore())
        return Instant(Duration(core->nowSeconds()));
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
