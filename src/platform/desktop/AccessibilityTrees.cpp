// The trees other applications expose, derived from the desktop when a message reads them (see
// AccessibilityWorld.h for what each element answers).
#include <algorithm>
#include <nlohmann/json.hpp>
#include <span>

#include "platform/ax/Attributes.h"
#include "platform/desktop/AccessibilityTrees.h"
#include "platform/desktop/MenuBarLayout.h"
#include "platform/runtime/Clock.h"

namespace tovelin::platform::desktop {

using ax::AXError;
using ax::Element;
using ax::Value;
using Kind = ax::Element::Kind;
namespace attr = ax::attribute;

namespace {

// An open status-item menu: one row per entry below the item.
constexpr double kMenuWidth = 220;
// Sets both where a row stands and how tall the whole menu is, so the rows fill the menu exactly.
constexpr double kMenuRowHeight = 22;

// The items of these two processes go in the ordinary menu bar when the process has no extras bar;
// see listedInMenuBar.
const char* const kControlCenter = "com.apple.controlcenter";
const char* const kSystemUIServer = "com.apple.systemuiserver";

// A missing key or a value that is no array gives none, so the caller can fall back on its
// default; an empty array gives an empty list, which counts as an answer. Entries that are no
// strings are dropped.
std::optional<std::vector<std::string>> jsonStrings(const nlohmann::json& j, const char* key) {
    if (!j.is_object())
        return std::nullopt;
    auto it = j.find(key);
    if (it == j.end() || !it->is_array())
        return std::nullopt;
    std::vector<std::string> out;
    for (const auto& v : *it)
        if (v.is_string())
            out.push_back(v.get<std::string>());
    return out;
}

// The reference points into the entry itself or at a static empty array, so callers can index it
// without a copy for as long as the entry lives.
const nlohmann::json& itemChildren(const ItemEntry& e) {
    static const nlohmann::json kNone = nlohmann::json::array();
    if (e.accessibility.is_object()) {
        auto it = e.accessibility.find("children");
        if (it != e.accessibility.end() && it->is_array())
            return *it;
    }
    return kNone;
}

bool isSystemHost(const ProcessInfo& p) {
    return p.bundleIdentifier == kControlCenter || p.bundleIdentifier == kSystemUIServer;
}

// Such an item still answers for itself, but neither bar lists it among its children.
bool hitTestOnly(const ItemEntry& e) {
    return jsonBool(e.accessibility, "hitTestOnly", false);
}
bool inTopBar(const ItemEntry& e) {
    return e.place == ItemPlace::topBar;
}
// Cannot hold together with listedInMenuBar: that one needs a top bar item or a process without an
// extras bar, and this one rules out both. An item is therefore never a child of two bars.
bool listedInExtras(const ProcessInfo& p, const ItemEntry& e) {
    return hasElement(e) && p.hasExtrasMenuBar && !inTopBar(e) && !hitTestOnly(e);
}
// An ordinary process without an extras bar has only its top bar items listed here; its other
// items are in neither bar.
bool listedInMenuBar(const ProcessInfo& p, const ItemEntry& e) {
    return hasElement(e) && !hitTestOnly(e) &&
           (inTopBar(e) || (!p.hasExtrasMenuBar && isSystemHost(p)));
}

Value text(const std::string& s, bool attributed) {
    if (attributed)
        return Value(ax::AttributedString{s});
    return Value(s);
}

}  // namespace

// Hands back copies, so the lock is let go of on return and nothing in the snapshot points into
// the maps when the desktop is read afterwards. `only` narrows the copying of overrides and of the
// children fault.
AccessibilityWorld::Snapshot AccessibilityWorld::snapshot(
    const Element& el, std::optional<std::string_view> only) const {
    Snapshot snap;
    // With no element state the answer rests on the desktop alone, and an element of kind node
    // does not exist.
    if (!elementState_)
        return snap;
    std::shared_lock lock(mutex_);
    if (el.kind() == Kind::node)
        if (auto it = nodes_.find(el.id()); it != nodes_.end())
            snap.node = it->second;
    // Kept per process, not per window: the application names its focused window, and a window
    // compares itself with that same one.
    if (el.kind() == Kind::application || el.kind() == Kind::window)
        if (auto it = focused_.find(el.ownerPid()); it != focused_.end())
            snap.focused = it->second;
    if (el.kind() == Kind::window)
        if (auto it = fullScreen_.find(static_cast<WindowNumber>(el.id())); it != fullScreen_.end())
            snap.fullScreen = it->second;
    // An override of another attribute is left out here, because Derived::set would drop it
    // anyway.
    if (auto it = overrides_.find(el); it != overrides_.end())
        for (const auto& [n, a] : it->second)
            if (!only || *only == n)
                snap.overrides.emplace_back(n, a);
    if (auto it = actionOverrides_.find(el); it != actionOverrides_.end())
        snap.actions = it->second;
    // The fault bears on the children alone, so a read of another attribute does not carry it.
    if (!only || *only == attr::children)
        if (auto it = childrenFaults_.find(el); it != childrenFaults_.end())
            snap.childrenFault = it->second;
    return snap;
}

std::optional<AccessibilityWorld::Derived> AccessibilityWorld::derive(
    const Element& el, const Snapshot& snap, std::optional<std::string_view> only) const {
    // The shared pointer is held until the read is over, so the desktop cannot be destroyed in the
    // middle of it. A desktop already gone makes each element nonexistent.
    auto desktop = desktop_.lock();
    if (!desktop || el.isNull())
        return std::nullopt;
    // Taken once and passed down, so that all placements in one answer are worked out for the same
    // moment.
    const Instant at = now();
    return desktop->readWorld(
        [&](const Desktop::World& w) { return deriveIn(w, el, snap, only, at); });
}

// Everything one answer shows is read at one instant, under the desktop's lock once; only what
// the element needs is looked at: one owner's items for its bars, one item for an item's
// attributes, one owner's windows for its window attributes.
std::optional<AccessibilityWorld::Derived> AccessibilityWorld::deriveIn(
    const Desktop::World& w, const Element& el, const Snapshot& snap,
    std::optional<std::string_view> only, Instant at) const {
    if (el.isNull())
        return std::nullopt;
    const Pid pid = el.ownerPid();
    {
        Derived out;
        out.only = only;

        // Answered before the process lookup, so this element exists whatever runs. Without a
        // front application only its focused application is missing, as noValue.
        if (el.kind() == Kind::systemWide) {
            out.set(attr::role, Value(ax::role::systemWide));
            if (w.front)
                out.set(attr::focusedApplication, Value(Element::application(*w.front)));
            else
                out.set(attr::focusedApplication, AXError::noValue);
            return out;
        }

        // The elements of a process that no longer runs end with it, whatever their kind.
        const ProcessInfo* proc = w.runningProcess(pid);
        if (!proc)
            return std::nullopt;
        // May be null. The bars then answer an empty rectangle, and the menu titles leave out
        // position and size.
        const ScreenState* screen = w.statusScreen();
        const double top = w.primaryTop();
        // Both bars of an application stand in the status-item screen's menu bar band.
        auto barAttributes = [&] {
            const Rect band = screen ? toEventRect(screen->menuBarFrame(), top) : Rect{};
            out.set(attr::role, Value(ax::role::menuBar));
            out.set(attr::position, Value(band.origin));
            out.set(attr::size, Value(band.size));
            out.set(attr::parent, Value(Element::application(pid)));
        };
        // Windows and nodes look up no items at all, so `items` below is empty for them.
        const bool wantsItems = el.kind() == Kind::application ||
                                el.kind() == Kind::extrasMenuBar || el.kind() == Kind::menuBar;
        const bool wantsOne = el.kind() == Kind::statusItem || el.kind() == Kind::statusItemChild ||
                              el.kind() == Kind::menu || el.kind() == Kind::menuItem;
        // The owner's items with an element, in creation order (the order its children keep).
        std::vector<const ItemEntry*> owned;
        // An id alone is not enough: the item must belong to the process the element names and
        // still have an element. Otherwise this stays null, `items` is empty and the element is
        // reported as gone.
        const ItemEntry* one = nullptr;
        if (wantsItems) {
            owned = w.itemsOf(pid);
            std::erase_if(owned, [](const ItemEntry* e) { return !hasElement(*e); });
        } else if (wantsOne) {
            if (const ItemEntry* e = w.layout().entry(el.id());
                e && e->owner == pid && hasElement(*e))
                one = e;
        }
        // Spans the local pointer itself, so `one` must stay in place and unchanged while the
        // helpers below use it. For a single item they then see a list of one.
        const std::span<const ItemEntry* const> items =
            one ? std::span<const ItemEntry* const>(&one, 1)
                : std::span<const ItemEntry* const>(owned);
        // The extras bar exists only while at least one item is listed in it. The application's
        // attribute and the bar itself both ask here, so they cannot disagree.
        auto extras = [&] {
            return std::any_of(items.begin(), items.end(),
                               [&](const ItemEntry* e) { return listedInExtras(*proc, *e); });
        };
        // Read on first use and kept, as the children, the window list and the focus may all need
        // it within one answer.
        std::optional<std::vector<WindowInfo>> windowsRead;
        // The owner's windows that "AXWindows" lists, front to back.
        auto windows = [&]() -> const std::vector<WindowInfo>& {
            if (!windowsRead) {
                windowsRead = w.applicationWindows(pid, false, true);
                // Windows at layer 24 or above are dropped, so they can be neither listed nor
                // focused.
                std::erase_if(*windowsRead,
                              [](const WindowInfo& win) { return win.layer >= kMenuBarLayer; });
            }
            return *windowsRead;
        };
        auto frameOf = [&](const ItemEntry& e) {
            return toEventRect(w.placement(e, w.layout(), at).frame, top);
        };

        // With several menus open, the item created first wins.
        auto openMenuOf = [&]() -> std::optional<Element> {
            for (const ItemEntry* e : items)
                if (e->menuOpen)
                    return Element(Kind::menu, pid, e->id);
            return std::nullopt;
        };
        // Three sources in order: the focus kept for the process, the window a reaction opened,
        // then the frontmost window if the application is active. The first two count only while
        // their window is still listed, so a closed window falls through to the next source
        // instead of being named.
        auto focusedWindow = [&]() -> std::optional<Element> {
            if (snap.focused)
                for (const auto& win : windows())
                    if (win.number == *snap.focused)
                        return Element(Kind::window, pid, win.number);
            // The window a press of one of its items brought up has the application's focus.
            if (auto reacted = w.reactionWindows.find(pid); reacted != w.reactionWindows.end())
                for (const auto& win : windows())
                    if (win.number == reacted->second)
                        return Element(Kind::window, pid, win.number);
            // The list runs front to back, so its first window is the frontmost. An inactive
            // application gets no focus from this last step.
            if (proc->isActive && !windows().empty())
                return Element(Kind::window, pid, windows().front().number);
            return std::nullopt;
        };
        // Searches only what was gathered above, so the checks of owner and element already hold
        // for whatever it finds.
        auto itemById = [&](std::uint64_t id) -> const ItemEntry* {
            for (const ItemEntry* e : items)
                if (e->id == id)
                    return e;
            return nullptr;
        };
        // Uses the same two tests as the bars' children, so parent and children agree. An item
        // that neither bar lists, such as a hit-test-only one, has the application as its parent.
        auto itemParent = [&](const ItemEntry& e) {
            if (listedInExtras(*proc, e))
                return Element(Kind::extrasMenuBar, pid);
            if (listedInMenuBar(*proc, e))
                return Element(Kind::menuBar, pid);
            return Element::application(pid);
        };

        switch (el.kind()) {
            case Kind::application: {
                // Without signals the attributes that tell of windows and menus fail, while role,
                // title and children still answer. A missing flag counts as true.
                const bool appSignals = jsonBool(proc->accessibility, "signals", true);
                out.set(attr::role, Value(ax::role::application));
                if (proc->localizedName)
                    out.set(attr::title, Value(*proc->localizedName));
                else
                    out.set(attr::title, AXError::noValue);
                out.set(attr::frontmost, Value(proc->isActive));
                out.set(attr::hidden, Value(false));
                out.set(attr::menuBar, Value(Element(Kind::menuBar, pid)));
                // `set` drops what is not wanted, but only after its argument is worked out;
                // asking first spares the search.
                if (out.wants(attr::extrasMenuBar)) {
                    if (extras())
                        out.set(attr::extrasMenuBar, Value(Element(Kind::extrasMenuBar, pid)));
                    else
                        out.set(attr::extrasMenuBar, AXError::noValue);
                }
                // Both lists come from one read of the windows, so they name the same windows in
                // the same order.
                if (out.wants(attr::children) || out.wants(attr::windows)) {
                    std::vector<Element> windowElements;
                    for (const auto& win : windows())
                        windowElements.emplace_back(Kind::window, pid, win.number);
                    // The menu bar comes first, then the windows. The extras bar is not among the
                    // children; it is reached only through its own attribute.
                    std::vector<Element> children{Element(Kind::menuBar, pid)};
                    children.insert(children.end(), windowElements.begin(), windowElements.end());
                    out.set(attr::children, elements(children));
                    if (appSignals)
                        out.set(attr::windows, elements(windowElements));
                }
                // A failure, not noValue: the reader learns that the question went unanswered, not
                // that there is no window or menu.
                if (!appSignals) {
                    out.set(attr::windows, AXError::failure);
                    out.set(attr::focusedWindow, AXError::failure);
                    out.set(attr::shownMenuUIElement, AXError::failure);
                    break;
                }
                // The main window is always the focused one here, so one search serves both.
                if (out.wants(attr::focusedWindow) || out.wants(attr::mainWindow)) {
                    if (auto f = focusedWindow()) {
                        out.set(attr::focusedWindow, Value(*f));
                        out.set(attr::mainWindow, Value(*f));
                    } else {
                        out.set(attr::focusedWindow, AXError::noValue);
                        out.set(attr::mainWindow, AXError::noValue);
                    }
                }
                if (auto m = openMenuOf())
                    out.set(attr::shownMenuUIElement, Value(*m));
                else
                    out.set(attr::shownMenuUIElement, AXError::noValue);
                break;
            }
            case Kind::extrasMenuBar: {
                // The bar goes away with its last listed item, so an element kept from earlier
                // stops existing.
                if (!extras())
                    return std::nullopt;
                barAttributes();
                if (out.wants(attr::children)) {
                    std::vector<Element> children;
                    for (const ItemEntry* e : items)
                        if (listedInExtras(*proc, *e))
                            children.emplace_back(Kind::statusItem, pid, e->id);
                    out.set(attr::children, elements(children));
                }
                break;
            }
            case Kind::menuBar: {
                barAttributes();
                if (out.wants(attr::children)) {
                    std::vector<Element> children;
                    // The loop runs to the size inclusive because index 0 is the Apple menu: two
                    // menus give three elements, 0 to 2. They carry id 0 and are told apart by
                    // index alone.
                    if (!proc->menus.empty())
                        for (std::uint32_t k = 0; k <= proc->menus.size(); ++k)
                            children.emplace_back(Kind::menuBarMenu, pid, 0, k);
                    // Items follow the menus, in creation order.
                    for (const ItemEntry* e : items)
                        if (listedInMenuBar(*proc, *e))
                            children.emplace_back(Kind::statusItem, pid, e->id);
                    out.set(attr::children, elements(children));
                }
                break;
            }
            case Kind::menuBarMenu: {
                // The index may equal the size, since Apple takes 0: with two menus, 2 is the last
                // and 3 does not exist.
                if (proc->menus.empty() || el.index() > proc->menus.size())
                    return std::nullopt;
                out.set(attr::role, Value(ax::role::menuBarItem));
                // The shift by one undoes Apple's place: index 2 reads menus[1].
                const std::string title =
                    el.index() == 0 ? std::string("Apple") : proc->menus[el.index() - 1];
                out.set(attr::title, Value(title));
                // A menu the application greys out (a modal session of its own) still stands
                // there.
                auto disabled = jsonStrings(proc->accessibility, "disabledMenus");
                // Without a list all menus are enabled. The match is by title, so menus of the
                // same title are greyed together, and "Apple" in the list greys index 0.
                out.set(attr::enabled,
                        Value(!disabled || std::find(disabled->begin(), disabled->end(), title) ==
                                               disabled->end()));
                // The frames are indexed as the elements are, Apple's included, so the list must
                // hold one more frame than there are menus.
                if (screen) {
                    Rect f = toEventRect(
                        menuTitleFrames(screen->menuBarFrame(), proc->menus)[el.index()], top);
                    out.set(attr::position, Value(f.origin));
                    out.set(attr::size, Value(f.size));
                }
                out.set(attr::parent, Value(Element(Kind::menuBar, pid)));
                // An empty list, not an error: the menu answers that it has no children.
                out.set(attr::children, elements({}));
                if (out.wantsActions())
                    out.actions = {ax::action::press, ax::action::cancel};
                break;
            }
            case Kind::statusItem:
            case Kind::statusItemChild: {
                const ItemEntry* item = itemById(el.id());
                if (!item)
                    return std::nullopt;
                const nlohmann::json& acc = item->accessibility;
                // Working out the placement is skipped unless one of the two is asked for. This
                // stands before the split below, so a child of an item answers its item's whole
                // frame.
                if (out.wants(attr::position) || out.wants(attr::size)) {
                    Rect f = frameOf(*item);
                    out.set(attr::position, Value(f.origin));
                    out.set(attr::size, Value(f.size));
                }
                if (el.kind() == Kind::statusItemChild) {
                    const nlohmann::json& kids = itemChildren(*item);
                    // The index is the place in the JSON array. If the array has become shorter,
                    // the elements past its end are gone.
                    if (el.index() >= kids.size())
                        return std::nullopt;
                    const nlohmann::json& kid = kids[el.index()];
                    // An entry that is no object still makes an element, with role group and an
                    // empty title.
                    out.set(attr::role, Value(jsonString(kid, "role").value_or(ax::role::group)));
                    out.set(attr::title, Value(jsonString(kid, "title").value_or("")));
                    out.set(attr::parent, Value(Element(Kind::statusItem, pid, item->id)));
                    out.set(attr::children, elements({}));
                    // A child that lists no actions has none, unlike the item itself, which falls
                    // back on two.
                    out.actions = jsonStrings(kid, "actions").value_or(std::vector<std::string>{});
                    break;
                }
                // From here on each attribute is guarded on its own, so a message about one reads
                // only that part of the item.
                if (out.wants(attr::role))
                    out.set(attr::role,
                            Value(jsonString(acc, "role").value_or(ax::role::menuBarItem)));
                if (out.wants(attr::subrole))
                    out.set(attr::subrole,
                            Value(jsonString(acc, "subrole").value_or(ax::subrole::menuExtra)));
                if (out.wants(attr::identifier)) {
                    // A missing identifier is reported as noValue, whereas an empty title or
                    // description is answered as an empty string.
                    if (item->identifier)
                        out.set(attr::identifier, Value(*item->identifier));
                    else
                        out.set(attr::identifier, AXError::noValue);
                }
                if (out.wants(attr::title))
                    out.set(attr::title,
                            text(item->title, jsonBool(acc, "titleAttributed", false)));
                if (out.wants(attr::description))
                    out.set(attr::description,
                            text(item->description, jsonBool(acc, "descriptionAttributed", false)));
                if (out.wants(attr::enabled))
                    out.set(attr::enabled, Value(jsonBool(acc, "enabled", true)));
                if (out.wants(attr::expanded) || out.wants(attr::selected) ||
                    out.wants(attr::shownMenuUIElement)) {
                    // The item's own flag, apart from the application's of the same name. With
                    // signals, expanded and selected both follow the open menu; without, all three
                    // fail, so a reader cannot take silence for a closed menu.
                    if (jsonBool(acc, "signals", true)) {
                        out.set(attr::expanded, Value(item->menuOpen));
                        out.set(attr::selected, Value(item->menuOpen));
                        if (item->menuOpen)
                            out.set(attr::shownMenuUIElement,
                                    Value(Element(Kind::menu, pid, item->id)));
                        else
                            out.set(attr::shownMenuUIElement, AXError::noValue);
                    } else {
                        out.set(attr::expanded, AXError::failure);
                        out.set(attr::selected, AXError::failure);
                        out.set(attr::shownMenuUIElement, AXError::failure);
                    }
                }
                if (out.wants(attr::parent))
                    out.set(attr::parent, Value(itemParent(*item)));
                if (out.wants(attr::children)) {
                    // Each array entry gets an element, whatever its type, so k here is the same
                    // index that the child's own branch looks up.
                    const nlohmann::json& kids = itemChildren(*item);
                    std::vector<Element> children;
                    for (std::uint32_t k = 0; k < kids.size(); ++k)
                        children.emplace_back(Kind::statusItemChild, pid, item->id, k);
                    out.set(attr::children, elements(children));
                }
                // Only a missing list gives the default pair; an empty array in the JSON leaves
                // the item without actions.
                if (out.wantsActions())
                    out.actions = jsonStrings(acc, "actions")
                                      .value_or(std::vector<std::string>{ax::action::press,
                                                                         ax::action::showMenu});
                break;
            }
            case Kind::menu:
            case Kind::menuItem: {
                const ItemEntry* item = itemById(el.id());
                // The menu and its rows exist only while it is open, so elements kept from an
                // earlier opening stop answering once it closes.
                if (!item || !item->menuOpen)
                    return std::nullopt;
                Rect f = frameOf(*item);
                if (el.kind() == Kind::menuItem) {
                    if (el.index() >= item->menu.size())
                        return std::nullopt;
                    out.set(attr::role, Value(ax::role::menuItem));
                    out.set(attr::title, Value(item->menu[el.index()]));
                    out.set(attr::enabled, Value(true));
                    // Rows hang from the item's lower edge, which is maxY because y grows
                    // downwards here. With that edge at 24, row 0 starts at 24 and row 2 at 24 + 2
                    // × 22 = 68.
                    out.set(attr::position,
                            Value(Point{f.minX(), f.maxY() + kMenuRowHeight * el.index()}));
                    out.set(attr::size, Value(Size{kMenuWidth, kMenuRowHeight}));
                    out.set(attr::parent, Value(Element(Kind::menu, pid, item->id)));
                    out.actions = {ax::action::press, ax::action::cancel};
                    break;
                }
                out.set(attr::role, Value(ax::role::menu));
                out.set(attr::position, Value(Point{f.minX(), f.maxY()}));
                // Three entries make a menu 66 high; with no entries the height is 0 and the list
                // of children is empty.
                out.set(attr::size, Value(Size{kMenuWidth, kMenuRowHeight * item->menu.size()}));
                out.set(attr::parent, Value(Element(Kind::statusItem, pid, item->id)));
                std::vector<Element> children;
                for (std::uint32_t k = 0; k < item->menu.size(); ++k)
                    children.emplace_back(Kind::menuItem, pid, item->id, k);
                out.set(attr::children, elements(children));
                out.actions = {ax::action::cancel};
                break;
            }
            case Kind::window: {
                // Looked up among all windows, not just the listed ones, so a window in the menu
                // bar's layers still answers for itself, though never as focused.
                auto entry = w.windows.find(static_cast<WindowNumber>(el.id()));
                if (entry == w.windows.end())
                    return std::nullopt;
                const WindowInfo win = w.windowInfo(entry->second);
                // The element names both a process and a window number. If they do not match,
                // there is no such element.
                if (win.ownerPid != pid)
                    return std::nullopt;
                // The application's own search is reused, so a window says it is focused exactly
                // when the application names it.
                auto f = focusedWindow();
                bool isFocused = f && *f == el;
                out.set(attr::role, Value(ax::role::window));
                out.set(attr::subrole, Value(ax::subrole::standardWindow));
                out.set(attr::title, Value(win.name));
                out.set(attr::position, Value(win.bounds.origin));
                out.set(attr::size, Value(win.bounds.size));
                // A value kept for this window goes before the desktop's own, even when it is
                // false.
                out.set(attr::fullScreen, Value(snap.fullScreen.value_or(win.fullScreen)));
                out.set(attr::minimized, Value(false));
                out.set(attr::focused, Value(isFocused));
                out.set(attr::main, Value(isFocused));
                out.set(attr::parent, Value(Element::application(pid)));
                out.set(attr::children, elements({}));
                out.actions = {ax::action::raise};
                break;
            }
            case Kind::node: {
                // The node was copied into the snapshot beforehand. One that was not found, or
                // that belongs to another process, does not exist.
                if (!snap.node || snap.node->owner != pid)
                    return std::nullopt;
                for (const auto& [n, a] : snap.node->spec.attributes)
                    out.set(n, a);
                // A node that declares no children answers an empty list. The check is needed
                // because `set` replaces a value already there and would wipe out the children the
                // node declares.
                if (out.wants(attr::children)) {
                    bool listed = false;
                    for (const auto& [n, a] : snap.node->spec.attributes)
                        listed = listed || n == attr::children;
                    if (!listed)
                        out.set(attr::children, elements({}));
                }
                out.actions = snap.node->spec.actions;
                break;
            }
            // The system-wide element has already returned above. With each kind spelled out and
            // no default, a compiler can warn when a new kind is not handled.
            case Kind::none:
            case Kind::systemWide:
                return std::nullopt;
        }
        return out;
    }
}

// Runs after the derivation so that overrides win: `set` replaces an attribute in its place, or
// adds one the element did not have. Replacement actions take over the whole list, even when
// empty. Values are moved out, so the snapshot must not be used afterwards.
void AccessibilityWorld::apply(Derived& derived, Snapshot& snap) {
    for (auto& [n, a] : snap.overrides)
        derived.set(n, std::move(a));
    if (snap.actions)
        derived.actions = std::move(*snap.actions);
    derived.childrenFault = snap.childrenFault;
}

// The order matters: the derivation needs the snapshot's focus, full-screen state and node, and
// the overrides need its result. An element the derivation does not find stays missing; overrides
// alone cannot bring it into being.
std::optional<AccessibilityWorld::Derived> AccessibilityWorld::resolve(
    const Element& el, std::optional<std::string_view> only) const {
    Snapshot snap = snapshot(el, only);
    auto derived = derive(el, snap, only);
    if (derived)
        apply(*derived, snap);
    return derived;
}

}  // namespace tovelin::platform::desktop
