#pragma once
// The process-level doors of the Accessibility interface: whether this process is trusted to read
// and drive other applications (with or without the system prompt), and the names that go with
// it. Elements, values and messages are in Element.h.
//
// Trust is the simulated desktop's switch (AccessibilityWorld::setTrusted); each change posts the
// distributed notification "com.apple.accessibility.api". Without trust every message answers
// `apiDisabled`. Any thread.
#include "platform/ax/AXError.h"
#include "platform/ax/Attributes.h"
#include "platform/ax/Element.h"

namespace tovelin::platform::ax {

/// Whether this process is trusted now. False without a desktop.
bool isProcessTrusted();
/// The same answer; with `prompt` and no trust, the system shows its prompt (counted by the
/// desktop: AccessibilityWorld::promptCount). A grant comes later, as a trust change.
bool isProcessTrustedWithOptions(bool prompt);

}  // namespace tovelin::platform::ax
