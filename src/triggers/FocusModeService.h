#pragma once
// The Focus-mode reveal trigger. The active Focus is read from the system's Focus database files
// in the user's Library (the assertions file names the active mode's identifier, the mode
// configurations file its display name; the identifier stands in when no name can be found, and
// unreadable or differently shaped files mean no active Focus). While monitoring, every
// "com.apple.donotdisturb.stateChanged" distributed notification leads to a fresh reading; a
// change into a listed Focus (exact, case-sensitive), or to none while "(Focus Off)" is listed,
// asks the manager's profile workflow to carry out the trigger's action (reasons "focus:" plus
// the name, or "focus-off"). The trigger only acts, it never undoes; a Focus already active when
// monitoring starts does not fire.
//
// The listener is a main-thread task over the notifications, holding the service weakly;
// stopping cancels it. Created by the manager and handed it by the deferred set-up; the Rules tab
// asks it for the current Focus. Start and stop are virtual so that tests can stand in for the
// service. Main thread.
#include <memory>
#include <optional>
#include <string>

#include "platform/runtime/Task.h"

namespace tovelin {

class MenuBarManager;

class FocusModeService : public std::enable_shared_from_this<FocusModeService> {
  public:
    FocusModeService();
    virtual ~FocusModeService();
    FocusModeService(const FocusModeService&) = delete;
    FocusModeService& operator=(const FocusModeService&) = delete;

    /// The active Focus's display name, its identifier when the name cannot be found, or none.
    std::optional<std::string> currentFocusModeName() const;
    virtual void startMonitoring();
    virtual void stopMonitoring();
    /// One evaluation after a notification (the listener calls it).
    void handleFocusChange();

    bool isMonitoring = false;
    /// Set by the deferred set-up; never owning.
    std::weak_ptr<MenuBarManager> menuBarManager;
    platform::Task<void> monitoringTask;
    std::optional<std::string> lastKnownFocusMode;
    std::string assertionsPath;
    std::string configurationsPath;
};

}  // namespace tovelin
