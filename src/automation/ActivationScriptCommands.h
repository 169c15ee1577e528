#pragma once
// The script commands that click another application's menu-bar icon on the user's behalf, as a
// click in the browse window or a direct click would, and the two that read back the diagnostics
// of the last activation and of the browse window.
//
// A click command checks its identifier and the Accessibility permission on the calling thread,
// looks the icon up (the cached classification, refreshed when the identifier is missing there),
// then starts one main-thread task that hands it to the search service's activation, and waits
// for that task at most 20 s (any thread; on main by spinning the loop). The search service
// does the clicking; the command answers its diagnostics text, whether the click worked or the
// activation gate declined it. A task still running at the deadline is left to finish: its
// diagnostics land in the search service, its answer in a box nobody reads.
#include <string>

#include "automation/TovelinScriptCommand.h"
#include "browse/SearchServiceSupport.h"

namespace tovelin {

/// What an activation task reports to the waiting click command.
struct ScriptActivationOutcome {
    enum class Case { success, notFound };

    /// The icon was found and the activation ran; `text` is the command's answer.
    static ScriptActivationOutcome success(std::string text) {
        return {Case::success, std::move(text)};
    }
    /// No icon has the identifier.
    static ScriptActivationOutcome notFound() { return {Case::notFound, {}}; }

    Case kind = Case::notFound;
    std::string text;
};

/// The last activation's diagnostics block, one line feed, the browse window's block. Main thread.
std::string scriptActivationReportText();

class ActivationDiagnosticsCommand : public TovelinScriptCommand {
  public:
    using TovelinScriptCommand::TovelinScriptCommand;
    platform::appkit::ScriptResult performDefaultImplementation() override;
};

class BrowsePanelDiagnosticsCommand : public TovelinScriptCommand {
  public:
    using TovelinScriptCommand::TovelinScriptCommand;
    platform::appkit::ScriptResult performDefaultImplementation() override;
};

/// The four click commands; each subclass answers only its click kind and origin.
class ActivateIconScriptCommand : public TovelinScriptCommand {
  public:
    using ActivationOrigin = SearchServiceSupport::ActivationOrigin;
    using TovelinScriptCommand::TovelinScriptCommand;
    platform::appkit::ScriptResult performDefaultImplementation() override;

    /// Click with the secondary button.
    virtual bool isRightClick() const { return false; }
    /// On whose behalf the activation runs.
    virtual ActivationOrigin activationOrigin() const { return ActivationOrigin::automation; }
};

class ActivateIconCommand : public ActivateIconScriptCommand {
  public:
    using ActivateIconScriptCommand::ActivateIconScriptCommand;
};

class RightClickIconCommand : public ActivateIconScriptCommand {
  public:
    using ActivateIconScriptCommand::ActivateIconScriptCommand;
    bool isRightClick() const override { return true; }
};

class ActivateBrowseIconCommand : public ActivateIconScriptCommand {
  public:
    using ActivateIconScriptCommand::ActivateIconScriptCommand;
    ActivationOrigin activationOrigin() const override { return ActivationOrigin::browsePanel; }
};

class RightClickBrowseIconCommand : public ActivateIconScriptCommand {
  public:
    using ActivateIconScriptCommand::ActivateIconScriptCommand;
    bool isRightClick() const override { return true; }
    ActivationOrigin activationOrigin() const override { return ActivationOrigin::browsePanel; }
};

}  // namespace tovelin
