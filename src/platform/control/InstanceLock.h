#pragma once
// The lock that keeps a second Tovelin off a home it already runs on, whatever becomes of the
// control folder (refused as unsafe, or too deep for a socket's path): an advisory lock (flock)
// on one file, which the system lets go of when its holder ends, however it ends, so a killed
// holder never leaves it held. The file holds the holder's pid, for the words of a refusal only;
// it is never removed, since a launch that removed it could lock a new file beside a holder of
// the old one. Taken on the open file, so a second lock of the same path fails even within one
// process. Any thread; the lock is let go of when its object is destroyed.
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Result.h"

namespace tovelin::platform::control {

class InstanceLock {
  public:
    /// Takes the lock of the file at `path`, made (0600, its folders too) when missing, and
    /// writes this process's pid in it. An instanceLocked error, naming the holder's pid when
    /// the file tells it, while another holds it; lockFailed when the file cannot be had (a link
    /// stands there, or the folder cannot be written).
    static Result<std::unique_ptr<InstanceLock>> acquire(const std::string& path);
    /// The pid the file at `path` names; none when it names none. Its holder may have ended.
    static std::optional<int> holderOf(const std::string& path);

    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    const std::string& path() const { return path_; }

  private:
    InstanceLock(int descriptor, std::string path);
    int descriptor_;
    std::string path_;
};

}  // namespace tovelin::platform::control
