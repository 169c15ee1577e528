/*
 * Offers to copy the running bundle into an Applications folder, installs it there and hands over
 * to the new copy. `moveToApplicationsIfNeeded` drives the rest: it stops on a skip request or
 * when the bundle is already in place, asks the user, then tries `install` on the candidates in
 * order until one succeeds and passes that path to `relaunch`. Paths stay in the system's form
 * until a file operation needs them, where `diskPath` translates them. The new copy is opened with
 * `skipArgument`, which `isSkipRequested` recognises, so the offer does not repeat there.
 */
#include "uikit/system/VellApplicationMover.h"

#include <memory>
#include <optional>

#include "platform/appkit/Alert.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/Bundle.h"
#include "platform/appkit/RunningApplication.h"
#include "platform/foundation/ProcessContext.h"
#include "platform/foundation/Uuid.h"
#include "platform/runtime/MainLoop.h"
#include "platform/system/Workspace.h"
#include "uikit/system/VellInstallLocation.h"

namespace tovelin {

using platform::FileSystem;
using platform::Result;
namespace appkit = platform::appkit;

namespace {

// Standardizing first drops a trailing slash, so "/Applications/Tovelin.app/" gives "Tovelin.app"
// rather than an empty name.
std::string lastComponent(const std::string& path) {
    std::string p = FileSystem::standardizePath(path);
    auto slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

// "/Applications/Tovelin.app" gives "/Applications", "/Tovelin.app" gives "/" (cutting at position
// 0 would leave an empty string), and a bare name gives ".".
std::string parentOf(const std::string& path) {
    std::string p = FileSystem::standardizePath(path);
    auto slash = p.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : p.substr(0, slash);
}

// The search resumes behind the inserted text, so a replacement that itself contains `what` is not
// expanded again and the loop ends. `what` must not be empty, since an empty string is found at
// every position.
std::string replacingAll(std::string text, const std::string& what, const std::string& with) {
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

void showAlert(const std::string& message, const std::string& informative,
               appkit::AlertStyle style) {
    appkit::Alert alert;
    alert.messageText = message;
    alert.informativeText = informative;
    alert.alertStyle = style;
    alert.addButton("OK");
    alert.runModal();
}

}  // namespace

std::string VellApplicationMover::DestinationCandidate::path() const {
    return FileSystem::standardizePath(appkit::pathFromFileURL(url));
}

bool VellApplicationMover::isSkipRequested(const std::map<std::string, std::string>& environment,
                                           const std::vector<std::string>& arguments) {
    if (auto it = environment.find(skipEnvironmentKey);
        it != environment.end() && it->second == "1")
        return true;
    for (const auto& argument : arguments) {
        if (argument == skipArgument)
            return true;
    }
    return false;
}

std::vector<VellApplicationMover::DestinationCandidate> VellApplicationMover::destinationCandidates(
    const std::string& appBundleName, const std::string& homeDirectory,
    const std::string& systemApplicationsPath) {
    auto folderURL = [](const std::string& path) {
        return "file://" + FileSystem::standardizePath(path) + "/";
    };
    return {{folderURL(systemApplicationsPath + "/" + appBundleName), false},
            {folderURL(homeDirectory + "/Applications/" + appBundleName), true}};
}

Result<void> VellApplicationMover::install(const std::string& from, const std::string& to,
                                           const std::string& bundleName, FileSystem& fs) {
    std::string source = VellInstallLocation::diskPath(from);
    std::string destination = VellInstallLocation::diskPath(to);
    std::string parent = parentOf(destination);
    std::string token = platform::Uuid::random().uuidString();
    // Staging and set-aside copies share the destination's parent, so the later moves are renames
    // within one folder and the long copy happens before the destination is touched. The leading
    // dot hides them, and the random token keeps two attempts from using the same names.
    std::string staging = parent + "/." + bundleName + ".installing-" + token;
    std::string previous = parent + "/." + bundleName + ".previous-" + token;

    (void)fs.removeItem(staging);  // a leftover of an earlier attempt, usually nothing
    if (auto copied = fs.copyItem(source, staging); !copied)
        return copied;
    bool existed = fs.fileExists(destination);
    if (existed) {
        // The old bundle is renamed rather than deleted, because it is the only way back if the
        // next move fails. When even this rename fails, the staged copy is dropped and the old
        // bundle stays.
        if (auto setAside = fs.moveItem(destination, previous); !setAside) {
            (void)fs.removeItem(staging);
            return setAside;
        }
    }
    if (auto placed = fs.moveItem(staging, destination); !placed) {
        // Never leave the destination empty when there was a bundle before.
        if (existed && !fs.fileExists(destination))
            (void)fs.moveItem(previous, destination);
        (void)fs.removeItem(staging);
        return placed;
    }
    // The old bundle goes to the trash only once the new one is in place; before that it is still
    // needed for the rollback.
    if (existed)
        (void)fs.trashItem(previous);  // a failure leaves the hidden copy beside the new bundle
    return {};
}

void VellApplicationMover::relaunch(const std::string& installedPath,
                                    const std::string& bundleName) {
    (void)bundleName;
    // The loop is taken here, on the calling thread, because inside the completion `current()`
    // would be asked on whatever thread that runs on.
    platform::MainLoop* loop = platform::MainLoop::current();
    platform::system::Workspace::OpenConfiguration configuration{true, {skipArgument}};
    platform::system::Workspace::shared().openApplication(
        installedPath, configuration,
        [loop, installedPath](std::optional<appkit::RunningApplication>,
                              std::optional<platform::Error> error) {
            // The completion may come on another thread: the rest runs on the main loop.
            auto finish = [installedPath, failed = error.has_value()] {
                // Terminating only after a successful opening keeps this process alive to show the
                // alert when the new copy did not start.
                if (!failed) {
                    appkit::Application::shared()->terminate();
                    return;
                }
                showAlert(lastComponent(installedPath) + " Was Moved",
                          "Open " + installedPath + " before checking for updates.",
                          appkit::AlertStyle::informational);
            };
            if (loop)
                loop->post(finish);
            else
                finish();
        });
}

bool VellApplicationMover::moveToApplicationsIfNeeded(const Prompt& prompt) {
    auto context = platform::ProcessContext::current();
    if (isSkipRequested(context->environment, context->arguments))
        return false;
    const std::string& bundlePath = context->mainBundle.bundlePath;
    std::string bundleName = lastComponent(bundlePath);
    const std::string& home = context->home;
    if (VellInstallLocation::isInstalledInApplications(bundlePath, home))
        return false;

    auto app = appkit::Application::shared();
    // Brings the application forward first, so that the modal offer does not open behind another
    // application's windows.
    app->activate(/*ignoringOtherApps=*/true);
    appkit::Alert offer;
    offer.messageText = prompt.messageText;
    offer.informativeText = replacingAll(prompt.informativeText, "{appName}", bundleName);
    offer.alertStyle = appkit::AlertStyle::informational;
    offer.addButton(prompt.moveButtonTitle);
    offer.addButton(prompt.cancelButtonTitle);
    // The move button was added first, so it is the first-button response; every other response
    // counts as declining.
    if (offer.runModal() != appkit::ModalResponse::alertFirstButtonReturn)
        return false;

    auto fs = FileSystem::current();
    // A failure on one candidate moves on to the next without an alert: if "/Applications" cannot
    // be written, the user's own folder is tried. The alert below appears only when both have
    // failed.
    for (const auto& candidate : destinationCandidates(bundleName, home)) {
        std::string destination = candidate.path();
        // Only the user's folder is created when missing; the system folder is expected to exist.
        // If creation fails, installing there is not attempted.
        if (candidate.isUserApplicationsFolder &&
            !fs->createDirectory(VellInstallLocation::diskPath(parentOf(destination)), true))
            continue;
        // `install` translates both paths itself, so they are passed in the system's form, unlike
        // the direct file-system calls around it.
        if (!install(bundlePath, destination, bundleName, *fs))
            continue;
        // Checks that the bundle really is on disk before `relaunch`, whose success ends this
        // process.
        if (!fs->fileExists(VellInstallLocation::diskPath(destination)))
            continue;
        relaunch(destination, bundleName);
        return true;
    }
    showAlert("Could Not Move " + bundleName,
              "Move " + bundleName +
                  " to your Applications folder manually, then open it from there before "
                  "checking for updates.",
              appkit::AlertStyle::warning);
    return false;
}

}  // namespace tovelin
