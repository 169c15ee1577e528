/*
 * Compares standardized paths against the Applications folders and maps system paths to their
 * place on disk. Both jobs rest on `isWithin`, which matches whole path components.
 */
#include "uikit/system/VellInstallLocation.h"

#include <string_view>

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/ProcessContext.h"

namespace tovelin {

using platform::FileSystem;

namespace {

bool isWithin(std::string_view path, std::string_view folder) {
    // Without this an empty folder would contain every absolute path, as each begins with "/".
    if (folder.empty())
        return false;
    // The slash test stops look-alike names: "/ApplicationsOld/A.app" shares the 13 characters of
    // "/Applications", but the next one is "O".
    return path == folder ||
           (path.size() > folder.size() && path.substr(0, folder.size()) == folder &&
            path[folder.size()] == '/');
}

}  // namespace

bool VellInstallLocation::isInstalledInApplications(const std::string& path,
                                                    const std::string& homeDirectory) {
    std::string standardized = FileSystem::standardizePath(path);
    std::string system = FileSystem::standardizePath("/Applications");
    std::string user = FileSystem::standardizePath(homeDirectory + "/Applications");
    return isWithin(standardized, system) || isWithin(standardized, user);
}

std::string VellInstallLocation::diskPath(const std::string& systemPath) {
    auto context = platform::ProcessContext::current();
    std::string path = FileSystem::standardizePath(systemPath);
    // Paths already under a real folder pass unchanged. This precedes the "/tmp" test so that a
    // home or desktop root lying inside "/tmp" is not mapped again.
    for (const std::string* folder :
         {&context->home, &context->tmp, &context->temporaryDirectory, &context->desktopRoot}) {
        if (isWithin(path, *folder))
            return path;
    }
    if (isWithin(path, "/tmp"))
        return context->path(path);
    return context->desktopPath(path);
}

}  // namespace tovelin
