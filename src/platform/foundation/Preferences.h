#pragma once
// The current user's preference domains, as the platform's preference service keeps them: one
// property-list file per application and host below HOME.
//
//   (application, any host)      ~/Library/Preferences/<application>.plist
//   (application, current host)  ~/Library/Preferences/ByHost/<application>.<host id>.plist
//
// The any-application domain is the application ".GlobalPreferences" (`kAnyApplication`): its
// current-host file is the per-host global preferences that hold the status-item positions and
// the item spacing. Any application's domain can be read ("com.apple.spaces"), and written, as
// the platform lets a process do; the system itself only reads other applications' domains.
//
// Reads and writes are synchronous. A write goes through to the file at once (an atomic write
// through `FileSystem::current()`, binary format, permissions 0600); HOME comes from
// `ProcessContext::current()`. A missing file is an empty domain. A damaged file (not a property
// list, or not a dictionary) or an unreadable one also reads as empty, with the reason kept in
// `loadError`; before the first write replaces a damaged file, its bytes are kept beside it as
// "<file>.damaged". A write that fails leaves the value in memory and the file as it was, and
// `synchronize` tries again. Application names and host ids become file names, so one holding
// "/" or NUL, or being "." or "..", names no domain: reads give nothing and writes fail.
//
// All operations may be called from any thread; domains are cached per file for the process. A
// write from the code of a hosted process that has ended (platform/runtime/Processes.h) is
// dropped, as that code would have ended with its process.
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Result.h"

namespace tovelin::platform {

class Preferences {
  public:
    enum class Host { any, current };
    static constexpr std::string_view kAnyApplication = ".GlobalPreferences";
    /// The hardware UUID the simulated machine answers until one is set.
    static constexpr std::string_view kDefaultHostIdentifier =
        "5F1C8A2E-3B7D-4E90-A6C4-2D8B91E07F35";

    Preferences() = default;
    Preferences(const Preferences&) = delete;
    Preferences& operator=(const Preferences&) = delete;

    /// The store the system uses; a test may install a fresh one.
    static std::shared_ptr<Preferences> current();
    static std::shared_ptr<Preferences> install(std::shared_ptr<Preferences> preferences);

    std::optional<PropertyList> copyValue(std::string_view key, std::string_view application,
                                          Host host);
    /// Stores the value, or removes the key when `value` is none.
    Result<void> setValue(std::string_view key, std::optional<PropertyList> value,
                          std::string_view application, Host host);
    /// The domain's keys, sorted. Fails when made to fail (`failKeyLists`).
    Result<std::vector<std::string>> copyKeyList(std::string_view application, Host host);
    /// Every value of the domain.
    PropertyList::Dictionary copyDomain(std::string_view application, Host host);
    /// Writes what is still unwritten; with nothing pending, rereads the file so that changes
    /// made to it from outside are seen. False when a write fails.
    bool synchronize(std::string_view application, Host host);
    /// Why the domain's file could not be read, when it could not.
    std::optional<Error> loadError(std::string_view application, Host host);
    /// The file that holds the domain (below the current HOME).
    Result<std::string> filePath(std::string_view application, Host host) const;

    std::string hostIdentifier() const;
    void setHostIdentifier(std::string identifier);

    // Faults for tests.
    /// Key lists of the domain fail (the platform may answer none).
    void failKeyLists(std::string_view application, Host host, bool fail = true);
    /// Opening the user-defaults suite of that name fails.
    void failSuiteOpening(std::string name, bool fail = true);
    bool suiteOpeningFails(std::string_view name) const;
    void clearFaults();

    /// True when a name may be used as an application domain or host id: not empty, no "/" or
    /// NUL, not "." or "..".
    static bool isValidDomainName(std::string_view name);

  private:
    struct Domain {
        PropertyList::Dictionary values;
        bool loaded = false;
        bool dirty = false;
        std::optional<Error> loadError;
        std::optional<std::string> damagedBytes;
    };

    Result<std::string> filePathLocked(std::string_view application, Host host) const;
    // The loaded domain of the file, or an error when the names are invalid.
    Result<Domain*> domainLocked(std::string_view application, Host host, std::string* path);
    void loadLocked(Domain& domain, const std::string& path);
    Result<void> writeLocked(Domain& domain, const std::string& path);

    mutable std::mutex mutex_;
    std::map<std::string, Domain, std::less<>> domains_;  // by file path
    std::string hostIdentifier_{kDefaultHostIdentifier};
    std::set<std::string, std::less<>> failingKeyLists_;  // file paths
    std::set<std::string, std::less<>> failingSuites_;
};

}  // namespace tovelin::platform
