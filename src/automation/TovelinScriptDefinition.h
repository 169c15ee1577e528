#pragma once
// The application's scripting definition: which command word maps to which command class (by its
// runtime class name), whether the command reads a direct parameter, and which named arguments
// it declares (with their four-letter codes). Cocoa scripting makes one command object per
// incoming command from it; on this desktop the commands arrive through the control socket
// ("tovelinctl run …"), whose operands are read against the same definition: the command (its
// word or its class name), then the direct parameter where the command reads one, then named
// arguments as name and value pairs ("target icon" X).
//
// Pure, except `performTovelinScriptCommand`, which runs the command (any thread; the commands
// hop to the main thread themselves).
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "automation/TovelinScriptCommand.h"
#include "platform/foundation/Result.h"

namespace tovelin {

struct TovelinScriptArgumentDefinition {
    std::string name;  // "target icon"
    std::string code;  // "trgt"
};

struct TovelinScriptCommandDefinition {
    std::string commandName;  // "move icon before"
    std::string className;    // "MoveIconBeforeCommand"
    bool takesDirectParameter = false;
    std::vector<TovelinScriptArgumentDefinition> arguments;
    /// For a command that reads or moves icons: how long it waits for the start-up to settle
    /// before it answers "not ready" (its own deadline); 0 for the others.
    double startupWait = 0;
};

/// Every command the definition maps, in its order.
const std::vector<TovelinScriptCommandDefinition>& tovelinScriptCommandDefinitions();
/// The command with this word or runtime class name; null when there is none.
const TovelinScriptCommandDefinition* tovelinScriptCommandNamed(std::string_view name);

/// A new command object of the class `description.className` names; null for an unknown name.
std::unique_ptr<TovelinScriptCommand> makeTovelinScriptCommand(
    platform::appkit::ScriptCommandDescription description);

/// What a performed command gave the script.
struct TovelinScriptReply {
    platform::appkit::ScriptResult result;
    int errorNumber = 0;
    std::optional<std::string> errorString;
};

/// Makes and performs the command (after the start-up has settled, for a command that reads or
/// moves icons); an unknown class is an error reply.
TovelinScriptReply performTovelinScriptCommand(
    platform::appkit::ScriptCommandDescription description);

/// The command that control-socket operands describe, or the text of what is wrong with them.
platform::Result<platform::appkit::ScriptCommandDescription, std::string> scriptCommandFromOperands(
    const std::vector<std::string>& operands);

}  // namespace tovelin
