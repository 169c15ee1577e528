#pragma once
// Whether a bundle lies in an Applications folder: the system's "/Applications" or the user's
// own "~/Applications", sub-folders included. The move into Applications, the start-at-login
// rules and the update eligibility all ask it. Pure; any thread.
//
// Paths here are the system's own ("/Applications/Tovelin.app"); `diskPath` says where such a path
// lies on this machine: paths outside HOME and the temporary folders live below the simulated
// desktop's root folder.
#include <string>

namespace tovelin {

struct VellInstallLocation {
    /// Both sides standardized (tilde, "." and "..", trailing slash); the path equals either
    /// folder or begins with it followed by "/". Case-sensitive.
    static bool isInstalledInApplications(const std::string& path,
                                          const std::string& homeDirectory);

    /// The file-system path of a path the system names.
    static std::string diskPath(const std::string& systemPath);
};

}  // namespace tovelin
