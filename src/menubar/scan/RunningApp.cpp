#include "menubar/scan/RunningApp.h"

#include <bit>
#include <list>
#include <mutex>
#include <string_view>
#include <unordered_map>

#include "platform/appkit/RunningApplication.h"
#include "platform/foundation/Text.h"

namespace tovelin {

namespace {

constexpr std::string_view kMenuExtraPrefix = "com.apple.menuextra.";
constexpr std::size_t kMetadataCacheCapacity = 128;

/// Hashes a key given as a view, so that a lookup by the caller's own text builds no key. Not
/// noexcept on purpose: the table then keeps each key's hash in its node (see BundlePathHash).
struct MetadataKeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const {
        return std::hash<std::string_view>{}(key);
    }
};

struct MetadataCache {
    struct Entry;
    // Hashed: the keys are bundle identifiers that share long prefixes ("com.maker."), which an
    // ordered map compares over and over at every level of its tree.
    using Entries = std::unordered_map<std::string, Entry, MetadataKeyHash, std::equal_to<>>;
    struct Entry {
        RunningApp::CachedMetadata metadata;
        std::list<Entries::iterator>::iterator recency;  // its place in `byRecency`
    };
    std::mutex lock;
    /// Room for every entry from the start: the table never rehashes, so the iterators that
    /// `byRecency` keeps stay valid.
    Entries entries = [] {
        Entries made;
        made.reserve(kMetadataCacheCapacity);
        return made;
    }();
    /// The entries from the least recently looked up to the most: the one to evict is at the front
    /// (a crowd of more owners than the cache holds evicts at every lookup of a scan), taken out by
    /// its place instead of a search for its key.
    std::list<Entries::iterator> byRecency;
    std::uint64_t accessCounter = 0;

    /// The entry of `key`, marked as looked up now; null when there is none.
    const RunningApp::CachedMetadata* find(std::string_view key) {
        auto it = entries.find(key);
        if (it == entries.end())
            return nullptr;
        it->second.metadata.lastAccess = accessCounter;
        byRecency.splice(byRecency.end(), byRecency, it->second.recency);
        return &it->second.metadata;
    }
    void add(std::string_view key, RunningApp::CachedMetadata metadata) {
        if (entries.size() > kMetadataCacheCapacity - 1) {
            // The evicted entry's node and its place in the recency list take the new key, so
            // that a full cache allocates nothing for it.
            auto node = entries.extract(byRecency.front());
            byRecency.splice(byRecency.end(), byRecency, byRecency.begin());
            node.key().assign(key);
            node.mapped().metadata = std::move(metadata);
            byRecency.back() = entries.insert(std::move(node)).position;
            return;
        }
        auto it = entries.emplace(std::string(key), Entry{std::move(metadata), {}}).first;
        it->second.recency = byRecency.insert(byRecency.end(), it);
    }
    void clear() {
        entries.clear();
        byRecency.clear();
        accessCounter = 0;
    }
};

// Process-wide on purpose: every scan of every owner shares one cache.
MetadataCache gMetadataCache;

MetadataCache& metadataCache() {
    return gMetadataCache;
}

/// The key of an application's entry: a view of the given or its own bundle identifier, else
/// "pid:" and its pid, written into `pidKey`.
std::string_view metadataKey(const RunningApp::ApplicationFacts& application,
                             const std::optional<std::string>& bundleId, std::string& pidKey) {
    if (bundleId && !bundleId->empty())
        return *bundleId;
    if (application.bundleIdentifier && !application.bundleIdentifier->empty())
        return *application.bundleIdentifier;
    pidKey = "pid:" + std::to_string(application.pid);
    return pidKey;
}

void hashCombine(std::size_t& seed, std::size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

std::size_t hashDouble(double value) {
    if (value == 0)
        value = 0;  // negative zero hashes as zero
    return std::hash<std::uint64_t>{}(std::bit_cast<std::uint64_t>(value));
}

template <class T, class H>
void hashOptional(std::size_t& seed, const std::optional<T>& value, H hashValue) {
    hashCombine(seed, value ? 1 : 0);
    if (value)
        hashCombine(seed, hashValue(*value));
}

}  // namespace

std::string menuBarItemIdentity(std::string_view bundleId,
                                const std::optional<std::string>& menuExtraIdentifier,
                                std::optional<std::int64_t> statusItemIndex) {
    if (menuExtraIdentifier) {
        if (menuExtraIdentifier->starts_with(kMenuExtraPrefix))
            return *menuExtraIdentifier;
        return std::string(bundleId) + "::axid:" + *menuExtraIdentifier;
    }
    if (statusItemIndex)
        return std::string(bundleId) + "::statusItem:" + std::to_string(*statusItemIndex);
    return std::string(bundleId);
}

std::string RunningApp::uniqueId() const {
    return menuBarItemIdentity(bundleId, menuExtraIdentifier, statusItemIndex);
}

std::optional<double> RunningApp::centerX() const {
    if (!xPosition)
        return std::nullopt;
    if (width && *width > 0)
        return *xPosition + *width / 2;
    return xPosition;
}

bool RunningApp::isUnmovableSystemItem() const {
    if (menuExtraIdentifier && (*menuExtraIdentifier == "com.apple.menuextra.clock" ||
                                *menuExtraIdentifier == "com.apple.menuextra.controlcenter"))
        return true;
    return bundleId == "com.apple.controlcenter" && (name == "Clock" || name == "Control Center");
}

bool RunningApp::operator==(const RunningApp& other) const {
    return bundleId == other.bundleId && name == other.name && icon == other.icon &&
           policy == other.policy && category == other.category && xPosition == other.xPosition &&
           width == other.width && menuExtraIdentifier == other.menuExtraIdentifier &&
           statusItemIndex == other.statusItemIndex;
}

RunningApp::Policy RunningApp::policyFromActivationPolicy(int value) {
    switch (value) {
        case 0:
            return Policy::regular;
        case 1:
            return Policy::accessory;
        case 2:
            return Policy::prohibited;
        default:
            return Policy::unknown;
    }
}

RunningApp::CachedMetadata RunningApp::cachedMetadata(const ApplicationFacts& application,
                                                      const std::optional<std::string>& bundleId,
                                                      const DeclaredCategoryReader& reader) {
    MetadataCache& cache = metadataCache();
    std::string pidKey;
    const std::string_view key = metadataKey(application, bundleId, pidKey);
    {
        std::lock_guard guard(cache.lock);
        ++cache.accessCounter;
        if (const CachedMetadata* cached = cache.find(key))
            return *cached;
    }

    // Inference may read a bundle's information file: never under the lock.
    std::string_view inferenceId;
    if (bundleId)
        inferenceId = *bundleId;
    else if (application.bundleIdentifier)
        inferenceId = *application.bundleIdentifier;
    CachedMetadata fresh;
    fresh.name = application.localizedName.value_or("Unknown");
    fresh.icon = application.icon;
    std::string lowerName =
        application.localizedName ? platform::lowercased(*application.localizedName) : "";
    fresh.category = inferCategory(inferenceId, lowerName, application.bundleLocation, reader);

    std::lock_guard guard(cache.lock);
    ++cache.accessCounter;
    if (const CachedMetadata* cached = cache.find(key))
        return *cached;
    fresh.lastAccess = cache.accessCounter;
    cache.add(key, fresh);
    return fresh;
}

void RunningApp::resetMetadataCache() {
    MetadataCache& cache = metadataCache();
    std::lock_guard guard(cache.lock);
    cache.clear();
}

std::size_t RunningApp::metadataCacheCount() {
    MetadataCache& cache = metadataCache();
    std::lock_guard guard(cache.lock);
    return cache.entries.size();
}

RunningApp RunningApp::fromApplication(const ApplicationFacts& application,
                                       const std::string& bundleId, std::optional<double> xPosition,
                                       std::optional<double> width,
                                       std::optional<std::string> menuExtraIdentifier,
                                       std::optional<std::int64_t> statusItemIndex) {
    CachedMetadata metadata = cachedMetadata(application, bundleId);
    RunningApp app;
    app.bundleId = bundleId;
    app.name = std::move(metadata.name);
    app.icon = std::move(metadata.icon);
    app.policy = policyFromActivationPolicy(application.activationPolicy);
    app.category = metadata.category;
    app.xPosition = xPosition;
    app.width = width;
    app.menuExtraIdentifier = std::move(menuExtraIdentifier);
    app.statusItemIndex = statusItemIndex;
    return app;
}

namespace {

RunningApp::ApplicationFacts factsOf(int pid, platform::appkit::RunningApplication::Facts read) {
    RunningApp::ApplicationFacts f;
    f.pid = pid;
    f.bundleIdentifier = std::move(read.bundleIdentifier);
    f.localizedName = std::move(read.localizedName);
    f.icon = std::move(read.icon);
    f.bundleLocation = std::move(read.bundleURL);
    f.activationPolicy = read.activationPolicy;
    return f;
}

}  // namespace

RunningApp::ApplicationFacts RunningApp::facts(
    const platform::appkit::RunningApplication& application) {
    return factsOf(application.processIdentifier(), application.facts());
}

std::optional<RunningApp::ApplicationFacts> RunningApp::factsWhileRunning(
    const platform::appkit::RunningApplication& application) {
    platform::appkit::RunningApplication::Facts read = application.facts();
    if (read.isTerminated)
        return std::nullopt;
    return factsOf(application.processIdentifier(), std::move(read));
}

RunningApp RunningApp::fromApplication(const platform::appkit::RunningApplication& application,
                                       const std::string& bundleId, std::optional<double> xPosition,
                                       std::optional<double> width,
                                       std::optional<std::string> menuExtraIdentifier,
                                       std::optional<std::int64_t> statusItemIndex) {
    return fromApplication(facts(application), bundleId, xPosition, width,
                           std::move(menuExtraIdentifier), statusItemIndex);
}

}  // namespace tovelin

std::size_t std::hash<tovelin::RunningApp>::operator()(
    const tovelin::RunningApp& app) const noexcept {
    using tovelin::rawValue;
    std::hash<std::string_view> text;
    std::size_t seed = 0;
    tovelin::hashCombine(seed, text(app.bundleId));
    tovelin::hashCombine(seed, text(app.name));
    tovelin::hashCombine(seed, std::hash<const void*>{}(app.icon.get()));
    tovelin::hashCombine(seed, text(rawValue(app.policy)));
    tovelin::hashCombine(seed, text(rawValue(app.category)));
    tovelin::hashOptional(seed, app.xPosition, tovelin::hashDouble);
    tovelin::hashOptional(seed, app.width, tovelin::hashDouble);
    tovelin::hashOptional(seed, app.menuExtraIdentifier,
                          [&](const std::string& s) { return text(s); });
    tovelin::hashOptional(seed, app.statusItemIndex,
                          [](std::int64_t i) { return std::hash<std::int64_t>{}(i); });
    return seed;
}
