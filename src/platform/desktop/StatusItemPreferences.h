#pragma once
// Where the status bar keeps what it remembers about items with an autosave name, as AppKit does:
// the preferred position and the visibility flag in the owning application's defaults domain, and
// the position again in the current user's per-host global domain under the host form of the name.
//
// The desktop reads these when an item gets its autosave name (at creation, the default one) and
// writes them after a Command-drag, when an item is hidden or shown, removed by the user or
// suppressed. Our own application's domain is the real user-defaults domain; other applications'
// domains belong to the desktop (they are other processes' files): in files below the desktop's
// folder when it has one, so they outlive a run of `tovelin`, else in memory. The default store
// routes accordingly; tests may install their own. Called from any thread, never with the world's
// lock held.
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/PropertyList.h"

namespace tovelin::platform::desktop {

/// "NSStatusItem Preferred Position "
inline constexpr const char* kPreferredPositionPrefix = "NSStatusItem Preferred Position ";
/// "NSStatusItem Visible "
inline constexpr const char* kVisiblePrefix = "NSStatusItem Visible ";

/// The host form of an autosave name: split at the first "_"; without one append "_v6"; else the
/// part before, "_", the part after with its first character lower-cased, and "_v6"
/// ("Tovelin_Main_v8" → "Tovelin_main_v8_v6").
std::string hostPreferenceName(const std::string& autosaveName);

/// A stored position as AppKit reads one: a number, or a text that is a whole decimal number once
/// trimmed; anything else is none.
std::optional<double> storedNumber(const std::optional<PropertyList>& value);

class StatusItemPreferences {
  public:
    virtual ~StatusItemPreferences() = default;
    /// A value of the application domain of `bundleIdentifier`.
    virtual std::optional<PropertyList> applicationValue(const std::string& bundleIdentifier,
                                                         const std::string& key) = 0;
    virtual void setApplicationValue(const std::string& bundleIdentifier, const std::string& key,
                                     const PropertyList& value) = 0;
    virtual void removeApplicationValue(const std::string& bundleIdentifier,
                                        const std::string& key) = 0;
    /// A value of the current user's per-host global domain.
    virtual std::optional<PropertyList> hostValue(const std::string& key) = 0;
    virtual void setHostValue(const std::string& key, const PropertyList& value) = 0;
};

/// Every domain in memory: what tests use when they do not care where values go, and the store of
/// other applications' domains inside the default one.
class InMemoryStatusItemPreferences : public StatusItemPreferences {
  public:
    std::optional<PropertyList> applicationValue(const std::string& bundleIdentifier,
                                                 const std::string& key) override;
    void setApplicationValue(const std::string& bundleIdentifier, const std::string& key,
                             const PropertyList& value) override;
    void removeApplicationValue(const std::string& bundleIdentifier,
                                const std::string& key) override;
    std::optional<PropertyList> hostValue(const std::string& key) override;
    void setHostValue(const std::string& key, const PropertyList& value) override;

  private:
    std::mutex mutex_;
    std::map<std::string, std::map<std::string, PropertyList>> applications_;
    std::map<std::string, PropertyList> host_;
};

/// The store the desktop uses unless told otherwise: our own bundle's domain is the process's user
/// defaults and the host domain the real per-host global domain. Other bundles' domains are kept
/// in memory or, with a folder, one binary property list per bundle in it ("<bundle>.plist",
/// written atomically on every change, read on first use; a bundle identifier that cannot name a
/// file stays in memory, and an unreadable file reads as an empty domain).
std::shared_ptr<StatusItemPreferences> makeSystemStatusItemPreferences(
    std::optional<std::string> otherDomainsFolder = std::nullopt);

}  // namespace tovelin::platform::desktop
