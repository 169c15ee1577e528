#pragma once
// Accessibility elements and the values their attributes hold: the door through which the system
// reads and drives other applications' user interfaces (their menu bars, status items, menus and
// windows) on the simulated desktop.
//
// An `Element` is a small value naming one user-interface element of one process, as the
// platform's element references do: the application element of a pid, the system-wide element,
// and the elements reached from them through attributes. Equality and hashing follow the element
// it names, so one element reached through two parents (or read twice) compares and hashes
// equal. The messaging time-out is a property of the handle, like the platform's: it does not
// take part in equality, and a copy keeps it.
//
// Messages (attribute reads, counts, ranged reads, action lists, actions, hit tests) go to the
// owning application as cross-process messages: each is counted, may wait out the application's
// latency, and fails with `cannotComplete` after the messaging time-out when the application does
// not answer. The waits are on the runtime clock, so they cost virtual time in tests and hand the
// baton over. Every member may be called from any thread; none throws.
//
// The header holds values only and includes nothing of the facades or of the simulated desktop:
// the desktop's Accessibility world names elements and answers with values of these types, and
// the message members are the facade (Element.cpp), which hands each message to that world.
#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/ax/AXError.h"
#include "platform/foundation/Result.h"
#include "platform/geometry/Geometry.h"

namespace tovelin::platform::ax {

using Pid = int;

class Value;

template <class T>
using AXResult = Result<T, AXError>;

class Element {
  public:
    /// What an element is; the world derives its attributes from it.
    enum class Kind : std::uint8_t {
        none,             // a null reference
        systemWide,       // the whole desktop: hit tests, the focused application
        application,      // a process
        extrasMenuBar,    // an application's "AXExtrasMenuBar": its status items
        menuBar,          // an application's "AXMenuBar": its menus (and a top-bar host's items)
        menuBarMenu,      // one title of an application's menu bar (index 0 is the Apple menu)
        statusItem,       // one status item (id: the desktop's item id)
        statusItemChild,  // a child of a status item (index)
        menu,             // the open menu of a status item
        menuItem,         // one entry of that menu (index)
        window,           // a window (id: the window number)
        node,             // an element a test added to an application's tree (id: node id)
    };

    Element() = default;
    Element(Kind kind, Pid pid, std::uint64_t id = 0, std::uint32_t index = 0)
        : kind_(kind), pid_(pid), id_(id), index_(index) {}

    /// The application element of a process (valid only while it runs).
    static Element application(Pid pid) { return Element(Kind::application, pid); }
    /// The system-wide element: hit tests; a messaging time-out set on it is the process default.
    static Element systemWide() { return Element(Kind::systemWide, 0); }

    Kind kind() const { return kind_; }
    bool isNull() const { return kind_ == Kind::none; }
    std::uint64_t id() const { return id_; }
    std::uint32_t index() const { return index_; }

    // ---- Messages --------------------------------------------------------------------------
    /// One attribute's value.
    AXResult<Value> copyAttributeValue(std::string_view attribute) const;
    /// The number of values of an array attribute ("AXChildren").
    AXResult<std::size_t> attributeValueCount(std::string_view attribute) const;
    /// At most `maxValues` values of an array attribute from `index` on, in one message.
    AXResult<std::vector<Value>> copyAttributeValues(std::string_view attribute, std::size_t index,
                                                     std::size_t maxValues) const;
    AXResult<std::vector<std::string>> copyAttributeNames() const;
    AXResult<std::vector<std::string>> copyActionNames() const;
    /// Performs "AXPress", "AXShowMenu", … with the reaction the owner shows.
    AXError performAction(std::string_view action) const;
    /// The element at a point in event coordinates (top-left origin of the primary screen, y
    /// down), asked of the system-wide element (or limited to one application's element).
    AXResult<Element> elementAtPosition(float x, float y) const;

    // ---- Local (no message) ----------------------------------------------------------------
    /// The owning process; an error for the system-wide and null elements.
    AXResult<Pid> pid() const;
    /// Seconds before a message to this element gives up with `cannotComplete`; 0 restores the
    /// default. On the system-wide element it sets the default of every element (6 s unless set).
    AXError setMessagingTimeout(float seconds);
    /// The time-out set on this handle, if any.
    std::optional<double> messagingTimeout() const { return timeout_; }

    std::size_t hash() const;
    /// A short text for logs: "application(512)", "statusItem(512, 7)".
    std::string description() const;

    bool operator==(const Element& o) const {
        return kind_ == o.kind_ && pid_ == o.pid_ && id_ == o.id_ && index_ == o.index_;
    }
    std::strong_ordering operator<=>(const Element& o) const {
        if (auto c = kind_ <=> o.kind_; c != 0)
            return c;
        if (auto c = pid_ <=> o.pid_; c != 0)
            return c;
        if (auto c = id_ <=> o.id_; c != 0)
            return c;
        return index_ <=> o.index_;
    }
    /// The raw owner pid field (0 for the system-wide element), for the world.
    Pid ownerPid() const { return pid_; }

  private:
    Kind kind_ = Kind::none;
    Pid pid_ = 0;
    std::uint64_t id_ = 0;
    std::uint32_t index_ = 0;
    std::optional<double> timeout_;
};

/// Text with attributes; readers take its plain string.
struct AttributedString {
    std::string string;
    bool operator==(const AttributedString&) const = default;
};

struct Range {
    std::int64_t location = 0;
    std::int64_t length = 0;
    bool operator==(const Range&) const = default;
};

/// A value of a type the readers know nothing of (a URL, an observer): every typed read of it
/// fails. Faults use it for "wrongly typed" attributes.
struct OpaqueValue {
    std::string typeName = "CFType";
    bool operator==(const OpaqueValue&) const = default;
};

/// An attribute's value: Boolean, integer or real number, text, attributed text, the AXValue kinds
/// (point, size, rect, range), an element, an array of values, or an opaque value.
class Value {
  public:
    using Array = std::vector<Value>;
    enum class Type {
        boolean,
        integer,
        real,
        string,
        attributedString,
        point,
        size,
        rect,
        range,
        element,
        array,
        opaque
    };

    Value() : storage_(OpaqueValue{}) {}
    Value(bool v) : storage_(v) {}
    Value(int v) : storage_(static_cast<std::int64_t>(v)) {}
    Value(std::int64_t v) : storage_(v) {}
    Value(double v) : storage_(v) {}
    Value(std::string v) : storage_(std::move(v)) {}
    Value(const char* v) : storage_(std::string(v)) {}
    Value(AttributedString v) : storage_(std::move(v)) {}
    Value(Point v) : storage_(v) {}
    Value(Size v) : storage_(v) {}
    Value(Rect v) : storage_(v) {}
    Value(Range v) : storage_(v) {}
    Value(Element v) : storage_(std::move(v)) {}
    Value(Array v) : storage_(std::move(v)) {}
    Value(OpaqueValue v) : storage_(std::move(v)) {}

    Type type() const { return static_cast<Type>(storage_.index()); }

    /// Text, or the plain string of attributed text.
    std::optional<std::string> asString() const;
    /// A Boolean only.
    std::optional<bool> asBool() const;
    /// An integer or real number.
    std::optional<double> asNumber() const;
    /// An AXValue of point type.
    std::optional<Point> asPoint() const;
    /// An AXValue of size type.
    std::optional<Size> asSize() const;
    std::optional<Rect> asRect() const;
    std::optional<Range> asRange() const;
    std::optional<Element> asElement() const;
    /// The values of an array; null for any other type.
    const Array* asArray() const { return std::get_if<Array>(&storage_); }

    bool operator==(const Value& o) const { return storage_ == o.storage_; }

  private:
    std::variant<bool, std::int64_t, double, std::string, AttributedString, Point, Size, Rect,
                 Range, Element, Array, OpaqueValue>
        storage_;
};

}  // namespace tovelin::platform::ax

template <>
struct std::hash<tovelin::platform::ax::Element> {
    std::size_t operator()(const tovelin::platform::ax::Element& e) const noexcept {
        return e.hash();
    }
};
