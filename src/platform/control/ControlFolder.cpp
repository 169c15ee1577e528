/*
 * Works out where the user's control folder is, decides whether it may be used, and converts
 * between pids and socket file names. prepareControlFolder and existingControlFolder differ only
 * in whether they try to create the folder; both end in checkedFolder, so no path is handed out
 * without its attributes having passed controlFolderProblem.
 */
#include "platform/control/ControlFolder.h"

#include <fmt/core.h>

#include <cerrno>

#include "platform/control/ControlProtocol.h"
#include "platform/control/ControlSocket.h"
#include "platform/foundation/ProcessContext.h"

namespace tovelin::platform::control {

namespace {

constexpr std::string_view kSocketPrefix = "tovelin-";
constexpr std::string_view kSocketSuffix = ".sock";

Result<std::string> checkedFolder(const std::string& path) {
    auto attributes = FileSystem::current()->attributesOfItem(path);
    if (!attributes) {
        // A missing folder gets its own code because discoverInstances turns notRunning into an
        // empty list, while any other failure to read the attributes is reported as an error.
        if (attributes.error().code == ENOENT) {
            return fail(controlError(ControlErrorCode::notRunning,
                                     fmt::format("The folder “{}” does not exist.", path)));
        }
        return fail(controlError(ControlErrorCode::unsafeFolder, attributes.error().description()));
    }
    if (auto problem = controlFolderProblem(path, *attributes, currentUserIdentifier())) {
        return fail(controlError(ControlErrorCode::unsafeFolder, *problem));
    }
    return path;
}

}  // namespace

std::string controlFolderPath() {
    const auto context = ProcessContext::current();
    const auto runtime = context->environmentValue("XDG_RUNTIME_DIR");
    // The emptiness test must come before front(), which is undefined on an empty string.
    if (runtime && !runtime->empty() && runtime->front() == '/') {
        return FileSystem::standardizePath(*runtime) + "/tovelin";
    }
    return context->path("/tmp/tovelin-" + std::to_string(currentUserIdentifier()));
}

std::optional<std::string> controlFolderProblem(const std::string& path,
                                                const FileAttributes& attributes,
                                                std::uint32_t uid) {
    if (attributes.type == FileType::symbolicLink) {
        return fmt::format("The control folder “{}” is a symbolic link.", path);
    }
    if (attributes.type != FileType::directory) {
        return fmt::format("The control folder “{}” is not a folder.", path);
    }
    if (attributes.ownerIdentifier != uid) {
        return fmt::format("The control folder “{}” belongs to another user (uid {}).", path,
                           attributes.ownerIdentifier);
    }
    // Any permission bit for group or others disqualifies the folder: 0750 & 077 leaves 050 and is
    // refused, 0700 leaves 0 and passes.
    if ((attributes.permissions & 077u) != 0) {
        return fmt::format("The control folder “{}” is open to other users (mode {:04o}).", path,
                           attributes.permissions);
    }
    return std::nullopt;
}

Result<std::string> prepareControlFolder() {
    const std::string path = controlFolderPath();
    auto created = FileSystem::current()->createDirectory(path, false, 0700);
    // EEXIST is no failure here, since a folder left from an earlier run is normal; the check
    // below decides whether what stands there is fit.
    if (!created && created.error().code != EEXIST) {
        return fail(controlError(ControlErrorCode::unsafeFolder, created.error().description()));
    }
    return checkedFolder(path);
}

Result<std::string> existingControlFolder() {
    return checkedFolder(controlFolderPath());
}

std::string socketPathFor(const std::string& folder, int processIdentifier) {
    return fmt::format("{}/{}{}{}", folder, kSocketPrefix, processIdentifier, kSocketSuffix);
}

std::optional<int> processIdentifierOfSocketName(std::string_view name) {
    // The length test keeps prefix and suffix from overlapping and leaves at least one character
    // between them. "tovelin-123.sock" has 16 characters, 8 and 5 of them fixed, so three remain
    // as digits.
    if (name.size() <= kSocketPrefix.size() + kSocketSuffix.size() ||
        name.substr(0, kSocketPrefix.size()) != kSocketPrefix ||
        name.substr(name.size() - kSocketSuffix.size()) != kSocketSuffix) {
        return std::nullopt;
    }
    const std::string_view digits = name.substr(
        kSocketPrefix.size(), name.size() - kSocketPrefix.size() - kSocketSuffix.size());
    // Nine digits at most keep the sum below within an int (999999999 is less than 2147483647).
    // Refusing a leading zero gives each pid a single spelling and rules out pid 0, which kill()
    // would take as the caller's process group.
    if (digits.empty() || digits.size() > 9 || digits.front() == '0') {
        return std::nullopt;
    }
    int pid = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        pid = pid * 10 + (c - '0');
    }
    return pid;
}

}  // namespace tovelin::platform::control
