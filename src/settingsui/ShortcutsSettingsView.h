#pragma once
// The Shortcuts tab of the settings window: a recorder for each of the five named global
// shortcuts, the ready-made automation commands (URL commands of the "tovelin" scheme and script
// commands) that a button copies to the clipboard, and badges naming the action groups offered
// to the system's Shortcuts application.
//
// The tab edits no settings: the shortcut registry stores each recorded combination under its
// name, and KeyboardShortcutsService owns the handlers that act on them. Its one state is which
// command was copied last, shown as "Copied" for 1.2 s on the loop's clock; at most one row shows
// it, a later copy takes it over, and a copy's clearing leaves a newer copy's feedback alone.
// View state: every new view starts without it. Main thread.
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Node.h"
#include "platform/ui/State.h"

namespace tovelin {

struct ShortcutsSettingsView {
    struct AutomationCommand {
        std::string id;
        std::string title;
        std::string command;  // the command line the copy button puts on the pasteboard
        bool operator==(const AutomationCommand&) const = default;
    };

    static constexpr double kCopiedFeedbackSeconds = 1.2;

    /// The fixed table, in display order.
    std::vector<AutomationCommand> automationCommands = defaultAutomationCommands();

    static std::vector<AutomationCommand> defaultAutomationCommands();

    platform::ui::Node body(platform::ui::Scope& scope) const;

    /// Puts the command on the general pasteboard as plain text and shows "Copied" on its row
    /// until 1.2 s later, unless another copy has taken the feedback over by then.
    static void copyAutomationCommand(
        const AutomationCommand& command,
        platform::ui::State<std::optional<std::string>> copiedAutomationCommandID);

    bool operator==(const ShortcutsSettingsView&) const = default;
};

}  // namespace tovelin
