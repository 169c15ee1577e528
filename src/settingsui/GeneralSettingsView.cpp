/*
 * Builds the Control tab and runs the operations behind its update, security and browse controls.
 * `body` creates the named view states, bundles them with the manager into a `Page`, and hands
 * copies of it to the sections, alerts and tasks, so that they all work on the same state.
 * Settings edits go through bindings or `settings.modify`, and the page observes the manager to be
 * rebuilt with the new values. Two coroutines finish what a click began: one brings the update
 * button back, the other completes switching authentication off.
 */
#include "settingsui/GeneralSettingsView.h"

#include "app/MenuBarManager.h"
#include "browse/SearchWindowController.h"
#include "menubar/statusitems/DeviceOwnerAuthentication.h"
#include "menubar/statusitems/MenuBarActionWorkflow.h"
#include "platform/runtime/Task.h"
#include "settingsui/GeneralSettingsBrowseSection.h"
#include "settingsui/GeneralSettingsDataSection.h"
#include "settingsui/GeneralSettingsHidingSection.h"
#include "settingsui/GeneralSettingsLayoutSections.h"
#include "settingsui/GeneralSettingsProfilesSection.h"
#include "uikit/VellButtons.h"
#include "uikit/settings/CompactRows.h"
#include "uikit/settings/VellDockIconToggle.h"
#include "uikit/settings/VellLoginItemToggle.h"

namespace tovelin {

using namespace platform::ui;
using Page = GeneralSettingsView::Page;

namespace {

// The button returns after a fixed time, whatever the update check does meanwhile: nothing here
// waits for its result. The state handle is taken by value because the coroutine runs on after the
// click handler has returned.
platform::Async<void> endCheckingAfterInterval(State<bool> isChecking) {
    // A cancelled sleep ends the same way: the button comes back.
    (void)co_await platform::sleep(platform::seconds(GeneralSettingsView::kCheckingInterval));
    isChecking.set(false);
}

// Takes the page by value so that its handles and the manager stay valid while the prompt is open.
// The flag is cleared on success and on refusal alike; if a refusal left it set,
// `setRequireAuthToShowHiddenIcons` would ignore later attempts to switch off.
platform::Async<void> disableAuthAfterPrompt(Page page) {
    bool authenticated = co_await GeneralSettingsView::authenticateToDisable();
    if (authenticated)
        page.manager->settings.modify(
            [](TovelinSettings& s) { s.requireAuthToShowHiddenIcons = false; });
    page.isAuthenticating.set(false);
}

// The switch shows the value stored when the section was built, and its write is only a request.
// Switching off therefore does not show until authentication succeeds, the setting changes and the
// page is rebuilt; after a refusal the switch is still on.
Node securitySection(const Page& page) {
    const TovelinSettings& s = page.manager->settings.peek();
    bool stored = s.requireAuthToShowHiddenIcons;
    Binding<bool> requireAuth([stored] { return stored; },
                              [page](bool value) { page.setRequireAuthToShowHiddenIcons(value); });
    return compactSection(
        "Security", {view(CompactToggle{"Touch ID to unlock hidden icons", std::nullopt,
                                        Color::white(), requireAuth})
                         .help("Require Touch ID (or password on Macs without Touch ID) to reveal "
                               "hidden menu bar icons")});
}

Node startupSection(const Page& page) {
    // The Dock row stores the choice through the binding, then applies the activation policy.
    Binding<bool> showDockIcon = bind(page.manager->settings).field(&TovelinSettings::showDockIcon);
    return compactSection("Startup", {view(VellLoginItemToggle{}), view(CompactDivider{}),
                                      view(VellDockIconToggle{showDockIcon})});
}

// A frequency button changes just the page's state; the `onChange` in `body` passes the choice on
// to the updater. With automatic checks off the buttons are dimmed and disabled, yet the chosen
// frequency stays marked. "Check Now" does not depend on that switch.
Node softwareUpdatesSection(const Page& page) {
    const TovelinSettings& s = page.manager->settings.peek();
    bool automatic = s.checkForUpdatesAutomatically;
    UpdateCheckFrequency chosen = *page.updateCheckFrequency;
    std::vector<Node> buttons;
    for (UpdateCheckFrequency f : allCases<UpdateCheckFrequency>()) {
        // A separate handle lets the button's action capture the one state it writes instead of
        // the whole page.
        State<UpdateCheckFrequency> state = page.updateCheckFrequency;
        buttons.push_back(
            view(VellSegmentedChoiceButton{f == UpdateCheckFrequency::daily ? "Daily" : "Weekly",
                                           f == chosen, [state, f] { state.set(f); }})
                .id(std::string(rawValue(f))));
    }
    Node frequency = HStack(std::move(buttons))
                         .spacing(6)
                         .alignment(Alignment::center())
                         .frame(170, std::nullopt, Alignment::center())
                         .opacity(automatic ? 1.0 : 0.55)
                         .disabled(!automatic);
    bool checking = *page.isCheckingForUpdates;
    Node checkNow =
        Button(checking ? "Checking…" : "Check Now", [page] { page.checkForUpdatesNow(); })
            .buttonStyle(VellActionButtonStyle())
            .disabled(checking)
            .help("Check for updates right now");
    return compactSection(
        "Software Updates",
        {view(CompactToggle{"Check for updates automatically", std::nullopt, Color::white(),
                            bind(page.manager->settings)
                                .field(&TovelinSettings::checkForUpdatesAutomatically)})
             .help("Periodically check for new versions"),
         view(CompactDivider{}),
         compactRow("Check frequency", std::move(frequency))
             .help("Choose how often automatic update "
                   "checks run"),
         view(CompactDivider{}), compactRow("Actions", std::move(checkNow))});
}

}  // namespace

const platform::Logger& GeneralSettingsView::log() {
    static const platform::Logger logger{"com.tovelin.app", "Settings"};
    return logger;
}

// Both alternatives have a `plan` member, so one generic lambda serves them. Its explicit
// reference return type matters: without it the lambda would return a copy, and this method a
// reference to a destroyed temporary.
const TovelinImportPreviewPlan& GeneralSettingsView::PendingImport::plan() const {
    return std::visit(
        [](const auto& pending) -> const TovelinImportPreviewPlan& { return pending.plan; }, value);
}

platform::Async<bool> GeneralSettingsView::authenticateToDisable() {
    return evaluateDeviceOwnerAuthentication(kDisableAuthReason);
}

GeneralSettingsView::GeneralSettingsView() : menuBarManager(MenuBarManager::shared()) {}

// ---- The page's operations ---------------------------------------------------------------------

void Page::appear() const {
    // The list state starts out empty, so without this read the section would say that there are
    // no saved profiles.
    loadProfiles();
    // The state starts as daily. If the updater reports weekly, this changes it, and the page's
    // `onChange` then hands weekly back to the updater.
    updateCheckFrequency.set(manager->updateService->checkFrequency());
}

void Page::applyUpdateCheckFrequency(UpdateCheckFrequency frequency) const {
    manager->updateService->setCheckFrequency(frequency);
}

// The flag is set before the check starts, so a second call within `kCheckingInterval` returns at
// once. The spawned task is what clears it again.
void Page::checkForUpdatesNow() const {
    if (*isCheckingForUpdates)
        return;
    isCheckingForUpdates.set(true);
    manager->actionWorkflow().userDidClickCheckForUpdates(nullptr);
    platform::spawn(endCheckingAfterInterval, isCheckingForUpdates);
}

void Page::setRequireAuthToShowHiddenIcons(bool value) const {
    // The request is compared with the stored value, not with what the switch shows. Asking for
    // the state that already holds does nothing: with the requirement already off, another "off"
    // opens no prompt.
    bool stored = manager->settings.peek().requireAuthToShowHiddenIcons;
    if (value && !stored) {
        manager->settings.modify([](TovelinSettings& s) { s.requireAuthToShowHiddenIcons = true; });
    } else if (!value && stored) {
        // While a prompt is open a further "off" is dropped, not queued.
        if (*isAuthenticating)
            return;
        // Set before the task is spawned, so that a second request finds it even if the prompt has
        // not appeared yet.
        isAuthenticating.set(true);
        platform::spawn(disableAuthAfterPrompt, *this);
    }
}

void Page::applyBrowseIconsViewSelection(bool useSecondMenuBar) const {
    auto browse = SearchWindowController::shared();
    // Read before the settings change, so that the choice below rests on whether the window was
    // open when the user chose, not on any effect of the change.
    bool wasVisible = browse->isWindowVisible();
    manager->settings.modify([&](TovelinSettings& s) { s.useSecondMenuBar = useSecondMenuBar; });
    // Choosing the icon search view also turns the always-hidden section on if it was off. The
    // reverse does not happen: choosing the Second Menu Bar leaves that section as it is.
    if (!useSecondMenuBar && !manager->settings.peek().alwaysHiddenSectionEnabled)
        manager->settings.modify([](TovelinSettings& s) { s.alwaysHiddenSectionEnabled = true; });
    // An open window switches to the new mode at once; a closed one is reset instead and is not
    // opened here.
    if (wasVisible)
        browse->transition(useSecondMenuBar ? SearchWindowMode::secondMenuBar
                                            : SearchWindowMode::findIcon);
    else
        browse->resetWindow();
}

// ---- The page ----------------------------------------------------------------------------------

Node GeneralSettingsView::body(Scope& scope) const {
    // The sections read the settings while they are being built, so the page has to be rebuilt
    // when the manager changes; otherwise its switches would show old values.
    scope.observe(*menuBarManager);
    // The values are given in the order of `Page`'s fields, so a new field needs its state at the
    // same position here. The second argument is a starting value: a rebuild finds the existing
    // state by its name and keeps what it holds.
    Page page{menuBarManager,
              scope.state("updateCheckFrequency", UpdateCheckFrequency::daily),
              scope.state("isCheckingForUpdates", false),
              scope.state("isAuthenticating", false),
              scope.state("savedProfiles", std::vector<TovelinProfile>{}),
              scope.state("showingSaveProfileAlert", false),
              scope.state("newProfileName", std::string{}),
              scope.state("showingResetAlert", false),
              scope.state("showBrowseRowCustomization", false),
              scope.state("pendingImport", std::optional<PendingImport>{})};
    // The closures below capture this shared pointer instead of `this`, so they own what they use
    // and do not depend on the view value living on.
    std::shared_ptr<MenuBarManager> manager = menuBarManager;

    // Neither this binding nor the preset below stores a value. The getter derives the mode from
    // the current settings and the setter writes the settings fields behind it, so the control
    // cannot drift from what is stored.
    Binding<GeneralSettingsBrowseLeftClickMode> leftClickMode(
        [manager] {
            return GeneralSettingsBrowseSection::leftClickModeOf(manager->settings.peek());
        },
        [manager](GeneralSettingsBrowseLeftClickMode mode) {
            GeneralSettingsBrowseSection::applyLeftClickMode(manager->settings, mode);
        });
    Binding<bool> showCustomization = page.showBrowseRowCustomization.binding();
    // The preset's setter also receives the binding for the row customization, as applying a
    // preset may concern that part of the section too.
    Binding<GeneralSettingsSecondMenuBarPreset> preset(
        [manager] { return GeneralSettingsBrowseSection::presetOf(manager->settings.peek()); },
        [manager, showCustomization](GeneralSettingsSecondMenuBarPreset p) {
            GeneralSettingsBrowseSection::applyPreset(manager->settings, p, showCustomization);
        });

    std::vector<Node> sections;
    sections.push_back(view(GeneralSettingsBrowseSection{
        manager, showCustomization, leftClickMode, preset,
        [page](bool useSecondMenuBar) { page.applyBrowseIconsViewSelection(useSecondMenuBar); }}));
    sections.push_back(view(GeneralSettingsHidingSection{manager}));
    sections.push_back(view(GeneralSettingsProfilesSection{page}));
    sections.push_back(view(GeneralSettingsLayoutRepairSection{manager}));
    sections.push_back(securitySection(page));
    sections.push_back(startupSection(page));
    if (!isAppStoreBuild())
        sections.push_back(softwareUpdatesSection(page));
    sections.push_back(view(GeneralSettingsDataSection{page}));
    sections.push_back(view(GeneralSettingsMaintenanceSection{page.showingResetAlert.binding()}));

    // The alerts and the import sheet hang on the page, not on the sections. A section just sets
    // the flag or the pending import, and the page presents what belongs to it.
    return view(VellSettingsPage{std::move(sections)})
        .onAppear([page] { page.appear(); })
        .onChange(*page.updateCheckFrequency,
                  [page](UpdateCheckFrequency f) { page.applyUpdateCheckFrequency(f); })
        .alert(
            "Save Profile", page.showingSaveProfileAlert.binding(),
            [page] { return GeneralSettingsProfilesSection::saveProfileAlertActions(page); },
            GeneralSettingsProfilesSection::kSaveProfileAlertMessage)
        .alert(
            GeneralSettingsMaintenanceSection::kResetAlertTitle, page.showingResetAlert.binding(),
            [manager] { return GeneralSettingsMaintenanceSection::resetAlertActions(manager); },
            GeneralSettingsMaintenanceSection::kResetAlertMessage)
        .sheetItem(
            page.pendingImport, [](const PendingImport& pending) { return pending.id(); },
            [page](const PendingImport& pending) {
                // The sheet is built from the pending import passed in, whose id is its plan's; a
                // new plan therefore counts as a new sheet item.
                return GeneralSettingsDataSection::previewSheet(page, pending);
            });
}

}  // namespace tovelin
