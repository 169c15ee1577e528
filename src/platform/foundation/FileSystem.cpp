/*
 * Carries out file work with POSIX calls and reports failures as errors that carry the errno.
 * Operations pass through begin, which logs the call and may answer an injected fault; composite
 * ones such as trashItem and moveItem call others and so leave several log entries. Atomic writes
 * and copyFile fill a temporary file, sync it and only then give it the target's name. The
 * instance mutex guards the log and the faults and is not held during file work; a separate one
 * guards the installed instance.
 */
#include "platform/foundation/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/foundation/ProcessContext.h"

namespace tovelin::platform {

namespace {

std::mutex fileSystemMutex;
// Null until current() first needs an instance or install() sets one. Installing null makes the
// next current() build a new default.
std::shared_ptr<FileSystem> installedFileSystem;

std::string errnoText(int code) {
    return std::error_code(code, std::generic_category()).message();
}

// "a.txt" gives ".", "/a" gives "/" and "/x/a" gives "/x".
std::string parentOf(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    if (slash == 0) {
        return "/";
    }
    return path.substr(0, slash);
}

// Empty for a path that ends in a slash. trashItem standardizes its path first, so "/x/a/" still
// yields "a" there.
std::string lastComponent(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// For present-day times a double resolves about a quarter of a microsecond, so the nanoseconds
// come out rounded.
Date dateOf(const struct timespec& time) {
    return Date::fromUnix(static_cast<double>(time.tv_sec) + time.tv_nsec / 1e9);
}

FileType typeOf(mode_t mode) {
    if (S_ISREG(mode)) {
        return FileType::regular;
    }
    if (S_ISDIR(mode)) {
        return FileType::directory;
    }
    if (S_ISLNK(mode)) {
        return FileType::symbolicLink;
    }
    if (S_ISSOCK(mode)) {
        return FileType::socket;
    }
    return FileType::other;
}

// Writes all of `bytes`, retrying short writes and interruptions; answers 0 or the errno.
int writeAll(int descriptor, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return 0;
}

// What marks an atomic write's temporary file: ".<name>" + marker + "<pid>-<n>".
constexpr std::string_view kTemporaryMarker = ".tovelin-";

// The name of a new temporary file for `name`: ".<name>" + marker + "<pid>-<n>".
std::string temporaryNameFor(const std::string& name) {
    // For "a.txt" in process 812 the first name is ".a.txt.tovelin-812-0". The atomic counter
    // gives concurrent threads different names, and temporaryFileWriter reads the pid back, so the
    // two must agree on this layout.
    static std::atomic<unsigned> counter{0};
    return "." + name + std::string(kTemporaryMarker) + std::to_string(getpid()) + "-" +
           std::to_string(counter.fetch_add(1));
}

// A fresh temporary file named for `name` in the folder `folder` (an open descriptor, or AT_FDCWD
// with a path prefix), never following a link at its name; answers the descriptor or -1 (errno).
int createTemporaryIn(int folder, const std::string& prefix, const std::string& name,
                      unsigned permissions, std::string& tempName) {
    // EEXIST means the name is taken, perhaps by a leftover of an earlier process with the same
    // pid, so the next counter value is tried. Any other error ends the search at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempName = prefix + temporaryNameFor(name);
        int descriptor =
            ::openat(folder, tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                     static_cast<mode_t>(permissions));
        if (descriptor >= 0 || errno != EEXIST) {
            return descriptor;
        }
    }
    // Callers build their error from errno when they get -1.
    errno = EEXIST;
    return -1;
}

// A fresh name next to the target, so the final rename stays on one device.
int createTemporaryNextTo(const std::string& path, unsigned permissions, std::string& tempPath) {
    return createTemporaryIn(AT_FDCWD, parentOf(path) + "/", lastComponent(path), permissions,
                             tempPath);
}

// Closes a descriptor when it goes.
struct Descriptor {
    int fd = -1;
    explicit Descriptor(int descriptor) : fd(descriptor) {}
    // A copy would close the same number twice, and by the second time it might belong to a file
    // opened elsewhere.
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

// The components of a relative path; none when one is empty, "." or "..".
std::optional<std::vector<std::string>> relativeComponents(std::string_view path) {
    std::vector<std::string> parts;
    while (!path.empty()) {
        const auto slash = path.find('/');
        std::string part(path.substr(0, slash));
        if (part.empty() || part == "." || part == "..") {
            // An absolute path ends here too, because the text before its first slash is empty; so
            // does "a//b".
            return std::nullopt;
        }
        parts.push_back(std::move(part));
        if (slash == std::string_view::npos) {
            break;
        }
        path.remove_prefix(slash + 1);
    }
    if (parts.empty()) {
        return std::nullopt;
    }
    return parts;
}

bool allDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The process that wrote a temporary file of an atomic write, read from its name; none for any
// other name.
std::optional<pid_t> temporaryFileWriter(std::string_view name) {
    if (name.size() < 2 || name.front() != '.') {
        return std::nullopt;
    }
    // The last marker counts, so a target whose own name contains the marker is still read
    // correctly. A position below 2 would leave no name between the dot and the marker.
    const auto marker = name.rfind(kTemporaryMarker);
    if (marker == std::string_view::npos || marker < 2) {
        return std::nullopt;
    }
    const std::string_view tail = name.substr(marker + kTemporaryMarker.size());
    const auto dash = tail.find('-');
    // At most nine digits: every pid, and no overflow.
    if (dash == std::string_view::npos || dash > 9 || !allDigits(tail.substr(0, dash)) ||
        !allDigits(tail.substr(dash + 1))) {
        return std::nullopt;
    }
    const long pid = std::stol(std::string(tail.substr(0, dash)));
    // To kill, a pid of 0 means the caller's whole process group, so it must not reach
    // isProcessRunning.
    if (pid <= 0) {
        return std::nullopt;
    }
    return static_cast<pid_t>(pid);
}

bool isProcessRunning(pid_t pid) {
    if (pid == getpid()) {
        return true;
    }
    // EPERM: it runs, under another user.
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

}  // namespace

const char* operationName(FileOperation operation) {
    switch (operation) {
        case FileOperation::read:
            return "read";
        case FileOperation::write:
            return "write";
        case FileOperation::createDirectory:
            return "createDirectory";
        case FileOperation::list:
            return "list";
        case FileOperation::remove:
            return "remove";
        case FileOperation::copy:
            return "copy";
        case FileOperation::move:
            return "move";
        case FileOperation::trash:
            return "trash";
        case FileOperation::stat:
            return "stat";
        case FileOperation::readLink:
            return "readLink";
        case FileOperation::openForAppend:
            return "openForAppend";
        case FileOperation::append:
            return "append";
        case FileOperation::setPermissions:
            return "setPermissions";
    }
    return "unknown";
}

// ENOENT, for example, gives: Could not read “/x”: No such file or directory.
Error fileError(int code, std::string_view what, std::string_view path) {
    return makeError(
        "NSPOSIXErrorDomain", code,
        std::string(what) + " \u201c" + std::string(path) + "\u201d: " + errnoText(code));
}

// MARK: - AppendFile

AppendFile::AppendFile(std::weak_ptr<FileSystem> owner, int descriptor, std::string path)
    : owner_(std::move(owner)), descriptor_(descriptor), path_(std::move(path)) {}

// The moved-from file is left with -1, so its destructor closes nothing and one object at a time
// owns the descriptor.
AppendFile::AppendFile(AppendFile&& other) noexcept
    : owner_(std::move(other.owner_)),
      descriptor_(std::exchange(other.descriptor_, -1)),
      path_(std::move(other.path_)) {}

AppendFile& AppendFile::operator=(AppendFile&& other) noexcept {
    if (this != &other) {
        // The file held so far is closed before its number is overwritten, or the descriptor would
        // leak.
        close();
        owner_ = std::move(other.owner_);
        descriptor_ = std::exchange(other.descriptor_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

AppendFile::~AppendFile() {
    close();
}

void AppendFile::close() {
    if (descriptor_ >= 0) {
        ::close(descriptor_);
        // Makes a second close, or the destructor, do nothing, and lets write answer EBADF.
        descriptor_ = -1;
    }
}

Result<void> AppendFile::write(std::string_view bytes) {
    // The weak reference lets an open file outlive its FileSystem; after that, writes go on
    // without log entries or faults. The check precedes the descriptor test, so a write to a
    // closed file is logged as well.
    if (auto owner = owner_.lock()) {
        if (auto error = owner->begin(FileOperation::append, path_)) {
            return fail(*error);
        }
    }
    if (descriptor_ < 0) {
        return fail(fileError(EBADF, "Could not append to", path_));
    }
    // After a failure part-way, the bytes already written stay at the end of the file.
    if (int code = writeAll(descriptor_, bytes); code != 0) {
        return fail(fileError(code, "Could not append to", path_));
    }
    return {};
}

// MARK: - FileSystem

std::shared_ptr<FileSystem> FileSystem::current() {
    // Creation happens under the lock, so two first callers get the same instance.
    std::lock_guard lock(fileSystemMutex);
    if (!installedFileSystem) {
        installedFileSystem = std::make_shared<FileSystem>();
    }
    return installedFileSystem;
}

std::shared_ptr<FileSystem> FileSystem::install(std::shared_ptr<FileSystem> fileSystem) {
    std::lock_guard lock(fileSystemMutex);
    // The previous instance goes back to the caller, who can reinstall it later; it is null if
    // none had been made.
    auto previous = std::move(installedFileSystem);
    installedFileSystem = std::move(fileSystem);
    return previous;
}

void FileSystem::injectFault(FileFault fault) {
    std::lock_guard lock(mutex_);
    faults_.push_back(std::move(fault));
}

void FileSystem::injectFault(std::string pathPrefix, std::optional<FileOperation> operation,
                             int code) {
    // A remaining count of -1 is never counted down, so this fault lasts until clearFaults.
    injectFault(FileFault{std::move(pathPrefix), operation, code, -1});
}

void FileSystem::clearFaults() {
    std::lock_guard lock(mutex_);
    faults_.clear();
}

std::vector<FileCall> FileSystem::callLog() const {
    std::lock_guard lock(mutex_);
    return {calls_.begin(), calls_.end()};
}

void FileSystem::clearCallLog() {
    std::lock_guard lock(mutex_);
    calls_.clear();
}

// The caller must hold mutex_, as begin does, because a match may change faults_. The earliest
// injected match wins, and later ones are not used up by the call.
std::optional<Error> FileSystem::faultFor(FileOperation operation, const std::string& path) {
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        if (it->operation && *it->operation != operation) {
            continue;
        }
        // This compares text, not folders: the prefix "/a/b" also strikes "/a/bc", and an empty
        // prefix matches every path.
        if (path.compare(0, it->pathPrefix.size(), it->pathPrefix) != 0) {
            continue;
        }
        // Copied out first, because the erase below invalidates the iterator.
        int code = it->code;
        // With remaining at 2, the second match brings it to 0 and removes the fault. Zero or a
        // negative count from the start means no limit.
        if (it->remaining > 0 && --it->remaining == 0) {
            faults_.erase(it);
        }
        return fileError(
            code, std::string("Injected failure of ") + operationName(operation) + " at", path);
    }
    return std::nullopt;
}

std::optional<Error> FileSystem::begin(FileOperation operation, const std::string& path,
                                       const std::string& destination) {
    std::lock_guard lock(mutex_);
    // The log keeps the latest calls: at capacity the oldest entry makes room.
    if (calls_.size() >= kCallLogCapacity) {
        calls_.pop_front();
    }
    // Logged before the faults are consulted, so calls that fail by injection appear in the log
    // too.
    calls_.push_back(FileCall{operation, path, destination});
    if (auto error = faultFor(operation, path)) {
        return error;
    }
    // A fault on the source wins; one on the destination is looked for, and counted down, only
    // when the source has none.
    if (!destination.empty()) {
        return faultFor(operation, destination);
    }
    return std::nullopt;
}

Result<std::string> FileSystem::readFile(const std::string& path) {
    if (auto error = begin(FileOperation::read, path)) {
        return fail(*error);
    }
    int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        return fail(fileError(errno, "Could not read", path));
    }
    struct stat info {};
    // A folder can be opened read-only, so it is recognised here and reported as EISDIR.
    if (::fstat(descriptor, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(descriptor);
        return fail(fileError(EISDIR, "Could not read", path));
    }
    std::string contents;
    char buffer[65536];
    for (;;) {
        ssize_t count = ::read(descriptor, buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            // Saved first, because close may overwrite errno.
            int code = errno;
            ::close(descriptor);
            return fail(fileError(code, "Could not read", path));
        }
        // Reading goes on until the end of the file instead of relying on st_size, so files that
        // grow or report a size of 0 are read whole.
        if (count == 0) {
            break;
        }
        contents.append(buffer, static_cast<size_t>(count));
    }
    ::close(descriptor);
    return contents;
}

Result<void> FileSystem::writeFile(const std::string& path, std::string_view bytes,
                                   WriteOptions options) {
    // The fault is held back rather than returned at once, so that an injected failure leaves the
    // same traces as a real one: an untouched target for an atomic write, half a file for a plain
    // one.
    auto injected = begin(FileOperation::write, path);
    if (options.atomically) {
        if (injected) {
            // The failure strikes half-way through the temporary file, which is then dropped.
            std::string tempPath;
            int descriptor = createTemporaryNextTo(path, options.permissions, tempPath);
            if (descriptor >= 0) {
                writeAll(descriptor, bytes.substr(0, bytes.size() / 2));
                ::close(descriptor);
                ::unlink(tempPath.c_str());
            }
            return fail(*injected);
        }
        return writeAtomically(path, bytes, options.permissions, options.temporaryFolder);
    }
    // Once this open succeeds the old contents are gone, and a later failure does not bring them
    // back. The permissions apply only to a newly created file, less the umask.
    int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                            static_cast<mode_t>(options.permissions));
    if (descriptor < 0) {
        return fail(injected ? *injected : fileError(errno, "Could not write", path));
    }
    if (injected) {
        // A plain write that fails half-way leaves half a file, as it would on a full disk.
        writeAll(descriptor, bytes.substr(0, bytes.size() / 2));
        ::close(descriptor);
        return fail(*injected);
    }
    int code = writeAll(descriptor, bytes);
    // close can report a write error that was delayed until then; an earlier error takes
    // precedence.
    if (::close(descriptor) != 0 && code == 0) {
        code = errno;
    }
    if (code != 0) {
        return fail(fileError(code, "Could not write", path));
    }
    return {};
}

// The order is write, fsync, close, rename, so the path holds either the old file or the complete
// new one, and the data is synced before the name points to it. The temporary folder is only a
// first choice: if no file can be made there, or the rename fails with EXDEV because it lies on
// another device, the write starts over next to the target. That second run passes no folder, so
// it cannot repeat again.
Result<void> FileSystem::writeAtomically(const std::string& path, std::string_view bytes,
                                         unsigned permissions,
                                         const std::optional<std::string>& temporaryFolder) {
    std::string tempPath;
    int descriptor = createTemporaryIn(AT_FDCWD, temporaryFolder.value_or(parentOf(path)) + "/",
                                       lastComponent(path), permissions, tempPath);
    if (descriptor < 0) {
        if (temporaryFolder) {
            return writeAtomically(path, bytes, permissions, std::nullopt);
        }
        return fail(fileError(errno, "Could not write", path));
    }
    int code = writeAll(descriptor, bytes);
    if (code == 0 && ::fsync(descriptor) != 0) {
        code = errno;
    }
    if (::close(descriptor) != 0 && code == 0) {
        code = errno;
    }
    if (code == 0 && ::rename(tempPath.c_str(), path.c_str()) != 0) {
        code = errno;
    }
    if (code != 0) {
        ::unlink(tempPath.c_str());
        if (temporaryFolder && code == EXDEV) {
            return writeAtomically(path, bytes, permissions, std::nullopt);
        }
        return fail(fileError(code, "Could not write", path));
    }
    // The rename itself reaches the disk with the folder's entry.
    int folder = ::open(parentOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return {};
}

// For "a/b/c.txt" the walk opens or makes a, then b, holding one folder descriptor at a time, and
// puts c.txt into b through a temporary file and a rename. Links are refused only beneath the
// given folder; the folder's own path may contain them.
Result<void> FileSystem::writeFileBeneath(const std::string& folder,
                                          const std::string& relativePath, std::string_view bytes,
                                          unsigned permissions) {
    const std::string target = folder + "/" + relativePath;
    auto parts = relativeComponents(relativePath);
    if (!parts) {
        return fail(fileError(EINVAL, "Could not write", target));
    }
    Descriptor current(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (current.fd < 0) {
        return fail(fileError(errno, "Could not write", target));
    }
    // Each folder is opened from the one before it and never through a link: a folder swapped
    // for a link meanwhile stops the walk (ELOOP, or ENOTDIR for a link to a file) before anything
    // is made where it points.
    std::string walked = folder;
    const int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    // Stops before the last component, the file's name; with a single component the loop does not
    // run.
    for (std::size_t i = 0; i + 1 < parts->size(); ++i) {
        const std::string& part = (*parts)[i];
        walked += "/" + part;
        int next = ::openat(current.fd, part.c_str(), kFolderFlags);
        if (next < 0 && errno == ENOENT) {
            // A missing folder gets its own log entry and can meet its own fault; folders that
            // exist add nothing to the log.
            if (auto error = begin(FileOperation::createDirectory, walked)) {
                return fail(*error);
            }
            // EEXIST means the name appeared since the openat. The next openat decides whether it
            // is a real folder.
            if (::mkdirat(current.fd, part.c_str(), 0755) != 0 && errno != EEXIST) {
                return fail(fileError(errno, "Could not create the folder", walked));
            }
            next = ::openat(current.fd, part.c_str(), kFolderFlags);
        }
        if (next < 0) {
            return fail(fileError(errno, "Could not write", target));
        }
        ::close(std::exchange(current.fd, next));
    }
    const std::string& name = parts->back();
    auto injected = begin(FileOperation::write, target);
    std::string tempName;
    // The empty prefix leaves a bare name, resolved against the folder reached by the walk and not
    // through its path again.
    Descriptor file(createTemporaryIn(current.fd, "", name, permissions, tempName));
    if (file.fd < 0) {
        return fail(fileError(errno, "Could not write", target));
    }
    int code = 0;
    if (injected) {
        // Half the bytes are written as in a failing write; the temporary file is then removed
        // below and the target stays as it was.
        writeAll(file.fd, bytes.substr(0, bytes.size() / 2));
    } else {
        code = writeAll(file.fd, bytes);
        if (code == 0 && ::fsync(file.fd) != 0) {
            code = errno;
        }
    }
    // Closed by hand to see the result; the -1 left behind keeps the destructor from closing it
    // again.
    if (::close(std::exchange(file.fd, -1)) != 0 && code == 0) {
        code = errno;
    }
    // The rename replaces whatever has the name, a link included, and never writes through it.
    if (!injected && code == 0 &&
        ::renameat(current.fd, tempName.c_str(), current.fd, name.c_str()) != 0) {
        code = errno;
    }
    if (injected || code != 0) {
        ::unlinkat(current.fd, tempName.c_str(), 0);
        return fail(injected ? *injected : fileError(code, "Could not write", target));
    }
    ::fsync(current.fd);
    return {};
}

Result<void> FileSystem::createDirectory(const std::string& path, bool intermediates,
                                         unsigned permissions) {
    if (auto error = begin(FileOperation::createDirectory, path)) {
        return fail(*error);
    }
    const auto mode = static_cast<mode_t>(permissions & 0777u);
    auto makeOne = [mode](const std::string& folder) -> int {
        if (::mkdir(folder.c_str(), mode) == 0) {
            return 0;
        }
        int code = errno;
        struct stat info {};
        // An existing folder counts as made, even one reached through a link, since stat follows
        // links. A file of that name keeps EEXIST.
        if (code == EEXIST && ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            return 0;
        }
        return code;
    };
    // Without intermediates an existing folder is an error, unlike in makeOne.
    if (!intermediates) {
        if (::mkdir(path.c_str(), mode) != 0) {
            return fail(fileError(errno, "Could not create the folder", path));
        }
        return {};
    }
    std::string standardized = standardizePath(path);
    // The search starts at 1 to pass over the root slash: "/a/b/c" makes "/a" and "/a/b" here, and
    // the whole path after the loop.
    for (size_t slash = standardized.find('/', 1); slash != std::string::npos;
         slash = standardized.find('/', slash + 1)) {
        if (int code = makeOne(standardized.substr(0, slash)); code != 0) {
            return fail(fileError(code, "Could not create the folder", path));
        }
    }
    if (int code = makeOne(standardized); code != 0) {
        return fail(fileError(code, "Could not create the folder", path));
    }
    return {};
}

Result<std::vector<std::string>> FileSystem::contentsOfDirectory(const std::string& path) {
    if (auto error = begin(FileOperation::list, path)) {
        return fail(*error);
    }
    DIR* folder = ::opendir(path.c_str());
    if (folder == nullptr) {
        return fail(fileError(errno, "Could not list the folder", path));
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(folder)) {
        std::string_view name(entry->d_name);
        if (name != "." && name != "..") {
            names.emplace_back(name);
        }
    }
    ::closedir(folder);
    // readdir promises no order; sorting makes the result repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

Result<void> FileSystem::removeItem(const std::string& path) {
    if (auto error = begin(FileOperation::remove, path)) {
        return fail(*error);
    }
    struct stat info {};
    // lstat looks at the link itself, so a link to a folder is unlinked and the folder's contents
    // stay.
    if (::lstat(path.c_str(), &info) != 0) {
        return fail(fileError(errno, "Could not remove", path));
    }
    if (S_ISDIR(info.st_mode)) {
        std::error_code error;
        std::filesystem::remove_all(path, error);
        if (error) {
            return fail(fileError(error.value(), "Could not remove", path));
        }
        return {};
    }
    if (::unlink(path.c_str()) != 0) {
        return fail(fileError(errno, "Could not remove", path));
    }
    return {};
}

// Does no logging and asks for no fault; copyItem does both before calling it.
Result<void> FileSystem::copyTree(const std::string& from, const std::string& to) {
    struct stat info {};
    if (::lstat(from.c_str(), &info) != 0) {
        return fail(fileError(errno, "Could not copy", from));
    }
    // lstat also finds a dangling link, so that counts as an occupied target too.
    if (::lstat(to.c_str(), &info) == 0) {
        return fail(fileError(EEXIST, "Could not copy to", to));
    }
    std::error_code error;
    std::filesystem::copy(
        from, to,
        std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks,
        error);
    if (error) {
        // A half-made copy is worth nothing and would block a retry.
        std::error_code ignored;
        std::filesystem::remove_all(to, ignored);
        return fail(fileError(error.value(), "Could not copy", from));
    }
    return {};
}

// Copies one regular file through a synced temporary that is then linked to the target's name,
// which fails with EEXIST if the name is taken. The temporary name is unlinked either way; after a
// successful link the data lives on under the target's name. Unlike copyItem, it follows a link at
// the source and takes the permissions from its argument.
Result<void> FileSystem::copyFile(const std::string& from, const std::string& to,
                                  unsigned permissions) {
    if (auto error = begin(FileOperation::copy, from, to)) {
        return fail(*error);
    }
    // Non-blocking, so that a FIFO put in the file's place cannot hold the copy up.
    int source = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (source < 0) {
        return fail(fileError(errno, "Could not copy", from));
    }
    struct stat info {};
    // Checked on the open descriptor, so the file examined is the one that gets read.
    if (::fstat(source, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(source);
        return fail(fileError(EINVAL, "Could not copy", from));
    }
    std::string tempPath;
    int target = createTemporaryNextTo(to, permissions, tempPath);
    if (target < 0) {
        int code = errno;
        ::close(source);
        return fail(fileError(code, "Could not copy to", to));
    }
    int code = 0;
    std::string buffer(1 << 20, '\0');
    for (;;) {
        ssize_t got = ::read(source, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            // A count of 0 is the end of the file; only a negative one is an error.
            code = got < 0 ? errno : 0;
            break;
        }
        if ((code = writeAll(target, std::string_view(buffer.data(), static_cast<size_t>(got)))) !=
            0) {
            break;
        }
    }
    ::close(source);
    if (code == 0 && ::fsync(target) != 0) {
        code = errno;
    }
    if (::close(target) != 0 && code == 0) {
        code = errno;
    }
    // A link never replaces what stands at the target, which a rename would.
    if (code == 0 && ::link(tempPath.c_str(), to.c_str()) != 0) {
        code = errno;
    }
    ::unlink(tempPath.c_str());
    if (code != 0) {
        return fail(fileError(code, "Could not copy to", to));
    }
    return {};
}

Result<void> FileSystem::copyItem(const std::string& from, const std::string& to) {
    if (auto error = begin(FileOperation::copy, from, to)) {
        return fail(*error);
    }
    return copyTree(from, to);
}

Result<void> FileSystem::moveItem(const std::string& from, const std::string& to) {
    // An injected EXDEV is not returned but sends the move down the copy-and-remove path, which
    // exercises a cross-device move on a single disk.
    auto injected = begin(FileOperation::move, from, to);
    if (injected && injected->code != EXDEV) {
        return fail(*injected);
    }
    struct stat info {};
    if (::lstat(from.c_str(), &info) != 0) {
        return fail(fileError(errno, "Could not move", from));
    }
    // A rename would silently replace an existing file, so an occupied target is refused
    // beforehand.
    if (::lstat(to.c_str(), &info) == 0) {
        return fail(fileError(EEXIST, "Could not move to", to));
    }
    int code = injected ? EXDEV : 0;
    if (code == 0 && ::rename(from.c_str(), to.c_str()) != 0) {
        code = errno;
    }
    if (code == 0) {
        return {};
    }
    // From here on the copy and the removal pass through begin themselves, so such a move logs
    // move, copy and remove, and faults for any of the three can strike.
    if (code != EXDEV) {
        return fail(fileError(code, "Could not move", from));
    }
    // Across devices a move is a copy followed by the removal of the source; when the removal
    // fails the copy goes again, so the item is never in both places or in neither.
    if (auto copied = copyItem(from, to); !copied) {
        return copied;
    }
    if (auto removed = removeItem(from); !removed) {
        std::error_code ignored;
        std::filesystem::remove_all(to, ignored);
        return removed;
    }
    return {};
}

Result<std::string> FileSystem::trashItem(const std::string& path) {
    std::string trash = ProcessContext::current()->trashDirectory();
    std::string name = lastComponent(standardizePath(path));
    auto dot = name.rfind('.');
    // A dot at the very front starts no extension: ".profile" stays whole, while "notes.txt"
    // splits into "notes" and ".txt".
    std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    std::string extension = dot == std::string::npos || dot == 0 ? "" : name.substr(dot);
    std::string destination = trash + "/" + name;
    struct stat info {};
    // Counts up until a name is free: "notes.txt", then "notes 2.txt", then "notes 3.txt".
    for (int number = 2; ::lstat(destination.c_str(), &info) == 0; ++number) {
        destination = trash + "/" + stem + " " + std::to_string(number) + extension;
    }
    // The destination is settled first, so the log entry shows the name chosen and faults can
    // match it. Creating the trash folder and moving the item are logged separately after this.
    if (auto error = begin(FileOperation::trash, path, destination)) {
        return fail(*error);
    }
    if (::lstat(path.c_str(), &info) != 0) {
        return fail(fileError(errno, "Could not move to the trash", path));
    }
    if (auto made = createDirectory(trash); !made) {
        return fail(made.error());
    }
    if (auto moved = moveItem(path, destination); !moved) {
        return fail(moved.error());
    }
    // The caller needs this path to find the item again, since its name may have gained a number.
    return destination;
}

// Only a failed listing fails the whole call. Files that cannot be examined or removed are passed
// over, and the answer names just those that went.
Result<std::vector<std::string>> FileSystem::removeAbandonedTemporaryFiles(
    const std::string& folder) {
    auto names = contentsOfDirectory(folder);
    if (!names) {
        return fail(names.error());
    }
    std::vector<std::string> removed;
    for (const auto& name : *names) {
        const auto writer = temporaryFileWriter(name);
        // A running writer may still be about to rename its file. A pid since taken by another
        // process also keeps the file until a later call.
        if (!writer || isProcessRunning(*writer)) {
            continue;
        }
        const std::string path = folder + "/" + name;
        auto attributes = attributesOfItem(path);
        // A folder or link that merely has such a name is left alone.
        if (!attributes || attributes->type != FileType::regular) {
            continue;
        }
        if (removeItem(path)) {
            removed.push_back(path);
        }
    }
    return removed;
}

Result<FileAttributes> FileSystem::attributesOfItem(const std::string& path) {
    if (auto error = begin(FileOperation::stat, path)) {
        return fail(*error);
    }
    struct stat info {};
    // Describes a link itself, not what it points to.
    if (::lstat(path.c_str(), &info) != 0) {
        return fail(fileError(errno, "Could not read the attributes of", path));
    }
    FileAttributes attributes;
    attributes.type = typeOf(info.st_mode);
    attributes.size = static_cast<std::uint64_t>(info.st_size);
    // Keeps the permission, setuid, setgid and sticky bits and drops the file type, which has its
    // own field.
    attributes.permissions = static_cast<unsigned>(info.st_mode) & 07777u;
    attributes.modificationDate = dateOf(info.st_mtim);
    attributes.ownerIdentifier = static_cast<std::uint32_t>(info.st_uid);
    return attributes;
}

bool FileSystem::fileExists(const std::string& path) {
    // A bool has no room for an error, so an injected fault reads as absence; the two tests below
    // do the same.
    if (begin(FileOperation::stat, path)) {
        return false;
    }
    struct stat info {};
    // A dangling link exists by this test.
    return ::lstat(path.c_str(), &info) == 0;
}

bool FileSystem::isDirectory(const std::string& path) {
    if (begin(FileOperation::stat, path)) {
        return false;
    }
    struct stat info {};
    // stat follows links, so a link to a folder counts as a folder.
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool FileSystem::isExecutableFile(const std::string& path) {
    if (begin(FileOperation::stat, path)) {
        return false;
    }
    // Tests the real user's right to execute; a folder with search permission passes as well.
    return ::access(path.c_str(), X_OK) == 0;
}

Result<std::string> FileSystem::destinationOfSymbolicLink(const std::string& path) {
    if (auto error = begin(FileOperation::readLink, path)) {
        return fail(*error);
    }
    std::string buffer(256, '\0');
    for (;;) {
        ssize_t length = ::readlink(path.c_str(), buffer.data(), buffer.size());
        if (length < 0) {
            return fail(fileError(errno, "Could not read the link", path));
        }
        // readlink cuts a long target without saying so, and only a length below the buffer's size
        // proves it whole. A result of 256 in 256 bytes is therefore read again with 512.
        if (static_cast<size_t>(length) < buffer.size()) {
            buffer.resize(static_cast<size_t>(length));
            return buffer;
        }
        buffer.resize(buffer.size() * 2);
    }
}

Result<std::string> FileSystem::resolvingSymbolicLinks(const std::string& path) {
    if (auto error = begin(FileOperation::readLink, path)) {
        return fail(*error);
    }
    std::string standardized = standardizePath(path);
    // Refusing relative paths also ensures that going from parent to parent below ends at "/".
    if (standardized.empty() || standardized.front() != '/') {
        return fail(fileError(EINVAL, "Could not resolve", path));
    }
    // Resolve the longest part that exists, then keep the rest as written.
    std::string head = standardized;
    std::string tail;
    // Take "/a/b/c" where only "/a" exists and links to "/x": head shrinks to "/a" while tail
    // grows to "/b/c", and the answer is "/x/b/c".
    for (;;) {
        char resolved[PATH_MAX];
        if (::realpath(head.c_str(), resolved) != nullptr) {
            std::string result = resolved;
            if (!tail.empty()) {
                // A root result is dropped before joining, or the path would begin with two
                // slashes.
                result = (result == "/" ? "" : result) + tail;
            }
            return result;
        }
        // Only a missing part is worth a shorter try; errors such as EACCES or ELOOP end the
        // search.
        if (errno != ENOENT && errno != ENOTDIR) {
            return fail(fileError(errno, "Could not resolve", path));
        }
        if (head == "/") {
            return standardized;
        }
        tail = head.substr(head.rfind('/')) + tail;
        head = parentOf(head);
    }
}

Result<AppendFile> FileSystem::openForAppend(const std::string& path, AppendOptions options) {
    if (auto error = begin(FileOperation::openForAppend, path)) {
        return fail(*error);
    }
    // O_APPEND puts each write at the file's current end, even if others append too. O_NOFOLLOW
    // makes the open fail when the last component is a link.
    int flags = O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    if (options.createWithPermissions) {
        flags |= O_CREAT;
    }
    // Without O_CREAT the mode is ignored, so the 0 has no effect.
    int descriptor = ::open(path.c_str(), flags,
                            static_cast<mode_t>(options.createWithPermissions.value_or(0) & 0777u));
    if (descriptor < 0) {
        return fail(fileError(errno, "Could not open for appending", path));
    }
    struct stat info {};
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(descriptor);
        return fail(fileError(EINVAL, "Could not open for appending", path));
    }
    // Appending to a regular file never blocks; the flag only kept the open from waiting.
    ::fcntl(descriptor, F_SETFL, O_APPEND);
    // The weak reference is empty if no shared_ptr owns this FileSystem; appends then work without
    // log or faults.
    return AppendFile(weak_from_this(), descriptor, path);
}

Result<void> FileSystem::setPermissions(const std::string& path, unsigned permissions) {
    if (auto error = begin(FileOperation::setPermissions, path)) {
        return fail(*error);
    }
    // chmod follows links, so the permissions of a link's target change.
    if (::chmod(path.c_str(), static_cast<mode_t>(permissions & 07777u)) != 0) {
        return fail(fileError(errno, "Could not set the permissions of", path));
    }
    return {};
}

std::string FileSystem::standardizePath(std::string_view path) {
    std::string expanded;
    // Only "~" alone or before a slash stands for the home folder; "~name" stays as written.
    if (!path.empty() && path.front() == '~' && (path.size() == 1 || path[1] == '/')) {
        expanded = ProcessContext::current()->home + std::string(path.substr(1));
    } else {
        expanded = std::string(path);
    }
    // Empty input stays empty, whereas a path that cancels out, such as "a/..", becomes ".".
    if (expanded.empty()) {
        return expanded;
    }
    bool absolute = expanded.front() == '/';
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= expanded.size()) {
        size_t slash = expanded.find('/', start);
        if (slash == std::string::npos) {
            slash = expanded.size();
        }
        std::string part = expanded.substr(start, slash - start);
        start = slash + 1;
        if (part.empty() || part == ".") {
            continue;
        }
        // Works on the text alone and looks up no links. At the root ".." vanishes, so "/../a"
        // becomes "/a"; at the front of a relative path it is kept, so "../a" stays.
        if (part == "..") {
            if (!parts.empty() && parts.back() != "..") {
                parts.pop_back();
            } else if (!absolute) {
                parts.push_back(part);
            }
            continue;
        }
        parts.push_back(std::move(part));
    }
    std::string result = absolute ? "/" : "";
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            result += '/';
        }
        result += parts[i];
    }
    return result.empty() ? "." : result;
}

}  // namespace tovelin::platform
