/*
 * Lays out the shortcut recorders, the copyable automation commands and the badges, and runs the
 * short "Copied" feedback. A press on a copy button writes the command to the pasteboard, stores
 * the command's id in the view's state and spawns a task that clears it later. Rows compare their
 * own id with that state at each rebuild, so one optional id decides which button is marked.
 */
#include "settingsui/ShortcutsSettingsView.h"

#include <utility>

#include "platform/appkit/Pasteboard.h"
#include "platform/runtime/Task.h"
#include "platform/system/ShortcutRecorder.h"
#include "uikit/VellButtons.h"
#include "uikit/VellHelp.h"
#include "uikit/settings/CompactRows.h"

namespace tovelin {

using namespace platform::ui;
using AutomationCommand = ShortcutsSettingsView::AutomationCommand;
using CopiedId = State<std::optional<std::string>>;

namespace {

struct HotkeyRow {
    const char* label;
    const char* name;  // the shortcut's name in the registry
    const char* tooltip;
};

// Rows appear in this order. Labels and tooltips are only shown, but a name is the key of the
// stored combination: changing one would leave the user's recorded shortcut behind.
constexpr HotkeyRow kHotkeyRows[] = {
    {"Browse Icons", "searchMenuBar", "Open the icon panel or second menu bar"},
    {"Show / Hide icons", "toggleHiddenItems", "Toggle hidden icons visible or hidden"},
    {"Show icons", "showHiddenItems", "Reveal hidden menu bar icons"},
    {"Hide icons", "hideItems", "Hide menu bar icons again"},
    {"Open Settings", "openSettings", "Open the Tovelin settings window"},
};

std::string openCommand(const std::string& url) {
    return "open \"" + url + "\"";
}

// Single quotes outside let the script's own double quotes pass through the shell unchanged:
// `toggle` becomes osascript -e 'tell application "Tovelin" to toggle'. The command must not
// contain a single quote, which would end the argument early.
std::string scriptCommand(const std::string& command) {
    return "osascript -e 'tell application \"Tovelin\" to " + command + "'";
}

platform::Async<void> clearCopiedFeedback(CopiedId copied, std::string id) {
    // Cut short or not, the feedback of this copy ends now; a newer copy's stays.
    (void)co_await platform::sleep(
        platform::seconds(ShortcutsSettingsView::kCopiedFeedbackSeconds));
    // Copy "show" at 0 s and "hide" at 0.5 s: the first task wakes at 1.2 s, finds "hide" and
    // leaves it; the second clears it at 1.7 s.
    if (*copied == id)
        copied.set(std::nullopt);
}

}  // namespace

// Ids must be unique, since each one serves both as its row's identity and as the mark for
// "Copied". SOURCE_ID and TARGET_ID are copied literally, as places for real icon ids.
std::vector<AutomationCommand> ShortcutsSettingsView::defaultAutomationCommands() {
    return {
        {"toggle", "Toggle hidden icons", openCommand("tovelin://toggle")},
        {"show", "Show hidden icons", openCommand("tovelin://show")},
        {"hide", "Hide icons", openCommand("tovelin://hide")},
        {"search", "Open search", openCommand("tovelin://search")},
        {"search-query", "Search text", openCommand("tovelin://search?q=wifi")},
        {"settings", "Open settings", openCommand("tovelin://settings")},
        {"health", "Open health", openCommand("tovelin://health")},
        {"applescript-toggle", "AppleScript toggle", scriptCommand("toggle")},
        {"applescript-search", "AppleScript search", scriptCommand("quick search \"wifi\"")},
        {"applescript-move-before", "AppleScript move before",
         scriptCommand("move icon before \"SOURCE_ID\" target icon \"TARGET_ID\"")},
        {"applescript-move-after", "AppleScript move after",
         scriptCommand("move icon after \"SOURCE_ID\" target icon \"TARGET_ID\"")},
    };
}

void ShortcutsSettingsView::copyAutomationCommand(const AutomationCommand& command,
                                                  CopiedId copiedAutomationCommandID) {
    auto pasteboard = platform::appkit::Pasteboard::general();
    // The pasteboard has to be cleared before new text is written; this also removes other formats
    // left by an earlier copy.
    pasteboard->clearContents();
    pasteboard->setString(command.command, platform::appkit::PasteboardType::string);
    // Set before the task is spawned, so that the task finds this id when it wakes.
    copiedAutomationCommandID.set(command.id);
    platform::spawn(clearCopiedFeedback, copiedAutomationCommandID, command.id);
}

Node ShortcutsSettingsView::body(Scope& scope) const {
    auto copied = scope.state("copiedAutomationCommandID", std::optional<std::string>());

    std::vector<Node> hotkeys;
    for (const HotkeyRow& hotkey : kHotkeyRows) {
        // A divider goes in before every row but the first, giving four for the five shortcuts.
        if (!hotkeys.empty())
            hotkeys.push_back(view(CompactDivider{}));
        Node recorder = view(platform::system::ShortcutRecorder{hotkey.name, {}})
                            .fixedSize(true, true)
                            .help(hotkey.tooltip);
        hotkeys.push_back(compactRow(hotkey.label, std::move(recorder)));
    }

    std::vector<Node> automation;
    for (std::size_t i = 0; i < automationCommands.size(); ++i) {
        const AutomationCommand& command = automationCommands[i];
        // An empty optional equals no id, so no row is marked until something is copied.
        bool isCopied = *copied == command.id;
        // The action captures the command by copy although `command` is a reference here, because
        // a press comes after this call and perhaps after this view value is gone.
        Node button =
            view(ActionButton{
                     isCopied ? "Copied" : "Copy", isCopied ? "checkmark" : "doc.on.doc",
                     isCopied ? ActionButton::Style::primary : ActionButton::Style::secondary,
                     [command, copied] { copyAutomationCommand(command, copied); }})
                .help("Copy command to clipboard");
        // The automation rows place their divider after the row instead, so the last of the
        // eleven, index 10, goes without.
        bool isLast = i + 1 == automationCommands.size();
        automation.push_back(Group(compactRow(command.title, std::move(button)),
                                   view(VellInlineHelp{command.command}),
                                   when(!isLast, [] { return view(CompactDivider{}); }))
                                 .id(command.id));
    }

    // The badges carry no action; they only name what is on offer.
    Node badges = HStack(view(StatusBadge{"Toggle", Color::cyan(), "line.3.horizontal.decrease"}),
                         view(StatusBadge{"Profiles", Color::green(), "rectangle.stack"}),
                         view(StatusBadge{"Search", Color::blue(), "magnifyingglass"}))
                      .spacing(8)
                      .alignment(Alignment::center());

    return view(VellSettingsPage{
        {compactSection("Global Hotkeys", std::move(hotkeys)),
         compactSection("Automation", std::move(automation)),
         compactSection("App Shortcuts", {compactRow("Actions", std::move(badges))})}});
}

}  // namespace tovelin
