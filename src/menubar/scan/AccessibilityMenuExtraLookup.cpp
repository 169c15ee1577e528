// Reading an element's identity and frame, finding one icon's element among its owner's status
// items, and the reaction probes of click activation.
#include <fmt/format.h>
#include <cmath>

#include "menubar/move/AccessibilityInteractionPolicy.h"
#include "menubar/scan/AccessibilityMenuExtraService.h"
#include "menubar/scan/IdentityText.h"
#include "platform/ax/Attributes.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/Text.h"
#include "platform/system/WindowList.h"

namespace tovelin {

namespace ax = platform::ax;
using platform::Rect;

namespace {

// Uses the service's category, as these are methods of that class; `getMenuBarIconFrame` logs
// there too, so one lookup can be followed in a single category.
const platform::Logger kAccessibilityMenuExtraLookupLog{"com.tovelin.app",
                                                        "AccessibilityMenuExtraService"};

// A failed read and a value that is not a string both come back as none, so callers cannot tell
// them apart and simply move on to their next source.
std::optional<std::string> textAttribute(const ax::Element& element, std::string_view attribute) {
    auto value = element.copyAttributeValue(attribute);
    if (!value)
        return std::nullopt;
    return value->asString();
}

/// The identity the scans store for an element, without the label fallback.
std::optional<std::string> elementIdentity(const ax::Element& element, std::string_view bundleID) {
    // Must build the identity with the same arguments as the other comparisons against a requested
    // identifier, or equal icons would stop matching. With the fallback off, a third-party element
    // without an identifier has no identity and so never matches; an Apple element can still be
    // recognised by its label through the alias table.
    auto metadata = AccessibilityMenuExtraService::statusItemMetadata(element);
    return AccessibilityMenuExtraService::menuExtraIdentifier(
        bundleID, metadata.rawIdentifier, metadata.rawLabel, false, metadata.width);
}

/// "%g"-like shortest form with at least one fractional digit ("12.0", "12.5").
std::string shortestDecimal(double value) {
    std::string text = fmt::format("{}", value);
    // Besides a point, the search accepts an exponent and the "n" of "nan" and "inf", so "1e+20"
    // or "inf" gets no ".0" appended, while "12" becomes "12.0".
    if (text.find_first_of(".eEn") == std::string::npos)
        text += ".0";
    return text;
}

/// Tri-state of an attribute that holds an element: "no value" is false, another error unknown.
std::optional<bool> presence(const ax::Element& element, std::string_view attribute) {
    auto value = element.copyAttributeValue(attribute);
    if (!value) {
        // The distinction matters to `observedReaction`, which reports a menu or focused window
        // only when the earlier state was a known false; a read error must not pass for "nothing
        // there".
        if (value.error() == ax::AXError::noValue)
            return false;
        return std::nullopt;
    }
    // A successful read may still carry a null element, which counts as absent just as an empty
    // array does. A value of any other type counts as present.
    if (auto child = value->asElement())
        return !child->isNull();
    if (const auto* array = value->asArray())
        return !array->empty();
    return true;
}

}  // namespace

AccessibilityMenuExtraService::StatusItemAXMetadata
AccessibilityMenuExtraService::statusItemMetadata(const ax::Element& element) {
    // Each attribute is read on its own and a failure leaves that field at its default, so a
    // partly readable element still yields metadata. `rawLabel` and `displayLabel` always end up
    // set.
    StatusItemAXMetadata metadata;
    if (auto identifier = textAttribute(element, ax::attribute::identifier))
        metadata.rawIdentifier = trimmedIdentityText(*identifier);
    const std::optional<std::string> title = textAttribute(element, ax::attribute::title);
    std::optional<std::string> description;
    // The description costs another Accessibility request, so it is read only when the title is
    // missing or blank.
    if (!title || platform::trimmed(*title).empty())
        description = textAttribute(element, ax::attribute::description);
    // A title that was read wins even when it is blank, so the description never enters the
    // identity in that case. An empty title with the description "Volume" gives `rawLabel` "" and
    // `displayLabel` "Volume".
    if (title) {
        metadata.rawLabel = *title;
    } else if (description) {
        metadata.rawLabel = *description;
    } else if (metadata.rawIdentifier) {
        metadata.rawLabel = lastDotComponent(*metadata.rawIdentifier).value_or("Unknown");
    } else {
        metadata.rawLabel = "Unknown";
    }
    metadata.displayLabel =
        description && !platform::trimmed(*description).empty() ? description : metadata.rawLabel;
    if (auto subrole = textAttribute(element, ax::attribute::subrole))
        metadata.rawSubrole = trimmedIdentityText(*subrole);
    // `xPos` and `width` stay 0 when unreadable. A width of 0 also has an effect on identity:
    // `menuExtraIdentifier` then refuses to derive anything from the label.
    if (auto position = element.copyAttributeValue(ax::attribute::position)) {
        if (auto point = position->asPoint())
            metadata.xPos = point->x;
    }
    if (auto size = element.copyAttributeValue(ax::attribute::size)) {
        if (auto s = size->asSize())
            metadata.width = s->width;
    }
    return metadata;
}

std::optional<Rect> AccessibilityMenuExtraService::elementFrame(const ax::Element& element) {
    // Position is mandatory because every use of the frame depends on where it lies; the size only
    // refines it, so a missing size falls back to the default below.
    auto position = element.copyAttributeValue(ax::attribute::position);
    if (!position)
        return std::nullopt;
    auto point = position->asPoint();
    if (!point)
        return std::nullopt;
    platform::Size size{22, 22};
    if (auto value = element.copyAttributeValue(ax::attribute::size)) {
        // The lower bound keeps a collapsed item from giving an empty rectangle: a reported 0 x 24
        // becomes 1 x 24.
        if (auto s = value->asSize())
            size = {std::max(s->width, 1.0), std::max(s->height, 1.0)};
    }
    return Rect{*point, size};
}

std::optional<ax::Element> AccessibilityMenuExtraService::findStatusItemElement(
    const std::vector<ax::Element>& items, std::string_view bundleID,
    const std::optional<std::string>& menuExtraId, std::optional<std::int64_t> statusItemIndex,
    std::optional<double> preferredCenterX) {
    // Taken once, so both preferred-centre checks below judge against the same screens and cannot
    // disagree if a display is attached or removed in between.
    const std::vector<Rect> screens = ScreenSnapshot::current().frames();
    const std::string bundle(bundleID);

    // The identifier is the strongest evidence and is tried before any position. When several
    // elements share it, the first in child order is returned.
    if (menuExtraId) {
        for (const ax::Element& item : items) {
            if (elementIdentity(item, bundleID) == *menuExtraId)
                return item;
        }
        kAccessibilityMenuExtraLookupLog.error(
            "🔧 Could not find status item with identifier: %{private}s", *menuExtraId);
        // With one child there is no sibling to confuse it with, so it is accepted although its
        // identity differs from the requested one, for example because its title changed.
        if (items.size() == 1) {
            kAccessibilityMenuExtraLookupLog.info(
                "🔧 Single status item available for %{private}s; using it after identifier miss",
                bundle);
            return items.front();
        }
        // After a miss among several items only a plausible centre may decide; an index alone is
        // not enough. Since the same test is repeated below with the same screens, a call that
        // passes here and has two or more items takes the positional branch and never reaches the
        // index-only fallback.
        if (!onScreenPreferredCenterX(preferredCenterX, screens, kScreenMargin))
            return std::nullopt;
        kAccessibilityMenuExtraLookupLog.info(
            "🔧 Falling back to positional status item resolution for %{private}s", bundle);
    }

    // Reached without an identifier, or with an empty list after a miss. Nothing needs choosing
    // here: none for an empty list, else the sole item.
    if (items.size() < 2) {
        if (items.empty())
            return std::nullopt;
        return items.front();
    }

    if (auto center = onScreenPreferredCenterX(preferredCenterX, screens, kScreenMargin)) {
        // Items without a readable frame are skipped, so an offset in `candidates` can differ from
        // one in `items`; `position` keeps the child's own place.
        struct Candidate {
            std::size_t position;
            double midX;
        };
        std::vector<Candidate> candidates;
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (auto frame = elementFrame(items[i]))
                candidates.push_back({i, frame->midX()});
        }
        // The centre cannot be compared with anything, so the first child is returned as a guess
        // and logged as an error. `actionableMoveResolutionSafety` refuses in the same situation.
        if (candidates.empty()) {
            kAccessibilityMenuExtraLookupLog.error(
                "🔧 getMenuBarIconFrame: App has %ld status items but none had a readable frame for "
                "nearest-match selection",
                static_cast<long>(items.size()));
            return items.front();
        }
        std::size_t chosen = 0;
        // The hint wins while its centre is close enough, even over a nearer sibling. For a centre
        // of 1000, a hinted candidate at 1015 is kept although another sits at 1005; at 1020 it is
        // 20 points off, beyond the tolerance of 18, and the nearest is taken instead.
        if (statusItemIndex && *statusItemIndex >= 0 &&
            static_cast<std::size_t>(*statusItemIndex) < candidates.size() &&
            std::abs(candidates[static_cast<std::size_t>(*statusItemIndex)].midX - *center) <=
                kHintTolerance) {
            chosen = static_cast<std::size_t>(*statusItemIndex);
        } else {
            std::vector<double> mids;
            for (const auto& candidate : candidates)
                mids.push_back(candidate.midX);
            chosen = nearestCandidateIndex(mids, center).value_or(0);
        }
        // Translates back to child order. If the second of three items had no frame, the
        // candidates hold positions 0 and 2, so `chosen` 1 means `items[2]`.
        const std::size_t resolved = candidates[chosen].position;
        if (menuExtraId) {
            std::string described;
            for (std::size_t i = 0; i < items.size(); ++i) {
                auto metadata = statusItemMetadata(items[i]);
                auto identity = menuExtraIdentifier(bundleID, metadata.rawIdentifier,
                                                    metadata.rawLabel, false, metadata.width);
                // An Apple item whose identifier the alias table does not know has no identity, so
                // its raw identifier is logged instead.
                std::string name = identity ? *identity : metadata.rawIdentifier.value_or("nil");
                if (!described.empty())
                    described += ",";
                described += std::to_string(i) + ":" + name + "@" +
                             shortestDecimal(metadata.xPos + metadata.width / 2);
            }
            kAccessibilityMenuExtraLookupLog.error(
                "🔧 Identifier miss fallback: bundleID=%{private}s, requestedId=%{private}s, "
                "preferredCenterX=%{public}f, statusItemIndex=%{public}ld, "
                "resolvedIndex=%{public}ld, "
                "candidates=%{private}s",
                bundle, *menuExtraId, *center, static_cast<long>(statusItemIndex.value_or(-1)),
                static_cast<long>(resolved), described);
        }
        kAccessibilityMenuExtraLookupLog.info(
            "🔧 Resolved nearest status item for %{private}s at index %{public}ld", bundle,
            static_cast<long>(resolved));
        return items[resolved];
    }

    // The unsigned cast lets one comparison reject both ends: -1 becomes the largest 64-bit value
    // and fails the size test. Only calls without an identifier get this far.
    if (statusItemIndex && static_cast<std::uint64_t>(*statusItemIndex) < items.size())
        return items[static_cast<std::size_t>(*statusItemIndex)];
    kAccessibilityMenuExtraLookupLog.error(
        "🔧 getMenuBarIconFrame: App has %ld status items but no menuExtraId/statusItemIndex/"
        "preferredCenterX — using first item (may be wrong)",
        static_cast<long>(items.size()));
    return items.front();
}

std::optional<long> AccessibilityMenuExtraService::axWindowCount(const ax::Element& application) {
    auto value = application.copyAttributeValue(ax::attribute::windows);
    // An application without the attribute value has no windows, which is a usable count; other
    // errors stay unknown, so `observedReaction` skips the comparison rather than see a rise from
    // a false 0.
    if (!value) {
        if (value.error() == ax::AXError::noValue)
            return 0;
        return std::nullopt;
    }
    if (const auto* array = value->asArray())
        return static_cast<long>(array->size());
    return 0;
}

std::optional<long> AccessibilityMenuExtraService::windowServerWindowCount(
    const ax::Element& element) {
    // Without a valid process identifier no window could be matched to its owner, so the count is
    // unknown rather than 0.
    auto pid = element.pid();
    if (!pid || *pid <= 0)
        return std::nullopt;
    auto list = platform::system::copyWindowInfo(platform::system::WindowListOption::onScreenOnly);
    if (!list)
        return std::nullopt;
    const auto* windows = list->ifArray();
    if (!windows)
        return std::nullopt;
    long count = 0;
    for (const auto& window : *windows) {
        // One entry of an unexpected shape voids the whole count. Skipping it could make the
        // earlier snapshot too low, and the later one would then look like a newly opened window.
        if (!window.ifDictionary())
            return std::nullopt;
        const auto* owner = window.find(platform::system::WindowKey::ownerPID);
        if (owner && owner->numberValue() == static_cast<double>(*pid))
            ++count;
    }
    return count;
}

std::optional<bool> AccessibilityMenuExtraService::axBoolAttribute(std::string_view attribute,
                                                                   const ax::Element& element) {
    auto value = element.copyAttributeValue(attribute);
    if (!value) {
        if (value.error() == ax::AXError::noValue)
            return false;
        return std::nullopt;
    }
    // A flag may arrive as a boolean or as a number, where anything but 0 is true. Other types
    // give unknown, not false.
    if (auto flag = value->asBool())
        return flag;
    if (auto number = value->asNumber())
        return *number != 0;
    return std::nullopt;
}

MenuExtraReactionSignals AccessibilityMenuExtraService::captureReactionSignals(
    const ax::Element& item, const ax::Element& application, bool includeWindowServer) {
    MenuExtraReactionSignals signals;
    signals.shownMenu = presence(item, ax::attribute::shownMenuUIElement);
    // The application is asked only when the item's own answer is unknown. A known false from the
    // item stands, even if the application reports an open menu.
    if (!signals.shownMenu)
        signals.shownMenu = presence(application, ax::attribute::shownMenuUIElement);
    signals.focusedWindow = presence(application, ax::attribute::focusedWindow);
    signals.windowCount = axWindowCount(application);
    // Optional because it lists every on-screen window. Both snapshots of a pair need the same
    // choice: if either lacks the count, `observedReaction` ignores this signal.
    if (includeWindowServer)
        signals.windowServerWindowCount = windowServerWindowCount(application);
    signals.expanded = axBoolAttribute(ax::attribute::expanded, item);
    signals.selected = axBoolAttribute(ax::attribute::selected, item);
    return signals;
}

}  // namespace tovelin
