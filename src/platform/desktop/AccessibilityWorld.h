#pragma once
// The Accessibility side of the simulated desktop: the trees other applications expose, what their
// messages cost, and the faults a test switches on. The ax facade (platform/ax) answers every
// message through here; tests reach it as `AccessibilityWorld::of(desktop)`.
//
// The trees are derived from the desktop when read, so they always show what is on the screen:
// - the application element: "AXRole", "AXTitle", "AXChildren", "AXMenuBar", "AXExtrasMenuBar"
//   (when the application exposes one and has status items in the menu bar), "AXWindows",
//   "AXFocusedWindow", "AXShownMenuUIElement", "AXFrontmost";
// - "AXExtrasMenuBar": role "AXMenuBar", its children the owner's status items in creation order;
// - "AXMenuBar": the Apple menu and the owner's menus (role "AXMenuBarItem", frames where the
//   front application's menus stand); a top-bar host, and a system host without an extras menu
//   bar, list their status items here too;
// - a status item: role "AXMenuBarItem", subrole "AXMenuExtra", "AXIdentifier", "AXTitle",
//   "AXDescription", "AXPosition" and "AXSize" (event coordinates, settling included),
//   "AXEnabled", "AXExpanded", "AXSelected", "AXShownMenuUIElement" (its open menu), "AXParent",
//   "AXChildren"; actions "AXPress" and "AXShowMenu" (the owner answers success for an item out
//   of sight — off every screen, under the camera housing or the front application's menus — and
//   nothing shows: its menu does not open, no window comes up);
// - windows: "AXRole" "AXWindow", "AXTitle", "AXPosition", "AXSize", "AXFullScreen",
//   "AXMinimized", "AXFocused".
// A status item's scenario entry may shape its element through its "accessibility" object:
//   "actions": [names] on the item (default ["AXPress", "AXShowMenu"]; [] for none);
//   "children": [{"role", "title", "actions"}] child elements (actions on a child act on the item);
//   "reaction": "menu" (default: a press opens its menu) | "window" (opens a focused window of
//     its owner) | "nothing" — a click answers the same (Desktop::pressStatusItem);
//   "signals": false — its reaction attributes answer `failure` (nothing comparable);
//   "hitTestOnly": true — not among the extras menu bar's children, found only by hit tests;
//   "role", "subrole", "enabled", "titleAttributed", "descriptionAttributed".
// An application's "accessibility" object may hold "latency" (seconds per message),
// "responds": false (hung: its messages time out and its items ignore clicks), "signals": false
// (its window and menu attributes answer failure) and "disabledMenus": [titles] (those of its menus
// answer "AXEnabled" false; "Apple" is the first). The scenario's system state "accessibility":
// {"trusted": false} starts the process untrusted.
//
// Messages: each is counted by kind and by process. Without trust every message answers
// `apiDisabled`. An application's latency is waited out per message; a hung application (or a
// latency beyond the time-out) costs the element's messaging time-out and answers
// `cannotComplete`. Waits are blockingSleep on the runtime clock, never under a lock; one mutex
// guards this state and is never held while the desktop is called or a notification is posted.
// Messages share it (they count with atomics, and take it alone only for a fault that changes as
// it is met), so the threads of a scan do not wait for one another; a test's changes take it
// alone. A message takes it not at all while no application fault is set, counts on its own
// process's counters (each on a cache line of its own), and reads the desktop once when the
// owner answers at once. Any thread.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/ax/Attributes.h"
#include "platform/ax/Element.h"
#include "platform/desktop/Desktop.h"
#include "platform/desktop/ReadMostlyMutex.h"
#include "platform/runtime/Time.h"

namespace tovelin::platform::desktop {

/// The kinds of message an application answers.
enum class AxMessage : std::size_t {
    attributeValue,   // one attribute
    valueCount,       // the count of an array attribute
    attributeValues,  // a ranged read of an array attribute
    attributeNames,
    actionNames,
    action,
    hitTest,
};
inline constexpr std::size_t kAxMessageKinds = 7;
std::string_view name(AxMessage kind);

/// What one attribute of one element answers when a test sets it: a value (of any type, the
/// wrong ones included) or an error.
using AxAnswer = std::variant<ax::Value, ax::AXError>;

/// Faults of an element's "AXChildren".
struct ChildrenFault {
    std::optional<ax::AXError> countError;      // the count cannot be read
    std::optional<std::size_t> announcedCount;  // the count says this many, whatever is handed back
    std::optional<ax::AXError> readError;       // the list itself cannot be read
};

/// An element a test adds to an application's tree (deep, cyclic or oversized trees).
struct AxNodeSpec {
    std::map<std::string, AxAnswer> attributes;  // "AXRole", "AXIdentifier", "AXPosition", …
    std::vector<std::string> actions;
};

/// One action performed through the facade, in order.
struct AxActionRecord {
    ax::Element element;
    std::string action;
    ax::AXError result = ax::AXError::success;
};

/// An entry chosen from a status item's open menu.
struct AxMenuChoice {
    ItemId item = 0;
    std::size_t index = 0;
    std::string title;
};

class AccessibilityWorld {
  public:
    /// The Accessibility state of a desktop, made on first use; null for a null desktop.
    static std::shared_ptr<AccessibilityWorld> of(const std::shared_ptr<Desktop>& desktop);
    /// That of the current desktop, or null.
    static std::shared_ptr<AccessibilityWorld> current();

    explicit AccessibilityWorld(const std::shared_ptr<Desktop>& desktop);
    AccessibilityWorld(const AccessibilityWorld&) = delete;
    AccessibilityWorld& operator=(const AccessibilityWorld&) = delete;

    // ---- Trust ---------------------------------------------------------------------------
    bool isTrusted() const;
    /// Grants or revokes; a change posts "com.apple.accessibility.api" on the distributed centre.
    void setTrusted(bool trusted);
    /// The prompting check: answers the trust; counts a prompt when asked to show one untrusted.
    bool checkTrust(bool prompt);
    std::size_t promptCount() const;

    // ---- Cost ----------------------------------------------------------------------------
    Duration defaultMessagingTimeout() const;
    /// What the system-wide element's setting changes (zero restores 6 s).
    void setDefaultMessagingTimeout(Duration timeout);
    /// Every message to the application first waits this long (overrides its scenario).
    void setLatency(Pid pid, Duration latency);
    /// A hung application: every message waits out the time-out, then cannot complete.
    void setResponding(Pid pid, bool responds);
    std::uint64_t messageCount(AxMessage kind) const;
    std::uint64_t messageCount(Pid pid, AxMessage kind) const;
    /// Every message to one process (0: the system-wide element's own).
    std::uint64_t messageCount(Pid pid) const;
    std::uint64_t totalMessageCount() const;
    void resetMessageCounts();

    // ---- Faults --------------------------------------------------------------------------
    /// Every read of this attribute of this element answers `answer` (missing: an error; wrong
    /// type: a value of another type). For "AXChildren" an array also feeds counts and ranges.
    void setAttribute(const ax::Element& element, const std::string& attribute, AxAnswer answer);
    void clearAttribute(const ax::Element& element, const std::string& attribute);
    void setChildrenFault(const ax::Element& element, ChildrenFault fault);
    /// Replaces an element's children (any elements: nodes, duplicates, cycles).
    void setChildren(const ax::Element& parent, std::vector<ax::Element> children);
    /// Replaces an element's action names.
    void setActions(const ax::Element& element, std::vector<std::string> actions);
    /// Performing this action answers `result` and does nothing.
    void setActionResult(const ax::Element& element, const std::string& action, ax::AXError result);
    /// The application quits when it receives its message number `afterMessages` + 1 from now,
    /// which answers `invalidUIElement` (as does everything after).
    void quitDuringRead(Pid pid, std::size_t afterMessages);
    /// The full-screen flag a window's element reports.
    void setWindowFullScreen(WindowNumber window, bool fullScreen);
    /// Removes every fault, override and node.
    void clearFaults();

    /// Adds an element to an application's tree; it is reachable where setChildren puts it.
    ax::Element addNode(Pid owner, AxNodeSpec spec);

    // ---- What happened -------------------------------------------------------------------
    std::vector<AxActionRecord> performedActions() const;
    std::vector<AxMenuChoice> menuChoices() const;

    // ---- The messages (the facade's implementation) --------------------------------------
    ax::AXResult<ax::Value> copyAttributeValue(const ax::Element& element,
                                               std::string_view attribute);
    ax::AXResult<std::size_t> attributeValueCount(const ax::Element& element,
                                                  std::string_view attribute);
    ax::AXResult<std::vector<ax::Value>> copyAttributeValues(const ax::Element& element,
                                                             std::string_view attribute,
                                                             std::size_t index,
                                                             std::size_t maxValues);
    ax::AXResult<std::vector<std::string>> copyAttributeNames(const ax::Element& element);
    ax::AXResult<std::vector<std::string>> copyActionNames(const ax::Element& element);
    ax::AXError performAction(const ax::Element& element, std::string_view action);
    ax::AXResult<ax::Element> elementAtPosition(const ax::Element& element, Point eventPoint);

  private:
    struct AppFaults {
        std::optional<Duration> latency;
        std::optional<bool> responds;
        std::optional<std::size_t> quitAfter;
    };
    struct Node {
        Pid owner = 0;
        AxNodeSpec spec;
    };
    struct Derived;
    struct Snapshot;
    /// What this side makes of a message before the desktop is looked at.
    struct Admission {
        ax::AXError refusal = ax::AXError::success;
        Duration limit{0};
        std::optional<Duration> latency;  // a test's, over the scenario's
        std::optional<bool> responds;
        bool quitNow = false;
    };

    /// Counts the message, then its trust, time-out and application faults.
    Admission admit(Pid pid, AxMessage kind, std::optional<double> timeout);
    void count(Pid pid, AxMessage kind);
    /// The rest of a message's way, once admitted: whether the process runs, its latency or
    /// time-out waited out.
    ax::AXError arrive(const std::shared_ptr<Desktop>& desktop, Pid pid, const Admission& admitted);
    ax::AXError pass(Pid pid, AxMessage kind, std::optional<double> timeout);
    /// What a test set on `element` (its node, focus, full-screen flag, overrides, actions and
    /// children fault), for a message about `only` (every attribute when none).
    Snapshot snapshot(const ax::Element& element, std::optional<std::string_view> only) const;
    /// The element's answers, read from the desktop under its lock once; none when it does not
    /// exist.
    std::optional<Derived> derive(const ax::Element& element, const Snapshot& snap,
                                  std::optional<std::string_view> only) const;
    /// derive, in a world already read.
    std::optional<Derived> deriveIn(const Desktop::World& w, const ax::Element& element,
                                    const Snapshot& snap, std::optional<std::string_view> only,
                                    Instant at) const;
    /// What a test set, applied over derived answers.
    static void apply(Derived& derived, Snapshot& snap);
    /// derive, with what a test set applied.
    std::optional<Derived> resolve(const ax::Element& element,
                                   std::optional<std::string_view> only) const;
    /// One message to `element` about `only` (every attribute when none): its cost, then
    /// whether the element still exists.
    ax::AXResult<Derived> serve(const ax::Element& element, AxMessage message,
                                std::optional<std::string_view> only);
    std::optional<ax::Element> hitTest(Point eventPoint) const;
    ax::AXError react(const ax::Element& element, std::string_view action);

    /// One process's counters, alone on their cache line: the thread scanning it counts there.
    struct alignas(64) Counts {
        std::array<std::atomic<std::uint64_t>, kAxMessageKinds> byKind{};
    };

    /// Tells worlds apart in the threads' memo of the counters they used last.
    const std::uint64_t serial_;
    std::weak_ptr<Desktop> desktop_;
    mutable ReadMostlyMutex mutex_;
    std::atomic<bool> trusted_{true};  // written under the lock
    std::size_t prompts_ = 0;
    std::atomic<double> defaultTimeout_;  // seconds; written under the lock
    std::map<Pid, AppFaults> apps_;
    /// Whether apps_ holds anything: until then a message takes no lock at all.
    std::atomic<bool> appFaults_{false};
    std::map<ax::Element, std::map<std::string, AxAnswer, std::less<>>> overrides_;
    std::map<ax::Element, ChildrenFault> childrenFaults_;
    std::map<ax::Element, std::vector<std::string>> actionOverrides_;
    std::map<ax::Element, std::map<std::string, ax::AXError, std::less<>>> actionResults_;
    std::map<std::uint64_t, Node> nodes_;
    std::uint64_t nextNode_ = 1;
    std::map<Pid, WindowNumber> focused_;
    std::map<WindowNumber, bool> fullScreen_;
    /// Entries made under the lock alone and never removed (a reset zeroes them), counted without
    /// the lock through the threads' memo.
    std::map<Pid, Counts> countsByPid_;
    /// Whether any element state a message reads (nodes, focus, full-screen flags, overrides,
    /// actions, children faults) was ever set: until then a message reads none of it.
    std::atomic<bool> elementState_{false};
    std::vector<AxActionRecord> actions_;
    std::vector<AxMenuChoice> choices_;
};

}  // namespace tovelin::platform::desktop
