#pragma once
// The recorder control of a named shortcut (ShortcutRegistry.h): it shows the name's combination
// ("Record Shortcut" while it has none) with a button that clears it. A click starts recording:
// the next key pressed with Command, Control or Option becomes the name's combination; Escape
// stops without a change and Delete clears it. While it records, no shortcut fires, so the keys
// reach it. It keeps no combination of its own: the registry's stored one is what it shows, and a
// change made anywhere shows at once. Main thread.
#include <string>

#include "platform/ui/Node.h"
#include "platform/ui/State.h"

namespace tovelin::platform::system {

struct ShortcutRecorder {
    std::string name;
    ui::Node body(ui::Scope& scope) const;
    bool operator==(const ShortcutRecorder&) const = default;
};

}  // namespace tovelin::platform::system
