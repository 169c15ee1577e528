#pragma once
// One icon of the menu bar: one status item of another application, or one menu extra of a system
// host process, with what the system knows about its owner. Every scan produces lists of it, and
// the browse window, the zone classification, the move engine, the pins, the hide-all-other rule,
// automation and click activation consume it.
//
// `uniqueId` is the one text by which the whole system names an icon; `menuBarItemIdentity` forms
// the same text from the three identity parts, for callers that hold no whole value. Equality is
// field by field, so two measurements of one icon at different positions are unequal but share
// their identity.
//
// A plain value. The per-application metadata cache behind `cachedMetadata` is process-wide and
// guarded by its own lock: scans call it from background threads.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "menubar/scan/AppCategory.h"
#include "platform/foundation/Image.h"
#include "settings/EnumTexts.h"

namespace tovelin::platform::appkit {
class RunningApplication;
}

namespace tovelin {

/// The identity string of an icon from its parts: the menu-extra identifier itself when it
/// begins with "com.apple.menuextra.", else bundle + "::axid:" + identifier, else (with an index)
/// bundle + "::statusItem:" + index, else the bare bundle identifier.
std::string menuBarItemIdentity(std::string_view bundleId,
                                const std::optional<std::string>& menuExtraIdentifier,
                                std::optional<std::int64_t> statusItemIndex);

struct RunningApp {
    enum class Policy { regular, accessory, prohibited, unknown };

    std::string bundleId;
    std::string name;
    std::shared_ptr<const platform::Image> icon;
    Policy policy = Policy::unknown;
    AppCategory category = AppCategory::other;
    std::optional<double> xPosition;
    std::optional<double> width;
    std::optional<std::string> menuExtraIdentifier;
    std::optional<std::int64_t> statusItemIndex;

    /// What the metadata cache keeps per owner.
    struct CachedMetadata {
        std::string name;
        std::shared_ptr<const platform::Image> icon;
        AppCategory category = AppCategory::other;
        std::uint64_t lastAccess = 0;
    };

    /// What the cache needs to know of a running application (the facade's objects convert).
    struct ApplicationFacts {
        int pid = 0;
        std::optional<std::string> bundleIdentifier;
        std::optional<std::string> localizedName;
        std::shared_ptr<const platform::Image> icon;
        std::optional<std::string> bundleLocation;
        int activationPolicy = 0;
    };

    /// The identity string.
    std::string uniqueId() const;
    /// The horizontal centre: x + width / 2 for a positive width, x otherwise, none without x.
    std::optional<double> centerX() const;
    /// The clock and the Control Center item, which nothing of the system moves.
    bool isUnmovableSystemItem() const;

    bool operator==(const RunningApp& other) const;

    /// A platform activation policy by its number: 0 regular, 1 accessory, 2 prohibited.
    static Policy policyFromActivationPolicy(int value);

    /// Name, icon and category of an owner, from the process-wide cache of at most 128 entries
    /// (least recently used evicted). Any thread. `reader` overrides how a bundle's declared
    /// category is read (tests).
    static CachedMetadata cachedMetadata(const ApplicationFacts& application,
                                         const std::optional<std::string>& bundleId,
                                         const DeclaredCategoryReader& reader = {});
    /// Empties the metadata cache (tests, and a change of desktop).
    static void resetMetadataCache();
    static std::size_t metadataCacheCount();

    /// What the cache needs of a running application of the platform.
    static ApplicationFacts facts(const platform::appkit::RunningApplication& application);
    /// The same, none once the application has ended: one look at it for both.
    static std::optional<ApplicationFacts> factsWhileRunning(
        const platform::appkit::RunningApplication& application);

    /// Construction from a running application and the owner bundle identifier a scan found.
    static RunningApp fromApplication(const ApplicationFacts& application, std::string bundleId,
                                      std::optional<double> xPosition = std::nullopt,
                                      std::optional<double> width = std::nullopt,
                                      std::optional<std::string> menuExtraIdentifier = std::nullopt,
                                      std::optional<std::int64_t> statusItemIndex = std::nullopt);
    static RunningApp fromApplication(const platform::appkit::RunningApplication& application,
                                      const std::string& bundleId,
                                      std::optional<double> xPosition = std::nullopt,
                                      std::optional<double> width = std::nullopt,
                                      std::optional<std::string> menuExtraIdentifier = std::nullopt,
                                      std::optional<std::int64_t> statusItemIndex = std::nullopt);
};

template <>
struct EnumTexts<RunningApp::Policy> {
    static constexpr std::string_view typeName = "RunningApp.Policy";
    static constexpr std::array<std::pair<RunningApp::Policy, std::string_view>, 4> cases{{
        {RunningApp::Policy::regular, "regular"},
        {RunningApp::Policy::accessory, "accessory"},
        {RunningApp::Policy::prohibited, "prohibited"},
        {RunningApp::Policy::unknown, "unknown"},
    }};
};

}  // namespace tovelin

template <>
struct std::hash<tovelin::RunningApp> {
    std::size_t operator()(const tovelin::RunningApp& app) const noexcept;
};
