#pragma once
// The host of a view tree: what a window's content view (or a test) keeps to show one root view.
//
// Rendering (HostRender.cpp). `invalidate()` (a new root, a new base environment) or a state
// write, an observed change, a timeline entry marks the host dirty and posts one render to the
// main loop, so any number of changes in one loop turn cost one render, and a render never runs
// inside an action: input handlers run the action, return, and the render follows. The tree is
// retained: a render evaluates again only the components that changed (their state, an observed
// object, a timeline entry, a geometry size) and, below them, the components whose value differs
// from the last render's (Node.h); every other subtree is kept as it was, with its frames. Each
// node's identity is its structural path plus explicit ids. Layout (Layout.h) follows, reusing
// the sizes of what was kept. Then the changes are reconciled: identities that vanished get
// their disappear actions run, their view-bound tasks cancelled and their state, focus and hover
// dropped; new identities get their appear actions and start their tasks; on-change actions run
// for values that differ from the previous render's (never for the first). The cost of a render
// follows the size of what was evaluated again.
//
// The render also keeps the tables input needs (HostTree.cpp): the node of each identity with
// its parent, the keyboard shortcuts, the focusable views, the open presentations, so a key
// press or a click never walks the tree.
//
// Keys (HostKeys.cpp). A key goes to the application's local monitors, then to the focused view
// and its ancestors (their key-press handlers; the focused text input takes typing; Tab and
// Shift-Tab move the focus), or, with nothing focused, to the content itself: the window's root
// (or the open sheet's content) and the views that wrap it whole. Then come the key commands
// (keyboard shortcuts), the default actions (an alert's Return and Escape, Escape closing a menu
// or a popover, the exit command) and last the window's fallback (the main menu).
// While a sheet or alert is open every key goes to it alone; a view focused behind it keeps its
// focus but hears nothing.
//
// Pointer (HostPointer.cpp) and the inspector's doors (HostInput.cpp). Every input — an event at
// a point from the desktop or the display, a press from the inspector — goes through the same
// doors: the application's local event monitors see it first (all of it, down and up), then the
// target is checked (present, shown, enabled, not behind an open sheet or alert) and the action
// runs with the application's current event set. A check that fails says why in the returned
// error and nothing acts. Points are in the content's coordinates (top-left origin, y down);
// hit-testing is clipped to scroll views. A click outside an open menu closes it (and is used
// up); a click outside an open popover closes it and goes on.
//
// Main thread only. The host is shared-owned: actions and tasks keep weak references to it.
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/appkit/Event.h"
#include "platform/foundation/Result.h"
#include "platform/runtime/MainLoop.h"
#include "platform/ui/Environment.h"
#include "platform/ui/FieldEditor.h"
#include "platform/ui/Node.h"
#include "platform/ui/State.h"

namespace tovelin::platform::appkit {
class Window;
}  // namespace tovelin::platform::appkit

namespace tovelin::platform::ui {

/// A view entering or leaving the tree with a declared transition.
struct TransitionRecord {
    std::string identity;
    bool inserted = true;
    Transition transition;  // the insertion or removal side
    std::optional<Animation> animation;
};

/// Why an input did not act: `Error::code` is one of these, the message names the node.
enum class InputRefusal {
    notFound = 1,
    hidden,
    disabled,
    blocked,
    notActionable,
    consumed,
    noDrag,
};

namespace detail {
class NodeIndex;
struct NodeTables;
}  // namespace detail

class Host : public std::enable_shared_from_this<Host> {
  public:
    static std::shared_ptr<Host> make(Node root = Node());
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // MARK: Content

    void setRoot(Node root);
    /// The size the root is offered (a window's content size); none: its ideal size.
    void setProposedSize(std::optional<Size> size);
    std::optional<Size> proposedSize() const { return proposedSize_; }
    /// How far the window's title bar reaches into the offered size from the top: the root is
    /// laid out below it, and a view that ignores the top safe area and meets it extends up to
    /// the window's top edge.
    void setSafeAreaTop(double top);
    /// The root's ideal size (rendering first when dirty): a window sized to its content.
    Size fittingSize();
    /// Applied to the root environment of every render (a window's appearance).
    void setBaseEnvironment(std::function<void(Environment&)> apply);
    /// What `dismiss` does at the root (a window closes itself).
    void setDismissAction(std::function<void()> action);
    void setOpenURLAction(std::function<bool(const std::string&)> action);
    /// What a key nothing in the tree handled goes to (a window: the main menu's equivalents).
    void setUnhandledKeyAction(std::function<bool(const appkit::Event&)> action);
    /// The responder chain's "paste:": the general pasteboard's text into the focused field.
    bool paste();
    /// Whether the content is on screen (its window is visible; a host without a window is).
    /// Timelines advance only while it is.
    void setVisible(bool visible);
    bool isVisible() const { return visible_; }
    /// The window whose content this host is (set by the hosting view while it is a window's
    /// content view); none for a host of its own, as in tests that render a view alone.
    void setHostWindow(std::weak_ptr<appkit::Window> window) { hostWindow_ = std::move(window); }
    std::shared_ptr<appkit::Window> hostWindow() const { return hostWindow_.lock(); }

    // MARK: Rendering

    /// Marks the whole tree dirty and schedules one render at the end of the loop turn.
    void invalidate();
    bool isDirty() const { return dirty_; }
    bool isInAction() const { return actionDepth_ > 0; }
    /// Renders now when dirty, unless an action or a render is running; true when it rendered.
    bool renderIfNeeded();
    int renderCount() const { return renderCount_; }
    /// Component bodies evaluated so far (a kept component is not evaluated).
    int evaluationCount() const { return evaluations_; }
    /// The retained tree of the last render.
    const Node& tree() const { return tree_; }
    const Node* node(const std::string& identity) const;
    /// The chain from the root to the node (both included); empty when absent.
    std::vector<const Node*> path(const std::string& identity) const;
    /// The window closed: every view disappears, every task is cancelled, state is dropped.
    void teardown();

    const std::vector<TransitionRecord>& transitions() const { return transitions_; }
    void clearTransitions() { transitions_.clear(); }
    /// The animation the changes of the last render were made with, if any.
    std::optional<Animation> lastRenderAnimation() const { return lastAnimation_; }
    /// Number of view-bound tasks still running (for tests of lifetimes).
    std::size_t runningTaskCount() const;

    // MARK: Input by node (the inspector's doors, HostInput.cpp)

    /// A click: mouse down and up on the node (or its nearest actionable ancestor).
    Result<void> press(const std::string& identity);
    /// Mouse down and hold (a custom button style sees isPressed); `release()` ends it.
    Result<void> pressDown(const std::string& identity);
    Result<void> release();
    /// A right click: opens the nearest context menu.
    Result<void> rightClick(const std::string& identity);
    Result<void> toggle(const std::string& identity);
    Result<void> pick(const std::string& identity, const std::string& optionTitle);
    Result<void> setValue(const std::string& identity, double value);
    Result<void> step(const std::string& identity, int direction);
    Result<void> setColor(const std::string& identity, Color color);
    /// Gives the focus to the view (or its nearest focusable ancestor), as a click would.
    Result<void> focus(const std::string& identity);
    /// Focuses the text field and types each character as a key press (handlers see them).
    Result<void> typeText(const std::string& identity, const std::string& text);
    /// Replaces the field's whole text (select all, then type).
    Result<void> replaceText(const std::string& identity, const std::string& text);
    Result<void> submit(const std::string& identity);
    Result<void> openMenu(const std::string& identity);
    void closeMenus();
    /// Opens a link (a Link, or the link of a Markdown text titled `title`).
    Result<void> openLink(const std::string& identity, const std::string& title = {});
    Result<void> hover(const std::string& identity);
    void unhover();
    Result<void> beginDrag(const std::string& identity);
    /// Moves the drag over a node; `enterFirst` delivers the new target's enter before the old
    /// one's leave.
    Result<void> dragOver(const std::string& identity, bool enterFirst = false);
    /// Drops on the current target: the target's answer (accepted or refused); a target that was
    /// disabled, hidden or covered since is refused with the reason.
    Result<bool> drop();
    void cancelDrag();
    /// Scrolls the nearest scroll view by (dx, dy) points of content (a wheel event).
    Result<void> scroll(const std::string& identity, double dx, double dy);

    // MARK: Keys (HostKeys.cpp)

    /// A key press from the keyboard, routed as the header says. True when something took it.
    bool keyDown(const appkit::Event& event);

    // MARK: Input at points (the desktop's and the display's doors, HostPointer.cpp)

    /// The deepest shown node at the point, presentations first, clipped to scroll views.
    const Node* hitTest(Point p) const;
    /// A mouse event (down, dragged, up, of either button), a scroll wheel, a move or the
    /// pointer leaving the window, at `event.locationInWindow` in content coordinates. True when
    /// a view took it (or a monitor used it up).
    bool handleEvent(const appkit::Event& event);
    bool mouseDown(Point p, appkit::ModifierFlags flags = appkit::ModifierFlags::none);
    bool mouseDragged(Point p, appkit::ModifierFlags flags = appkit::ModifierFlags::none);
    bool mouseUp(Point p, appkit::ModifierFlags flags = appkit::ModifierFlags::none);
    bool rightMouseDown(Point p);
    void mouseMoved(Point p);

    // MARK: Input state

    /// The focused view of where keys go now (the open sheet's, else the window's).
    std::optional<std::string> focusedIdentity() const;
    /// Whether the view has the focus of its window or sheet (it may be behind a sheet).
    bool isFocused(const std::string& identity) const;
    /// The insertion point and selection of the focused text input where keys go now (none when
    /// that is no text input): what the display draws, as byte offsets into its text.
    std::optional<TextSelection> fieldSelection(const std::string& identity) const;
    bool isHovered(const std::string& identity) const { return hovered_.count(identity) != 0; }
    std::optional<std::string> openMenuIdentity() const { return openMenu_; }
    bool isContextMenuOpen() const { return openMenu_ && openMenuIsContext_; }
    std::optional<std::string> pressedIdentity() const { return pressed_; }
    std::optional<std::string> dragSourceIdentity() const { return dragSource_; }
    /// What a running drag shows under the pointer: the dragged node, drawn moved by `offset`
    /// (where the pointer is now, less where it took hold of the node).
    struct DragImage {
        const Node* source = nullptr;
        Point offset;
    };
    std::optional<DragImage> dragImage() const;
    std::optional<std::string> dropTargetIdentity() const { return dropTarget_; }

    // Internal: used by Scope, state boxes and scroll proxies.
    /// A component's state or observation changed: it is evaluated again at the next render.
    void stateDidChange(const std::string& identity);
    bool hasUnanimatedChanges() const { return unanimatedChanges_; }
    void noteAnimatedWrite(std::shared_ptr<detail::StateBoxBase> box);
    std::shared_ptr<detail::StateBoxBase>& stateSlot(const std::string& identity,
                                                     const std::string& key);
    void keepOnce(const std::string& identity, const std::string& key,
                  const std::function<std::shared_ptr<void>()>& make);
    std::shared_ptr<void> kept(const std::string& identity, const std::string& key) const;
    void requestScroll(const std::string& id, std::optional<UnitPoint> anchor);

  private:
    struct TaskSlot {
        ViewTask task;
        std::any id;
    };
    struct Record {
        std::map<std::string, std::shared_ptr<detail::StateBoxBase>> state;
        std::map<std::string, std::shared_ptr<void>> kept;
        std::vector<std::any> lastChangeValues;
        std::vector<TaskSlot> tasks;
        std::optional<Size> geometrySize;
        Point scrollOffset;
        Timer timelineTimer;
        std::optional<Date> timelineStart;
    };
    struct Expansion;
    struct Vanished;
    class ActionScope;

    Host();

    // Rendering (HostRender.cpp).
    void scheduleRender();
    void render();
    void renderPass();
    bool expandDirty(Expansion& ex);
    void expandRoot(Expansion& ex);
    void reexpandInPlace(Node& n, Expansion& ex);
    /// Builds a node from its description under `identity`, over `old` (the last render's node
    /// of that identity, if any), keeping what it can.
    Node expand(Node desc, std::string identity, const std::shared_ptr<const Environment>& env,
                Node* old, Expansion& ex);
    void expandContent(Node& n, Node* old, Expansion& ex);
    void expandChildren(Node& n, Node* old, Expansion& ex);
    void expandDecorations(Node& n, Node* old, Expansion& ex);
    void expandPresentations(Node& n, Node* old, Expansion& ex);
    Node buildBody(Node& n);
    std::shared_ptr<const Environment> environmentFor(
        const Node& n, const std::shared_ptr<const Environment>& parent, const Node* old) const;
    bool isDirtyIdentity(const std::string& identity) const;
    void markDirty(const std::string& identity);
    /// Marks for evaluation the nearest node at or above `identity` that can be built again in
    /// place (a component, geometry reader or timeline), or the whole tree.
    void invalidateAround(const std::string& identity);
    void layout();
    bool afterLayout();
    void keepScrollOffsets();

    // The retained tree's tables and the reconcile (HostTree.cpp).
    void forgetSubtree(Node& n, bool includeSelf);
    void learnSubtree(Node& n, Node* parent, bool includeSelf);
    void forgetVanished(Node& old, Expansion& ex);
    void announce(Expansion& ex);
    void announceNode(Node& n, bool inserted, std::vector<std::function<void()>>& later,
                      Expansion& ex);
    void syncFocus(Expansion& ex);
    void cancelTasks(Record& r);
    void invalidateLayoutUpwards(Node* n);
    Node* parentOf(const Node& n) const;
    /// Whether `a` comes before `b` in tree order (children, decorations, presentations).
    bool precedes(const Node* a, const Node* b) const;
    void updateTimelines();
    void armTimeline(Node& n);

    // Checks shared by every door (HostInput.cpp).
    Result<void> check(const Node* n, const std::string& identity) const;
    /// The nearest control of one of `kinds` at or above `identity`, checked as input would find
    /// it; `notOne` completes the refusal when there is none ("is not a toggle").
    Result<const Node*> control(const std::string& identity, std::initializer_list<NodeKind> kinds,
                                const std::string& notOne) const;
    const Node* actionableFrom(const std::string& identity) const;
    /// The top open sheet or alert: every input goes to it alone.
    const Node* blockingPresentation() const;
    bool isShown(const Node& n) const;
    Result<void> runAction(appkit::Event event, const std::function<void()>& action);
    Result<void> deliverMouse(const appkit::Event& event);
    /// Mouse down and up at the node's centre through the monitors: the up, for the action.
    Result<appkit::Event> clickThroughMonitors(const Node& n);
    Result<void> activate(const Node& n, appkit::Event event);
    Result<void> stepBy(const Node& stepper, int direction, appkit::Event event);
    /// A click begins at the node: menus and popovers it is outside of close. False when the
    /// click only closed a menu.
    bool clickBegins(const Node* n);
    void setHoverChain(const std::vector<std::string>& chain);
    const Node* dropDestinationFrom(const std::string& identity) const;
    /// `grab` is where the pointer took hold of the source.
    Result<void> startDrag(const Node& source, const appkit::Event& event, Point grab);
    Result<void> moveDrag(const Node* target, const appkit::Event& event, bool enterFirst);
    Result<bool> finishDrag(const appkit::Event& event, std::optional<Point> at);
    Result<void> scrollView(const Node& scroll, const appkit::Event& wheel);

    // Focus and keys (HostKeys.cpp).
    /// The identity of the scope keys go to: the top sheet or alert, else the root.
    const Node* keyScope() const;
    /// The scope a view belongs to (the innermost sheet or alert around it, else the root).
    const Node* scopeOf(const std::string& identity) const;
    std::optional<std::string> focusIn(const Node* scope) const;
    void setFocus(const std::optional<std::string>& identity);
    void moveFocus(bool backwards);
    bool handleKey(const appkit::Event& event);
    /// The field editor of a text input, made afresh when the focus moved to it.
    FieldEditor& editorFor(const Node& field);
    /// A click at `p` in a text field puts its insertion point there.
    void placeCaretAt(const Node& field, Point p);
    /// Applies an edit of the field's text through its binding, as an action of `event`.
    void editText(const Node& field, const appkit::Event& event,
                  const std::function<std::string(FieldEditor&, const std::string&)>& edit);
    bool editingCommand(const Node& field, const KeyPress& press, const appkit::Event& ev);
    bool typeIntoFocused(const Node& field, const KeyPress& press, const appkit::Event& event,
                         const std::vector<const Node*>& chain);
    const Node* shortcutTarget(const Node* scope, const KeyPress& press) const;

    // Pointer (HostPointer.cpp).
    bool pointerDown(const appkit::Event& event);
    bool pointerDragged(const appkit::Event& event);
    bool pointerUp(const appkit::Event& event);
    bool pointerRightDown(const appkit::Event& event);
    bool pointerScroll(const appkit::Event& event);
    void pointerMoved(Point p);
    void trackSlider(const Node& slider, Point p, const appkit::Event& event);

    Node rootDescription_;
    Node tree_;
    std::unique_ptr<detail::NodeIndex> index_;
    std::unique_ptr<detail::NodeTables> tables_;
    std::optional<Size> proposedSize_;
    double safeAreaTop_ = 0;
    std::function<void(Environment&)> baseEnvironment_;
    std::shared_ptr<const Environment> rootEnvironment_;
    std::function<void()> dismissAction_;
    std::function<bool(const std::string&)> openURLAction_;
    std::function<bool(const appkit::Event&)> unhandledKey_;
    std::unordered_map<std::string, Record> records_;
    bool dirty_ = true;
    bool fullRender_ = true;
    bool layoutDirty_ = true;
    std::vector<std::string> dirtyIdentities_;
    bool renderPosted_ = false;
    bool rendering_ = false;
    bool tornDown_ = false;
    bool visible_ = true;
    std::weak_ptr<appkit::Window> hostWindow_;
    int actionDepth_ = 0;
    int renderCount_ = 0;
    int evaluations_ = 0;
    std::optional<Animation> pendingAnimation_, lastAnimation_;
    bool unanimatedChanges_ = false;
    std::vector<std::shared_ptr<detail::StateBoxBase>> animatedBoxes_;
    std::vector<TransitionRecord> transitions_;

    // Focus: per scope (the root's identity, or a sheet's or alert's), the focused view.
    std::map<std::string, std::string> focus_;
    // The field editor of the focused text input where keys go (HostText.cpp).
    std::optional<FieldEditor> editor_;
    std::set<std::string> hovered_;
    std::optional<std::string> openMenu_;
    bool openMenuIsContext_ = false;
    std::optional<Point> contextMenuAt_;  // where the right click that opened it was
    std::optional<std::string> pressed_;
    bool pressedInside_ = false;
    std::optional<std::pair<std::string, Point>> pointerDownAt_;  // a draggable under a down
    std::optional<std::string> dragSource_;
    Point dragGrab_, dragAt_;  // where the drag took hold of its source, where the pointer is
    std::vector<std::string> dragPayload_;
    std::optional<std::string> dropTarget_;
    std::optional<std::pair<std::string, std::optional<UnitPoint>>> scrollRequest_;
};

}  // namespace tovelin::platform::ui
