#pragma once
// Stateless operations that turn an icon's identity parts (owner bundle identifier, optional
// menu-extra identifier, optional status-item index, optional preferred centre x) back into the
// live Accessibility element among the owner's "AXExtrasMenuBar" children, and that compute, for
// any element met, the same menu-extra identifier the scans stored. Also: the bounded enumeration
// of a system or top-bar host's menu extras, and the reaction signals by which click activation
// tells whether a click did something.
//
// All operations are synchronous, keep no state, and may block on Accessibility requests (the
// element's messaging time-out bounds each). They log under "AccessibilityMenuExtraService":
// identifiers private, counts and indices public. Callable from any thread; the enumeration
// honours the calling task's cancellation.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "menubar/scan/MenuBarItemPosition.h"
#include "platform/ax/Element.h"
#include "platform/geometry/Geometry.h"

namespace tovelin {

/// The snapshot by which click activation tells whether an icon reacted. Absent means the
/// attribute could not be read.
struct MenuExtraReactionSignals {
    std::optional<bool> shownMenu;
    std::optional<bool> focusedWindow;
    std::optional<long> windowCount;
    std::optional<long> windowServerWindowCount;
    std::optional<bool> expanded;
    std::optional<bool> selected;

    bool operator==(const MenuExtraReactionSignals&) const = default;
};

class AccessibilityMenuExtraService {
  public:
    AccessibilityMenuExtraService() = delete;

    /// What identifies an element, as read from it.
    struct StatusItemAXMetadata {
        std::optional<std::string> rawIdentifier;
        std::optional<std::string> rawLabel;
        /// What names the item to a person: the title when it says something, else the
        /// description (an item drawn as a picture has an empty title and says what it is in
        /// its description), else the label.
        std::optional<std::string> displayLabel;
        std::optional<std::string> rawSubrole;
        double xPos = 0;
        double width = 0;
    };

    /// What a bounded traversal of a host's menu-bar tree collected.
    struct CollectedMenuBarItems {
        std::vector<platform::ax::Element> items;
        bool truncated = false;
    };

    /// Traversal limits of a host's menu-bar tree.
    static constexpr std::size_t kMaximumDepth = 12;
    static constexpr std::size_t kMaximumVisitedNodes = 512;
    static constexpr std::size_t kMaximumCollectedItems = 128;

    /// How far past every screen a preferred centre may lie and still count (points).
    static constexpr double kScreenMargin = 64;
    /// How close a hinted index's centre must be to the preferred centre (points).
    static constexpr double kHintTolerance = 18;
    /// The children read from one owner's "AXExtrasMenuBar".
    static constexpr std::size_t kChildrenLimit = 128;

    /// The "com.apple.menuextra." identifier a text (an identifier or a label) names through
    /// the alias table, matched whole, compacted, or as one of its words; none otherwise.
    static std::optional<std::string> normalizedMenuExtraIdentifier(std::string_view text);

    /// The identity of an element as the scans store it.
    static std::optional<std::string> menuExtraIdentifier(
        std::string_view bundleID, const std::optional<std::string>& rawIdentifier,
        const std::optional<std::string>& label, bool allowLabelFallback, double width);

    /// Evidence that an element is a menu extra: its subrole, or an identifier shaped like one.
    static bool isMenuExtraLike(const std::optional<std::string>& identifier,
                                const std::optional<std::string>& subrole);

    /// The preferred centre when it lies within `tolerance` of some screen's x range (or no or
    /// an empty list is given); none for an absent or non-finite x or one beyond every screen.
    static std::optional<double> onScreenPreferredCenterX(
        std::optional<double> x, const std::optional<std::vector<platform::Rect>>& screenFrames,
        double tolerance);

    /// The index of the value nearest the target (the lowest on ties); 0 without a target or
    /// with one value; none for an empty list.
    static std::optional<std::size_t> nearestCandidateIndex(const std::vector<double>& values,
                                                            std::optional<double> target);

    /// Identifier (trimmed), label (title, else description, else the identifier's last
    /// component, else "Unknown"), subrole, x and width of an element.
    static StatusItemAXMetadata statusItemMetadata(const platform::ax::Element& element);

    /// The element's frame in Accessibility coordinates: none without a readable position; each
    /// side at least 1 point; 22 x 22 when the size cannot be read.
    static std::optional<platform::Rect> elementFrame(const platform::ax::Element& element);

    /// The element among an owner's status items (child order) that the identity parts name:
    /// the identifier, else (when plausible) the index and the preferred centre, else the first.
    static std::optional<platform::ax::Element> findStatusItemElement(
        const std::vector<platform::ax::Element>& items, std::string_view bundleID,
        const std::optional<std::string>& menuExtraId, std::optional<std::int64_t> statusItemIndex,
        std::optional<double> preferredCenterX);

    // Reaction probes.
    static std::optional<long> axWindowCount(const platform::ax::Element& application);
    static std::optional<long> windowServerWindowCount(const platform::ax::Element& element);
    static std::optional<bool> axBoolAttribute(std::string_view attribute,
                                               const platform::ax::Element& element);
    static MenuExtraReactionSignals captureReactionSignals(const platform::ax::Element& item,
                                                           const platform::ax::Element& application,
                                                           bool includeWindowServer);

    // Menu-extra enumeration of system and top-bar hosts.
    /// "AXExtrasMenuBar", else (for the system hosts, or with `includeMenuBar`) "AXMenuBar".
    static std::vector<platform::ax::Element> menuBarRoots(const platform::ax::Element& application,
                                                           std::string_view bundleID,
                                                           bool includeMenuBar);
    /// Depth-first collection of the "AXMenuBarItem" elements under a root, within the limits;
    /// honours the calling task's cancellation.
    static CollectedMenuBarItems collectMenuBarItems(const platform::ax::Element& root);
    /// One measured value per menu extra of a host; empty when any traversal was incomplete.
    static std::vector<MenuBarItemPosition> enumerateMenuExtraItems(int pid,
                                                                    const std::string& bundleID,
                                                                    bool includeMenuBar);

    /// Which signal shows that a click did something, or none.
    static std::optional<std::string> observedReaction(const MenuExtraReactionSignals& before,
                                                       const MenuExtraReactionSignals& after);
};

}  // namespace tovelin
