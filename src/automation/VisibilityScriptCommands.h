#pragma once
// The script commands that show and hide the hidden icons and open and close the browse window
// and the settings window. Each either starts a main-thread task that asks the visibility
// workflow, the browse-window controller or the settings-window opener and answers at once, or
// (closing the settings window) does its work in a main-thread hop. The commands that would
// reveal hidden icons (toggle, show, the Icon Panel, quick search, the second menu bar) first
// apply the reveal-authentication refusal; what the workflows decline after the answer is not
// reported.
#include "automation/TovelinScriptCommand.h"

namespace tovelin {

class ToggleCommand : public TovelinScriptCommand {
  public:
    using TovelinScriptCommand::TovelinScriptCommand;
    platform::appkit::ScriptResult performDefaultImplementation() override;
};

class ShowCommand : public TovelinScriptCommand {
  public:
    using TovelinScriptCommand::TovelinScriptCommand;
    platform::appkit::ScriptResult performDefaultImplementation() override;
};

class HideCommand : public TovelinScriptCommand {
  public:
    using TovelinScriptCommand::TovelinScriptCommand;
    platform::appkit::ScriptResult performDefaultImplementation() override;
};

class ShowIconPanelCommand : public TovelinScriptCommand {
  public:
    using TovelinScriptCommand::TovelinScriptCommand;
    platform::appkit::ScriptResult performDefaultImplementation() override;
};

class QuickSearchCommand : public TovelinScriptCommand {
  public:
    using TovelinScriptCommand::TovelinScriptCommand;
    platform::appkit::ScriptResult performDefaultImplementation() override;
};

class ShowSecondMenuBarCommand : public TovelinScriptCommand {
  public:
    using TovelinScriptCommand::TovelinScriptCommand;
    platform::appkit::ScriptResult performDefaultImplementation() override;
};

class CloseBrowsePanelCommand : public TovelinScriptCommand {
  public:
    using TovelinScriptCommand::TovelinScriptCommand;
    platform::appkit::ScriptResult performDefaultImplementation() override;
};

class OpenSettingsWindowCommand : public TovelinScriptCommand {
  public:
    using TovelinScriptCommand::TovelinScriptCommand;
    platform::appkit::ScriptResult performDefaultImplementation() override;
};

class CloseSettingsWindowCommand : public TovelinScriptCommand {
  public:
    using TovelinScriptCommand::TovelinScriptCommand;
    platform::appkit::ScriptResult performDefaultImplementation() override;
};

}  // namespace tovelin
