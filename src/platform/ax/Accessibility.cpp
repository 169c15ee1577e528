/*
 * Both trust checks look up the current desktop world on every call, so no answer is cached and a
 * missing world reads as untrusted.
 */
#include "platform/ax/Accessibility.h"

#include "platform/desktop/AccessibilityWorld.h"

namespace tovelin::platform::ax {

bool isProcessTrusted() {
    auto world = desktop::AccessibilityWorld::current();
    return world && world->isTrusted();
}

bool isProcessTrustedWithOptions(bool prompt) {
    auto world = desktop::AccessibilityWorld::current();
    return world && world->checkTrust(prompt);
}

}  // namespace tovelin::platform::ax
