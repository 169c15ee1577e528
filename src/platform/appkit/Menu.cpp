/*
 * Builds menus, looks items up and turns a choice into a call of the chosen item's action. The
 * pop-up methods convert their point to global coordinates and call track, which describes the
 * shown items, runs a modal session on them and maps the resulting index path back to an item.
 * They then hand that item to performAction, the route key equivalents and performActionForItem
 * take without a session. Items are shared, and each holds a weak link to its menu that the insert
 * and remove methods keep in step with items_.
 */
#include "platform/appkit/Menu.h"

#include <algorithm>

#include "platform/appkit/Application.h"
#include "platform/appkit/ApplicationModal.h"
#include "platform/appkit/StatusBarButton.h"
#include "platform/appkit/Window.h"

namespace tovelin::platform::appkit {

// MARK: - MenuItem

std::shared_ptr<MenuItem> MenuItem::make(std::string title, Action action,
                                         std::string keyEquivalent) {
    auto item = std::make_shared<MenuItem>();
    item->title_ = std::move(title);
    item->action_ = std::move(action);
    item->keyEquivalent_ = std::move(keyEquivalent);
    return item;
}

std::shared_ptr<MenuItem> MenuItem::separator() {
    auto item = std::make_shared<MenuItem>();
    // The flag makes the title lookups skip the item, whose empty title could otherwise match;
    // starting disabled makes performAction ignore it.
    item->separator_ = true;
    item->enabled_ = false;
    return item;
}

void MenuItem::setAction(Action a, std::string actionName) {
    // The name is replaced along with the closure, so a call without actionName clears the earlier
    // name.
    action_ = std::move(a);
    actionName_ = std::move(actionName);
}

std::optional<std::string> MenuItem::representedText() const {
    // The pointer form of any_cast yields null on a type mismatch instead of throwing. The second
    // cast is needed because std::any stores a string literal as const char*, not as std::string.
    if (auto* s = std::any_cast<std::string>(&representedObject_))
        return *s;
    if (auto* c = std::any_cast<const char*>(&representedObject_))
        return std::string(*c);
    return std::nullopt;
}

void MenuItem::setSubmenu(std::shared_ptr<Menu> submenu) {
    submenu_ = std::move(submenu);
}

std::string MenuItem::keyEquivalentDescription() const {
    // The modifiers default to command, so without this check an item that has no key would still
    // be described by its modifiers.
    if (keyEquivalent_.empty())
        return {};
    return describeModifierFlags(keyModifiers_) + keyEquivalent_;
}

// MARK: - Menu

std::shared_ptr<Menu> Menu::make(std::string title) {
    auto m = std::make_shared<Menu>();
    m->title_ = std::move(title);
    return m;
}

void Menu::addItem(std::shared_ptr<MenuItem> item) {
    insertItem(std::move(item), items_.size());
}

std::shared_ptr<MenuItem> Menu::addItem(std::string title, MenuItem::Action action,
                                        std::string keyEquivalent) {
    auto item = MenuItem::make(std::move(title), std::move(action), std::move(keyEquivalent));
    addItem(item);
    return item;
}

void Menu::insertItem(std::shared_ptr<MenuItem> item, std::size_t index) {
    if (!item)
        return;
    // An item belongs to one menu: it leaves the one it was in.
    if (auto old = item->menu_.lock())
        old->removeItem(item);
    item->menu_ = weak_from_this();
    // Clamped after the removal above, because moving an item within its own menu shortens items_
    // first. Re-adding the first of three items arrives with index 3; two remain, so it goes in at
    // 2.
    index = std::min(index, items_.size());
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(index), std::move(item));
}

void Menu::removeItem(const std::shared_ptr<MenuItem>& item) {
    auto it = std::find(items_.begin(), items_.end(), item);
    if (it == items_.end())
        return;
    (*it)->menu_.reset();
    // `item` may refer to this very element, as when the index overload calls in, so it must not
    // be read after the erase.
    items_.erase(it);
}

void Menu::removeItem(std::size_t index) {
    if (index < items_.size())
        removeItem(items_[index]);
}

void Menu::removeAllItems() {
    // Items can outlive the list through other owners, so their links are cut first; otherwise
    // menu() would go on reporting this menu.
    for (auto& i : items_)
        i->menu_.reset();
    items_.clear();
}

std::shared_ptr<MenuItem> Menu::item(std::size_t index) const {
    return index < items_.size() ? items_[index] : nullptr;
}

std::shared_ptr<MenuItem> Menu::itemWithTitle(const std::string& title) const {
    for (auto& i : items_) {
        if (!i->separator_ && i->title_ == title)
            return i;
    }
    return nullptr;
}

std::shared_ptr<MenuItem> Menu::itemWithTag(int tag) const {
    // Separators are considered here, unlike in the title lookups. Tags start at 0, so a search
    // for 0 finds the first item still tagged 0.
    for (auto& i : items_) {
        if (i->tag_ == tag)
            return i;
    }
    return nullptr;
}

std::optional<std::size_t> Menu::indexOfItem(const std::shared_ptr<MenuItem>& item) const {
    auto it = std::find(items_.begin(), items_.end(), item);
    if (it == items_.end())
        return std::nullopt;
    return static_cast<std::size_t>(it - items_.begin());
}

std::optional<std::size_t> Menu::indexOfItemWithTitle(const std::string& title) const {
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (!items_[i]->separator_ && items_[i]->title_ == title)
            return i;
    }
    return std::nullopt;
}

std::optional<std::size_t> Menu::indexOfItemWithRepresentedText(const std::string& text) const {
    for (std::size_t i = 0; i < items_.size(); ++i) {
        // An item without text yields nullopt, which is unequal to every string, the empty one
        // included.
        if (items_[i]->representedText() == text)
            return i;
    }
    return std::nullopt;
}

namespace {

// Both describe and track count positions through this filter, and they must go on sharing it:
// with items A, hidden B and C, index 1 means C.
std::vector<std::shared_ptr<MenuItem>> shownItems(const Menu& menu) {
    std::vector<std::shared_ptr<MenuItem>> out;
    for (auto& i : menu.items()) {
        if (!i->isHidden())
            out.push_back(i);
    }
    return out;
}

std::vector<MenuEntry> describe(const Menu& menu) {
    std::vector<MenuEntry> out;
    for (auto& i : shownItems(menu)) {
        MenuEntry e;
        e.title = i->title();
        e.separator = i->isSeparatorItem();
        e.enabled = i->isEnabled() && !e.separator;
        e.state = i->state();
        e.keyEquivalent = i->keyEquivalentDescription();
        if (i->submenu())
            e.submenu = describe(*i->submenu());
        out.push_back(std::move(e));
    }
    return out;
}

}  // namespace

std::shared_ptr<MenuItem> Menu::track(std::optional<Point> location, const Event& openingEvent) {
    // Callbacks in the nested loop may drop the last outside reference to the menu; this one keeps
    // it alive until the return.
    auto self = shared_from_this();
    auto d = delegate();
    if (d) {
        d->menuNeedsUpdate(*this);
        d->menuWillOpen(*this);
    }
    MenuContent content;
    // Taken after both delegate calls, so that items they add or change are shown.
    content.items = describe(*this);
    content.location = location;
    lastLocation_ = location;
    ModalSession session(ModalKind::menu, title_.empty() ? std::string("menu") : title_,
                         std::move(content));
    tracking_ = true;
    // Lets cancelTracking reach the session, which lives in this stack frame; the pointer is
    // therefore reset as soon as the run returns.
    activeSession_ = &session;
    {
        CurrentEventScope scope(openingEvent);
        Application::shared()->modals().run(session);
    }
    activeSession_ = nullptr;
    tracking_ = false;
    if (d)
        d->menuDidClose(*this);

    std::shared_ptr<MenuItem> chosen;
    // The path holds one index per level: {2, 0} is the first shown item in the submenu of the
    // third shown item. A missing path or an index out of range gives null.
    if (const auto& path = session.outcome().itemPath) {
        const Menu* level = this;
        for (std::size_t index : *path) {
            auto items = shownItems(*level);
            if (index >= items.size())
                return nullptr;
            chosen = items[index];
            level = chosen->submenu().get();
            if (!level)
                break;
        }
    }
    return chosen;
}

void Menu::performAction(const std::shared_ptr<MenuItem>& item, const Event& event) {
    if (!item || !item->isEnabled())
        return;
    // The action may remove its item from the menu or replace the item's closure, so the call uses
    // a copy of the function and an extra reference to the item.
    auto keep = item;
    auto action = item->action();
    if (!action)
        return;
    CurrentEventScope scope(event);
    action(*keep);
}

bool Menu::popUp(std::shared_ptr<MenuItem> positioning, Point location,
                 std::shared_ptr<Window> inWindow) {
    (void)positioning;
    Point global = location;
    if (inWindow) {
        // Content coordinates (top-left origin) to global AppKit coordinates.
        Rect content = inWindow->contentRectForFrameRect(inWindow->frame());
        // With a content rectangle whose minX is 100 and maxY is 700, the point (20, 30) becomes
        // (120, 670).
        global = {content.minX() + location.x, content.maxY() - location.y};
    }
    Event opening = Event::current().value_or(Event::mouse(EventType::leftMouseDown, location));
    auto chosen = track(global, opening);
    if (!chosen)
        return false;
    performAction(chosen, Event::mouse(EventType::leftMouseUp, location));
    // True reports the choice itself; an item without an action gives true as well.
    return true;
}

void Menu::popUpContextMenu(const std::shared_ptr<Menu>& menu, const Event& event,
                            std::shared_ptr<Window> forWindow) {
    if (!menu)
        return;
    Point global = event.locationInWindow;
    if (forWindow) {
        Rect content = forWindow->contentRectForFrameRect(forWindow->frame());
        global = {content.minX() + event.locationInWindow.x,
                  content.maxY() - event.locationInWindow.y};
    }
    auto chosen = menu->track(global, event);
    if (chosen)
        performAction(chosen, Event::mouse(EventType::leftMouseUp, event.locationInWindow));
}

bool Menu::popUp(std::shared_ptr<MenuItem> positioning, Point location,
                 const StatusBarButton& inView) {
    (void)positioning;
    Point global = location;
    if (auto window = inView.window()) {
        // The button fills its window, and draws with its origin at the bottom-left corner.
        Rect frame = window->frame();
        // Both y axes point up here, so y is added: a frame at (300, 800) and the point (10, 22)
        // give (310, 822).
        global = {frame.minX() + location.x, frame.minY() + location.y};
    }
    Event opening = Event::current().value_or(Event::mouse(EventType::leftMouseDown, location));
    auto chosen = track(global, opening);
    if (!chosen)
        return false;
    performAction(chosen, Event::mouse(EventType::leftMouseUp, location));
    return true;
}

void Menu::popUpContextMenu(const std::shared_ptr<Menu>& menu, const Event& event,
                            const StatusBarButton& forView) {
    if (!menu)
        return;
    Point global = event.locationInWindow;
    if (auto window = forView.window()) {
        Rect frame = window->frame();
        // The event's y counts down from the top, unlike the point popUp takes for a button, so it
        // is subtracted from the frame's top edge.
        global = {frame.minX() + event.locationInWindow.x, frame.maxY() - event.locationInWindow.y};
    }
    auto chosen = menu->track(global, event);
    if (chosen)
        performAction(chosen, Event::mouse(EventType::leftMouseUp, event.locationInWindow));
}

void Menu::cancelTracking() {
    // Set while track runs on this very menu, so a call at another time, or on a submenu shown
    // within its parent's session, does nothing.
    if (activeSession_)
        activeSession_->dismiss();
}

bool Menu::performKeyEquivalent(const Event& event) {
    if (event.type != EventType::keyDown)
        return false;
    std::string key = event.charactersIgnoringModifiers;
    // Lowering ASCII letters leaves Shift to the flag comparison. An item's own key is compared as
    // stored, so its letters have to be lower case to match.
    for (char& c : key) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    ModifierFlags flags = deviceIndependent(event.modifierFlags);
    for (auto& item : items_) {
        if (item->isSeparatorItem() || item->isHidden())
            continue;
        if (item->submenu() && item->submenu()->performKeyEquivalent(event))
            return true;
        if (item->keyEquivalent().empty() || !item->isEnabled())
            continue;
        if (item->keyEquivalent() == key &&
            deviceIndependent(item->keyEquivalentModifierMask()) == flags) {
            // The action may change items_ and invalidate the loop's iterators, so the method
            // returns without another step.
            performAction(item, event);
            return true;
        }
    }
    return false;
}

void Menu::performActionForItem(std::size_t index) {
    // An index past the end gives a null item, which performAction ignores.
    performAction(item(index), Event::mouse(EventType::leftMouseUp));
}

}  // namespace tovelin::platform::appkit
