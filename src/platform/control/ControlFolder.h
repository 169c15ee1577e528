#pragma once
// Where the control sockets live: one folder per user that nobody else can enter, so that only
// the user's own processes ever reach a socket in it (the sockets also check every peer).
//
// The folder is "tovelin" inside $XDG_RUNTIME_DIR when that is set to an absolute path, else
// "/tmp/tovelin-<uid>" (through the process context's "/tmp"). It is created 0700. A folder that
// already stands there is used only when it is a real folder (not a link), owned by this user and
// closed to everyone else; otherwise it is refused, never repaired, since someone else may have
// put it there. Each running Tovelin listens on "tovelin-<pid>.sock" in it. Any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Result.h"

namespace tovelin::platform::control {

/// The folder's path (not created).
std::string controlFolderPath();

/// Why a folder described by `attributes` must not be used by the user `uid`: none when fit.
std::optional<std::string> controlFolderProblem(const std::string& path,
                                                const FileAttributes& attributes,
                                                std::uint32_t uid);

/// The folder, created when missing, checked either way. An unsafeFolder error names what is
/// wrong with it.
Result<std::string> prepareControlFolder();
/// The folder when it exists and is fit; notRunning when it does not exist (nobody ever listened).
Result<std::string> existingControlFolder();

/// "<folder>/tovelin-<pid>.sock".
std::string socketPathFor(const std::string& folder, int processIdentifier);
/// The pid in a socket's file name ("tovelin-123.sock"), none for any other name.
std::optional<int> processIdentifierOfSocketName(std::string_view name);

}  // namespace tovelin::platform::control
