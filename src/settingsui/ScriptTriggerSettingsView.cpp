/*
 * Builds the script block's rows and runs the one-off test behind them. Each rebuild checks the
 * file at the stored path, and that one status picks both the icon and whether "Run Now" is
 * enabled. A press checks again, raises the generation, shows "Running..." and spawns a task,
 * which waits for the script on another thread and then writes the outcome. The result text and
 * generation live in the view's scope, so they outlast a rebuild and are shared by overlapping
 * runs.
 */
#include "settingsui/ScriptTriggerSettingsView.h"

#include <cmath>

#include "app/MenuBarManager.h"
#include "platform/appkit/Alert.h"
#include "platform/appkit/OpenPanel.h"
#include "platform/runtime/Threads.h"
#include "uikit/VellButtons.h"
#include "uikit/VellColors.h"
#include "uikit/VellHelp.h"
#include "uikit/settings/CompactRows.h"

namespace tovelin {

using namespace platform::ui;

namespace {

// All parameters are taken by value because the coroutine goes on after runTest has returned. With
// two quick presses, the runs hold 1 and 2 as `mine`; when the first one ends it finds the
// generation at 2 and drops its text.
platform::Async<void> runTestTask(std::string path, State<std::optional<std::string>> testResult,
                                  State<int> generation, int mine) {
    // The bounded run blocks until the script ends or is killed, so it gets its own thread and the
    // main thread stays free. The lambda copies the path for that thread.
    platform::Task<ScriptTriggerService::RunOutcome> run =
        platform::onOwnThread([path] { return ScriptTriggerService::runBounded(path, false); });
    ScriptTriggerService::RunOutcome outcome = co_await run;
    // A later press started a newer run: its text is the one to show.
    if (*generation == mine)
        testResult.set(ScriptTriggerSettingsView::resultText(outcome));
}

}  // namespace

ScriptTriggerSettingsView::ScriptTriggerSettingsView() : menuBarManager(MenuBarManager::shared()) {}

// Gives the status alone, for drawing. runTest calls checkScript itself because it needs the
// trimmed-down result's paths as well.
ScriptTriggerSettingsView::ScriptStatus ScriptTriggerSettingsView::scriptStatus() const {
    return ScriptTriggerService::checkScript(menuBarManager->settings.peek().scriptTriggerPath)
        .status;
}

// The tooltips do double duty: runTest puts "Error: " before them when it refuses a file, so each
// must also read well as a message. An empty symbol makes body leave the icon out.
ScriptTriggerSettingsView::StatusIcon ScriptTriggerSettingsView::statusIcon(ScriptStatus status) {
    switch (status) {
        case ScriptStatus::empty:
            return {"", Color::clear(), ""};
        case ScriptStatus::notFound:
            return {"xmark.circle.fill", Color::red(), "File not found"};
        case ScriptStatus::notExecutable:
            return {"exclamationmark.triangle.fill", Color::orange(),
                    "File exists but is not executable (run: chmod +x)"};
        case ScriptStatus::notAbsolute:
            return {"exclamationmark.triangle.fill", Color::orange(),
                    "Enter the script's full path, starting with /"};
        case ScriptStatus::notRegularFile:
            return {"xmark.circle.fill", Color::red(), "This is not a script file"};
        case ScriptStatus::notOwned:
            return {"exclamationmark.triangle.fill", Color::orange(),
                    "File belongs to another user; only your own scripts are run"};
        case ScriptStatus::writableByOthers:
            return {"exclamationmark.triangle.fill", Color::orange(),
                    "Other users can change this file (run: chmod go-w)"};
        case ScriptStatus::ready:
            return {"checkmark.circle.fill", Color::green(), "Script found and executable"};
    }
    // Reached only by a value that none of the cases names, which then looks like an empty path.
    return {"", Color::clear(), ""};
}

std::string ScriptTriggerSettingsView::intervalText() const {
    double interval = menuBarManager->settings.peek().scriptTriggerInterval;
    // Casting NaN or infinity to an integer is undefined, so those read "0s". Fractions are cut,
    // not rounded: 7.9 reads "7s".
    long seconds = std::isfinite(interval) ? static_cast<long>(std::trunc(interval)) : 0;
    return std::to_string(seconds) + "s";
}

// The order matters: the exit status is read only when the script was launched and ended within
// the limit, so a killed run is never shown as a decision. Status 3 gives "Exit 3 — would hide
// icons".
std::string ScriptTriggerSettingsView::resultText(const ScriptTriggerService::RunOutcome& outcome) {
    if (outcome.launchError)
        return "Error: " + *outcome.launchError;
    if (outcome.killedByTimeLimit)
        return "Timed out after 5s — the trigger would ignore it";
    // body colours the result by the prefix "Exit 0", so a change to this wording must be made
    // there too.
    if (outcome.terminationStatus == 0)
        return "Exit 0 — would show icons";
    return "Exit " + std::to_string(outcome.terminationStatus) + " — would hide icons";
}

void ScriptTriggerSettingsView::browseForScript() const {
    namespace appkit = platform::appkit;
    appkit::OpenPanel panel;
    // This filters by kind of file, not by permission. A plain text file without the executable
    // bit can be chosen, and the status icon then reports it.
    panel.allowedContentTypes = {appkit::ContentType::unixExecutable,
                                 appkit::ContentType::shellScript, appkit::ContentType::script,
                                 appkit::ContentType::plainText};
    panel.canChooseDirectories = false;
    panel.allowsMultipleSelection = false;
    panel.message = "Select a script (must be executable)";
    // Cancelling, or an OK without a URL, leaves the stored path as it was.
    if (panel.runModal() != appkit::ModalResponse::OK || !panel.url())
        return;
    std::string path = *panel.url();
    menuBarManager->settings.modify([&](TovelinSettings& s) { s.scriptTriggerPath = path; });
}

void ScriptTriggerSettingsView::runTest(State<std::optional<std::string>> testResult,
                                        State<int> generation) const {
    auto check =
        ScriptTriggerService::checkScript(menuBarManager->settings.peek().scriptTriggerPath);
    // With no path there is nothing to report, and an earlier result stays on show.
    if (check.path.empty())
        return;
    // The button was enabled by the check at the last rebuild; the file may have been moved or
    // changed since, so the press relies on a new one.
    if (check.status != ScriptStatus::ready) {
        testResult.set("Error: " + statusIcon(check.status).tooltip);
        return;
    }
    // The generation is raised before the task is spawned, so that every run still pending sees a
    // different number and stays silent.
    int mine = *generation + 1;
    generation.set(mine);
    testResult.set(std::string("Running..."));
    // The run gets the path the check resolved, not the text as typed.
    platform::spawn(runTestTask, check.resolvedPath, testResult, generation, mine);
}

Node ScriptTriggerSettingsView::body(Scope& scope) const {
    // Rebuilds the rows when the manager changes, which brings the icon, the interval text and the
    // button in line with an edited path or interval.
    scope.observe(*menuBarManager);
    auto testResult = scope.state("testResult", std::optional<std::string>());
    auto generation = scope.state("generation", 0);
    // The button actions run after this call has returned, so they capture a copy, which also
    // keeps the manager alive through its shared pointer.
    ScriptTriggerSettingsView self = *this;
    Binding<TovelinSettings> settings = bind(menuBarManager->settings);
    ScriptStatus status = scriptStatus();
    StatusIcon icon = statusIcon(status);

    Node iconView = icon.symbol.empty()
                        ? Empty()
                        : Symbol(icon.symbol).foreground(icon.color).help(icon.tooltip);
    Node scriptRow =
        HStack(TextField("Script path", settings.field(&TovelinSettings::scriptTriggerPath))
                   .style("textField", "roundedBorder")
                   .font(Font::body().monospaced())
                   .frame(mod::Frame{.minWidth = 0, .maxWidth = 180}),
               std::move(iconView),
               Button("Browse…", [self] { self.browseForScript(); })
                   .buttonStyle(VellActionButtonStyle()))
            .spacing(8)
            .alignment(Alignment::center());

    Binding<double> interval = settings.field(&TovelinSettings::scriptTriggerInterval);
    Node intervalRow = HStack(Text(intervalText()).frame(40, std::nullopt, Alignment::trailing()),
                              Stepper("", interval, 1, 60, 1).labelsHidden())
                           .spacing(8)
                           .alignment(Alignment::center());

    Node result = Empty();
    // The first star reads the state, the second the optional inside it. Before the first test
    // there is no text and the row holds the button alone.
    if (*testResult) {
        const std::string& text = **testResult;
        // Green is for exit status 0 alone; "Running...", errors, time-outs and other statuses are
        // orange. No other status prints with a leading 0, so the prefix test is exact.
        result = Text(text)
                     .font(VellTypography::bodyMedium())
                     .foreground(text.starts_with("Exit 0") ? Color::green() : Color::orange())
                     .lineLimit(1);
    }
    Node testRow = HStack(Button("Run Now", [self, testResult,
                                             generation] { self.runTest(testResult, generation); })
                              .buttonStyle(VellActionButtonStyle())
                              .disabled(status != ScriptStatus::ready),
                          std::move(result))
                       .spacing(8)
                       .alignment(Alignment::center())
                       .fixedSize(true, false);

    return VStack(view(CompactRow{"Script", std::nullopt, Color::white(), std::move(scriptRow)}),
                  view(CompactRow{"Check every", std::nullopt, Color::white(),
                                  std::move(intervalRow)}),
                  view(CompactRow{"Test", std::nullopt, Color::white(), std::move(testRow)}),
                  view(VellInlineHelp{"Exit code 0 = show hidden icons, non-zero = hide."}))
        .alignment(Alignment::leading())
        .spacing(0);
}

}  // namespace tovelin
