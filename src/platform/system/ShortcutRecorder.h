#pragma once
// The recorder control of a named shortcut (ShortcutRegistry.h): it shows the name's combination
// ("Record Shortcut" while it has none) with a button that clears it. A click starts recording:
// the next key pressed with Command, Control or Option becomes the name's combination; Escape
// stops without a change and Delete clears it. While it records, no shortcut fires, so the keys
// reach it. It keeps no combination of its own: the registry's stored one is what it shows, and a
// change made anywhere shows at once. `onChange` hears what the person did with this recorder (a
// recorded, cleared or deleted combination), not the registry's other changes. Main thread.
#include <functional>
#include <optional>
#include <string>

#include "platform/system/ShortcutRegistry.h"
#include "platform/ui/Node.h"
#include "platform/ui/State.h"

namespace tovelin::platform::system {

struct ShortcutRecorder {
    std::string name;
    /// After the person changed the name's combination here (none: cleared).
    std::function<void(std::optional<KeyCombination>)> onChange;
    ui::Node body(ui::Scope& scope) const;
    /// The same name: the callback is not compared.
    bool operator==(const ShortcutRecorder& other) const { return name == other.name; }
};

}  // namespace tovelin::platform::system
