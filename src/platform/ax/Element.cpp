/*
 * Turns calls on an element handle into requests to the current desktop world, and reads typed
 * values out of the answers. Each message looks the world up afresh, passes the whole handle along
 * and returns the world's answer unchanged, so a handle keeps no link to a particular world. The
 * owner pid, the per-handle time-out, the hash and the log text come from the handle's own fields;
 * only a time-out set on the system-wide element reaches the world. The typed reads of a value
 * return nothing on a type mismatch.
 */
#include "platform/ax/Element.h"

#include <fmt/format.h>

#include <cmath>

#include "platform/desktop/AccessibilityWorld.h"

namespace tovelin::platform::ax {

using desktop::AccessibilityWorld;

// The views point at string literals, so they stay valid for the whole run and callers may keep
// them.
std::string_view name(AXError e) {
    switch (e) {
        case AXError::success:
            return "success";
        case AXError::failure:
            return "failure";
        case AXError::illegalArgument:
            return "illegalArgument";
        case AXError::invalidUIElement:
            return "invalidUIElement";
        case AXError::invalidUIElementObserver:
            return "invalidUIElementObserver";
        case AXError::cannotComplete:
            return "cannotComplete";
        case AXError::attributeUnsupported:
            return "attributeUnsupported";
        case AXError::actionUnsupported:
            return "actionUnsupported";
        case AXError::notificationUnsupported:
            return "notificationUnsupported";
        case AXError::notImplemented:
            return "notImplemented";
        case AXError::notificationAlreadyRegistered:
            return "notificationAlreadyRegistered";
        case AXError::notificationNotRegistered:
            return "notificationNotRegistered";
        case AXError::apiDisabled:
            return "apiDisabled";
        case AXError::noValue:
            return "noValue";
        case AXError::parameterizedAttributeUnsupported:
            return "parameterizedAttributeUnsupported";
        case AXError::notEnoughPrecision:
            return "notEnoughPrecision";
    }
    // Reached when an integer outside the enumerators was cast to the type, for example -1.
    return "unknown";
}

// ---- Element --------------------------------------------------------------------------------

// Without a desktop there is nobody to answer: the message cannot complete.
AXResult<Value> Element::copyAttributeValue(std::string_view attribute) const {
    // One lookup serves both the check and the call; a second lookup could give a different
    // answer. The element's kind is not checked, so even a null element is handed over and the
    // world picks the error.
    auto world = AccessibilityWorld::current();
    if (!world)
        return fail(AXError::cannotComplete);
    return world->copyAttributeValue(*this, attribute);
}

AXResult<std::size_t> Element::attributeValueCount(std::string_view attribute) const {
    auto world = AccessibilityWorld::current();
    if (!world)
        return fail(AXError::cannotComplete);
    return world->attributeValueCount(*this, attribute);
}

// The range is forwarded as given, so how an index past the end is answered is up to the world.
AXResult<std::vector<Value>> Element::copyAttributeValues(std::string_view attribute,
                                                          std::size_t index,
                                                          std::size_t maxValues) const {
    auto world = AccessibilityWorld::current();
    if (!world)
        return fail(AXError::cannotComplete);
    return world->copyAttributeValues(*this, attribute, index, maxValues);
}

AXResult<std::vector<std::string>> Element::copyAttributeNames() const {
    auto world = AccessibilityWorld::current();
    if (!world)
        return fail(AXError::cannotComplete);
    return world->copyAttributeNames(*this);
}

AXResult<std::vector<std::string>> Element::copyActionNames() const {
    auto world = AccessibilityWorld::current();
    if (!world)
        return fail(AXError::cannotComplete);
    return world->copyActionNames(*this);
}

// The error code is itself the result, with success as one of its values, so it is returned bare
// instead of through fail().
AXError Element::performAction(std::string_view action) const {
    auto world = AccessibilityWorld::current();
    if (!world)
        return AXError::cannotComplete;
    return world->performAction(*this, action);
}

AXResult<Element> Element::elementAtPosition(float x, float y) const {
    auto world = AccessibilityWorld::current();
    if (!world)
        return fail(AXError::cannotComplete);
    return world->elementAtPosition(*this, Point{x, y});
}

AXResult<Pid> Element::pid() const {
    // Both kinds are refused because their pid field names no process: it is 0 for the system-wide
    // element. For other kinds the stored pid is returned without asking whether the process still
    // runs.
    if (kind_ == Kind::none || kind_ == Kind::systemWide)
        return fail(AXError::illegalArgument);
    return pid_;
}

AXError Element::setMessagingTimeout(float seconds) {
    // The finite test is needed because NaN compares false with everything and would pass the
    // negative check.
    if (kind_ == Kind::none || !std::isfinite(seconds) || seconds < 0)
        return AXError::illegalArgument;
    // The default belongs to the world, so this handle's own time-out stays untouched. Zero is
    // passed on as it is, and without a world the call still succeeds but stores nothing.
    if (kind_ == Kind::systemWide) {
        if (auto world = AccessibilityWorld::current())
            world->setDefaultMessagingTimeout(Duration(seconds));
        return AXError::success;
    }
    // Zero clears the override instead of storing a zero wait. A value such as 0.5 is kept on this
    // handle and on copies made later; other handles naming the same element do not see it.
    if (seconds == 0)
        timeout_.reset();
    else
        timeout_ = static_cast<double>(seconds);
    return AXError::success;
}

// Mixes exactly the four fields that equality compares. The time-out must stay out, or two equal
// handles could land in different hash buckets.
std::size_t Element::hash() const {
    std::size_t h = std::hash<int>{}(static_cast<int>(kind_));
    // Each step depends on the hash so far, so swapping two field values, such as id 1 with index
    // 2 and id 2 with index 1, normally changes the result.
    auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    mix(std::hash<Pid>{}(pid_));
    mix(std::hash<std::uint64_t>{}(id_));
    mix(std::hash<std::uint32_t>{}(index_));
    return h;
}

// Prints just the fields listed for each kind, so the text suits logs but not identity: a menu's
// index, for example, is left out. Item 7 of process 512 with child 0 gives "statusItemChild(512,
// 7, 0)".
std::string Element::description() const {
    switch (kind_) {
        case Kind::none:
            return "null";
        case Kind::systemWide:
            return "systemWide";
        case Kind::application:
            return fmt::format("application({})", pid_);
        case Kind::extrasMenuBar:
            return fmt::format("extrasMenuBar({})", pid_);
        case Kind::menuBar:
            return fmt::format("menuBar({})", pid_);
        case Kind::menuBarMenu:
            return fmt::format("menuBarMenu({}, {})", pid_, index_);
        case Kind::statusItem:
            return fmt::format("statusItem({}, {})", pid_, id_);
        case Kind::statusItemChild:
            return fmt::format("statusItemChild({}, {}, {})", pid_, id_, index_);
        case Kind::menu:
            return fmt::format("menu({}, {})", pid_, id_);
        case Kind::menuItem:
            return fmt::format("menuItem({}, {}, {})", pid_, id_, index_);
        case Kind::window:
            return fmt::format("window({}, {})", pid_, id_);
        case Kind::node:
            return fmt::format("node({}, {})", pid_, id_);
    }
    return "unknown";
}

// ---- Value ----------------------------------------------------------------------------------

std::optional<std::string> Value::asString() const {
    if (const auto* s = std::get_if<std::string>(&storage_))
        return *s;
    if (const auto* a = std::get_if<AttributedString>(&storage_))
        return a->string;
    return std::nullopt;
}

// No conversion takes place: an integer 1 gives nothing here, and a Boolean gives nothing from
// asNumber.
std::optional<bool> Value::asBool() const {
    if (const auto* b = std::get_if<bool>(&storage_))
        return *b;
    return std::nullopt;
}

std::optional<double> Value::asNumber() const {
    // Integers beyond 2^53 in magnitude may be rounded, since a double cannot hold them all
    // exactly.
    if (const auto* i = std::get_if<std::int64_t>(&storage_))
        return static_cast<double>(*i);
    if (const auto* d = std::get_if<double>(&storage_))
        return *d;
    return std::nullopt;
}

std::optional<Point> Value::asPoint() const {
    if (const auto* p = std::get_if<Point>(&storage_))
        return *p;
    return std::nullopt;
}

std::optional<Size> Value::asSize() const {
    if (const auto* s = std::get_if<Size>(&storage_))
        return *s;
    return std::nullopt;
}

std::optional<Rect> Value::asRect() const {
    if (const auto* r = std::get_if<Rect>(&storage_))
        return *r;
    return std::nullopt;
}

std::optional<Range> Value::asRange() const {
    if (const auto* r = std::get_if<Range>(&storage_))
        return *r;
    return std::nullopt;
}

// The returned copy carries any time-out set on the stored handle.
std::optional<Element> Value::asElement() const {
    if (const auto* e = std::get_if<Element>(&storage_))
        return *e;
    return std::nullopt;
}

}  // namespace tovelin::platform::ax
