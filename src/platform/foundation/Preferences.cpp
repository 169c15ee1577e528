/*
 * Reads and writes preference domains as property list files, with each domain cached in memory
 * under its file path. A domain is loaded on first use, and a change rewrites its whole file at
 * once; if that fails, the domain stays dirty and a later `setValue` or `synchronize` tries again.
 * The public methods that touch this state take `mutex_` and then call the helpers ending in
 * `Locked`, which rely on the caller holding it. Injected faults are kept apart from the cached
 * domains.
 */
#include "platform/foundation/Preferences.h"

#include <cerrno>

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/ProcessContext.h"
#include "platform/runtime/Processes.h"

namespace tovelin::platform {

namespace {

std::mutex preferencesMutex;
// Null until `current()` first needs it, and again after a null `install`. `preferencesMutex`
// guards this pointer, while the contents of the object have their own mutex.
std::shared_ptr<Preferences> installedPreferences;

Error preferencesError(std::string message) {
    return makeError("Preferences", 1, std::move(message));
}

std::string parentFolder(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

std::shared_ptr<Preferences> Preferences::current() {
    std::lock_guard lock(preferencesMutex);
    if (!installedPreferences) {
        installedPreferences = std::make_shared<Preferences>();
    }
    return installedPreferences;
}

std::shared_ptr<Preferences> Preferences::install(std::shared_ptr<Preferences> preferences) {
    std::lock_guard lock(preferencesMutex);
    auto previous = std::move(installedPreferences);
    installedPreferences = std::move(preferences);
    return previous;
}

// Also applied to the host identifier, since both become part of a file name: a slash would lead
// into another folder, and a NUL would end the path early in C calls.
bool Preferences::isValidDomainName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

Result<std::string> Preferences::filePath(std::string_view application, Host host) const {
    std::lock_guard lock(mutex_);
    return filePathLocked(application, host);
}

Result<std::string> Preferences::filePathLocked(std::string_view application, Host host) const {
    if (!isValidDomainName(application)) {
        return fail(preferencesError("“" + std::string(application) +
                                     "” is not a preference domain name."));
    }
    // The folder is asked for on each call, so a changed process context leads to another path and
    // with it to another cached domain.
    std::string folder = ProcessContext::current()->preferencesDirectory();
    if (host == Host::any) {
        return folder + "/" + std::string(application) + ".plist";
    }
    if (!isValidDomainName(hostIdentifier_)) {
        return fail(preferencesError("“" + hostIdentifier_ + "” is not a host identifier."));
    }
    // Application "app" with host identifier "H1" gives "ByHost/app.H1.plist" inside the
    // preferences folder.
    return folder + "/ByHost/" + std::string(application) + "." + hostIdentifier_ + ".plist";
}

// Finds or creates the cached domain and loads it on first use. The pointer leads into `domains_`,
// so callers use it only while they hold `mutex_`. An error here means an invalid name; trouble
// with the file itself is kept in `loadError`.
Result<Preferences::Domain*> Preferences::domainLocked(std::string_view application, Host host,
                                                       std::string* path) {
    auto file = filePathLocked(application, host);
    if (!file) {
        return fail(file.error());
    }
    Domain& domain = domains_[*file];
    if (!domain.loaded) {
        loadLocked(domain, *file);
    }
    // Handing out the path comes last because the lookup and the load above still read it.
    if (path != nullptr) {
        *path = std::move(*file);
    }
    return &domain;
}

void Preferences::loadLocked(Domain& domain, const std::string& path) {
    // Set before reading, so a file that can't be read isn't tried again on each access;
    // `synchronize` is what reads it anew.
    domain.loaded = true;
    domain.values.clear();
    domain.loadError.reset();
    domain.damagedBytes.reset();
    auto bytes = FileSystem::current()->readFile(path);
    if (!bytes) {
        // A missing file is simply an empty domain. Other read errors are remembered, though the
        // domain reads as empty then too.
        if (bytes.error().code != ENOENT) {
            domain.loadError = bytes.error();
        }
        return;
    }
    auto parsed = parsePropertyList(*bytes);
    if (parsed && parsed->ifDictionary() != nullptr) {
        domain.values = std::move(*parsed->ifDictionary());
        return;
    }
    domain.loadError =
        parsed ? preferencesError("The preferences file “" + path + "” does not hold a dictionary.")
               : parsed.error();
    // The unreadable content is kept so that `writeLocked` can put it beside the file before
    // replacing it.
    domain.damagedBytes = std::move(*bytes);
}

Result<void> Preferences::writeLocked(Domain& domain, const std::string& path) {
    // Set before the first step that can fail, so each early return below leaves the domain marked
    // for another attempt.
    domain.dirty = true;
    auto files = FileSystem::current();
    // A missing folder is created; if that fails the write below says why.
    (void)files->createDirectory(parentFolder(path), true);
    WriteOptions options;
    options.permissions = 0600;
    // The copy must succeed before the original is overwritten; if it fails, the file stays
    // untouched and the bytes stay in memory for the next try. Resetting them afterwards makes the
    // copy a one-time step.
    if (domain.damagedBytes) {
        auto kept = files->writeFile(path + ".damaged", *domain.damagedBytes, options);
        if (!kept) {
            return kept;
        }
        domain.damagedBytes.reset();
    }
    auto bytes = serialize(PropertyList(domain.values), PropertyListFormat::binary);
    if (!bytes) {
        return fail(bytes.error());
    }
    auto written = files->writeFile(path, *bytes, options);
    if (!written) {
        return written;
    }
    domain.dirty = false;
    return {};
}

// None stands for an invalid name, an unreadable file and an absent key alike; `loadError` tells
// the first two from the last.
std::optional<PropertyList> Preferences::copyValue(std::string_view key,
                                                   std::string_view application, Host host) {
    std::lock_guard lock(mutex_);
    auto domain = domainLocked(application, host, nullptr);
    if (!domain) {
        return std::nullopt;
    }
    auto found = (*domain)->values.find(key);
    if (found == (*domain)->values.end()) {
        return std::nullopt;
    }
    return found->second;
}

Result<void> Preferences::setValue(std::string_view key, std::optional<PropertyList> value,
                                   std::string_view application, Host host) {
    // A process that has ended writes nothing: its code that still runs on here (a thread
    // cannot be stopped half-way) would have ended with it on a Mac.
    if (callingProcessEnded())
        return {};
    std::lock_guard lock(mutex_);
    std::string path;
    auto domain = domainLocked(application, host, &path);
    if (!domain) {
        return fail(domain.error());
    }
    auto& values = (*domain)->values;
    auto found = values.find(key);
    if (value) {
        // An equal value is skipped only while the domain is clean. After a failed write the cache
        // already holds the new value, so setting it again has to go through to the file.
        if (found != values.end() && found->second == *value && !(*domain)->dirty) {
            return {};
        }
        values.insert_or_assign(std::string(key), std::move(*value));
    } else {
        if (found == values.end() && !(*domain)->dirty) {
            return {};  // nothing to remove, nothing to write
        }
        if (found != values.end()) {
            values.erase(found);
        }
    }
    // The cache has changed by now, so on failure the error is returned while readers already see
    // the new value.
    return writeLocked(**domain, path);
}

Result<std::vector<std::string>> Preferences::copyKeyList(std::string_view application, Host host) {
    std::lock_guard lock(mutex_);
    std::string path;
    auto domain = domainLocked(application, host, &path);
    if (!domain) {
        return fail(domain.error());
    }
    // Failures are recorded by file path, so one set for a host-specific domain no longer applies
    // once the host identifier changes.
    if (failingKeyLists_.count(path) != 0) {
        return fail(preferencesError("The key list of “" + std::string(application) +
                                     "” could not be read."));
    }
    std::vector<std::string> keys;
    keys.reserve((*domain)->values.size());
    for (const auto& entry : (*domain)->values) {
        keys.push_back(entry.first);
    }
    return keys;
}

PropertyList::Dictionary Preferences::copyDomain(std::string_view application, Host host) {
    std::lock_guard lock(mutex_);
    auto domain = domainLocked(application, host, nullptr);
    return domain ? (*domain)->values : PropertyList::Dictionary{};
}

// Unwritten changes win over the file: a dirty domain is written and not read again, a clean one
// is reloaded and picks up what others wrote. The answer is false for an invalid name or a failed
// write; a failed reload shows in `loadError`.
bool Preferences::synchronize(std::string_view application, Host host) {
    std::lock_guard lock(mutex_);
    std::string path;
    auto domain = domainLocked(application, host, &path);
    if (!domain) {
        return false;
    }
    if ((*domain)->dirty) {
        return writeLocked(**domain, path).has_value();
    }
    loadLocked(**domain, path);
    return true;
}

std::optional<Error> Preferences::loadError(std::string_view application, Host host) {
    std::lock_guard lock(mutex_);
    auto domain = domainLocked(application, host, nullptr);
    if (!domain) {
        return domain.error();
    }
    return (*domain)->loadError;
}

std::string Preferences::hostIdentifier() const {
    std::lock_guard lock(mutex_);
    return hostIdentifier_;
}

void Preferences::setHostIdentifier(std::string identifier) {
    std::lock_guard lock(mutex_);
    // Not checked here; `filePathLocked` refuses an unsuitable identifier when a host-specific
    // path is needed. Domains cached under the old identifier stay under their old paths.
    hostIdentifier_ = std::move(identifier);
}

// An invalid name is ignored, as it has no path to record. Inside this method `fail` is the flag
// and hides the function of that name.
void Preferences::failKeyLists(std::string_view application, Host host, bool fail) {
    std::lock_guard lock(mutex_);
    auto path = filePathLocked(application, host);
    if (!path) {
        return;
    }
    if (fail) {
        failingKeyLists_.insert(*path);
    } else {
        failingKeyLists_.erase(*path);
    }
}

// Only records the name for `suiteOpeningFails` to report; reading and writing domains here
// doesn't consult it.
void Preferences::failSuiteOpening(std::string name, bool fail) {
    std::lock_guard lock(mutex_);
    if (fail) {
        failingSuites_.insert(std::move(name));
    } else {
        failingSuites_.erase(name);
    }
}

bool Preferences::suiteOpeningFails(std::string_view name) const {
    std::lock_guard lock(mutex_);
    return failingSuites_.count(name) != 0;
}

// Lifts the injected failures alone: cached values, unwritten changes and real load errors stay.
void Preferences::clearFaults() {
    std::lock_guard lock(mutex_);
    failingKeyLists_.clear();
    failingSuites_.clear();
}

}  // namespace tovelin::platform
