/*
 * Asks the front application for its menu bar over Accessibility and folds the positions and sizes
 * of its enabled items into one bounding rectangle. A failure before the item loop ends the call
 * without a result, whereas an item that cannot be used is merely skipped, so the answer may rest
 * on only some of the items.
 */
#include "menubar/statusitems/ApplicationMenuFrame.h"

#include "platform/appkit/RunningApplication.h"
#include "platform/ax/Attributes.h"
#include "platform/ax/Element.h"
#include "platform/system/Workspace.h"

namespace tovelin {

namespace ax = platform::ax;

std::optional<platform::Rect> frontmostApplicationMenuFrame() {
    auto front = platform::system::Workspace::shared().frontmostApplication();
    if (!front || front->processIdentifier() ==
                      platform::appkit::RunningApplication::current().processIdentifier())
        return std::nullopt;
    auto menuBarValue = ax::Element::application(front->processIdentifier())
                            .copyAttributeValue(ax::attribute::menuBar);
    if (!menuBarValue)
        return std::nullopt;
    auto menuBar = menuBarValue->asElement();
    if (!menuBar)
        return std::nullopt;
    // The count is asked for first so that a bar of 65 or more items is turned down whole; the
    // ranged read below stops at 64 and would give a union that misses the rest.
    auto count = menuBar->attributeValueCount(ax::attribute::children);
    if (!count || *count == 0 || *count > static_cast<std::size_t>(kMaximumFrontmostMenuBarItems))
        return std::nullopt;
    auto children =
        menuBar->copyAttributeValues(ax::attribute::children, 0, kMaximumFrontmostMenuBarItems);
    if (!children)
        return std::nullopt;
    std::optional<platform::Rect> menus;
    for (const ax::Value& value : *children) {
        auto child = value.asElement();
        if (!child)
            continue;
        // Disabled as a Boolean or as a number; an unreadable flag counts as enabled.
        if (auto enabled = child->copyAttributeValue(ax::attribute::enabled)) {
            auto flag = enabled->asBool();
            auto number = enabled->asNumber();
            if ((flag && !*flag) || (number && *number == 0))
                continue;
        }
        auto position = child->copyAttributeValue(ax::attribute::position);
        auto size = child->copyAttributeValue(ax::attribute::size);
        if (!position || !size)
            continue;
        auto origin = position->asPoint();
        auto extent = size->asSize();
        if (!origin || !extent || extent->width <= 0 || extent->height <= 0)
            continue;
        // The first usable frame starts the union, so no empty rectangle at the origin can stretch
        // it: frames from x 10 to 50 and from 60 to 100 give 10 to 100.
        platform::Rect frame(*origin, *extent);
        menus = menus ? menus->unionWith(frame) : frame;
    }
    return menus;
}

}  // namespace tovelin
