#pragma once
// The host of a view tree: what a window's content view (or a test) keeps to show one root view.
//
// Rendering. `invalidate()` (a state write, an observed change) marks the host dirty and posts
// one render to the main loop, so any number of changes in one loop turn cost one render, and a
// render never runs inside an action: input handlers run the action, return, and the render
// follows. A render evaluates the bodies, gives every node its identity (structural path plus
// explicit ids), lays the tree out (Layout.h), then reconciles with the previous tree: identities
// that vanished get their disappear actions run, their view-bound tasks cancelled and their
// state, focus and hover dropped; new identities get their appear actions and start their tasks;
// on-change actions run for values that differ from the previous render's (never for the first).
//
// Input. Every input — a click at a point from the display, a key from the window, a press from
// the inspector — goes through the same doors below: the application's local event monitors see
// it first, then the target is checked (present, not dormant, not hidden, enabled, not behind an
// open sheet or alert) and the action runs with the application's current event set. A check
// that fails says why in the returned error and nothing acts.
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
#include "platform/ui/Environment.h"
#include "platform/ui/Node.h"
#include "platform/ui/State.h"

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

    // MARK: Rendering

    /// Marks the host dirty and schedules one render at the end of the loop turn.
    void invalidate();
    bool isDirty() const { return dirty_; }
    bool isInAction() const { return actionDepth_ > 0; }
    /// Renders now when dirty, unless an action or a render is running; true when it rendered.
    bool renderIfNeeded();
    int renderCount() const { return renderCount_; }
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
    /// Number of running view-bound tasks (for tests of lifetimes).
    std::size_t runningTaskCount() const;

    // MARK: Input by node (the inspector's doors)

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
    /// Drops on the current target: the target's answer (accepted or refused).
    Result<bool> drop();
    void cancelDrag();
    Result<void> scroll(const std::string& identity, double dx, double dy);
    /// A key press from the keyboard: local monitors, key-press handlers from the focused view
    /// up, the focused text field, keyboard shortcuts, the exit command. True when handled.
    bool keyDown(const appkit::Event& event);

    // MARK: Input at points (the display's doors; window content coordinates)

    /// The deepest node at the point that takes input, presentations first.
    const Node* hitTest(Point p) const;
    bool mouseDown(Point p, appkit::ModifierFlags flags = appkit::ModifierFlags::none);
    bool mouseUp(Point p, appkit::ModifierFlags flags = appkit::ModifierFlags::none);
    bool rightMouseDown(Point p);
    void mouseMoved(Point p);

    // MARK: Input state

    std::optional<std::string> focusedIdentity() const { return focused_; }
    bool isHovered(const std::string& identity) const { return hovered_.count(identity) != 0; }
    std::optional<std::string> openMenuIdentity() const { return openMenu_; }
    bool isContextMenuOpen() const { return openMenu_ && openMenuIsContext_; }
    std::optional<std::string> pressedIdentity() const { return pressed_; }
    std::optional<std::string> dragSourceIdentity() const { return dragSource_; }
    std::optional<std::string> dropTargetIdentity() const { return dropTarget_; }

    // Internal: used by Scope, state boxes and scroll proxies.
    void stateDidChange();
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
        TaskCanceller cancel;
        std::any id;
    };
    struct Record {
        std::map<std::string, std::shared_ptr<detail::StateBoxBase>> state;
        std::map<std::string, std::shared_ptr<void>> kept;
        std::vector<std::any> lastChangeValues;
        std::vector<TaskSlot> tasks;
        std::optional<Size> geometrySize;
        Point scrollOffset;
    };
    struct Expansion;
    class ActionScope;

    Host();
    void scheduleRender();
    void render();
    void renderPass();
    Node expandRoot(Expansion& ex);
    Node expand(Node desc, const std::string& parent, std::size_t index, Environment env,
                Expansion& ex);
    void expandPresentations(Node& n, const Environment& env, Expansion& ex);
    void reconcile(const Node& oldTree);
    void syncFocus();
    void cancelTasks(Record& r);

    Result<void> check(const Node* n, const std::string& identity) const;
    /// The nearest control of one of `kinds` at or above `identity`, checked as input would find
    /// it; `notOne` completes the refusal when there is none ("is not a toggle").
    Result<const Node*> control(const std::string& identity, std::initializer_list<NodeKind> kinds,
                                const std::string& notOne) const;
    const Node* actionableFrom(const std::string& identity) const;
    const Node* blockingPresentation() const;
    Result<void> runAction(appkit::Event event, const std::function<void()>& action);
    Result<void> deliverMouse(const appkit::Event& event);
    Result<void> activate(const Node& n, appkit::Event event);
    void setFocus(const std::optional<std::string>& identity);
    void setHoverChain(const std::vector<std::string>& chain);
    const Node* dropDestinationFrom(const std::string& identity) const;
    bool handleKey(const appkit::Event& event);

    Node rootDescription_;
    Node tree_;
    std::optional<Size> proposedSize_;
    std::function<void(Environment&)> baseEnvironment_;
    std::function<void()> dismissAction_;
    std::function<bool(const std::string&)> openURLAction_;
    std::function<bool(const appkit::Event&)> unhandledKey_;
    std::unordered_map<std::string, Record> records_;
    bool dirty_ = true;
    bool renderPosted_ = false;
    bool rendering_ = false;
    bool tornDown_ = false;
    int actionDepth_ = 0;
    int renderCount_ = 0;
    std::optional<Animation> pendingAnimation_, lastAnimation_;
    bool unanimatedChanges_ = false;
    std::vector<std::shared_ptr<detail::StateBoxBase>> animatedBoxes_;
    std::vector<TransitionRecord> transitions_;

    std::optional<std::string> focused_;
    std::set<std::string> hovered_;
    std::optional<std::string> openMenu_;
    bool openMenuIsContext_ = false;
    std::unordered_map<std::string, const Node*> index_;
    std::unordered_map<std::string, std::string> parent_;
    std::optional<std::string> pressed_;
    std::optional<std::string> dragSource_;
    std::vector<std::string> dragPayload_;
    std::optional<std::string> dropTarget_;
    std::optional<std::pair<std::string, std::optional<UnitPoint>>> scrollRequest_;
};

}  // namespace tovelin::platform::ui
