#pragma once
// The one physical click of an icon activation. Given the identity of one status item of another
// application (owner bundle identifier, menu-extra identifier, index among the owner's items) and
// an optional fallback point, it finds the item's element in the owner's "AXExtrasMenuBar",
// clicks it with "AXPress" / "AXShowMenu" or with synthesized mouse events, and checks whether the
// owner visibly reacted (a menu or a window appeared, the item became expanded or selected). It
// answers a success flag and a verification text that always begins "verified (", "unavailable (",
// "failed (" or "not-run (" and ends with ")".
//
// Blocking and never on the main thread: the timed click attempt runs it on a runtime-managed
// thread (Accessibility messages bounded by a 0.18 s messaging time-out on the application, its
// extras menu bar and the target; 10 ms between mouse-down and mouse-up; up to about 1.2 s of
// reaction sampling). It does not observe cancellation: once started, a click runs to its end.
// Its one lasting effect besides the click is on `bundlesWithoutExtrasMenuBar` of the
// Accessibility service, updated through main-loop work it does not wait for. A new instance per
// attempt; it keeps nothing between clicks.
#include <cstdint>
#include <optional>
#include <string>

#include "menubar/scan/AccessibilityMenuExtraService.h"
#include "platform/ax/Element.h"
#include "platform/geometry/Geometry.h"

namespace tovelin {

class AccessibilityService;

class AccessibilityClickService {
  public:
    /// What a reaction check concluded.
    enum class VerificationKind { verified, unavailable, failed };
    struct Verification {
        std::string label;
        VerificationKind kind = VerificationKind::failed;
        bool operator==(const Verification&) const = default;
    };
    struct ClickResult {
        bool success = false;
        std::string verification;
        bool operator==(const ClickResult&) const = default;
    };

    /// The messaging time-out of the owner's application element, extras menu bar and target.
    static constexpr float kMessagingTimeout = 0.18f;
    static constexpr int kExtrasChildrenLimit = 128;
    static constexpr int kTargetChildrenLimit = 16;
    static constexpr int kReactionSamples = 14;
    static constexpr double kReactionInterval = 0.08;

    /// Holds the service without owning it; the caller keeps it alive for the click.
    explicit AccessibilityClickService(AccessibilityService& accessibilityService)
        : accessibilityService(accessibilityService) {}

    ClickResult clickMenuBarItem(const std::string& bundleID,
                                 const std::optional<std::string>& menuExtraId,
                                 std::optional<std::int64_t> statusItemIndex,
                                 std::optional<platform::Point> fallbackCenter, bool isRightClick,
                                 bool preferHardwareFirst, bool allowImmediateFallbackCenter);

    /// "verified (label)", "unavailable (label)" or "failed (label)".
    static std::string formatVerification(const Verification& verification);
    /// Whether some signal besides the window-server count is known in both snapshots.
    static bool hasComparableSignal(const MenuExtraReactionSignals& baseline,
                                    const MenuExtraReactionSignals& sample);
    /// The conclusion of a check whose samples showed no reaction: unavailable when nothing was
    /// comparable (after one full snapshot when the baseline has a window-server count, which may
    /// still show a reaction), failed otherwise.
    template <class FullSnapshot>
    static Verification concludeWithoutReaction(const MenuExtraReactionSignals& baseline,
                                                const MenuExtraReactionSignals& lastSample,
                                                FullSnapshot&& takeFullSnapshot);
    /// The pointer in event coordinates: the windowing system's position flipped against the
    /// primary screen's top, which is the reference of the top-left convention.
    static platform::Point currentCursorEventLocation();

    AccessibilityService& accessibilityService;

  private:
    struct Request {
        std::string bundleID;
        std::optional<std::string> menuExtraId;
        std::optional<std::int64_t> statusItemIndex;
        std::optional<platform::Point> fallbackCenter;
        bool isRightClick = false;
        bool preferHardwareFirst = false;
        bool allowImmediateFallbackCenter = false;
    };

    ClickResult clickViaAccessibility(int pid, const Request& request);
    /// After the target was found: the decision order between the synthesized click and the
    /// Accessibility actions.
    ClickResult clickTarget(const platform::ax::Element& target,
                            const platform::ax::Element& application, const Request& request);
    bool performHardwareClickFallback(const Request& request);
    std::optional<platform::Point> rawSpatialFallbackPoint(
        const std::string& bundleID, const std::optional<platform::Point>& fallbackCenter,
        bool allowImmediateFallbackCenter, const std::string& reason);
    /// Converts to an event point and clicks there.
    bool clickAt(platform::Point point, bool isRightClick);
    bool postHardwareClick(bool isRightClick, platform::Point eventPoint);
    Verification verifyReaction(const platform::ax::Element& target,
                                const platform::ax::Element& application,
                                const MenuExtraReactionSignals& baseline, int samples,
                                double interval);
    bool performAccessibilityAction(const platform::ax::Element& element, bool isRightClick);
    bool performPress(const platform::ax::Element& element);
    bool performShowMenu(const platform::ax::Element& element);
    bool isElementOnScreen(const platform::ax::Element& element);
    /// Tells the Accessibility service, on the main loop, whether the owner has an extras bar.
    void noteExtrasMenuBar(const std::string& bundleID, bool available);
};

template <class FullSnapshot>
AccessibilityClickService::Verification AccessibilityClickService::concludeWithoutReaction(
    const MenuExtraReactionSignals& baseline, const MenuExtraReactionSignals& lastSample,
    FullSnapshot&& takeFullSnapshot) {
    constexpr const char* kNothingComparable = "no comparable AX reaction signals";
    constexpr const char* kNoReaction = "no observable menu/panel reaction";
    if (hasComparableSignal(baseline, lastSample))
        return {kNoReaction, VerificationKind::failed};
    if (!baseline.windowServerWindowCount)
        return {kNothingComparable, VerificationKind::unavailable};
    MenuExtraReactionSignals full = takeFullSnapshot();
    if (auto label = AccessibilityMenuExtraService::observedReaction(baseline, full))
        return {*label, VerificationKind::verified};
    if (!hasComparableSignal(baseline, full) && !full.windowServerWindowCount)
        return {kNothingComparable, VerificationKind::unavailable};
    return {kNoReaction, VerificationKind::failed};
}

}  // namespace tovelin
