/*
 * Builds the layout repair section and the reset section. The repair controls never write the
 * settings themselves: they spawn coroutines that ask the manager's profile workflow, and the
 * observing `body` shows whatever mode is stored afterwards. The reset button only raises a flag,
 * and the reset itself runs from the alert's actions. Handlers hold the manager weakly, so a click
 * that comes after it is gone does nothing.
 */
#include "settingsui/GeneralSettingsLayoutSections.h"

#include "app/MenuBarManager.h"
#include "app/MenuBarProfileWorkflow.h"
#include "platform/runtime/Task.h"
#include "uikit/VellButtons.h"
#include "uikit/VellHelp.h"
#include "uikit/settings/CompactRows.h"

namespace tovelin {

using namespace platform::ui;
using LayoutMode = TovelinSettings::LayoutMode;

namespace {

// The weak pointer is taken by value and so lives in the coroutine's frame; the locked one then
// keeps the manager alive across the await. The result is dropped, so a refused change shows only
// in the mode staying as it was.
platform::Async<void> changeLayoutMode(std::weak_ptr<MenuBarManager> weak, LayoutMode mode) {
    auto manager = weak.lock();
    if (!manager)
        co_return;
    (void)co_await manager->profileWorkflow().setLayoutMode(
        mode, GeneralSettingsLayoutRepairSection::kReason);
}

// Same lifetime pattern as `changeLayoutMode`, with the outcome likewise not reported here.
platform::Async<void> runRepair(std::weak_ptr<MenuBarManager> weak) {
    auto manager = weak.lock();
    if (!manager)
        co_return;
    (void)co_await manager->profileWorkflow().performHealthRepair(
        GeneralSettingsLayoutRepairSection::kReason);
}

}  // namespace

std::string GeneralSettingsLayoutRepairSection::modeText(LayoutMode mode) {
    return mode == LayoutMode::live
               ? "Live checks after wake and display changes if your icons drift."
               : "Stability repairs only at startup or when you click Arrange Now. This is the "
                 "calm default.";
}

Node GeneralSettingsLayoutRepairSection::body(Scope& scope) const {
    scope.observe(*menuBarManager);
    LayoutMode mode = menuBarManager->settings.get().layoutMode;
    std::weak_ptr<MenuBarManager> weak = menuBarManager;
    // The getter answers with the mode read in this build, so a flip shows only once a rebuild
    // reads the new one.
    Binding<bool> live([mode] { return mode == LayoutMode::live; },
                       [weak](bool on) {
                           // The function and its arguments are passed separately, so the
                           // coroutine has its own copies and does not depend on this lambda's
                           // captures after it suspends.
                           platform::spawn(changeLayoutMode, weak,
                                           on ? LayoutMode::live : LayoutMode::stability);
                       });
    // Used for both the badge's tooltip and the inline help, which therefore match.
    std::string text = modeText(mode);
    std::vector<Node> rows;
    rows.push_back(vellHelp(
        view(CompactToggle{"Repair after wake or display changes", std::nullopt, Color::white(),
                           live}),
        "Live checks after wake/display changes. Turn it on if icons drift after wake, monitor "
        "changes, or fast user switching. Leave it off for the calmer default Stability mode."));
    rows.push_back(view(CompactDivider{}));
    rows.push_back(compactRow(
        "Repair Mode", vellHelp(view(StatusBadge{mode == LayoutMode::live ? "Live" : "Stability",
                                                 Color::cyan(), "slider.horizontal.3"}),
                                text)));
    rows.push_back(view(VellInlineHelp{text}));
    rows.push_back(view(CompactDivider{}));
    // Offered in either mode, since it starts a repair without looking at `mode`.
    rows.push_back(compactRow("Arrange Now",
                              vellHelp(Button("Run", [weak] { platform::spawn(runRepair, weak); })
                                           .buttonStyle(VellActionButtonStyle()),
                                       "Runs an immediate layout check, refreshes menu bar anchor "
                                       "positions, and repairs Tovelin's visible, hidden, and "
                                       "always-hidden groups if needed.")));
    return view(CompactSection{"Layout Repair", std::nullopt, Color::white(), std::move(rows)});
}

Node GeneralSettingsMaintenanceSection::body(Scope&) const {
    // Copied into the handler so that it doesn't refer back to this section.
    Binding<bool> showing = showingResetAlert;
    std::vector<Node> rows;
    rows.push_back(
        compactRow("Reset App", Button("Reset to Defaults…", [showing] { showing.set(true); })
                                    .buttonStyle(VellActionButtonStyle(false, true))
                                    .help("Reset all settings to factory defaults")));
    return view(CompactSection{"Maintenance", std::nullopt, Color::white(), std::move(rows)});
}

std::vector<Node> GeneralSettingsMaintenanceSection::resetAlertActions(
    const std::shared_ptr<MenuBarManager>& manager) {
    // Weak, so an alert left open does not keep the manager alive. Cancel's empty action leaves
    // the settings as they are.
    std::weak_ptr<MenuBarManager> weak = manager;
    return {Button("Cancel", [] {}).role(ButtonRole::cancel), Button("Reset", [weak] {
                                                                  if (auto m = weak.lock())
                                                                      m->resetToDefaults();
                                                              }).role(ButtonRole::destructive)};
}

}  // namespace tovelin
