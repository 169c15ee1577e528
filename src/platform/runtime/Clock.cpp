#include "platform/runtime/Clock.h"

namespace tovelin::platform {

Instant now() { return std::chrono::time_point_cast<Duration>(std::chrono::steady_clock::now()); }

Date wallNow() {
    auto unix = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch());
    return Date::fromUnix(unix.count());
}

void externalWait(const std::function<void()>& blockingCall) { blockingCall(); }

}  // namespace tovelin::platform
