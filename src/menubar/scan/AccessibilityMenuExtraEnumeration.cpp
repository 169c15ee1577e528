// The bounded enumeration of a system or top-bar host's menu extras.
#include <memory>
#include <set>

#include "browse/BoundedChildren.h"
#include "menubar/scan/AccessibilityMenuExtraService.h"
#include "menubar/scan/AppCategory.h"
#include "platform/ax/Attributes.h"
#include "platform/foundation/Logger.h"
#include "platform/runtime/Task.h"

namespace tovelin {

namespace ax = platform::ax;

namespace {

const platform::Logger kAccessibilityMenuExtraEnumerationLog{"com.tovelin.app",
                                                             "AccessibilityMenuExtraService"};

// A failed read, a value that is not an element and a null element all come back as nullopt, so
// callers need a single test before using the result.
std::optional<ax::Element> elementAttribute(const ax::Element& element,
                                            std::string_view attribute) {
    auto value = element.copyAttributeValue(attribute);
    if (!value)
        return std::nullopt;
    auto child = value->asElement();
    if (!child || child->isNull())
        return std::nullopt;
    return child;
}

}  // namespace

// Yields one root at most. The extras menu bar wins whenever it can be read, even if it turns out
// to have no children; the ordinary menu bar is tried only for the two system hosts or when the
// caller asks for it.
std::vector<ax::Element> AccessibilityMenuExtraService::menuBarRoots(const ax::Element& application,
                                                                     std::string_view bundleID,
                                                                     bool includeMenuBar) {
    if (auto extras = elementAttribute(application, ax::attribute::extrasMenuBar))
        return {*extras};
    if (bundleID == "com.apple.systemuiserver" || bundleID == "com.apple.controlcenter" ||
        includeMenuBar) {
        if (auto menuBar = elementAttribute(application, ax::attribute::menuBar))
            return {*menuBar};
    }
    return {};
}

// Depth-first walk over an explicit stack, bounded by depth, visited nodes and collected items.
// Hitting a bound or being cancelled sets `truncated`, which tells the caller that the list may
// lack items.
AccessibilityMenuExtraService::CollectedMenuBarItems
AccessibilityMenuExtraService::collectMenuBarItems(const ax::Element& root) {
    CollectedMenuBarItems collected;
    std::vector<std::pair<ax::Element, std::size_t>> stack{{root, 0}};
    std::set<std::size_t> visited;
    while (!stack.empty()) {
        // Copies the entry; a reference into the stack would dangle after the pop.
        auto [element, depth] = stack.back();
        stack.pop_back();
        if (platform::isCancelled()) {
            collected.truncated = true;
            break;
        }
        // Skips this entry instead of ending the walk: a branch that is too deep must not hide
        // shallower siblings still waiting. Once a count limit is reached, the remaining entries
        // drain without further reads.
        if (depth > kMaximumDepth || visited.size() >= kMaximumVisitedNodes ||
            collected.items.size() >= kMaximumCollectedItems) {
            collected.truncated = true;
            continue;
        }
        // Elements are told apart by hash alone, which stops cycles and repeated parents from
        // being walked twice.
        if (!visited.insert(element.hash()).second)
            continue;
        auto role = element.copyAttributeValue(ax::attribute::role);
        // An item is a leaf here, so nothing below it is collected. An element whose role cannot
        // be read is treated as a container and its children are tried.
        if (role && role->asString() == std::string(ax::role::menuBarItem)) {
            collected.items.push_back(element);
            continue;
        }
        // Pending entries count against the limit as well as visited ones: at the root, one
        // visited and none pending leave the maximum minus 1. The signed types keep an excess from
        // wrapping to a huge budget.
        const auto budget = static_cast<std::ptrdiff_t>(kMaximumVisitedNodes) -
                            static_cast<std::ptrdiff_t>(visited.size()) -
                            static_cast<std::ptrdiff_t>(stack.size());
        auto children = boundedChildren(element, budget);
        if (children.truncated)
            collected.truncated = true;
        // Pushed in reverse so that children A, B, C are popped as A, B, C and items keep child
        // order.
        for (auto it = children.children.rbegin(); it != children.children.rend(); ++it)
            stack.emplace_back(*it, depth + 1);
    }
    if (collected.truncated) {
        kAccessibilityMenuExtraEnumerationLog.error(
            "Bounded menu-extra AX traversal stopped early nodes=%{public}ld items=%{public}ld",
            static_cast<long>(visited.size()), static_cast<long>(collected.items.size()));
    }
    return collected;
}

std::vector<MenuBarItemPosition> AccessibilityMenuExtraService::enumerateMenuExtraItems(
    int pid, const std::string& bundleID, bool includeMenuBar) {
    const ax::Element application = ax::Element::application(pid);
    const std::vector<ax::Element> roots = menuBarRoots(application, bundleID, includeMenuBar);
    if (roots.empty())
        return {};

    std::vector<ax::Element> items;
    for (const ax::Element& root : roots) {
        CollectedMenuBarItems collected = collectMenuBarItems(root);
        if (collected.truncated) {
            kAccessibilityMenuExtraEnumerationLog.error(
                "Menu-extra enumeration stopped because AX traversal was incomplete");
            // One incomplete root discards everything, since a partial list would make the unread
            // extras look absent.
            return {};
        }
        items.insert(items.end(), collected.items.begin(), collected.items.end());
    }

    const bool apple = bundleID.starts_with("com.apple.");
    std::vector<MenuBarItemPosition> result;
    for (const ax::Element& item : items) {
        // Unlike cancellation during the walk, which gives an empty result, this returns the
        // entries built so far.
        if (platform::isCancelled())
            return result;
        StatusItemAXMetadata metadata = statusItemMetadata(item);
        // With the ordinary menu bar allowed, the root may hold an application's own menus, so
        // other vendors' items must look like menu extras to pass.
        if (includeMenuBar && !apple &&
            !isMenuExtraLike(metadata.rawIdentifier, metadata.rawSubrole))
            continue;
        auto identity = menuExtraIdentifier(bundleID, metadata.rawIdentifier, metadata.rawLabel,
                                            includeMenuBar, metadata.width);
        if (!identity)
            continue;
        RunningApp app;
        app.bundleId = bundleID;
        app.name = systemMenuExtraName(*identity, metadata.displayLabel);
        // Needs the name set just above; without an icon the field keeps its default.
        if (auto icon = systemMenuExtraIcon(*identity, app.name))
            app.icon = std::make_shared<const platform::Image>(std::move(*icon));
        app.policy = RunningApp::Policy::accessory;
        app.category = AppCategory::system;
        app.xPosition = metadata.xPos;
        app.width = metadata.width;
        app.menuExtraIdentifier = identity;
        result.push_back({std::move(app), metadata.xPos, metadata.width});
    }
    return result;
}

}  // namespace tovelin
