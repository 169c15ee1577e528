#pragma once
// The one door to files. Every read, write, listing and move of the system goes through the
// current `FileSystem`, so a test can make any of them fail with a chosen errno (a read-only
// folder, a full disk, an unreadable file, a move across devices) without chmod, and can see
// which calls were made (the latest `kCallLogCapacity` of them: the application runs for days).
//
// Paths are plain absolute paths; map "~" and "/tmp" through `ProcessContext::path` first. Every
// operation answers a `Result`: a failure is an `Error` in the "NSPOSIXErrorDomain" whose code is
// the errno, never an exception. All operations may be called from any thread.
#include <sys/types.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Result.h"
#include "platform/runtime/Time.h"

namespace tovelin::platform {

enum class FileOperation {
    read,             // readFile
    write,            // writeFile, atomic or not
    createDirectory,  // createDirectory
    list,             // contentsOfDirectory
    remove,           // removeItem
    copy,             // copyItem (source and destination)
    move,             // moveItem's rename (source and destination)
    trash,            // trashItem
    stat,             // attributesOfItem, fileExists, isExecutableFile
    readLink,         // destinationOfSymbolicLink, resolvingSymbolicLinks
    openForAppend,    // openForAppend
    append,           // AppendFile::write
    setPermissions,   // setPermissions
};

/// "read", "write", "createDirectory", …
const char* operationName(FileOperation operation);

struct FileCall {
    FileOperation operation;
    std::string path;
    std::string destination;  // copy, move and trash: where to; empty otherwise
    bool operator==(const FileCall&) const = default;
};

enum class FileType { regular, directory, symbolicLink, socket, other };

/// What lstat tells about an item; a symbolic link is described itself, never its target.
struct FileAttributes {
    FileType type = FileType::other;
    std::uint64_t size = 0;
    unsigned permissions = 0;  // the mode's permission bits, 0o777
    Date modificationDate;
    std::uint32_t ownerIdentifier = 0;  // the owning user's uid
};

struct WriteOptions {
    /// Write a temporary file in the same folder, flush, fsync and rename it over the target, so
    /// a failure at any step leaves the previous file as it was. The temporary file is named
    /// ".<name>.tovelin-<pid>-<n>" beside the target; a process killed half-way leaves it behind
    /// (see `removeAbandonedTemporaryFiles`).
    bool atomically = true;
    /// Permissions of a newly created file (before the umask); an existing file's atomic
    /// replacement takes these too.
    unsigned permissions = 0644;
    /// Where an atomic write makes its temporary file instead of beside the target: a folder the
    /// program sweeps at its start, for a target in a folder nobody sweeps (an export into a
    /// folder of the user's choice), so a kill half-way leaves nothing behind there. Beside the
    /// target after all when the rename cannot reach it from there (another file system).
    std::optional<std::string> temporaryFolder = std::nullopt;
};

struct AppendOptions {
    /// Create a missing file with these permissions (before the umask) in the same open, so
    /// nothing can be put in its place between a check and the open; an existing file keeps its
    /// permissions. None: a missing file is ENOENT.
    std::optional<unsigned> createWithPermissions;
};

/// A file opened for appending; closed when destroyed. Obtained from `FileSystem::openForAppend`.
class AppendFile {
  public:
    AppendFile(AppendFile&& other) noexcept;
    AppendFile& operator=(AppendFile&& other) noexcept;
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;
    ~AppendFile();

    /// Appends all of `bytes` at the end of the file.
    Result<void> write(std::string_view bytes);
    void close();

  private:
    friend class FileSystem;
    AppendFile(std::weak_ptr<class FileSystem> owner, int descriptor, std::string path);
    std::weak_ptr<class FileSystem> owner_;
    int descriptor_ = -1;
    std::string path_;
};

/// A failure to inject: every operation `operation` (any operation when nullopt) on a path that
/// starts with `pathPrefix` fails with `code` (EACCES, ENOSPC, EIO, EXDEV, …), `remaining` times
/// (always when negative). A fault on `write` strikes after the temporary file of an atomic write
/// was created and partly written, so it shows what a full disk does half-way.
struct FileFault {
    std::string pathPrefix;
    std::optional<FileOperation> operation;
    int code = 0;
    int remaining = -1;
};

class FileSystem : public std::enable_shared_from_this<FileSystem> {
  public:
    FileSystem() = default;
    FileSystem(const FileSystem&) = delete;
    FileSystem& operator=(const FileSystem&) = delete;

    /// The file system the system uses. A test may install its own or reset this one's faults.
    static std::shared_ptr<FileSystem> current();
    static std::shared_ptr<FileSystem> install(std::shared_ptr<FileSystem> fileSystem);

    /// The whole file.
    Result<std::string> readFile(const std::string& path);
    Result<void> writeFile(const std::string& path, std::string_view bytes,
                           WriteOptions options = {});
    /// Writes `bytes` to the file `relativePath` ("a/b/shot.png": no empty, "." or ".." part)
    /// names below `folder`, creating its missing folders (0755 before the umask) on the way, as
    /// an atomic write does (a temporary file beside it, renamed over it). `folder` is opened as
    /// given; below it no symbolic link is followed: each folder is opened from the one before it,
    /// a link in a folder's place fails (ELOOP or ENOTDIR) before anything is made where it
    /// points, and the rename replaces a link at the file's name instead of writing through it.
    /// Faults: `createDirectory` on each folder made, `write` on the file.
    Result<void> writeFileBeneath(const std::string& folder, const std::string& relativePath,
                                  std::string_view bytes, unsigned permissions = 0644);
    /// Creates the folder and, with `intermediates`, its missing parents, each with `permissions`
    /// (before the umask); with `intermediates` an existing folder is fine, without it EEXIST.
    Result<void> createDirectory(const std::string& path, bool intermediates = true,
                                 unsigned permissions = 0755);
    /// The names in a folder (no "." or ".."), sorted.
    Result<std::vector<std::string>> contentsOfDirectory(const std::string& path);
    /// Removes a file, a link (not its target) or a folder with everything in it. A missing item
    /// is ENOENT.
    Result<void> removeItem(const std::string& path);
    /// Copies a file, link or folder tree. Fails when the source is missing or the target exists.
    Result<void> copyItem(const std::string& from, const std::string& to);
    /// Copies one regular file (anything else is EINVAL) into a temporary file beside `to`,
    /// created exclusively with `permissions` (before the umask) and so never through a link,
    /// then links it into place: `to` appears only whole and never replaces what stands there
    /// (EEXIST). Reads and writes in pieces, so a large file never sits in memory whole.
    Result<void> copyFile(const std::string& from, const std::string& to,
                          unsigned permissions = 0644);
    /// Renames; across devices (EXDEV) copies then removes the source. Fails when the target
    /// exists.
    Result<void> moveItem(const std::string& from, const std::string& to);
    /// Moves the item into the trash folder of the current process context, under a name not
    /// taken yet; answers its path in the trash.
    Result<std::string> trashItem(const std::string& path);

    /// Removes the temporary files that interrupted atomic writes left in `folder` (regular files
    /// named ".<name>.tovelin-<pid>-<n>") whose writing process no longer runs; those of this
    /// process and of running ones stay. Answers the paths removed; fails only when the folder
    /// cannot be listed. A file that cannot be removed is left for the next time.
    Result<std::vector<std::string>> removeAbandonedTemporaryFiles(const std::string& folder);

    /// lstat: the item itself, a symbolic link not followed.
    Result<FileAttributes> attributesOfItem(const std::string& path);
    /// True when something (a dangling link too) is at the path.
    bool fileExists(const std::string& path);
    bool isDirectory(const std::string& path);
    /// The current user may execute the file (access X_OK).
    bool isExecutableFile(const std::string& path);
    /// The text of a symbolic link; EINVAL when the item is not a link.
    Result<std::string> destinationOfSymbolicLink(const std::string& path);
    /// The path with every symbolic link of its existing part resolved; the missing tail is kept.
    Result<std::string> resolvingSymbolicLinks(const std::string& path);
    /// Opens a file for appending in one open that never follows a final symbolic link (ELOOP)
    /// and never blocks: anything but a regular file (a FIFO, a device) is refused (ENXIO for a
    /// FIFO without a reader, else EINVAL), so a file in a shared folder cannot be swapped for
    /// something that stalls or redirects the writer. Without `createWithPermissions` a missing
    /// file is ENOENT.
    Result<AppendFile> openForAppend(const std::string& path, AppendOptions options = {});
    Result<void> setPermissions(const std::string& path, unsigned permissions);

    /// Lexical clean-up: "~" expanded through the current context, "." and ".." removed, repeated
    /// and trailing slashes dropped.
    static std::string standardizePath(std::string_view path);

    void injectFault(FileFault fault);
    void injectFault(std::string pathPrefix, std::optional<FileOperation> operation, int code);
    void clearFaults();
    static constexpr std::size_t kCallLogCapacity = 4096;
    /// The calls since the last clear, oldest first; at most the latest `kCallLogCapacity`.
    std::vector<FileCall> callLog() const;
    void clearCallLog();

  private:
    friend class AppendFile;
    // Records the call and answers the injected failure that applies, if any.
    std::optional<Error> begin(FileOperation operation, const std::string& path,
                               const std::string& destination = {});
    std::optional<Error> faultFor(FileOperation operation, const std::string& path);
    Result<void> writeAtomically(const std::string& path, std::string_view bytes,
                                 unsigned permissions,
                                 const std::optional<std::string>& temporaryFolder);
    Result<void> copyTree(const std::string& from, const std::string& to);

    mutable std::mutex mutex_;
    std::vector<FileFault> faults_;
    std::deque<FileCall> calls_;
};

/// The error of a failed call: "NSPOSIXErrorDomain", `code`, "<what> “<path>”: <strerror>".
Error fileError(int code, std::string_view what, std::string_view path);

}  // namespace tovelin::platform
