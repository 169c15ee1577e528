#pragma once
// The script block's detail rows in the Rules tab: the script's path (typed, or chosen in an open
// panel) with the status of the file it names, how often the trigger runs it, and "Run Now",
// which runs it once and shows what the trigger would do with its exit code. It never changes
// what the menu bar shows.
//
// The status is the script trigger's own check (an absolute path to a regular, executable file
// that this user owns and nobody else can change), so the tab shows exactly why the trigger
// would refuse a file. "Run Now" is bounded as the trigger's runs are (SIGTERM after 5 s, SIGKILL
// a second later) and runs on a thread of its own; pressing it again while a run is pending
// starts another, and only the latest run writes the result. Its one state is that result text;
// a run whose view went away finishes and its text is dropped. Main thread, except the run.
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Node.h"
#include "platform/ui/State.h"
#include "triggers/ScriptTriggerService.h"

namespace tovelin {

class MenuBarManager;

struct ScriptTriggerSettingsView {
    using ScriptStatus = ScriptTriggerService::ScriptStatus;

    struct StatusIcon {
        std::string symbol;  // empty: nothing is shown
        platform::ui::Color color;
        std::string tooltip;
    };

    /// Always `MenuBarManager::shared()`.
    std::shared_ptr<MenuBarManager> menuBarManager;

    ScriptTriggerSettingsView();
    platform::ui::Node body(platform::ui::Scope& scope) const;

    /// The check of the current path.
    ScriptStatus scriptStatus() const;
    static StatusIcon statusIcon(ScriptStatus status);
    /// The interval in whole seconds and "s" (10.0 reads "10s").
    std::string intervalText() const;
    /// The "Browse…" action: an open panel for one executable file; OK stores its path.
    void browseForScript() const;
    /// The "Run Now" action: "Running...", then the outcome in `testResult`, when this run is
    /// still the latest of `generation`.
    void runTest(platform::ui::State<std::optional<std::string>> testResult,
                 platform::ui::State<int> generation) const;
    /// The result text of one run.
    static std::string resultText(const ScriptTriggerService::RunOutcome& outcome);
};

}  // namespace tovelin
