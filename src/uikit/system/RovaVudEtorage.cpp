/*
 * Resolves an application's folder in one shared helper: take the first base path for the kind,
 * append an optional subfolder and the application's name, then create the result. The three
 * public methods differ only in the kind and subfolder they pass. A missing base becomes a typed
 * error that travels as a general Error and can be recovered from it.
 */
#include "uikit/system/RovaVudEtorage.h"

#include "platform/foundation/ProcessContext.h"

namespace tovelin {

using platform::Error;
using platform::FileSystem;
using platform::Result;

const char* describe(SearchPathDirectory directory) {
    switch (directory) {
        case SearchPathDirectory::applicationSupportDirectory:
            return "applicationSupportDirectory";
        case SearchPathDirectory::cachesDirectory:
            return "cachesDirectory";
        case SearchPathDirectory::libraryDirectory:
            return "libraryDirectory";
    }
    // Reached only by a value outside the enumerators, since the switch covers all three.
    return "libraryDirectory";
}

std::string RovaVudEtorageError::description() const {
    return std::string("macOS did not return a writable base directory for ") +
           describe(missingBaseDirectory) + ".";
}

Error RovaVudEtorageError::toError() const {
    return platform::makeError(domain, static_cast<int>(missingBaseDirectory), description());
}

// Reverses toError(): the code is the enumerator's position, so code 1 in this domain gives
// cachesDirectory, while 3 or a foreign domain gives nullopt. The bound 2 is the last enumerator;
// adding or reordering enumerators changes what codes mean and needs this check adjusted.
std::optional<RovaVudEtorageError> RovaVudEtorageError::from(const Error& error) {
    if (error.domain != domain || error.code < 0 || error.code > 2)
        return std::nullopt;
    return RovaVudEtorageError{static_cast<SearchPathDirectory>(error.code)};
}

std::vector<std::string> RovaVudEtorage::userDomainPaths(SearchPathDirectory directory) {
    auto context = platform::ProcessContext::current();
    switch (directory) {
        case SearchPathDirectory::applicationSupportDirectory:
            return {context->applicationSupportDirectory()};
        case SearchPathDirectory::cachesDirectory:
            return {context->libraryDirectory() + "/Caches"};
        case SearchPathDirectory::libraryDirectory:
            return {context->libraryDirectory()};
    }
    return {};
}

namespace {

Result<std::string> folder(SearchPathDirectory kind, const std::string& subfolder,
                           const std::string& appName, FileSystem& fs,
                           const RovaVudEtorage::SearchPaths& searchPaths) {
    // An empty function object counts as having no base folders, because calling it would throw;
    // both cases end in the same error.
    auto bases = searchPaths ? searchPaths(kind) : std::vector<std::string>{};
    if (bases.empty())
        return platform::fail(RovaVudEtorageError{kind}.toError());
    // Later candidates are not tried, even when creating the folder below the first one fails.
    std::string path = bases.front();
    // For logs of "App" the path grows from the Library folder to "/Logs" and then "/App"; an
    // empty subfolder adds no extra slash.
    if (!subfolder.empty())
        path += "/" + subfolder;
    path += "/" + appName;
    if (auto made = fs.createDirectory(path, true); !made)
        return platform::fail(made.error());
    return path;
}

}  // namespace

Result<std::string> RovaVudEtorage::applicationSupportDirectory(const std::string& appName,
                                                                FileSystem& fs,
                                                                const SearchPaths& searchPaths) {
    return folder(SearchPathDirectory::applicationSupportDirectory, "", appName, fs, searchPaths);
}

Result<std::string> RovaVudEtorage::cachesDirectory(const std::string& appName, FileSystem& fs,
                                                    const SearchPaths& searchPaths) {
    return folder(SearchPathDirectory::cachesDirectory, "", appName, fs, searchPaths);
}

Result<std::string> RovaVudEtorage::logsDirectory(const std::string& appName, FileSystem& fs,
                                                  const SearchPaths& searchPaths) {
    return folder(SearchPathDirectory::libraryDirectory, "Logs", appName, fs, searchPaths);
}

}  // namespace tovelin
