#pragma once
// "move icon before" and "move icon after": place one icon directly left or right of another icon
// of the same zone (the direct parameter, and the argument "target icon"). Both icons are looked
// up, an icon that is its own target and icons of different zones are refused, the reorder goes
// to the icon move engine with the origin appleScriptUserAction (waited for at most 9 s), and
// success is decided by the icons' order on a fresh scan, not by the engine's answer: the icon
// must be the target's immediate neighbour on the asked side.
//
// Any thread; the lookups, the reorder and the verification read and change main-thread state
// through hops, and their waits block the calling thread (spinning the loop on main).
#include <memory>

#include "automation/ScriptIconLookup.h"
#include "automation/TovelinScriptCommand.h"
#include "platform/runtime/Task.h"

namespace tovelin {

/// One reorder handed to the engine, the move it started recorded in `own`; its verdict, false
/// when the engine refuses. Main thread.
platform::Async<bool> scriptReorderTask(RunningApp source, RunningApp target, bool placeAfterTarget,
                                        std::shared_ptr<ScriptTaskMove> own);
/// The fresh scan puts `source` right before (or after) `target` in their zone. Any thread.
bool verifyScriptReorder(const std::string& source, const std::string& target,
                         bool placeAfterTarget);

class ReorderIconScriptCommand : public TovelinScriptCommand {
  public:
    using TovelinScriptCommand::TovelinScriptCommand;
    platform::appkit::ScriptResult performDefaultImplementation() override;
    virtual bool placeAfterTarget() const = 0;
};

class MoveIconBeforeCommand : public ReorderIconScriptCommand {
  public:
    using ReorderIconScriptCommand::ReorderIconScriptCommand;
    bool placeAfterTarget() const override { return false; }
};

class MoveIconAfterCommand : public ReorderIconScriptCommand {
  public:
    using ReorderIconScriptCommand::ReorderIconScriptCommand;
    bool placeAfterTarget() const override { return true; }
};

}  // namespace tovelin
