// The trees other applications expose, derived from the desktop when a message reads them (see
// AccessibilityWorld.h for what each element answers).
#include <algorithm>

#include "platform/ax/Attributes.h"
#include "platform/desktop/AccessibilityTrees.h"
#include "platform/desktop/MenuBarLayout.h"

namespace tovelin::platform::desktop {

using ax::AXError;
using ax::Element;
using ax::Value;
using Kind = ax::Element::Kind;
namespace attr = ax::attribute;

namespace {

// An open status-item menu: one row per entry below the item.
constexpr double kMenuWidth = 220;
constexpr double kMenuRowHeight = 22;

const char* const kControlCenter = "com.apple.controlcenter";
const char* const kSystemUIServer = "com.apple.systemuiserver";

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

const nlohmann::json& itemChildren(const StatusItemInfo& info) {
    static const nlohmann::json kNone = nlohmann::json::array();
    if (info.accessibility.is_object()) {
        auto it = info.accessibility.find("children");
        if (it != info.accessibility.end() && it->is_array())
            return *it;
    }
    return kNone;
}

bool isSystemHost(const ProcessInfo& p) {
    return p.bundleIdentifier == kControlCenter || p.bundleIdentifier == kSystemUIServer;
}

bool hitTestOnly(const StatusItemInfo& i) {
    return jsonBool(i.accessibility, "hitTestOnly", false);
}
bool listedInExtras(const ProcessInfo& p, const StatusItemInfo& i) {
    return hasElement(i) && p.hasExtrasMenuBar && !i.inTopBar && !hitTestOnly(i);
}
bool listedInMenuBar(const ProcessInfo& p, const StatusItemInfo& i) {
    return hasElement(i) && !hitTestOnly(i) &&
           (i.inTopBar || (!p.hasExtrasMenuBar && isSystemHost(p)));
}

/// The owner's items with an element, in creation order (the order its children keep).
std::vector<StatusItemInfo> ownedItems(const Desktop& d, Pid pid) {
    auto items = d.statusItems(pid);
    std::erase_if(items, [](const StatusItemInfo& i) { return !hasElement(i); });
    std::sort(items.begin(), items.end(), [](const StatusItemInfo& a, const StatusItemInfo& b) {
        return a.creationOrder < b.creationOrder;
    });
    return items;
}

Value text(const std::string& s, bool attributed) {
    if (attributed)
        return Value(ax::AttributedString{s});
    return Value(s);
}

/// The owner's windows that "AXWindows" lists, front to back.
std::vector<WindowInfo> applicationWindows(const Desktop& d, Pid pid) {
    auto out = d.applicationWindows(pid);
    std::erase_if(out, [](const WindowInfo& w) { return w.layer >= kMenuBarLayer; });
    return out;
}

}  // namespace

std::optional<AccessibilityWorld::Derived> AccessibilityWorld::derive(const Element& el) const {
    auto desktop = desktop_.lock();
    if (!desktop || el.isNull())
        return std::nullopt;
    const Desktop& d = *desktop;
    Snapshot snap;
    {
        std::lock_guard lock(mutex_);
        if (el.kind() == Kind::node)
            if (auto it = nodes_.find(el.id()); it != nodes_.end())
                snap.node = it->second;
        if (auto it = focused_.find(el.ownerPid()); it != focused_.end())
            snap.focused = it->second;
        snap.fullScreen = fullScreen_;
    }
    const Pid pid = el.ownerPid();
    Derived out;

    if (el.kind() == Kind::systemWide) {
        out.set(attr::role, Value(ax::role::systemWide));
        if (auto front = d.frontmostPid())
            out.set(attr::focusedApplication, Value(Element::application(*front)));
        else
            out.set(attr::focusedApplication, AXError::noValue);
        return out;
    }

    auto proc = d.process(pid);
    if (!proc)
        return std::nullopt;
    const bool appSignals = jsonBool(proc->accessibility, "signals", true);
    auto screen = d.statusItemScreen();
    Rect band = screen ? d.toEventRect(screen->menuBarFrame()) : Rect{};
    // Only what the message asks is read: the owner's items for its bars, one item for an item's
    // attributes, the owner's windows for its window attributes.
    const bool wantsItems = el.kind() == Kind::application || el.kind() == Kind::extrasMenuBar ||
                            el.kind() == Kind::menuBar;
    const bool wantsOne = el.kind() == Kind::statusItem || el.kind() == Kind::statusItemChild ||
                          el.kind() == Kind::menu || el.kind() == Kind::menuItem;
    std::vector<StatusItemInfo> items;
    if (wantsItems) {
        items = ownedItems(d, pid);
    } else if (wantsOne) {
        if (auto one = d.statusItem(el.id()); one && one->owner == pid && hasElement(*one))
            items.push_back(std::move(*one));
    }
    bool extras = std::any_of(items.begin(), items.end(),
                              [&](const StatusItemInfo& i) { return listedInExtras(*proc, i); });
    std::optional<std::vector<WindowInfo>> windowsRead;
    auto windows = [&]() -> const std::vector<WindowInfo>& {
        if (!windowsRead)
            windowsRead = applicationWindows(d, pid);
        return *windowsRead;
    };

    auto openMenuOf = [&]() -> std::optional<Element> {
        for (const auto& i : items)
            if (i.menuOpen)
                return Element(Kind::menu, pid, i.id);
        return std::nullopt;
    };
    auto focusedWindow = [&]() -> std::optional<Element> {
        if (snap.focused)
            for (const auto& w : windows())
                if (w.number == *snap.focused)
                    return Element(Kind::window, pid, w.number);
        // The window a press of one of its items brought up has the application's focus.
        if (auto reacted = d.reactionWindow(pid))
            for (const auto& w : windows())
                if (w.number == *reacted)
                    return Element(Kind::window, pid, w.number);
        if (proc->isActive && !windows().empty())
            return Element(Kind::window, pid, windows().front().number);
        return std::nullopt;
    };
    auto itemById = [&](std::uint64_t id) -> const StatusItemInfo* {
        for (const auto& i : items)
            if (i.id == id)
                return &i;
        return nullptr;
    };
    auto itemParent = [&](const StatusItemInfo& i) {
        if (listedInExtras(*proc, i))
            return Element(Kind::extrasMenuBar, pid);
        if (listedInMenuBar(*proc, i))
            return Element(Kind::menuBar, pid);
        return Element::application(pid);
    };

    switch (el.kind()) {
        case Kind::application: {
            out.set(attr::role, Value(ax::role::application));
            if (proc->localizedName)
                out.set(attr::title, Value(*proc->localizedName));
            else
                out.set(attr::title, AXError::noValue);
            out.set(attr::frontmost, Value(proc->isActive));
            out.set(attr::hidden, Value(false));
            out.set(attr::menuBar, Value(Element(Kind::menuBar, pid)));
            if (extras)
                out.set(attr::extrasMenuBar, Value(Element(Kind::extrasMenuBar, pid)));
            else
                out.set(attr::extrasMenuBar, AXError::noValue);
            std::vector<Element> windowElements;
            for (const auto& w : windows())
                windowElements.emplace_back(Kind::window, pid, w.number);
            std::vector<Element> children{Element(Kind::menuBar, pid)};
            children.insert(children.end(), windowElements.begin(), windowElements.end());
            out.set(attr::children, elements(children));
            if (!appSignals) {
                out.set(attr::windows, AXError::failure);
                out.set(attr::focusedWindow, AXError::failure);
                out.set(attr::shownMenuUIElement, AXError::failure);
                break;
            }
            out.set(attr::windows, elements(windowElements));
            if (auto f = focusedWindow()) {
                out.set(attr::focusedWindow, Value(*f));
                out.set(attr::mainWindow, Value(*f));
            } else {
                out.set(attr::focusedWindow, AXError::noValue);
                out.set(attr::mainWindow, AXError::noValue);
            }
            if (auto m = openMenuOf())
                out.set(attr::shownMenuUIElement, Value(*m));
            else
                out.set(attr::shownMenuUIElement, AXError::noValue);
            break;
        }
        case Kind::extrasMenuBar: {
            if (!extras)
                return std::nullopt;
            out.set(attr::role, Value(ax::role::menuBar));
            out.set(attr::position, Value(band.origin));
            out.set(attr::size, Value(band.size));
            out.set(attr::parent, Value(Element::application(pid)));
            std::vector<Element> children;
            for (const auto& i : items)
                if (listedInExtras(*proc, i))
                    children.emplace_back(Kind::statusItem, pid, i.id);
            out.set(attr::children, elements(children));
            break;
        }
        case Kind::menuBar: {
            out.set(attr::role, Value(ax::role::menuBar));
            out.set(attr::position, Value(band.origin));
            out.set(attr::size, Value(band.size));
            out.set(attr::parent, Value(Element::application(pid)));
            std::vector<Element> children;
            if (!proc->menus.empty())
                for (std::uint32_t k = 0; k <= proc->menus.size(); ++k)
                    children.emplace_back(Kind::menuBarMenu, pid, 0, k);
            for (const auto& i : items)
                if (listedInMenuBar(*proc, i))
                    children.emplace_back(Kind::statusItem, pid, i.id);
            out.set(attr::children, elements(children));
            break;
        }
        case Kind::menuBarMenu: {
            if (proc->menus.empty() || el.index() > proc->menus.size())
                return std::nullopt;
            out.set(attr::role, Value(ax::role::menuBarItem));
            const std::string title =
                el.index() == 0 ? std::string("Apple") : proc->menus[el.index() - 1];
            out.set(attr::title, Value(title));
            // A menu the application greys out (a modal session of its own) still stands there.
            auto disabled = jsonStrings(proc->accessibility, "disabledMenus");
            out.set(attr::enabled, Value(!disabled || std::find(disabled->begin(), disabled->end(),
                                                                title) == disabled->end()));
            if (screen) {
                Rect f =
                    d.toEventRect(menuTitleFrames(screen->menuBarFrame(), proc->menus)[el.index()]);
                out.set(attr::position, Value(f.origin));
                out.set(attr::size, Value(f.size));
            }
            out.set(attr::parent, Value(Element(Kind::menuBar, pid)));
            out.set(attr::children, elements({}));
            out.actions = {ax::action::press, ax::action::cancel};
            break;
        }
        case Kind::statusItem:
        case Kind::statusItemChild: {
            const StatusItemInfo* item = itemById(el.id());
            if (!item)
                return std::nullopt;
            const nlohmann::json& acc = item->accessibility;
            const nlohmann::json& kids = itemChildren(*item);
            Rect f = d.toEventRect(item->frame);
            out.set(attr::position, Value(f.origin));
            out.set(attr::size, Value(f.size));
            if (el.kind() == Kind::statusItemChild) {
                if (el.index() >= kids.size())
                    return std::nullopt;
                const nlohmann::json& kid = kids[el.index()];
                out.set(attr::role, Value(jsonString(kid, "role").value_or(ax::role::group)));
                out.set(attr::title, Value(jsonString(kid, "title").value_or("")));
                out.set(attr::parent, Value(Element(Kind::statusItem, pid, item->id)));
                out.set(attr::children, elements({}));
                out.actions = jsonStrings(kid, "actions").value_or(std::vector<std::string>{});
                break;
            }
            const bool signals = jsonBool(acc, "signals", true);
            out.set(attr::role, Value(jsonString(acc, "role").value_or(ax::role::menuBarItem)));
            out.set(attr::subrole,
                    Value(jsonString(acc, "subrole").value_or(ax::subrole::menuExtra)));
            if (item->identifier)
                out.set(attr::identifier, Value(*item->identifier));
            else
                out.set(attr::identifier, AXError::noValue);
            out.set(attr::title, text(item->title, jsonBool(acc, "titleAttributed", false)));
            out.set(attr::description,
                    text(item->description, jsonBool(acc, "descriptionAttributed", false)));
            out.set(attr::enabled, Value(jsonBool(acc, "enabled", true)));
            if (signals) {
                out.set(attr::expanded, Value(item->menuOpen));
                out.set(attr::selected, Value(item->menuOpen));
                if (item->menuOpen)
                    out.set(attr::shownMenuUIElement, Value(Element(Kind::menu, pid, item->id)));
                else
                    out.set(attr::shownMenuUIElement, AXError::noValue);
            } else {
                out.set(attr::expanded, AXError::failure);
                out.set(attr::selected, AXError::failure);
                out.set(attr::shownMenuUIElement, AXError::failure);
            }
            out.set(attr::parent, Value(itemParent(*item)));
            std::vector<Element> children;
            for (std::uint32_t k = 0; k < kids.size(); ++k)
                children.emplace_back(Kind::statusItemChild, pid, item->id, k);
            out.set(attr::children, elements(children));
            out.actions =
                jsonStrings(acc, "actions")
                    .value_or(std::vector<std::string>{ax::action::press, ax::action::showMenu});
            break;
        }
        case Kind::menu:
        case Kind::menuItem: {
            const StatusItemInfo* item = itemById(el.id());
            if (!item || !item->menuOpen)
                return std::nullopt;
            Rect f = d.toEventRect(item->frame);
            if (el.kind() == Kind::menuItem) {
                if (el.index() >= item->menu.size())
                    return std::nullopt;
                out.set(attr::role, Value(ax::role::menuItem));
                out.set(attr::title, Value(item->menu[el.index()]));
                out.set(attr::enabled, Value(true));
                out.set(attr::position,
                        Value(Point{f.minX(), f.maxY() + kMenuRowHeight * el.index()}));
                out.set(attr::size, Value(Size{kMenuWidth, kMenuRowHeight}));
                out.set(attr::parent, Value(Element(Kind::menu, pid, item->id)));
                out.actions = {ax::action::press, ax::action::cancel};
                break;
            }
            out.set(attr::role, Value(ax::role::menu));
            out.set(attr::position, Value(Point{f.minX(), f.maxY()}));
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
            auto w = d.window(static_cast<WindowNumber>(el.id()));
            if (!w || w->ownerPid != pid)
                return std::nullopt;
            auto fs = snap.fullScreen.find(w->number);
            auto f = focusedWindow();
            bool isFocused = f && *f == el;
            out.set(attr::role, Value(ax::role::window));
            out.set(attr::subrole, Value(ax::subrole::standardWindow));
            out.set(attr::title, Value(w->name));
            out.set(attr::position, Value(w->bounds.origin));
            out.set(attr::size, Value(w->bounds.size));
            out.set(attr::fullScreen,
                    Value(fs != snap.fullScreen.end() ? fs->second : w->fullScreen));
            out.set(attr::minimized, Value(false));
            out.set(attr::focused, Value(isFocused));
            out.set(attr::main, Value(isFocused));
            out.set(attr::parent, Value(Element::application(pid)));
            out.set(attr::children, elements({}));
            out.actions = {ax::action::raise};
            break;
        }
        case Kind::node: {
            if (!snap.node || snap.node->owner != pid)
                return std::nullopt;
            for (const auto& [n, a] : snap.node->spec.attributes)
                out.set(n, a);
            if (!out.find(attr::children))
                out.set(attr::children, elements({}));
            out.actions = snap.node->spec.actions;
            break;
        }
        case Kind::none:
        case Kind::systemWide:
            return std::nullopt;
    }
    return out;
}

std::optional<AccessibilityWorld::Derived> AccessibilityWorld::resolve(const Element& el) const {
    auto derived = derive(el);
    if (!derived)
        return derived;
    std::lock_guard lock(mutex_);
    if (auto it = overrides_.find(el); it != overrides_.end())
        for (const auto& [n, a] : it->second)
            derived->set(n, a);
    if (auto it = actionOverrides_.find(el); it != actionOverrides_.end())
        derived->actions = it->second;
    return derived;
}

}  // namespace tovelin::platform::desktop
