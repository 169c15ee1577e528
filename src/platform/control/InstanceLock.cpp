/*
 * Opens the lock file, takes an exclusive flock on it without waiting, then replaces its content
 * with this process's pid and a newline. The open descriptor is the lock: the object owns it from
 * the end of acquire until its destructor, and a failure after the open closes it before
 * returning. When the lock is already held, the file is read through a second descriptor to put
 * the holder's pid in the refusal.
 */
#include "platform/control/InstanceLock.h"

#include <fcntl.h>
#include <fmt/core.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/control/ControlProtocol.h"
#include "platform/foundation/FileSystem.h"

namespace tovelin::platform::control {

namespace {

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    // "/a/b" gives "/a"; "/b" and a bare "b" both give "/".
    return slash == std::string::npos || slash == 0 ? "/" : path.substr(0, slash);
}

Error lockError(int code, const std::string& path) {
    return controlError(
        ControlErrorCode::lockFailed,
        fmt::format("Could not take the instance lock “{}”: {}", path, std::strerror(code)));
}

}  // namespace

InstanceLock::InstanceLock(int descriptor, std::string path)
    : descriptor_(descriptor), path_(std::move(path)) {}

InstanceLock::~InstanceLock() {
    ::close(descriptor_);  // lets the lock go
}

Result<std::unique_ptr<InstanceLock>> InstanceLock::acquire(const std::string& path) {
    (void)FileSystem::current()->createDirectory(folderOf(path), true, 0700);
    // Never through a link: whoever put one there would choose the file we lock and write.
    const int descriptor =
        ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
    if (descriptor < 0)
        return fail(lockError(errno, path));
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        // Saved at once, since close may overwrite errno.
        const int code = errno;
        ::close(descriptor);
        if (code != EWOULDBLOCK)
            return fail(lockError(code, path));
        const auto holder = holderOf(path);
        return fail(controlError(
            ControlErrorCode::instanceLocked,
            holder ? fmt::format("Another Tovelin (pid {}) runs on this home: it holds “{}”.",
                                 *holder, path)
                   : fmt::format("Another Tovelin runs on this home: it holds “{}”.", path)));
    }
    const std::string pid = fmt::format("{}\n", ::getpid());
    // Reached only with the lock held, so a running holder's pid is never cut away.
    if (::ftruncate(descriptor, 0) != 0 ||
        ::pwrite(descriptor, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
        const int code = errno;
        ::close(descriptor);
        return fail(lockError(code, path));
    }
    return std::unique_ptr<InstanceLock>(new InstanceLock(descriptor, path));
}

std::optional<int> InstanceLock::holderOf(const std::string& path) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY);
    if (descriptor < 0)
        return std::nullopt;
    char text[16] = {};
    const ssize_t count = ::read(descriptor, text, sizeof text - 1);
    ::close(descriptor);
    int pid = 0;
    ssize_t i = 0;
    // Nine digits at most, so the sum stays within an int: 999999999 is below 2147483647.
    for (; i < count && i < 9 && text[i] >= '0' && text[i] <= '9'; ++i)
        pid = pid * 10 + (text[i] - '0');
    // The newline proves the number is whole: "123\n" gives 123, while "123", "0\n", an empty file
    // or a failed read gives none.
    if (i == 0 || pid <= 0 || i >= count || text[i] != '\n')
        return std::nullopt;
    return pid;
}

}  // namespace tovelin::platform::control
