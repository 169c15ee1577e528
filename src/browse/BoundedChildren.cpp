/*
 * Reads the announced child count first, then the smaller of count and limit in one ranged read,
 * and judges completeness by comparing the two with what came back.
 */
#include "browse/BoundedChildren.h"

#include <algorithm>

#include "platform/ax/Attributes.h"

namespace tovelin {

namespace ax = platform::ax;

std::vector<ax::Element> copyChildren(const ax::Element& element, std::ptrdiff_t count) {
    if (count < 1)
        return {};
    auto values =
        element.copyAttributeValues(ax::attribute::children, 0, static_cast<std::size_t>(count));
    if (!values)
        return {};
    std::vector<ax::Element> children;
    children.reserve(values->size());
    for (const ax::Value& value : *values) {
        auto child = value.asElement();
        // One value that is not an element discards the whole list, so a caller never gets a
        // partly converted one.
        if (!child)
            return {};
        children.push_back(*child);
    }
    return children;
}

BoundedChildrenResult boundedChildren(const ax::Element& element, std::ptrdiff_t limit) {
    if (limit < 1)
        return {{}, true};
    auto count = element.attributeValueCount(ax::attribute::children);
    // Without a count even a full-looking read cannot prove completeness, so it is flagged.
    if (!count)
        return {copyChildren(element, limit), true};
    if (*count < 1)
        return {{}, false};
    const auto available = static_cast<std::ptrdiff_t>(*count);
    const std::ptrdiff_t wanted = std::min(limit, available);
    BoundedChildrenResult result{copyChildren(element, wanted), false};
    // With limit 16, 20 announced children are truncated; 5 announced with a failed read gives 0 <
    // 5, truncated too.
    result.truncated =
        limit < available || static_cast<std::ptrdiff_t>(result.children.size()) < wanted;
    return result;
}

}  // namespace tovelin
