/*
 * Turns a status item's autosave name and stored values into the forms the desktop uses, and
 * decides which store holds each preference. Two free functions derive the host name and read a
 * number leniently. Behind the factory at the end, each application call is routed by bundle
 * identifier: our own bundle goes to the process preferences, others to a folder of property lists
 * when one was given, else to the in-memory store. Host values go straight to the process
 * preferences. The in-memory and folder stores each guard their maps with their own mutex.
 */
#include "platform/desktop/StatusItemPreferences.h"

#include <cctype>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Preferences.h"
#include "platform/foundation/ProcessContext.h"

namespace tovelin::platform::desktop {

// Only the first underscore splits the name; later ones stay in the rest. "Item_Main_B" gives
// "Item" and "Main_B", hence "Item_main_B_v6", while "Clock" becomes "Clock_v6".
std::string hostPreferenceName(const std::string& autosaveName) {
    auto underscore = autosaveName.find('_');
    if (underscore == std::string::npos)
        return autosaveName + "_v6";
    std::string rest = autosaveName.substr(underscore + 1);
    // A name ending in its only underscore leaves an empty rest: "Item_" becomes "Item__v6". The
    // cast keeps bytes above 127 from reaching tolower as negative values, which is undefined.
    if (!rest.empty())
        rest[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(rest[0])));
    return autosaveName.substr(0, underscore) + "_" + rest + "_v6";
}

std::optional<double> storedNumber(const std::optional<PropertyList>& value) {
    if (!value)
        return std::nullopt;
    // A real number wins at once; only a value that yields none is tried as text.
    if (auto n = value->numberValue())
        return n;
    const std::string* text = value->ifString();
    if (!text)
        return std::nullopt;
    // [b, e) shrinks from both ends: " 12.5 " starts as 0 and 6, ends as 1 and 5, and leaves
    // "12.5". Text of nothing but spaces meets at b == e and counts as no number.
    std::size_t b = 0, e = text->size();
    while (b < e && std::isspace(static_cast<unsigned char>((*text)[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>((*text)[e - 1])))
        --e;
    if (b == e)
        return std::nullopt;
    std::string trimmed = text->substr(b, e - b);
    // Only plain decimal forms: no hexadecimal, no "inf" or "nan".
    for (char c : trimmed)
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+' ||
              c == 'e' || c == 'E'))
            return std::nullopt;
    char* end = nullptr;
    // strtod sets errno on a range error but never clears it, so a stale ERANGE from an earlier
    // call would reject a good number.
    errno = 0;
    double v = std::strtod(trimmed.c_str(), &end);
    // The character filter lets through shapes such as "1-2", where strtod stops after the "1";
    // comparing end with the text's end rejects them. "1e400" overflows and is rejected by ERANGE.
    if (end != trimmed.c_str() + trimmed.size() || errno == ERANGE || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<PropertyList> InMemoryStatusItemPreferences::applicationValue(
    const std::string& bundleIdentifier, const std::string& key) {
    std::lock_guard lock(mutex_);
    auto app = applications_.find(bundleIdentifier);
    if (app == applications_.end())
        return std::nullopt;
    auto it = app->second.find(key);
    if (it == app->second.end())
        return std::nullopt;
    // Returned by value, so the caller holds no reference into the map once the lock is released.
    return it->second;
}

void InMemoryStatusItemPreferences::setApplicationValue(const std::string& bundleIdentifier,
                                                        const std::string& key,
                                                        const PropertyList& value) {
    std::lock_guard lock(mutex_);
    // Creates the domain on its first write and replaces an earlier value under the same key.
    applications_[bundleIdentifier][key] = value;
}

void InMemoryStatusItemPreferences::removeApplicationValue(const std::string& bundleIdentifier,
                                                           const std::string& key) {
    std::lock_guard lock(mutex_);
    // Looks the domain up with find, since operator[] would add an empty one just to remove from
    // it.
    if (auto app = applications_.find(bundleIdentifier); app != applications_.end())
        app->second.erase(key);
}

std::optional<PropertyList> InMemoryStatusItemPreferences::hostValue(const std::string& key) {
    std::lock_guard lock(mutex_);
    auto it = host_.find(key);
    if (it == host_.end())
        return std::nullopt;
    return it->second;
}

void InMemoryStatusItemPreferences::setHostValue(const std::string& key,
                                                 const PropertyList& value) {
    std::lock_guard lock(mutex_);
    host_[key] = value;
}

namespace {

// Other applications' domains as files in a folder of the desktop's: each read once, written
// through on every change.
class FolderDomains {
  public:
    explicit FolderDomains(std::string folder) : folder_(std::move(folder)) {}

    // The reference from load points into domains_, so it is used only while the lock is held.
    std::optional<PropertyList> value(const std::string& bundle, const std::string& key) {
        std::lock_guard lock(mutex_);
        const auto& domain = load(bundle);
        auto it = domain.find(key);
        if (it == domain.end())
            return std::nullopt;
        return it->second;
    }
    // An empty value means removal. Removing a key that isn't there returns before the save, so it
    // causes no file write.
    void set(const std::string& bundle, const std::string& key, std::optional<PropertyList> value) {
        std::lock_guard lock(mutex_);
        auto& domain = load(bundle);
        if (value) {
            domain[key] = std::move(*value);
        } else if (!domain.erase(key)) {
            return;
        }
        // Saving under the lock keeps file writes in the order of the changes.
        save(bundle, domain);
    }

  private:
    // A bundle identifier names a file only when it cannot reach outside the folder.
    static bool namesFile(const std::string& bundle) {
        return !bundle.empty() && bundle != "." && bundle != ".." &&
               bundle.find('/') == std::string::npos && bundle.find('\0') == std::string::npos;
    }
    std::string path(const std::string& bundle) const { return folder_ + "/" + bundle + ".plist"; }

    // Expects the caller to hold mutex_, which isn't recursive.
    PropertyList::Dictionary& load(const std::string& bundle) {
        auto [it, fresh] = domains_.try_emplace(bundle);
        // Only the call that inserts the entry reads the file. The entry stays even when reading
        // or parsing fails, so the file isn't tried again, and later edits made to it from outside
        // go unnoticed.
        if (fresh && namesFile(bundle)) {
            if (auto bytes = FileSystem::current()->readFile(path(bundle)))
                if (auto plist = parsePropertyList(*bytes))
                    if (auto* dict = plist->ifDictionary())
                        it->second = std::move(*dict);
        }
        return it->second;
    }
    void save(const std::string& bundle, const PropertyList::Dictionary& domain) {
        // Such a domain still lives in domains_, for as long as this object does.
        if (!namesFile(bundle))
            return;
        auto bytes = serialize(PropertyList(domain), PropertyListFormat::binary);
        if (!bytes)
            return;
        // The whole domain is rewritten each time, after its folder is in place. A failed write
        // isn't reported; the value stays readable from domains_.
        auto fs = FileSystem::current();
        if (fs->createDirectory(folder_))
            (void)fs->writeFile(path(bundle), *bytes, {.atomically = true, .permissions = 0600});
    }

    std::string folder_;
    std::mutex mutex_;
    std::map<std::string, PropertyList::Dictionary> domains_;
};

// Our own bundle's domain and the per-host global domain are the process's real preference files;
// other applications' domains stay in memory, so a run never writes files for processes that only
// exist in the simulation.
class SystemStatusItemPreferences : public StatusItemPreferences {
  public:
    explicit SystemStatusItemPreferences(std::optional<std::string> folder) {
        // Built in place because the mutex inside makes FolderDomains neither copyable nor
        // movable.
        if (folder)
            folder_.emplace(std::move(*folder));
    }
    std::optional<PropertyList> applicationValue(const std::string& bundleIdentifier,
                                                 const std::string& key) override {
        // Tested before the folder, so our own bundle's values never come from a file there.
        // setOrRemove checks in the same order; the two must agree, or a value would be written to
        // one store and read from another.
        if (isOwn(bundleIdentifier))
            return Preferences::current()->copyValue(key, bundleIdentifier, Preferences::Host::any);
        if (folder_)
            return folder_->value(bundleIdentifier, key);
        return others_.applicationValue(bundleIdentifier, key);
    }
    void setApplicationValue(const std::string& bundleIdentifier, const std::string& key,
                             const PropertyList& value) override {
        setOrRemove(bundleIdentifier, key, value);
    }
    void removeApplicationValue(const std::string& bundleIdentifier,
                                const std::string& key) override {
        setOrRemove(bundleIdentifier, key, std::nullopt);
    }
    std::optional<PropertyList> hostValue(const std::string& key) override {
        return Preferences::current()->copyValue(key, Preferences::kAnyApplication,
                                                 Preferences::Host::current);
    }
    void setHostValue(const std::string& key, const PropertyList& value) override {
        auto store = Preferences::current();
        (void)store->setValue(key, value, Preferences::kAnyApplication, Preferences::Host::current);
        // Uses the same application and host pair as the write above, so that this very domain is
        // flushed.
        store->synchronize(Preferences::kAnyApplication, Preferences::Host::current);
    }

  private:
    static bool isOwn(const std::string& bundleIdentifier) {
        return bundleIdentifier == ProcessContext::current()->mainBundle.bundleIdentifier;
    }
    // The shared path for writes and removals, with nullopt standing for removal.
    void setOrRemove(const std::string& bundle, const std::string& key,
                     const std::optional<PropertyList>& value) {
        if (isOwn(bundle)) {
            auto store = Preferences::current();
            (void)store->setValue(key, value, bundle, Preferences::Host::any);
            store->synchronize(bundle, Preferences::Host::any);
        } else if (folder_) {
            folder_->set(bundle, key, value);
        } else if (value) {
            others_.setApplicationValue(bundle, key, *value);
        } else {
            others_.removeApplicationValue(bundle, key);
        }
    }
    // Fixed at construction: with a folder, others_ is never consulted.
    std::optional<FolderDomains> folder_;
    InMemoryStatusItemPreferences others_;
};

}  // namespace

std::shared_ptr<StatusItemPreferences> makeSystemStatusItemPreferences(
    std::optional<std::string> otherDomainsFolder) {
    return std::make_shared<SystemStatusItemPreferences>(std::move(otherDomainsFolder));
}

}  // namespace tovelin::platform::desktop
