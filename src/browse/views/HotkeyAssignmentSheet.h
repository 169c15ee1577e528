#pragma once
// The sheet in which the user records a global keyboard shortcut for one menu-bar icon's
// application: the recorder is bound to the named shortcut "iconHotkey-" + the bundle identifier
// (stored by the shortcut registry itself), and every change after the first value is written to
// the settings' `iconHotkeys`, saved, and handed to the per-icon hotkey service. All icons of one
// application share its hotkey. Main thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "menubar/scan/RunningApp.h"
#include "platform/system/ShortcutRegistry.h"
#include "platform/ui/Node.h"

namespace tovelin {

class MenuBarManager;

/// A shortcut recorder bound to a named shortcut: shows the stored combination, records the next
/// key pressed with a modifier while it has the focus, and clears it (its button, or Delete).
struct KeyboardShortcutRecorder {
    std::string name;
    /// Called with every change of the stored shortcut (never for the value it started with).
    std::function<void(std::optional<platform::system::KeyCombination>)> onChange;
    platform::ui::Node body(platform::ui::Scope& scope) const;
    /// "⌥⌘K" and the like.
    static std::string describe(const platform::system::KeyCombination& shortcut);
    /// The key's name on a US keyboard ("K", "F5", "←").
    static std::string keyLabel(std::uint32_t keyCode);
};

struct HotkeyAssignmentSheet {
    RunningApp app;
    std::function<void()> onDone;
    std::shared_ptr<MenuBarManager> menuBarManager;

    /// The named shortcut the recorder and the hotkey service use.
    static std::string shortcutName(const std::string& bundleId) {
        return "iconHotkey-" + bundleId;
    }
    platform::ui::Node body(platform::ui::Scope& scope) const;
    void saveHotkey(const std::optional<platform::system::KeyCombination>& shortcut) const;
};

}  // namespace tovelin
