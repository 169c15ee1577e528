#pragma once
// The first-run health check: a window offered once, after the welcome window (or at launch when
// onboarding is complete), to a user who has not granted the Accessibility permission yet. One card
// shows the three things the Health tab also offers, each with a badge and a button: the
// permission, a first layout restore point and a repair check.
//
// The check is done for good (`hasCompletedHealthWizard`, saved) once its window closes in any
// way, or at once when the permission is already granted when it would be offered; after that
// `showIfNeeded` opens nothing. The controller is the delegate of the window it makes and holds it
// only while it is open, so the next opening builds a fresh window and view. One process-wide
// instance. `showIfNeeded` is virtual so that tests of the start-up can stand in for it. Main
// thread.
#include <functional>
#include <memory>

#include "platform/appkit/Window.h"
#include "platform/ui/Node.h"
#include "platform/ui/State.h"

namespace tovelin {

class MenuBarManager;
class AccessibilityService;

class HealthWizardController : public platform::appkit::WindowDelegate,
                               public std::enable_shared_from_this<HealthWizardController> {
  public:
    static constexpr const char* kWindowTitle = "Tovelin Health";

    static std::shared_ptr<HealthWizardController> shared();
    ~HealthWizardController() override = default;

    /// Offers the check unless it is done; with the permission granted it only marks it done.
    virtual void showIfNeeded();
    /// Opens the window, or brings the open one forward.
    void showWindow();
    /// The window is about to close (its Done button or its close button).
    void windowClosed();

    void windowWillClose(platform::appkit::Window&) override { windowClosed(); }

    /// The open window; none while closed.
    const std::shared_ptr<platform::appkit::Window>& window() const { return window_; }

  private:
    std::shared_ptr<platform::appkit::Window> window_;
};

/// The card of the first-run check. Its state starts afresh with each window.
struct FirstRunHealthWizardView {
    /// Always `MenuBarManager::shared()` and `AccessibilityService::shared()`.
    std::shared_ptr<MenuBarManager> menuBarManager;
    std::shared_ptr<AccessibilityService> accessibilityService;
    /// Closes the window.
    std::function<void()> onComplete;

    explicit FirstRunHealthWizardView(std::function<void()> onComplete);
    platform::ui::Node body(platform::ui::Scope& scope) const;

    /// The Save button: stores a restore point unless the status items are unhealthy.
    void saveRestorePoint(platform::ui::State<bool> rescuePointSaved,
                          platform::ui::State<std::string> rescueMessage) const;
    /// The Arrange button: a repair in a task that sets `repairRan` when it ends.
    void runRepairCheck(platform::ui::State<bool> repairRan) const;
};

}  // namespace tovelin
