/*
 * Turns a command's words or class name into a command object and runs it. One table joins each
 * command's definition to a factory for its class, and the definitions handed out and both lookups
 * derive from it. A command line first becomes a description in scriptCommandFromOperands;
 * performTovelinScriptCommand then makes the command from the description's class name, waits for
 * the start-up where the definition asks for it, performs the command and copies result and error
 * into the reply.
 */
#include "automation/TovelinScriptDefinition.h"

#include <algorithm>
#include <functional>

#include "automation/ActivationScriptCommands.h"
#include "automation/IconListingScriptCommands.h"
#include "automation/IconMoveScriptCommands.h"
#include "automation/LayoutSnapshotCommand.h"
#include "automation/ReorderScriptCommands.h"
#include "automation/ScriptIconLookup.h"
#include "automation/VisibilityScriptCommands.h"
#include "automation/WindowSnapshotScriptCommands.h"
#include "platform/foundation/Text.h"

namespace tovelin {

namespace {

using platform::appkit::ScriptCommandDescription;

// Command names, argument names and argument codes in a definition must be lower case, with single
// blanks between words, because lookups compare them with normalized input.
struct CommandClass {
    TovelinScriptCommandDefinition definition;
    std::function<std::unique_ptr<TovelinScriptCommand>(ScriptCommandDescription)> make;
};

// The factory captures nothing: T fixes the class it makes, while className is the text that finds
// the row, so the two must be kept in step. A startupWait of 0 lets the command run without
// waiting for the start-up.
template <class T>
CommandClass entry(std::string word, std::string className, bool direct,
                   std::vector<TovelinScriptArgumentDefinition> arguments = {},
                   double startupWait = 0) {
    return {{std::move(word), std::move(className), direct, std::move(arguments), startupWait},
            [](ScriptCommandDescription description) -> std::unique_ptr<TovelinScriptCommand> {
                return std::make_unique<T>(std::move(description));
            }};
}

/// A command that reads or moves icons, with the deadline of its own wait.
template <class T>
CommandClass iconEntry(std::string word, std::string className, bool direct, double startupWait,
                       std::vector<TovelinScriptArgumentDefinition> arguments = {}) {
    return entry<T>(std::move(word), std::move(className), direct, std::move(arguments),
                    startupWait);
}

// Stands before the table because objects in one file are initialized from top to bottom, and the
// two rows with a target copy it while the table is built.
const std::vector<TovelinScriptArgumentDefinition> kTargetIcon{{"target icon", "trgt"}};
// The deadlines of the icon commands' own waits.
constexpr double kListing = 15, kMove = 9, kActivation = 20;

// Lookups take the first row that matches, so command names and class names have to stay unique.
// The row order is also the order in which the error for an unknown command lists the names.
const std::vector<CommandClass> kCommandClasses{
    entry<ToggleCommand>("toggle", "ToggleCommand", false),
    entry<ShowCommand>("show", "ShowCommand", false),
    entry<HideCommand>("hide", "HideCommand", false),
    entry<ShowIconPanelCommand>("show icon panel", "ShowIconPanelCommand", false),
    entry<QuickSearchCommand>("quick search", "QuickSearchCommand", true),
    entry<ShowSecondMenuBarCommand>("show second menu bar", "ShowSecondMenuBarCommand", false),
    entry<CloseBrowsePanelCommand>("close browse panel", "CloseBrowsePanelCommand", false),
    entry<OpenSettingsWindowCommand>("open settings window", "OpenSettingsWindowCommand", false),
    entry<CloseSettingsWindowCommand>("close settings window", "CloseSettingsWindowCommand", false),
    entry<CaptureBrowsePanelSnapshotCommand>("capture browse panel snapshot",
                                             "CaptureBrowsePanelSnapshotCommand", true),
    entry<CaptureSettingsWindowSnapshotCommand>("capture settings window snapshot",
                                                "CaptureSettingsWindowSnapshotCommand", true),
    entry<CaptureAppearanceOverlaySnapshotCommand>("capture appearance overlay snapshot",
                                                   "CaptureAppearanceOverlaySnapshotCommand", true),
    entry<QueueBrowsePanelSnapshotCommand>("queue browse panel snapshot",
                                           "QueueBrowsePanelSnapshotCommand", true),
    entry<QueueSettingsWindowSnapshotCommand>("queue settings window snapshot",
                                              "QueueSettingsWindowSnapshotCommand", true),
    iconEntry<ListIconsCommand>("list icons", "ListIconsCommand", false, kListing),
    iconEntry<ListIconZonesCommand>("list icon zones", "ListIconZonesCommand", false, kListing),
    iconEntry<ListAuthoritativeIconZonesCommand>(
        "list authoritative icon zones", "ListAuthoritativeIconZonesCommand", false, kListing),
    iconEntry<ListIconZoneGeometryCommand>("list icon zone geometry", "ListIconZoneGeometryCommand",
                                           false, kListing),
    iconEntry<HideIconCommand>("hide icon", "HideIconCommand", true, kMove),
    iconEntry<ShowIconCommand>("show icon", "ShowIconCommand", true, kMove),
    iconEntry<MoveIconToVisibleCommand>("move icon to visible", "MoveIconToVisibleCommand", true,
                                        kMove),
    iconEntry<MoveIconToHiddenCommand>("move icon to hidden", "MoveIconToHiddenCommand", true,
                                       kMove),
    iconEntry<MoveIconToAlwaysHiddenCommand>("move icon to always hidden",
                                             "MoveIconToAlwaysHiddenCommand", true, kMove),
    iconEntry<MoveIconBeforeCommand>("move icon before", "MoveIconBeforeCommand", true, kMove,
                                     kTargetIcon),
    iconEntry<MoveIconAfterCommand>("move icon after", "MoveIconAfterCommand", true, kMove,
                                    kTargetIcon),
    iconEntry<ActivateIconCommand>("activate icon", "ActivateIconCommand", true, kActivation),
    iconEntry<RightClickIconCommand>("right click icon", "RightClickIconCommand", true,
                                     kActivation),
    iconEntry<ActivateBrowseIconCommand>("activate browse icon", "ActivateBrowseIconCommand", true,
                                         kActivation),
    iconEntry<RightClickBrowseIconCommand>("right click browse icon", "RightClickBrowseIconCommand",
                                           true, kActivation),
    entry<ActivationDiagnosticsCommand>("activation diagnostics", "ActivationDiagnosticsCommand",
                                        false),
    entry<BrowsePanelDiagnosticsCommand>("browse panel diagnostics",
                                         "BrowsePanelDiagnosticsCommand", false),
    // The snapshot reports the start-up's own state (whether the items are valid yet) and waits
    // for the geometry itself.
    entry<LayoutSnapshotCommand>("layout snapshot", "LayoutSnapshotCommand", false),
};

// Filled once, after the table above it, and never changed afterwards, so the pointers and
// references the lookups give out stay valid while the program runs.
const std::vector<TovelinScriptCommandDefinition> kDefinitions = [] {
    std::vector<TovelinScriptCommandDefinition> out;
    for (const auto& command : kCommandClasses)
        out.push_back(command.definition);
    return out;
}();

// A name the way a person may write it on a command line: blanks at the ends, "_" or "-" for
// the blanks inside, any case.
std::string normalizedName(std::string_view name) {
    // For example, " Move_Icon-Before " becomes "move icon before". Blanks inside the name are not
    // collapsed, so two in a row match nothing.
    std::string text = platform::lowercased(platform::trimmed(name));
    std::replace(text.begin(), text.end(), '_', ' ');
    std::replace(text.begin(), text.end(), '-', ' ');
    return text;
}

const TovelinScriptArgumentDefinition* argumentNamed(const TovelinScriptCommandDefinition& command,
                                                     std::string_view name) {
    const std::string wanted = normalizedName(name);
    for (const auto& argument : command.arguments) {
        // Either spelling finds the argument: "Target-Icon" matches by name and "trgt" by code.
        if (wanted == argument.name || wanted == argument.code)
            return &argument;
    }
    return nullptr;
}

}  // namespace

const std::vector<TovelinScriptCommandDefinition>& tovelinScriptCommandDefinitions() {
    return kDefinitions;
}

const TovelinScriptCommandDefinition* tovelinScriptCommandNamed(std::string_view name) {
    const std::string wanted = normalizedName(name);
    for (const auto& command : kDefinitions) {
        // The class name is compared as given, case included, but the command name after
        // normalizing: "LIST_ICONS" finds "list icons", while "listiconscommand" finds nothing.
        if (name == command.className || wanted == command.commandName)
            return &command;
    }
    return nullptr;
}

std::unique_ptr<TovelinScriptCommand> makeTovelinScriptCommand(
    ScriptCommandDescription description) {
    // The description is moved only into the factory of the matching row. An unknown class name
    // yields null, which the caller has to check.
    for (const auto& command : kCommandClasses) {
        if (command.definition.className == description.className)
            return command.make(std::move(description));
    }
    return nullptr;
}

TovelinScriptReply performTovelinScriptCommand(ScriptCommandDescription description) {
    // Copied first, because the next step moves the description away and the name is still needed
    // for the error text and the definition lookup.
    const std::string className = description.className;
    auto command = makeTovelinScriptCommand(std::move(description));
    if (!command)
        return {{}, kScriptCommandErrorNumber, "Tovelin has no script command " + className + "."};
    TovelinScriptReply reply;
    const auto* definition = tovelinScriptCommandNamed(className);
    // A wait that fails has already recorded its error on the command, so the work is skipped and
    // the result stays as the reply was created. "toggle" has a wait of 0 and runs at once; "list
    // icons" gives the start-up as much as 15 seconds before its own work begins.
    if (!definition || definition->startupWait <= 0 ||
        waitForStartupToSettle(*command, definition->startupWait))
        reply.result = command->performDefaultImplementation();
    // Read last, since the start-up wait and the command's own work both report failure through
    // the command object.
    reply.errorNumber = command->scriptErrorNumber();
    reply.errorString = command->scriptErrorString();
    return reply;
}

platform::Result<ScriptCommandDescription, std::string> scriptCommandFromOperands(
    const std::vector<std::string>& operands) {
    if (operands.empty())
        return platform::fail(std::string("The run request needs a script command."));
    // The words of a command may come as one operand ("move icon before") or as several, as a
    // shell splits them: the longest run of leading operands that names a command wins.
    const TovelinScriptCommandDefinition* command = nullptr;
    std::size_t next = 0;
    // Going from long to short keeps "show icon panel" from being read as "show icon" with the
    // value "panel". Six operands are enough while the longest name in the table, "move icon to
    // always hidden", has five words.
    for (std::size_t words = std::min<std::size_t>(operands.size(), 6); words > 0 && !command;
         --words) {
        std::string name;
        // The lookup trims the joined name, so without this test "quick search" followed by an
        // empty operand would match as a run of two and swallow the empty value. With it the run
        // of one matches, and the empty operand is left to become the direct parameter.
        bool wordsOnly = true;
        for (std::size_t i = 0; i < words; ++i) {
            // Only plain words join a command's name: a blank or padded operand is a value.
            wordsOnly =
                wordsOnly &&
                (i == 0 || (!operands[i].empty() && platform::trimmed(operands[i]) == operands[i]));
            name += (i ? " " : "") + operands[i];
        }
        // The assignment is intended: a found command ends the search through the loop condition,
        // and next then marks the first operand behind the name.
        if (wordsOnly && (command = tovelinScriptCommandNamed(name)))
            next = words;
    }
    if (!command) {
        std::string known;
        for (const auto& each : kDefinitions)
            known += (known.empty() ? "“" : ", “") + each.commandName + "”";
        return platform::fail("Tovelin has no script command “" + operands.front() +
                              "”. The commands are: " + known + ".");
    }
    ScriptCommandDescription description;
    description.commandName = command->commandName;
    description.className = command->className;
    // Taken by position before any parameter name is looked for, so the direct value has to come
    // first. A missing one is no error here; directParameter is simply not assigned.
    if (command->takesDirectParameter && next < operands.size())
        description.directParameter = operands[next++];
    // "toggle" followed by "now" ends here with "no values", and "hide icon" followed by two
    // values with "at most one value".
    if (next < operands.size() && command->arguments.empty())
        return platform::fail(
            "“" + command->commandName + "” takes " +
            (command->takesDirectParameter ? "at most one value." : "no values."));
    // Each round consumes one name and one value. For move, icon, before, A, target, icon, B the
    // command name takes three operands and A is the direct value; this loop then matches "target
    // icon", stores B and ends with next at 7.
    while (next < operands.size()) {
        const TovelinScriptArgumentDefinition* argument = nullptr;
        std::size_t nameWords = 0;
        // Two operands are tried before one, so a name split by the shell is found as well as a
        // quoted "target icon" or the code "trgt". An argument name of three separate words would
        // need a larger bound.
        for (std::size_t words = std::min<std::size_t>(operands.size() - next, 2);
             words > 0 && !argument; --words) {
            std::string name;
            for (std::size_t i = 0; i < words; ++i)
                name += (i ? " " : "") + operands[next + i];
            if ((argument = argumentNamed(*command, name)))
                nameWords = words;
        }
        if (!argument)
            return platform::fail("“" + command->commandName + "” has no parameter “" +
                                  operands[next] + "”.");
        next += nameWords;
        if (next >= operands.size())
            return platform::fail("“" + command->commandName + "” needs a value after “" +
                                  argument->name + "”.");
        // The value is stored exactly as given, under the defined name whichever spelling was
        // used; the third list is keyed by the argument's code instead.
        description.evaluatedArguments.emplace_back(argument->name, operands[next]);
        description.arguments.emplace_back(argument->name, operands[next]);
        description.appleEventParameters.emplace_back(argument->code, operands[next]);
        ++next;
    }
    return description;
}

}  // namespace tovelin
