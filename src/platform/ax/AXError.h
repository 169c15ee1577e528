#pragma once
// The Accessibility interface's answer codes, with the platform's numbers (the system logs them as
// signed integers). Callers tell apart success, "no value" (the attribute exists but holds nothing
// now), and every other error; the simulated desktop answers each of them on demand.
#include <string_view>

namespace tovelin::platform::ax {

enum class AXError : int {
    success = 0,
    failure = -25200,
    illegalArgument = -25201,
    invalidUIElement = -25202,  // the element is gone (its process quit, the item was removed)
    invalidUIElementObserver = -25203,
    cannotComplete = -25204,  // the application did not answer within the messaging time-out
    attributeUnsupported = -25205,
    actionUnsupported = -25206,
    notificationUnsupported = -25207,
    notImplemented = -25208,
    notificationAlreadyRegistered = -25209,
    notificationNotRegistered = -25210,
    apiDisabled = -25211,  // this process is not trusted for Accessibility
    noValue = -25212,
    parameterizedAttributeUnsupported = -25213,
    notEnoughPrecision = -25214,
};

constexpr int code(AXError e) {
    return static_cast<int>(e);
}

/// The platform's constant name without its prefix ("cannotComplete").
std::string_view name(AXError e);

}  // namespace tovelin::platform::ax
