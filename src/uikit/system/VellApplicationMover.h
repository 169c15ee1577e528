#pragma once
// The offer, at launch, to install the application into an Applications folder when it runs from
// anywhere else (the Downloads folder, a mounted disk image). The bundle is copied, never moved:
// the copy is staged next to the destination under a hidden name, an older copy at the
// destination is set aside and put back when the final move fails, so the destination never
// holds a half-written bundle; then the installed copy is opened (told not to offer again) and
// this process terminates once the opening succeeded.
//
// The launch handler calls `moveToApplicationsIfNeeded` before it creates anything else and stops
// its launch when it returns true. Main thread; the alerts are modal. Paths are the system's own
// (VellInstallLocation.h says where they lie on disk); every file operation goes through the
// current file system.
#include <map>
#include <string>
#include <vector>

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Result.h"

namespace tovelin {

struct VellApplicationMover {
    /// The texts of the offer; "{appName}" in `informativeText` becomes the bundle name.
    struct Prompt {
        std::string messageText;
        std::string informativeText;
        std::string moveButtonTitle;
        std::string cancelButtonTitle;
    };

    struct DestinationCandidate {
        std::string url;  // "file://" URL of the destination bundle, a folder
        bool isUserApplicationsFolder = false;
        std::string path() const;
        bool operator==(const DestinationCandidate&) const = default;
    };

    static constexpr const char* skipEnvironmentKey = "ROVAVUDE_SKIP_MOVE_TO_APPLICATIONS";
    static constexpr const char* skipArgument = "--vell-skip-app-move";

    /// True when a copy was installed and its opening requested: the caller stops its launch and
    /// this process terminates once the copy is open. False when skipped, already installed,
    /// declined or failed.
    static bool moveToApplicationsIfNeeded(const Prompt& prompt);

    /// The environment value "1" exactly, or the argument anywhere.
    static bool isSkipRequested(const std::map<std::string, std::string>& environment,
                                const std::vector<std::string>& arguments);

    /// The system folder first, then the user's own (which may have to be created).
    static std::vector<DestinationCandidate> destinationCandidates(
        const std::string& appBundleName, const std::string& homeDirectory,
        const std::string& systemApplicationsPath = "/Applications");

    /// Copies the bundle to the destination through a staging copy; the failing operation's error
    /// when it could not, with the destination as it was.
    static platform::Result<void> install(const std::string& from, const std::string& to,
                                          const std::string& bundleName,
                                          platform::FileSystem& fileSystem);

    /// Opens the installed copy (activated, with the skip argument) and terminates this process
    /// once that succeeded; tells the user where the copy is when it did not.
    static void relaunch(const std::string& installedPath, const std::string& bundleName);
};

}  // namespace tovelin
