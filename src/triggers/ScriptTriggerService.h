#pragma once
// The user-script reveal trigger: a repeating timer at `scriptTriggerInterval` seconds (at least
// 1 s) runs the configured script off the main thread and shows or hides the icons through the
// manager's visibility workflow by its outcome. `start()` does nothing while a timer runs, so a
// changed path or interval takes effect only through stop() then start(). Created by the
// manager and handed it by the deferred set-up. The operations the manager calls are virtual so
// that tests can stand in for the service; this holds the timer's state, and running the script
// joins it with the reveal triggers. Main thread.
#include <memory>

namespace tovelin {

class MenuBarManager;

class ScriptTriggerService {
  public:
    virtual ~ScriptTriggerService() = default;

    virtual void start() { running = true; }
    virtual void stop() { running = false; }
    /// Whether the repeating timer exists.
    virtual bool isRunning() const { return running; }

    /// Set by the deferred set-up; never owning.
    std::weak_ptr<MenuBarManager> menuBarManager;

  private:
    bool running = false;
};

}  // namespace tovelin
