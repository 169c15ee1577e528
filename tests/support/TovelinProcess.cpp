/*
 * Runs the program as a hosted process on the test's own loop. A launch ends whatever still runs,
 * opens the loop's process and only then builds the delegate, so that the tasks the launch starts
 * belong to that process. Both ways of ending meet in end(), and a non-null delegate_ is what
 * counts as running.
 */
#include "support/TovelinProcess.h"

#include <utility>

#include "platform/appkit/Application.h"
#include "platform/runtime/Registry.h"

namespace tovelin::test {

TovelinProcess::TovelinProcess(TestDesktop& desktop) : desktop_(desktop) {
    desktop_.context().environment["TOVELIN_UI_TESTING"] = "1";
    desktop_.context().environment["ROVAVUDE_SKIP_MOVE_TO_APPLICATIONS"] = "1";
}

TovelinProcess::~TovelinProcess() {
    if (isRunning())
        kill();
}

void TovelinProcess::launch() {
    if (isRunning())
        kill();
    auto application = platform::appkit::Application::shared();
    // A termination the application accepts ends this process, not the test's loop.
    application->setTerminationHandler([this] {
        // Posted, not called on the spot, because quit() releases the delegate, which may still be
        // in the middle of the call that asked to terminate. The process may have ended before the
        // task runs, hence the second look at isRunning().
        desktop_.loop().post([this] {
            if (isRunning())
                quit();
        });
    });
    process_ = desktop_.loop().beginProcess();
    delegate_ = std::make_shared<TovelinAppDelegate>();
    application->setDelegate(delegate_);
    delegate_->launchApplication();
}

std::shared_ptr<MenuBarManager> TovelinProcess::managerPointer() const {
    return delegate_ ? platform::Registry::find<MenuBarManager>() : nullptr;
}

void TovelinProcess::quit() {
    if (delegate_)
        delegate_->terminateApplication();
    end();
}

void TovelinProcess::kill() {
    end();
}

void TovelinProcess::end() {
    // Taken before the delegate goes: without one managerPointer() returns null, ended_ would
    // count as expired at once and the wait below would be skipped.
    ended_ = managerPointer();
    delegate_.reset();
    platform::Registry::reset();
    platform::appkit::Application::resetShared();
    // After the instances went, so that a task their destructors spawn ends with the rest.
    desktop_.loop().endProcess(std::exchange(process_, 0));
    if (!ended_.expired())
        desktop_.runUntil([this] { return ended_.expired(); }, 10);
}

}  // namespace tovelin::test
