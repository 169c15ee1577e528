#pragma once
// Tovelin as a process on a test desktop: launched as the application launches (the delegate's
// launch sequence over the real manager and every real service), quit as it quits, or killed
// (nothing of it runs any more, it writes nothing), and launched again on the same desktop, home
// and preferences — what a person does with the program between arranging icons.
//
// The process's single instances live in the registry; ending the process drops them, and with
// them the status items (the desktop takes a dead process's items out of the bar). Its tasks are
// the loop's hosted process (MainLoop::beginProcess): they end with it at once, suspended where
// they were, as every thread of an exited or killed process ends — nothing of the old program
// drags, saves or builds a service after its end. Background work of it that was running when it
// ended goes on to its end with nothing to hand its results to, and nothing it would still post,
// warp or press reaches the desktop (platform/runtime/Processes.h); the loop runs until nothing of
// the ended process holds the manager (at most 10 s), so that a new launch never meets the old
// items. `isGone` tells whether that happened. Main thread.
#include <cstdint>
#include <memory>

#include "app/MenuBarManager.h"
#include "app/TovelinAppDelegate.h"
#include "support/TestDesktop.h"

namespace tovelin::test {

class TovelinProcess {
  public:
    /// Sets what every launch of the program needs in the test's process context (the user
    /// interface kept up, no move-to-Applications offer).
    explicit TovelinProcess(TestDesktop& desktop);
    ~TovelinProcess();
    TovelinProcess(const TovelinProcess&) = delete;
    TovelinProcess& operator=(const TovelinProcess&) = delete;

    /// The launch sequence of a new process (an ended one is ended first).
    void launch();
    /// The application terminates: its delegate's shutdown step, then the process ends.
    void quit();
    /// The process ends at once, as kill -9 ends it.
    void kill();

    bool isRunning() const { return delegate_ != nullptr; }
    /// Nothing of the last ended process is alive any more.
    bool isGone() const { return ended_.expired(); }
    /// The process's manager (null until its launch created one).
    std::shared_ptr<MenuBarManager> managerPointer() const;
    MenuBarManager& manager() const { return *managerPointer(); }
    TovelinAppDelegate& delegate() const { return *delegate_; }

  private:
    void end();

    TestDesktop& desktop_;
    std::shared_ptr<TovelinAppDelegate> delegate_;
    std::weak_ptr<MenuBarManager> ended_;
    std::uint64_t process_ = 0;
};

}  // namespace tovelin::test
