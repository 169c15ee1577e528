#pragma once
// Menus (NSMenu, NSMenuItem). A menu holds items — titled items with an action, a key equivalent
// and its modifiers, a state, an enabled flag, a represented object, a tooltip, an image symbol
// and a submenu — and separators. Items are found by title, tag or represented object and can be
// inserted anywhere.
//
// Showing a menu (`popUp`, `popUpContextMenu`, a status item's menu) is a modal session
// (ApplicationModal.h): the delegate's menuWillOpen runs, the session waits in a nested run of the
// loop (everything else goes on) until it is answered — an item chosen or the menu dismissed —
// or `cancelTracking()` ends it; then menuDidClose runs, and the chosen item's action runs with
// the application's current event set (a left mouse-up on the item). `performKeyEquivalent` runs
// the action of the enabled item whose key equivalent matches a key press.
//
// Main thread. Menus and items are shared-owned; an item belongs to at most one menu.
#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/appkit/Event.h"
#include "platform/geometry/Geometry.h"

namespace tovelin::platform::appkit {

class Menu;
class ModalSession;
class StatusBarButton;
class Window;

/// A control's state (NSControl.StateValue).
enum class StateValue : int { mixed = -1, off = 0, on = 1 };

class MenuItem : public std::enable_shared_from_this<MenuItem> {
  public:
    using Action = std::function<void(MenuItem& sender)>;

    static std::shared_ptr<MenuItem> make(std::string title, Action action = {},
                                          std::string keyEquivalent = {});
    static std::shared_ptr<MenuItem> separator();

    const std::string& title() const { return title_; }
    void setTitle(std::string t) { title_ = std::move(t); }
    /// What the item does; `actionName` names it for inspection ("terminate:", "openSettings").
    const Action& action() const { return action_; }
    void setAction(Action a, std::string actionName = {});
    const std::string& actionName() const { return actionName_; }
    /// The target's identity, for inspection (the action closure carries the target itself).
    const void* target() const { return target_; }
    void setTarget(const void* target) { target_ = target; }
    const std::string& keyEquivalent() const { return keyEquivalent_; }
    void setKeyEquivalent(std::string k) { keyEquivalent_ = std::move(k); }
    ModifierFlags keyEquivalentModifierMask() const { return keyModifiers_; }
    void setKeyEquivalentModifierMask(ModifierFlags m) { keyModifiers_ = m; }
    StateValue state() const { return state_; }
    void setState(StateValue s) { state_ = s; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool e) { enabled_ = e; }
    bool isHidden() const { return hidden_; }
    void setHidden(bool h) { hidden_ = h; }
    bool isSeparatorItem() const { return separator_; }
    const std::any& representedObject() const { return representedObject_; }
    void setRepresentedObject(std::any o) { representedObject_ = std::move(o); }
    /// The represented object when it is text.
    std::optional<std::string> representedText() const;
    const std::string& toolTip() const { return toolTip_; }
    void setToolTip(std::string t) { toolTip_ = std::move(t); }
    int tag() const { return tag_; }
    void setTag(int t) { tag_ = t; }
    /// A system symbol shown before the title, by name.
    const std::optional<std::string>& imageSymbol() const { return imageSymbol_; }
    void setImageSymbol(std::optional<std::string> name) { imageSymbol_ = std::move(name); }
    const std::shared_ptr<Menu>& submenu() const { return submenu_; }
    void setSubmenu(std::shared_ptr<Menu> submenu);
    bool hasSubmenu() const { return submenu_ != nullptr; }
    /// The menu the item is in, if any.
    std::shared_ptr<Menu> menu() const { return menu_.lock(); }

    /// "⌘," style text of the key equivalent.
    std::string keyEquivalentDescription() const;

  private:
    friend class Menu;
    std::string title_;
    Action action_;
    std::string actionName_;
    const void* target_ = nullptr;
    std::string keyEquivalent_;
    ModifierFlags keyModifiers_ = ModifierFlags::command;
    StateValue state_ = StateValue::off;
    bool enabled_ = true;
    bool hidden_ = false;
    bool separator_ = false;
    std::any representedObject_;
    std::string toolTip_;
    int tag_ = 0;
    std::optional<std::string> imageSymbol_;
    std::shared_ptr<Menu> submenu_;
    std::weak_ptr<Menu> menu_;
};

class MenuDelegate {
  public:
    virtual ~MenuDelegate() = default;
    virtual void menuNeedsUpdate(Menu&) {}
    virtual void menuWillOpen(Menu&) {}
    virtual void menuDidClose(Menu&) {}
};

class Menu : public std::enable_shared_from_this<Menu> {
  public:
    static std::shared_ptr<Menu> make(std::string title = {});

    const std::string& title() const { return title_; }
    void setTitle(std::string t) { title_ = std::move(t); }
    void setDelegate(std::weak_ptr<MenuDelegate> d) { delegate_ = std::move(d); }
    std::shared_ptr<MenuDelegate> delegate() const { return delegate_.lock(); }
    bool autoenablesItems() const { return autoenables_; }
    void setAutoenablesItems(bool v) { autoenables_ = v; }

    void addItem(std::shared_ptr<MenuItem> item);
    /// Adds an item made from a title, an action and a key equivalent; returns it.
    std::shared_ptr<MenuItem> addItem(std::string title, MenuItem::Action action,
                                      std::string keyEquivalent = {});
    /// Inserts at `index` (clamped to the end).
    void insertItem(std::shared_ptr<MenuItem> item, std::size_t index);
    void removeItem(const std::shared_ptr<MenuItem>& item);
    void removeItem(std::size_t index);
    void removeAllItems();
    const std::vector<std::shared_ptr<MenuItem>>& items() const { return items_; }
    std::size_t numberOfItems() const { return items_.size(); }
    std::shared_ptr<MenuItem> item(std::size_t index) const;
    std::shared_ptr<MenuItem> itemWithTitle(const std::string& title) const;
    std::shared_ptr<MenuItem> itemWithTag(int tag) const;
    std::optional<std::size_t> indexOfItem(const std::shared_ptr<MenuItem>& item) const;
    std::optional<std::size_t> indexOfItemWithTitle(const std::string& title) const;
    std::optional<std::size_t> indexOfItemWithRepresentedText(const std::string& text) const;

    /// Shows the menu at a point (global AppKit coordinates, or in the window's content when one
    /// is given) as a modal session; true when an item was chosen. `positioning` names the item
    /// to stand under the point.
    bool popUp(std::shared_ptr<MenuItem> positioning, Point location,
               std::shared_ptr<Window> inWindow = nullptr);
    /// Shows the menu at a point of a status item's button: the button's own coordinates, as its
    /// bounds give them (origin at the bottom-left corner, y up), so (width / 2, height) is the
    /// middle of its top edge. A button without a window takes the point as global.
    bool popUp(std::shared_ptr<MenuItem> positioning, Point location,
               const StatusBarButton& inView);
    /// Shows the menu for a (right) mouse event, as a modal session.
    static void popUpContextMenu(const std::shared_ptr<Menu>& menu, const Event& event,
                                 std::shared_ptr<Window> forWindow = nullptr);
    /// The same for a mouse event that reached a status item's button: its location is in the
    /// button's window (top-left origin, y down), as the button's clicks carry it.
    static void popUpContextMenu(const std::shared_ptr<Menu>& menu, const Event& event,
                                 const StatusBarButton& forView);
    /// Ends the menu's session now, as dismissed (main thread; from a timer or an action).
    void cancelTracking();
    bool isTracking() const { return tracking_; }
    /// Where the menu was last shown (global AppKit coordinates).
    std::optional<Point> lastPopUpLocation() const { return lastLocation_; }

    /// Runs the action of the enabled item (searching submenus) whose key equivalent matches.
    bool performKeyEquivalent(const Event& event);
    /// Runs an item's action as a choice in the menu would (with a current event).
    void performActionForItem(std::size_t index);

    /// Internal: the session behind popUp, used by the status items' menus too. Returns the
    /// chosen item (its action not yet run).
    std::shared_ptr<MenuItem> track(std::optional<Point> location, const Event& openingEvent);
    static void performAction(const std::shared_ptr<MenuItem>& item, const Event& event);

  private:
    friend class MenuItem;
    std::string title_;
    std::vector<std::shared_ptr<MenuItem>> items_;
    std::weak_ptr<MenuDelegate> delegate_;
    bool autoenables_ = true;
    bool tracking_ = false;
    ModalSession* activeSession_ = nullptr;
    std::optional<Point> lastLocation_;
};

}  // namespace tovelin::platform::appkit
