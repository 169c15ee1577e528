#pragma once
// A running application (NSRunningApplication): a handle onto a process of the desktop, found by
// pid, by bundle identifier (system order; the first is "the first application") or as our own.
// Its reads are live; after the application quits they keep its last values and `isTerminated`
// is true, while a lookup by its pid finds nothing. The icon is one object per process, so two
// handles of one application compare their icons equal by identity. `terminate` is the polite
// request an application may refuse. Any thread.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Image.h"
#include "platform/runtime/Time.h"

namespace tovelin::platform::desktop {
class Desktop;
struct ProcessInfo;
}  // namespace tovelin::platform::desktop

namespace tovelin::platform::appkit {

/// NSApplication.ActivationPolicy numbers.
enum class ApplicationActivationPolicy : int { regular = 0, accessory = 1, prohibited = 2 };

/// Activation options with the platform's bit values.
namespace ApplicationActivationOptions {
inline constexpr unsigned activateAllWindows = 1u << 0;
inline constexpr unsigned activateIgnoringOtherApps = 1u << 1;
}  // namespace ApplicationActivationOptions

class RunningApplication {
  public:
    /// Our own process.
    static RunningApplication current();
    static std::optional<RunningApplication> withProcessIdentifier(int pid);
    static std::vector<RunningApplication> runningApplications(const std::string& bundleIdentifier);

    int processIdentifier() const { return pid_; }
    std::optional<std::string> bundleIdentifier() const;
    /// "file://" URLs of the bundle and the executable, when known.
    std::optional<std::string> bundleURL() const;
    std::optional<std::string> executableURL() const;
    std::optional<std::string> localizedName() const;
    std::shared_ptr<const Image> icon() const;
    /// The raw policy number (0 regular, 1 accessory, 2 prohibited; others are possible).
    int activationPolicy() const;
    std::optional<Date> launchDate() const;
    bool isTerminated() const;
    bool isActive() const;
    bool isFinishedLaunching() const { return true; }

    /// The facts above at one instant, from one look at the process instead of one per fact (all
    /// but the executable's URL, which hardly any reader needs).
    struct Facts {
        std::optional<std::string> bundleIdentifier;
        std::optional<std::string> bundleURL;
        std::optional<std::string> localizedName;
        std::shared_ptr<const Image> icon;
        int activationPolicy = 0;
        Date launchDate;
        bool isTerminated = false;
        bool isActive = false;
    };
    Facts facts() const;

    /// Brings the application to the front; false when it is gone.
    bool activate(unsigned options = 0) const;
    /// The polite request: true when it was delivered (the application may still refuse).
    bool terminate() const;
    /// Ends the application whatever it says.
    bool forceTerminate() const;

    bool operator==(const RunningApplication& other) const { return pid_ == other.pid_; }

    /// A handle onto a process of the simulated desktop (what the facades hand out).
    RunningApplication(std::weak_ptr<desktop::Desktop> desktop, const desktop::ProcessInfo& info);
    /// The same, keeping a record the caller no longer needs.
    RunningApplication(std::weak_ptr<desktop::Desktop> desktop, desktop::ProcessInfo&& info);
    /// A handle onto another Tovelin process reached through the control socket at
    /// `socketPath`, described by its identity.
    RunningApplication(std::string socketPath, const desktop::ProcessInfo& info);

    /// The other Tovelin processes of this user that answer on their control sockets, in pid
    /// order, without this one.
    static std::vector<RunningApplication> otherTovelinProcesses();
    /// The control socket of a handle onto another Tovelin process; none for the desktop's.
    const std::optional<std::string>& controlSocket() const { return controlSocket_; }

  private:
    /// What a handle keeps of its process's record: the facts it reads, as it first saw them.
    struct Record {
        std::optional<std::string> bundleIdentifier;
        std::optional<std::string> localizedName;
        std::optional<std::string> bundlePath;
        std::optional<std::string> executablePath;
        std::shared_ptr<const Image> icon;
        int activationPolicy = 0;
        Date launchDate;
        bool isTerminated = false;
        bool isActive = false;
    };
    template <class Info>
    static std::shared_ptr<const Record> recordOf(Info&& info);

    /// One fact of the process now, or as the handle first saw it once its desktop is gone: read
    /// in place, so that asking for a name does not copy the whole record. `fact` reads the same
    /// fields of the desktop's record and of the handle's own.
    template <class F>
    auto live(F&& fact) const;

    std::weak_ptr<desktop::Desktop> desktop_;
    int pid_;
    std::shared_ptr<const Record> last_;
    std::optional<std::string> controlSocket_;
};

}  // namespace tovelin::platform::appkit
