#pragma once
// An application's own folder under the user's Application Support, Caches or Logs folder, made
// (with any missing parent) when it is asked for; an existing folder is fine. The base folder
// comes from the file manager's user-domain search paths, which may return none:
// `RovaVudEtorageError` says so. No shared state; any thread, any file system.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Result.h"

namespace tovelin {

enum class SearchPathDirectory { applicationSupportDirectory, cachesDirectory, libraryDirectory };
/// The kind's own name ("applicationSupportDirectory").
const char* describe(SearchPathDirectory directory);

struct RovaVudEtorageError {
    static constexpr const char* domain = "RovaVudEtorageError";
    SearchPathDirectory missingBaseDirectory;

    std::string description() const;
    platform::Error toError() const;
    /// The storage error an `Error` carries, if it is one.
    static std::optional<RovaVudEtorageError> from(const platform::Error& error);
    bool operator==(const RovaVudEtorageError&) const = default;
};

struct RovaVudEtorage {
    /// The user-domain folders of a kind, first preferred (the file manager's search paths).
    using SearchPaths = std::function<std::vector<std::string>(SearchPathDirectory)>;
    /// The process context's Library folders.
    static std::vector<std::string> userDomainPaths(SearchPathDirectory directory);

    static platform::Result<std::string> applicationSupportDirectory(
        const std::string& appName, platform::FileSystem& fileSystem,
        const SearchPaths& searchPaths = &userDomainPaths);
    static platform::Result<std::string> cachesDirectory(
        const std::string& appName, platform::FileSystem& fileSystem,
        const SearchPaths& searchPaths = &userDomainPaths);
    /// "Logs/<appName>" inside the Library folder.
    static platform::Result<std::string> logsDirectory(
        const std::string& appName, platform::FileSystem& fileSystem,
        const SearchPaths& searchPaths = &userDomainPaths);
};

}  // namespace tovelin
