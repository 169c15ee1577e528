#pragma once
// One Tovelin per home: the instance lock of this process (platform/control/InstanceLock.h),
// "instance.lock" beside the settings in "~/Library/Application Support/Tovelin". Instances find
// one another through their control sockets, but a home whose control folder is refused, or
// whose socket path is too long, has none: the lock holds all the same.
//
// The process entry takes it before anything of the application starts. While another instance
// holds it, a launch goes on only when it can hand over to that instance (its control socket
// answers, and the mode runs the handoff); the handoff then yields, or the launch takes the lock
// once the instance it replaces has ended. A launch that cannot hold it never completes: it says
// why, ends, and the process exits with status 1 (`refusal`). Held until the process ends; the
// registry's reset lets it go. Main thread.
#include <memory>
#include <optional>
#include <string>

#include "platform/control/InstanceLock.h"
#include "platform/foundation/Result.h"
#include "platform/runtime/Task.h"

namespace tovelin {

class TovelinInstanceLock {
  public:
    static std::shared_ptr<TovelinInstanceLock> shared();
    /// The lock file's path below the home of the process context.
    static std::string path();

    bool isHeld() const { return lock_ != nullptr; }
    /// Holds the lock (at once when it is held already); the error says who holds it.
    platform::Result<void> take();
    /// `take`, tried again every 0.1 s until it holds or `seconds` pass: an instance asked to
    /// quit lets the lock go as it ends.
    static platform::Async<platform::Result<void>> takeWithin(double seconds);

    /// Before the launch: none when this process holds the lock, or when the instance holding it
    /// answers on its control socket and `mayHandOver` (the handoff will decide); otherwise why
    /// this launch must not start.
    std::optional<std::string> refusalBeforeLaunch(bool mayHandOver);

    /// Why this launch ended without starting; none while it did not.
    const std::optional<std::string>& refusal() const { return refusal_; }
    void refuse(std::string reason) { refusal_ = std::move(reason); }

  private:
    std::unique_ptr<platform::control::InstanceLock> lock_;
    std::optional<std::string> refusal_;
};

}  // namespace tovelin
