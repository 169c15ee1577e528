#pragma once
// The one settings window that the status menu, the Dock menu, reopen, URL and script commands
// all bring forward, and its PNG snapshot for automated checks.
//
// The window is made on the first open (720 × 600, titled "Tovelin Settings", dark) and kept for
// the process: closing only hides it, and its delegate then re-applies the Dock-icon setting. An
// open with a tab rebuilds the content at that tab; one without keeps the tab the window shows.
//
// A snapshot is written only below the folders the snapshot path policy allows
// (ScriptSnapshotPathPolicy): the path is checked before the folder is made and once more right
// before the write, so no caller reaches a folder outside them. Main thread.
#include <memory>
#include <optional>
#include <string>

#include "platform/runtime/Task.h"
#include "settingsui/SettingsView.h"
#include "uikit/settings/VellSettingsWindow.h"

namespace tovelin {

/// The window, once opened; none before.
std::shared_ptr<VellSettingsWindow> settingsWindow();

/// Activates the application and shows the settings window at `tab` (none: the tab it shows, and
/// Control for a new window).
void openSettingsWindow(std::optional<SettingsView::SettingsTab> tab = std::nullopt);

/// Writes a PNG of the open settings window to `path`; true only when a file was written.
platform::Async<bool> writeSettingsWindowSnapshot(std::string path);

}  // namespace tovelin
