#pragma once
// The one bounded reader of an Accessibility element's "AXChildren": it never asks for more than
// a given number of children and says whether the list it returns may be incomplete (the count
// could not be read, was larger than the limit, or fewer children came back than announced).
// Callers decide what an incomplete list means; the lookups and scans refuse it.
//
// At most two messages per call (the count and one ranged read), each bounded by the messaging
// time-out set on the element. No state; any thread.
#include <cstddef>
#include <vector>

#include "platform/ax/Element.h"

namespace tovelin {

struct BoundedChildrenResult {
    std::vector<platform::ax::Element> children;
    bool truncated = false;
};

/// The first `count` children in one ranged read; empty for a count below 1, on any error, or
/// when the answer is not a list of elements.
std::vector<platform::ax::Element> copyChildren(const platform::ax::Element& element,
                                                std::ptrdiff_t count);

/// At most `limit` children, and whether the list may be incomplete.
BoundedChildrenResult boundedChildren(const platform::ax::Element& element, std::ptrdiff_t limit);

}  // namespace tovelin
