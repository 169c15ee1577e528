#pragma once
// The scanning service: the object on which owner discovery, the item scans and their fallbacks
// are operations, made per call over the shared `AccessibilityService` (it holds the service
// without owning it, and all state it reads and writes lives there).
//
// This header holds the identity rules every scanner shares: the bundle identifier hidden in an
// Accessibility identifier, the bundle-identifier shape test, the usable identifiers of one
// application's status items, and the menu-extra identifier and index of a scanned item. They
// are pure and callable from any thread; the scans themselves run on the main loop.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovelin {

class AccessibilityService;

class AccessibilityMenuBarScanningService {
  public:
    /// One child of one application's "AXExtrasMenuBar", as read.
    struct ScannedStatusItem {
        int pid = 0;
        /// The child's position, absent when it has a usable Accessibility identifier.
        std::optional<std::int64_t> itemIndex;
        double x = 0;
        double width = 0;
        std::optional<std::string> axIdentifier;
        std::optional<std::string> rawTitle;
        std::optional<std::string> rawDescription;
    };

    /// The menu-extra identifier and index that make a scanned item's identity.
    struct ItemIdentity {
        std::optional<std::string> menuExtraIdentifier;
        std::optional<std::int64_t> statusItemIndex;
    };

    explicit AccessibilityMenuBarScanningService(AccessibilityService& service)
        : accessibilityService(service) {}

    /// Trimmed, non-empty, no space, a ".", and only A-Z, a-z, 0-9, ".", "_" and "-".
    static bool looksLikeBundleIdentifier(std::string_view text);

    /// The bundle identifier an Accessibility identifier carries: the text before its last
    /// "-Item-" when that looks like one, else the whole identifier when it does; none for an
    /// absent, empty or "com.apple.menuextra." identifier.
    static std::optional<std::string> bundleIdentifier(
        const std::optional<std::string>& accessibilityIdentifier);

    /// The identifiers of one application's status items as the scan keeps them: trimmed, an
    /// empty one dropped, and all dropped when two of at least two children share one.
    static std::vector<std::optional<std::string>> usableIdentifiers(
        const std::vector<std::optional<std::string>>& rawIdentifiers);

    /// The identity of a scanned item of `ownerBundleId`, measured `width` wide.
    static ItemIdentity identity(const ScannedStatusItem& item, std::string_view ownerBundleId,
                                 double width);

    AccessibilityService& accessibilityService;
};

}  // namespace tovelin
