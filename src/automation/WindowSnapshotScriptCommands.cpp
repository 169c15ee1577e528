/*
 * Every command first turns its direct parameter into an allowed path through
 * `snapshotPathArgument`, and stops with the failure already set when that gives none. The
 * capturing commands then wait for the window's owner and pass its yes or no to `answer`; the
 * queuing ones hand the path to a task that sleeps before it asks the owner.
 */
#include "automation/WindowSnapshotScriptCommands.h"

#include "app/MenuBarManager.h"
#include "app/TovelinSettingsWindow.h"
#include "automation/ScriptSnapshotPathPolicy.h"
#include "browse/SearchWindowController.h"
#include "settingsui/MenuBarAppearanceService.h"

namespace tovelin {

namespace {

constexpr double kSettingsSnapshotDeadline = 20;
constexpr double kQueuedSnapshotDelay = 0.7;

constexpr const char* kBrowsePanelFailed =
    "Browse panel snapshot failed. Make sure the panel is visible first.";
constexpr const char* kSettingsWindowFailed =
    "Settings snapshot failed. Make sure the settings window is visible first.";
constexpr const char* kOverlayFailed =
    "Appearance overlay snapshot failed. Make sure the custom appearance overlay is visible "
    "first.";

// Turns the owner's yes or no into the script's reply: true when the file was written, otherwise
// the sentence set as the command's failure and an empty result.
platform::appkit::ScriptResult answer(TovelinScriptCommand& command, bool written,
                                      const char* failure) {
    if (written)
        return true;
    command.fail(failure);
    return {};
}

// A script that opens a window and queues its picture in one go gives the window this long to
// settle; a cancelled sleep (the program ending) goes on at once, as nothing waits for the answer.
platform::Async<void> settle() {
    bool slept = co_await platform::sleep(platform::seconds(kQueuedSnapshotDelay));
    (void)slept;
}

// The path is a value, not a reference, because the task wakes long after the command that queued
// it has returned.
platform::Async<void> queuedBrowsePanelSnapshot(std::string path) {
    co_await settle();
    SearchWindowController::shared()->writeBrowsePanelSnapshot(path);
}

platform::Async<void> queuedSettingsWindowSnapshot(std::string path) {
    co_await settle();
    bool written = co_await writeSettingsWindowSnapshot(path);
    (void)written;
}

}  // namespace

std::optional<std::string> snapshotPathArgument(TovelinScriptCommand& command) {
    auto text = platform::appkit::scriptText(command.directParameter());
    if (!text) {
        // A missing parameter never reaches the policy's check, so the policy's own error for an
        // empty path is borrowed for its text.
        command.fail(ScriptSnapshotPathPolicy::ValidationError::empty().description());
        return std::nullopt;
    }
    auto path = ScriptSnapshotPathPolicy::validate(*text);
    if (!path) {
        command.fail(ScriptSnapshotPathPolicy::description(path.error()));
        return std::nullopt;
    }
    return *path;
}

platform::appkit::ScriptResult CaptureBrowsePanelSnapshotCommand::performDefaultImplementation() {
    auto path = snapshotPathArgument(*this);
    if (!path)
        return {};
    // The closure may refer to the local `path`, as the hop gives back its result before this
    // method goes on.
    const bool written = onScriptMainThread(
        [&] { return SearchWindowController::shared()->writeBrowsePanelSnapshot(*path); });
    return answer(*this, written, kBrowsePanelFailed);
}

platform::appkit::ScriptResult
CaptureSettingsWindowSnapshotCommand::performDefaultImplementation() {
    auto path = snapshotPathArgument(*this);
    if (!path)
        return {};
    // The writer is a main-thread task that lets the window draw; the command waits for it.
    const bool written = runLoopWait<bool>(kSettingsSnapshotDeadline, [target = *path] {
                             // The closure owns a copy of the path rather than referring to this
                             // call's local. No answer within the deadline counts as not written,
                             // so a timeout gives the same failure as a refused capture.
                             return writeSettingsWindowSnapshot(target);
                         }).value_or(false);
    return answer(*this, written, kSettingsWindowFailed);
}

platform::appkit::ScriptResult
CaptureAppearanceOverlaySnapshotCommand::performDefaultImplementation() {
    auto path = snapshotPathArgument(*this);
    if (!path)
        return {};
    const bool written = onScriptMainThread([&] {
        auto manager = MenuBarManager::shared();
        // Without an appearance service the `&&` stops here and the command fails with the overlay
        // sentence.
        return manager->appearanceService &&
               manager->appearanceService->writeOverlaySnapshot(*path);
    });
    return answer(*this, written, kOverlayFailed);
}

platform::appkit::ScriptResult QueueBrowsePanelSnapshotCommand::performDefaultImplementation() {
    auto path = snapshotPathArgument(*this);
    if (!path)
        return {};
    // A path the policy refuses has failed above, before anything is queued, so the script still
    // hears of that.
    platform::spawn(queuedBrowsePanelSnapshot, std::move(*path));
    return true;
}

platform::appkit::ScriptResult QueueSettingsWindowSnapshotCommand::performDefaultImplementation() {
    auto path = snapshotPathArgument(*this);
    if (!path)
        return {};
    platform::spawn(queuedSettingsWindowSnapshot, std::move(*path));
    return true;
}

}  // namespace tovelin
