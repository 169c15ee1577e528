#pragma once
// The sheet in which the user records a global keyboard shortcut for one menu-bar icon's
// application: the recorder is the shortcut registry's own, bound to the named shortcut
// "iconHotkey-" + the bundle identifier (the registry stores the combination itself), and every
// change the person makes in it (never the value it opened with) is written to the settings'
// `iconHotkeys`, saved, and handed to the per-icon hotkey service. All icons of one application
// share its hotkey. Main thread.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "menubar/scan/RunningApp.h"
#include "platform/system/ShortcutRecorder.h"
#include "platform/ui/Node.h"

namespace tovelin {

class MenuBarManager;

struct HotkeyAssignmentSheet {
    RunningApp app;
    std::function<void()> onDone;
    std::shared_ptr<MenuBarManager> menuBarManager;

    platform::ui::Node body(platform::ui::Scope& scope) const;
    /// Stores the application's shortcut (none removes it), saves and registers every hotkey.
    void saveHotkey(const std::optional<platform::system::KeyCombination>& shortcut) const;
};

}  // namespace tovelin
