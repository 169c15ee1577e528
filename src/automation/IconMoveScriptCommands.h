#pragma once
// The script commands that move one icon between zones on the user's behalf: "hide icon" (into
// Always Hidden; an icon already there is pinned there instead), "show icon" (out of Always
// Hidden into Visible) and the three zone moves ("move icon to visible", "… to hidden", "… to
// always hidden"), which take an icon from wherever it is. Each looks the icon up by its
// identifier, hands one move to the icon move engine with the origin appleScriptUserAction
// through the script move task, waits at most 9 s and answers true, or false with error -2700,
// the engine's reason (naming the icons) and a sentence saying what to do next. The 9 s include
// waiting for another move under way to end: when they pass, the command's own move is
// cancelled, or, when it had not started yet, it never starts, and the other move goes on. The
// engine's answer is what the menu bar shows once the move settled, every icon's section read;
// an icon that the listing puts in the zone asked already is answered without a move only when
// the menu bar itself shows it there now.
//
// The commands may be called on any thread; the lookup, the settings changes and the moves run
// on the main thread, and the waits block the calling thread (spinning the loop on main).
#include <memory>
#include <optional>
#include <string>

#include "automation/ScriptIconLookup.h"
#include "automation/TovelinScriptCommand.h"
#include "platform/runtime/Task.h"

namespace tovelin {

/// Which entry of the move engine one script move calls.
enum class ScriptMoveRoute {
    intoAlwaysHidden,
    alwaysHiddenToVisible,
    alwaysHiddenToHidden,
    visibleToHidden,
    hiddenToVisible,
};

/// One move for a script: waits for a running move to end, asks the route's entry (unless the
/// task was cancelled meanwhile), records the move it started in `own`, and answers the engine's
/// verified outcome (false at once when the entry refuses). Main thread.
platform::Async<bool> scriptMoveTask(ScriptMoveRoute route, RunningApp icon,
                                     std::shared_ptr<ScriptTaskMove> own);

class HideIconCommand : public TovelinScriptCommand {
  public:
    using TovelinScriptCommand::TovelinScriptCommand;
    platform::appkit::ScriptResult performDefaultImplementation() override;
};

class ShowIconCommand : public TovelinScriptCommand {
  public:
    using TovelinScriptCommand::TovelinScriptCommand;
    platform::appkit::ScriptResult performDefaultImplementation() override;
};

/// The three zone moves; each subclass answers only its target zone.
class MoveIconScriptCommand : public TovelinScriptCommand {
  public:
    using TovelinScriptCommand::TovelinScriptCommand;
    platform::appkit::ScriptResult performDefaultImplementation() override;
    virtual ScriptIconZone targetZone() const = 0;
};

class MoveIconToVisibleCommand : public MoveIconScriptCommand {
  public:
    using MoveIconScriptCommand::MoveIconScriptCommand;
    ScriptIconZone targetZone() const override { return ScriptIconZone::visible; }
};

class MoveIconToHiddenCommand : public MoveIconScriptCommand {
  public:
    using MoveIconScriptCommand::MoveIconScriptCommand;
    ScriptIconZone targetZone() const override { return ScriptIconZone::hidden; }
};

class MoveIconToAlwaysHiddenCommand : public MoveIconScriptCommand {
  public:
    using MoveIconScriptCommand::MoveIconScriptCommand;
    ScriptIconZone targetZone() const override { return ScriptIconZone::alwaysHidden; }
};

}  // namespace tovelin
