#pragma once
// The script commands that write a PNG picture of one of the program's own windows — the browse
// window, the settings window or the menu-bar appearance overlay — to a file the script names.
// The path is checked by `ScriptSnapshotPathPolicy` on the calling thread before any window is
// touched; the pictures themselves are made by the windows' owners on the main thread.
//
// The three capturing commands answer true once the owner wrote the file, or fail with a sentence
// saying which window must be visible first; the settings window's writer, a main-thread task
// that lets the window draw, is waited for at most 20 s. The two queuing commands answer true at
// once and ask the owner 0.7 s later, when a window just opened by the same script has settled;
// what that late capture gives is the owner's to log, never the script's to hear.
#include <optional>
#include <string>

#include "automation/TovelinScriptCommand.h"

namespace tovelin {

/// The direct parameter as a path the policy allows, or none with the failure set on `command`
/// ("Expected a filesystem path string." for a missing or non-text parameter).
std::optional<std::string> snapshotPathArgument(TovelinScriptCommand& command);

class CaptureBrowsePanelSnapshotCommand : public TovelinScriptCommand {
  public:
    using TovelinScriptCommand::TovelinScriptCommand;
    platform::appkit::ScriptResult performDefaultImplementation() override;
};

class CaptureSettingsWindowSnapshotCommand : public TovelinScriptCommand {
  public:
    using TovelinScriptCommand::TovelinScriptCommand;
    platform::appkit::ScriptResult performDefaultImplementation() override;
};

class CaptureAppearanceOverlaySnapshotCommand : public TovelinScriptCommand {
  public:
    using TovelinScriptCommand::TovelinScriptCommand;
    platform::appkit::ScriptResult performDefaultImplementation() override;
};

class QueueBrowsePanelSnapshotCommand : public TovelinScriptCommand {
  public:
    using TovelinScriptCommand::TovelinScriptCommand;
    platform::appkit::ScriptResult performDefaultImplementation() override;
};

class QueueSettingsWindowSnapshotCommand : public TovelinScriptCommand {
  public:
    using TovelinScriptCommand::TovelinScriptCommand;
    platform::appkit::ScriptResult performDefaultImplementation() override;
};

}  // namespace tovelin
