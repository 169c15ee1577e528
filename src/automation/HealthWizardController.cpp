/*
 * Shows a setup card in its own window until the settings record it as completed. The controller
 * decides whether the card is needed, builds the window around the card's view and takes the
 * window down again; the view draws the rows and starts the work behind their buttons. Done calls
 * back into the controller, which closes the window, and closing is what stores the completed
 * flag, whether or not any step was carried out. Restore points and repairs run through the
 * manager's profile workflow, and their outcomes come back through state handles that belong to
 * the card's scope.
 */
#include "automation/HealthWizardController.h"

#include <utility>

#include "app/MenuBarManager.h"
#include "app/MenuBarProfileWorkflow.h"
#include "automation/HealthSettingsView.h"
#include "menubar/scan/AccessibilityService.h"
#include "menubar/statusitems/StatusItemHealthSnapshot.h"
#include "platform/appkit/Application.h"
#include "platform/runtime/MainLoop.h"
#include "platform/runtime/Registry.h"
#include "platform/ui/HostingView.h"
#include "uikit/VellBackgrounds.h"
#include "uikit/VellButtons.h"
#include "uikit/VellHelp.h"
#include "uikit/settings/CompactRows.h"
#include "uikit/settings/VellSettingsWindow.h"
#include "uikit/system/VellActivationPolicy.h"

namespace tovelin {

namespace appkit = platform::appkit;
using namespace platform::ui;

// The instance has to be owned by a shared_ptr, as it is here: `showWindow` hands out
// `weak_from_this()`, which would be empty for an object created any other way, leaving Done
// without effect and the window without a delegate.
std::shared_ptr<HealthWizardController> HealthWizardController::shared() {
    return platform::Registry::instance<HealthWizardController>(
        [] { return std::make_shared<HealthWizardController>(); });
}

namespace {

// Sets the flag in memory first and then saves, so the saved settings include it. It is reached on
// two paths: the permission was already there, or the card's window was closed.
void markCompleted(MenuBarManager& manager) {
    manager.settings.modify([](TovelinSettings& s) { s.hasCompletedHealthWizard = true; });
    manager.saveSettings();
}

}  // namespace

// The stored flag is tested before the permission. When the permission is already granted, the
// flag is set without showing a window, so losing the permission later does not bring the card up
// through this method.
void HealthWizardController::showIfNeeded() {
    auto manager = MenuBarManager::shared();
    if (manager->settings.peek().hasCompletedHealthWizard)
        return;
    if (AccessibilityService::shared()->isGranted.get()) {
        markCompleted(*manager);
        return;
    }
    showWindow();
}

// Does not look at the completed flag, so a direct call can show the card again after it has been
// finished. A visible window is brought forward instead of building a second one.
void HealthWizardController::showWindow() {
    if (window_ && window_->isVisible()) {
        window_->makeKeyAndOrderFront();
        return;
    }
    appkit::Application::shared()->activate(true);

    // The window owns the hosting controller, which owns the view and this callback. A strong
    // capture would close a ring of ownership from the controller through `window_` back to itself
    // for as long as the window is held.
    std::weak_ptr<HealthWizardController> weakSelf = weak_from_this();
    auto controller = std::make_shared<HostingController>(view(FirstRunHealthWizardView{[weakSelf] {
        auto self = weakSelf.lock();
        if (!self)
            return;
        // The local copy keeps the window alive during `close()`, even if `windowClosed` empties
        // `window_` in the meantime.
        if (auto window = self->window_)
            window->close();
    }}));
    VellSettingsWindowDefaults::clearHostingSizingOptions(*controller);

    auto window = appkit::Window::make({0, 0, 720, 600},
                                       appkit::WindowStyle::titled | appkit::WindowStyle::closable |
                                           appkit::WindowStyle::resizable |
                                           appkit::WindowStyle::fullSizeContentView,
                                       appkit::BackingStore::buffered, false);
    // The card stays dark whatever appearance the system uses.
    window->setAppearance(std::string("NSAppearanceNameDarkAqua"));
    window->setTitle(kWindowTitle);
    window->setTitleVisibility(appkit::TitleVisibility::hidden);
    window->setTitlebarAppearsTransparent(true);
    window->setMovableByWindowBackground(true);
    window->setContentViewController(controller);
    VellSettingsWindowDefaults::apply(*window, true);
    window->center();
    // AppKit can release a window by itself when it closes. Ownership lies with the shared_ptr
    // here, so that must be off or the window would be released once too often.
    window->setReleasedWhenClosed(false);
    window->setDelegate(weak_from_this());
    // Stored before the window is shown, because the Done callback finds the window through this
    // member.
    window_ = window;
    window_->makeKeyAndOrderFront();
}

// A call without a window does nothing, so a repeated close notification neither saves the
// settings again nor schedules another activation policy change.
void HealthWizardController::windowClosed() {
    if (!window_)
        return;
    // The window goes on a later turn: its Done button's action is still running inside it.
    std::shared_ptr<appkit::Window> closing = std::move(window_);
    window_.reset();
    // The posted closure holds a reference until the loop has run and dropped it. Without a
    // current loop, the local reference simply ends with this function.
    if (auto* loop = platform::MainLoop::current())
        loop->post([closing] { (void)closing; });
    auto manager = MenuBarManager::shared();
    markCompleted(*manager);
    VellActivationPolicy::scheduleApply(manager->settings.peek().showDockIcon);
}

// ---- The card ----------------------------------------------------------------------------------

FirstRunHealthWizardView::FirstRunHealthWizardView(std::function<void()> onComplete)
    : menuBarManager(MenuBarManager::shared()),
      accessibilityService(AccessibilityService::shared()),
      onComplete(std::move(onComplete)) {}

// Both states are written on success and on failure, so a later attempt replaces the message of an
// earlier one.
void FirstRunHealthWizardView::saveRestorePoint(State<bool> rescuePointSaved,
                                                State<std::string> rescueMessage) const {
    const bool saved =
        menuBarManager->profileWorkflow().createLayoutRescueRestorePoint("health-wizard");
    rescuePointSaved.set(saved);
    rescueMessage.set(saved ? "Restore point saved."
                            : "Run Arrange Now after Accessibility is granted, then save a restore "
                              "point.");
}

namespace {

// The weak reference is locked once, and the resulting strong one is held across the await, so the
// manager lives until the repair returns. If it is already gone, `repairRan` stays false. The
// snapshot is dropped: the flag tells that a repair finished, not that it helped.
platform::Async<void> repairCheckTask(std::weak_ptr<MenuBarManager> weak, State<bool> repairRan) {
    auto manager = weak.lock();
    if (!manager)
        co_return;
    StatusItemHealthSnapshot ignored =
        co_await manager->profileWorkflow().performHealthRepair("health-wizard");
    (void)ignored;
    repairRan.set(true);
}

Node wizardRow(std::string label, Node content) {
    return view(CompactRow{std::move(label), std::nullopt, Color::white(), std::move(content)});
}

Node badgeWithButton(Node badge, Node button) {
    return HStack(std::move(badge), std::move(button))
        .alignment(Alignment::center())
        .spacing(8)
        .fixedSize(true, false);
}

Node smallButton(std::string title, std::optional<std::string> symbol, ActionButton::Style style,
                 std::string help, std::function<void()> action) {
    return vellHelp(
        view(ActionButton{std::move(title), std::move(symbol), style, std::move(action)})
            .controlSize(ControlSize::small),
        help);
}

}  // namespace

// Returns at once; the badge changes when the task ends. The task gets its arguments by value and
// never refers to this view, which may be gone by then.
void FirstRunHealthWizardView::runRepairCheck(State<bool> repairRan) const {
    platform::spawn(repairCheckTask, menuBarManager->weak_from_this(), repairRan);
}

Node FirstRunHealthWizardView::body(Scope& scope) const {
    scope.observe(*menuBarManager);
    scope.observe(*accessibilityService);
    auto rescuePointSaved = scope.state("rescuePointSaved", false);
    auto repairRan = scope.state("repairRan", false);
    auto rescueMessage = scope.state("rescueMessage", std::string());
    // The button actions run after this call has returned, so they capture a copy of the view,
    // with its shared pointers, rather than `this`.
    const FirstRunHealthWizardView self = *this;
    const bool granted = accessibilityService->isGranted.get();
    const bool hasRestorePoint =
        menuBarManager->settings.peek().layoutRescueRestorePoint.has_value();

    Node accessBadge =
        granted ? vellHelp(view(StatusBadge{"OK", Color::green(), "checkmark.circle.fill"}),
                           "Tovelin can inspect and arrange menu bar items.")
                : vellHelp(view(StatusBadge{"Needs Action", Color::orange(),
                                            "exclamationmark.triangle.fill"}),
                           "Open Accessibility settings and grant Tovelin before using Browse "
                           "Icons or Arrange Now.");
    // The button is there only while the permission is missing; once it is granted, the row shows
    // just the badge.
    Node openButton = when(!granted, [] {
        return smallButton("Open", "gearshape", ActionButton::Style::primary,
                           "Opens macOS Privacy & Security > Accessibility.",
                           [] { HealthSettingsView::openAccessibilityPrivacySettings(); });
    });

    // Either source is enough. If a new save fails while an older restore point exists, this is
    // false || true: the badge still reads "Saved" while the message row reports the failed
    // attempt.
    const bool saved = *rescuePointSaved || hasRestorePoint;
    Node restoreBadge = vellHelp(
        view(StatusBadge{saved ? "Saved" : "Not Saved", saved ? Color::green() : Color::orange(),
                         "lifepreserver"}),
        "The first restore point lets Tovelin return to the current known-good layout later.");
    Node saveButton =
        smallButton("Save", std::nullopt, ActionButton::Style::secondary,
                    "Saves the current menu bar layout as Tovelin's first rescue point.",
                    [self, rescuePointSaved, rescueMessage] {
                        self.saveRestorePoint(rescuePointSaved, rescueMessage);
                    });

    // Nothing in the card sets `repairRan` back to false, so the badge goes from "Ready" to "Run"
    // once and stays there for the life of that state.
    Node repairBadge = vellHelp(
        view(StatusBadge{*repairRan ? "Run" : "Ready", *repairRan ? Color::green() : Color::cyan(),
                         "wrench.and.screwdriver"}),
        "Arrange Now uses the same layout rescue path available later in Health.");
    Node arrangeButton = smallButton("Arrange", std::nullopt, ActionButton::Style::secondary,
                                     "Runs an immediate layout repair check.",
                                     [self, repairRan] { self.runRepairCheck(repairRan); });

    std::vector<Node> rows{
        view(VellInlineHelp{
            "Finish setup with a permission check and a saved layout restore point."}),
        view(CompactDivider{}),
        wizardRow("Accessibility", badgeWithButton(std::move(accessBadge), std::move(openButton))),
        view(CompactDivider{}),
        wizardRow("Layout Restore Point",
                  badgeWithButton(std::move(restoreBadge), std::move(saveButton))),
        view(CompactDivider{}),
        wizardRow("Repair Check",
                  badgeWithButton(std::move(repairBadge), std::move(arrangeButton))),
    };
    // Empty until Save is first pressed. Both outcomes write a non-empty text, so the row then
    // stays.
    if (!rescueMessage->empty()) {
        rows.push_back(view(CompactDivider{}));
        rows.push_back(view(VellInlineHelp{*rescueMessage}));
    }
    rows.push_back(view(CompactDivider{}));
    rows.push_back(wizardRow(
        "Close this check",
        vellHelp(view(ActionButton{"Done", std::nullopt, ActionButton::Style::primary,
                                   [done = onComplete] {
                                       // Calling an empty std::function throws, so a card built
                                       // without a callback needs this test; its Done button then
                                       // does nothing.
                                       if (done)
                                           done();
                                   }}),
                 "Closes this check. Open Settings > Health later if you still need a restore "
                 "point.")));

    Node page = view(VellSettingsPage{
        {view(CompactSection{"Tovelin Health", "stethoscope", Color::green(), std::move(rows)})}});
    // Whether a restore point exists is read once, as the card comes on screen; a later Save
    // from the card sets it again.
    return ZStack(view(VellGradientBackground{VellGradientBackgroundStyle::panel,
                                              VellGradientBackgroundMotion::animated, true}),
                  std::move(page))
        .alignment(Alignment::center())
        .attribute("groupBoxStyle", std::string(GlassGroupBoxStyle))
        .onAppear([rescuePointSaved, manager = menuBarManager] {
            rescuePointSaved.set(manager->settings.peek().layoutRescueRestorePoint.has_value());
        });
}

}  // namespace tovelin
