#include "platform/desktop/AccessibilityWorld.h"

#include <algorithm>
#include <cmath>

#include "platform/ax/Attributes.h"
#include "platform/desktop/MenuBarLayout.h"
#include "platform/desktop/PerDesktop.h"
#include "platform/runtime/NotificationCenter.h"
#include "platform/runtime/Threads.h"

namespace tovelin::platform::desktop {

using ax::AXError;
using ax::Element;
using ax::Value;
using Kind = ax::Element::Kind;
namespace attr = ax::attribute;

std::string_view name(AxMessage kind) {
    switch (kind) {
        case AxMessage::attributeValue:
            return "attributeValue";
        case AxMessage::valueCount:
            return "valueCount";
        case AxMessage::attributeValues:
            return "attributeValues";
        case AxMessage::attributeNames:
            return "attributeNames";
        case AxMessage::actionNames:
            return "actionNames";
        case AxMessage::action:
            return "action";
        case AxMessage::hitTest:
            return "hitTest";
    }
    return "unknown";
}

namespace {

// Where the front application's menu titles stand, as the desktop measures them for occlusion:
// a left margin, the Apple menu, then a fixed text metric per title.
// An open status-item menu: one row per entry below the item.
constexpr double kMenuWidth = 220;
constexpr double kMenuRowHeight = 22;
// The window a status item opens when its reaction is a window.
constexpr double kReactionWindowWidth = 480;
constexpr double kReactionWindowHeight = 320;
// Window levels from the main-menu level up belong to the menu bar, not to "AXWindows".
constexpr int kMenuBarLayer = 24;

const char* const kControlCenter = "com.apple.controlcenter";
const char* const kSystemUIServer = "com.apple.systemuiserver";

bool jsonBool(const nlohmann::json& j, const char* key, bool fallback) {
    if (j.is_object()) {
        auto it = j.find(key);
        if (it != j.end() && it->is_boolean())
            return it->get<bool>();
    }
    return fallback;
}

std::optional<std::string> jsonString(const nlohmann::json& j, const char* key) {
    if (j.is_object()) {
        auto it = j.find(key);
        if (it != j.end() && it->is_string())
            return it->get<std::string>();
    }
    return std::nullopt;
}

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

bool hasElement(const StatusItemInfo& i) {
    return i.visible && i.accessible;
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

Value elements(const std::vector<Element>& list) {
    Value::Array a;
    a.reserve(list.size());
    for (const auto& e : list)
        a.emplace_back(e);
    return Value(std::move(a));
}

/// The owner's windows that "AXWindows" lists, front to back.
std::vector<WindowInfo> applicationWindows(const Desktop& d, Pid pid) {
    auto out = d.applicationWindows(pid);
    std::erase_if(out, [](const WindowInfo& w) { return w.layer >= kMenuBarLayer; });
    return out;
}

PerDesktop<AccessibilityWorld> gWorlds;

}  // namespace

// ---- derived attributes ---------------------------------------------------------------------

struct AccessibilityWorld::Derived {
    std::vector<std::pair<std::string, AxAnswer>> attributes;
    std::vector<std::string> actions;

    void set(std::string name, AxAnswer answer) {
        for (auto& [n, a] : attributes)
            if (n == name) {
                a = std::move(answer);
                return;
            }
        attributes.emplace_back(std::move(name), std::move(answer));
    }
    const AxAnswer* find(std::string_view name) const {
        for (const auto& [n, a] : attributes)
            if (n == name)
                return &a;
        return nullptr;
    }
};

// The parts of this world's own state that the trees show, read under the lock in one go.
struct AccessibilityWorld::Snapshot {
    std::optional<Node> node;
    std::optional<WindowNumber> focused;
    std::map<WindowNumber, bool> fullScreen;
};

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
            out.set(attr::title,
                    Value(el.index() == 0 ? std::string("Apple") : proc->menus[el.index() - 1]));
            out.set(attr::enabled, Value(true));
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

// ---- construction and state -----------------------------------------------------------------

std::shared_ptr<AccessibilityWorld> AccessibilityWorld::of(
    const std::shared_ptr<Desktop>& desktop) {
    return gWorlds.of(desktop);
}

std::shared_ptr<AccessibilityWorld> AccessibilityWorld::current() {
    return of(Desktop::current());
}

AccessibilityWorld::AccessibilityWorld(const std::shared_ptr<Desktop>& desktop)
    : desktop_(desktop), defaultTimeout_(ax::kDefaultMessagingTimeout) {
    const nlohmann::json& system = desktop->systemState();
    if (system.is_object())
        if (auto it = system.find("accessibility"); it != system.end())
            trusted_ = jsonBool(*it, "trusted", true);
}

bool AccessibilityWorld::isTrusted() const {
    std::lock_guard lock(mutex_);
    return trusted_;
}

void AccessibilityWorld::setTrusted(bool trusted) {
    {
        std::lock_guard lock(mutex_);
        if (trusted_ == trusted)
            return;
        trusted_ = trusted;
    }
    DistributedNotificationCenter::defaultCenter().post(ax::kAccessibilityAPINotification);
}

bool AccessibilityWorld::checkTrust(bool prompt) {
    std::lock_guard lock(mutex_);
    if (prompt && !trusted_)
        ++prompts_;
    return trusted_;
}

std::size_t AccessibilityWorld::promptCount() const {
    std::lock_guard lock(mutex_);
    return prompts_;
}

Duration AccessibilityWorld::defaultMessagingTimeout() const {
    std::lock_guard lock(mutex_);
    return defaultTimeout_;
}

void AccessibilityWorld::setDefaultMessagingTimeout(Duration timeout) {
    std::lock_guard lock(mutex_);
    defaultTimeout_ = timeout.count() > 0 ? timeout : Duration(ax::kDefaultMessagingTimeout);
}

void AccessibilityWorld::setLatency(Pid pid, Duration latency) {
    std::lock_guard lock(mutex_);
    apps_[pid].latency = latency;
}

void AccessibilityWorld::setResponding(Pid pid, bool responds) {
    std::lock_guard lock(mutex_);
    apps_[pid].responds = responds;
}

std::uint64_t AccessibilityWorld::messageCount(AxMessage kind) const {
    std::lock_guard lock(mutex_);
    return counts_[static_cast<std::size_t>(kind)];
}

std::uint64_t AccessibilityWorld::messageCount(Pid pid, AxMessage kind) const {
    std::lock_guard lock(mutex_);
    auto it = countsByPid_.find(pid);
    return it == countsByPid_.end() ? 0 : it->second[static_cast<std::size_t>(kind)];
}

std::uint64_t AccessibilityWorld::messageCount(Pid pid) const {
    std::lock_guard lock(mutex_);
    auto it = countsByPid_.find(pid);
    if (it == countsByPid_.end())
        return 0;
    std::uint64_t n = 0;
    for (auto c : it->second)
        n += c;
    return n;
}

std::uint64_t AccessibilityWorld::totalMessageCount() const {
    std::lock_guard lock(mutex_);
    std::uint64_t n = 0;
    for (auto c : counts_)
        n += c;
    return n;
}

void AccessibilityWorld::resetMessageCounts() {
    std::lock_guard lock(mutex_);
    counts_.fill(0);
    countsByPid_.clear();
}

void AccessibilityWorld::setAttribute(const Element& element, const std::string& attribute,
                                      AxAnswer answer) {
    std::lock_guard lock(mutex_);
    overrides_[element][attribute] = std::move(answer);
}

void AccessibilityWorld::clearAttribute(const Element& element, const std::string& attribute) {
    std::lock_guard lock(mutex_);
    if (auto it = overrides_.find(element); it != overrides_.end()) {
        it->second.erase(attribute);
        if (it->second.empty())
            overrides_.erase(it);
    }
}

void AccessibilityWorld::setChildrenFault(const Element& element, ChildrenFault fault) {
    std::lock_guard lock(mutex_);
    childrenFaults_[element] = fault;
}

void AccessibilityWorld::setChildren(const Element& parent, std::vector<Element> children) {
    setAttribute(parent, attr::children, elements(children));
}

void AccessibilityWorld::setActions(const Element& element, std::vector<std::string> actions) {
    std::lock_guard lock(mutex_);
    actionOverrides_[element] = std::move(actions);
}

void AccessibilityWorld::setActionResult(const Element& element, const std::string& action,
                                         AXError result) {
    std::lock_guard lock(mutex_);
    actionResults_[element][action] = result;
}

void AccessibilityWorld::quitDuringRead(Pid pid, std::size_t afterMessages) {
    std::lock_guard lock(mutex_);
    apps_[pid].quitAfter = afterMessages;
}

void AccessibilityWorld::setWindowFullScreen(WindowNumber window, bool fullScreen) {
    std::lock_guard lock(mutex_);
    fullScreen_[window] = fullScreen;
}

void AccessibilityWorld::clearFaults() {
    std::lock_guard lock(mutex_);
    apps_.clear();
    overrides_.clear();
    childrenFaults_.clear();
    actionOverrides_.clear();
    actionResults_.clear();
    nodes_.clear();
}

Element AccessibilityWorld::addNode(Pid owner, AxNodeSpec spec) {
    std::lock_guard lock(mutex_);
    std::uint64_t id = nextNode_++;
    nodes_[id] = Node{owner, std::move(spec)};
    return Element(Kind::node, owner, id);
}

std::vector<AxActionRecord> AccessibilityWorld::performedActions() const {
    std::lock_guard lock(mutex_);
    return actions_;
}

std::vector<AxMenuChoice> AccessibilityWorld::menuChoices() const {
    std::lock_guard lock(mutex_);
    return choices_;
}

// ---- messages -------------------------------------------------------------------------------

// One message on its way to the process that answers it: counted, then refused without trust,
// then the latency or the time-out, waited out without any lock.
AXError AccessibilityWorld::pass(Pid pid, AxMessage kind, std::optional<double> timeout) {
    auto desktop = desktop_.lock();
    std::optional<ProcessInfo> proc;
    if (desktop && pid != 0)
        proc = desktop->process(pid);
    bool quitNow = false;
    bool responds = true;
    Duration latency{0};
    Duration limit{0};
    {
        std::lock_guard lock(mutex_);
        auto k = static_cast<std::size_t>(kind);
        ++counts_[k];
        ++countsByPid_[pid][k];
        if (!trusted_)
            return AXError::apiDisabled;
        limit = timeout ? Duration(*timeout) : defaultTimeout_;
        if (proc && proc->accessibility.is_object()) {
            auto it = proc->accessibility.find("latency");
            if (it != proc->accessibility.end() && it->is_number())
                latency = Duration(it->get<double>());
            responds = jsonBool(proc->accessibility, "responds", true);
        }
        if (auto it = apps_.find(pid); it != apps_.end()) {
            AppFaults& f = it->second;
            if (f.latency)
                latency = *f.latency;
            if (f.responds)
                responds = *f.responds;
            if (f.quitAfter) {
                if (*f.quitAfter == 0) {
                    quitNow = true;
                    f.quitAfter.reset();
                } else {
                    --*f.quitAfter;
                }
            }
        }
    }
    if (!desktop)
        return AXError::cannotComplete;
    if (pid != 0 && !proc)
        return AXError::invalidUIElement;
    if (quitNow) {
        desktop->quit(pid);
        return AXError::invalidUIElement;
    }
    if (!responds || latency > limit) {
        blockingSleep(limit);
        return AXError::cannotComplete;
    }
    if (latency.count() > 0) {
        blockingSleep(latency);
        // It may have quit while the message was on its way.
        if (pid != 0 && !desktop->process(pid))
            return AXError::invalidUIElement;
    }
    return AXError::success;
}

ax::AXResult<AccessibilityWorld::Derived> AccessibilityWorld::serve(const Element& element,
                                                                    AxMessage message) {
    if (element.isNull())
        return fail(AXError::illegalArgument);
    if (auto e = pass(element.ownerPid(), message, element.messagingTimeout());
        e != AXError::success)
        return fail(e);
    auto r = resolve(element);
    if (!r)
        return fail(AXError::invalidUIElement);
    return std::move(*r);
}

std::optional<ChildrenFault> AccessibilityWorld::childrenFault(const Element& element,
                                                               std::string_view attribute) const {
    if (attribute != attr::children)
        return std::nullopt;
    std::lock_guard lock(mutex_);
    auto it = childrenFaults_.find(element);
    if (it == childrenFaults_.end())
        return std::nullopt;
    return it->second;
}

namespace {

ax::AXResult<Value> answerOf(const AxAnswer* answer) {
    if (!answer)
        return fail(AXError::attributeUnsupported);
    if (const AXError* e = std::get_if<AXError>(answer))
        return fail(*e);
    return std::get<Value>(*answer);
}

/// An array attribute's elements; a value of another type is an illegal argument.
ax::AXResult<Value::Array> listOf(const AxAnswer* answer) {
    auto value = answerOf(answer);
    if (!value)
        return fail(value.error());
    const Value::Array* list = value->asArray();
    if (!list)
        return fail(AXError::illegalArgument);
    return *list;
}

}  // namespace

ax::AXResult<Value> AccessibilityWorld::copyAttributeValue(const Element& element,
                                                           std::string_view attribute) {
    auto r = serve(element, AxMessage::attributeValue);
    if (!r)
        return fail(r.error());
    if (auto fault = childrenFault(element, attribute); fault && fault->readError)
        return fail(*fault->readError);
    return answerOf(r->find(attribute));
}

ax::AXResult<std::size_t> AccessibilityWorld::attributeValueCount(const Element& element,
                                                                  std::string_view attribute) {
    auto r = serve(element, AxMessage::valueCount);
    if (!r)
        return fail(r.error());
    if (auto fault = childrenFault(element, attribute)) {
        if (fault->countError)
            return fail(*fault->countError);
        if (fault->announcedCount)
            return *fault->announcedCount;
    }
    auto list = listOf(r->find(attribute));
    if (!list)
        return fail(list.error());
    return list->size();
}

ax::AXResult<std::vector<Value>> AccessibilityWorld::copyAttributeValues(const Element& element,
                                                                         std::string_view attribute,
                                                                         std::size_t index,
                                                                         std::size_t maxValues) {
    auto r = serve(element, AxMessage::attributeValues);
    if (!r)
        return fail(r.error());
    if (auto fault = childrenFault(element, attribute); fault && fault->readError)
        return fail(*fault->readError);
    auto list = listOf(r->find(attribute));
    if (!list)
        return fail(list.error());
    const Value::Array& values = *list;
    if (index >= values.size())
        return std::vector<Value>{};
    std::size_t n = std::min(maxValues, values.size() - index);
    auto first = values.begin() + static_cast<std::ptrdiff_t>(index);
    return std::vector<Value>(first, first + static_cast<std::ptrdiff_t>(n));
}

ax::AXResult<std::vector<std::string>> AccessibilityWorld::copyAttributeNames(
    const Element& element) {
    auto r = serve(element, AxMessage::attributeNames);
    if (!r)
        return fail(r.error());
    std::vector<std::string> names;
    for (const auto& [n, a] : r->attributes)
        names.push_back(n);
    return names;
}

ax::AXResult<std::vector<std::string>> AccessibilityWorld::copyActionNames(const Element& element) {
    auto r = serve(element, AxMessage::actionNames);
    if (!r)
        return fail(r.error());
    return r->actions;
}

AXError AccessibilityWorld::performAction(const Element& element, std::string_view action) {
    if (element.isNull())
        return AXError::illegalArgument;
    AXError result = pass(element.ownerPid(), AxMessage::action, element.messagingTimeout());
    if (result == AXError::success) {
        std::optional<AXError> scripted;
        {
            std::lock_guard lock(mutex_);
            if (auto it = actionResults_.find(element); it != actionResults_.end())
                if (auto a = it->second.find(action); a != it->second.end())
                    scripted = a->second;
        }
        if (scripted) {
            result = *scripted;
        } else if (auto r = resolve(element); !r) {
            result = AXError::invalidUIElement;
        } else if (std::find(r->actions.begin(), r->actions.end(), action) == r->actions.end()) {
            result = AXError::actionUnsupported;
        } else {
            result = react(element, action);
        }
    }
    std::lock_guard lock(mutex_);
    actions_.push_back({element, std::string(action), result});
    return result;
}

// What the owner does with an action it supports.
AXError AccessibilityWorld::react(const Element& element, std::string_view action) {
    auto desktop = desktop_.lock();
    if (!desktop)
        return AXError::cannotComplete;
    Desktop& d = *desktop;
    switch (element.kind()) {
        case Kind::statusItem:
        case Kind::statusItemChild: {
            auto item = d.statusItem(element.id());
            if (!item)
                return AXError::invalidUIElement;
            std::string reaction = jsonString(item->accessibility, "reaction").value_or("menu");
            // The owner takes the press and answers it, but nothing it shows can appear for an
            // item whose window is off every screen, under the camera housing or the front
            // application's menus: no menu opens, no window comes up.
            if (reaction == "nothing" || !item->onScreen)
                return AXError::success;
            if (reaction == "window") {
                auto proc = d.process(item->owner);
                WindowSpec spec;
                spec.title = !item->title.empty() ? item->title
                                                  : (proc ? proc->localizedName.value_or("") : "");
                if (auto screen = d.mainScreen()) {
                    Rect v = screen->visibleFrame;
                    spec.frame = {v.midX() - kReactionWindowWidth / 2,
                                  v.midY() - kReactionWindowHeight / 2, kReactionWindowWidth,
                                  kReactionWindowHeight};
                }
                WindowNumber n = d.addWindow(item->owner, spec);
                std::lock_guard lock(mutex_);
                focused_[item->owner] = n;
                return AXError::success;
            }
            // A menu: showing one that is open leaves it open; a press toggles it, as a click
            // does.
            if (action == ax::action::showMenu && item->menuOpen)
                return AXError::success;
            (void)d.clickStatusItem(item->id, StatusItemClick{false, true, 0});
            return AXError::success;
        }
        case Kind::menuItem: {
            if (action == ax::action::press) {
                auto item = d.statusItem(element.id());
                std::string title =
                    item && element.index() < item->menu.size() ? item->menu[element.index()] : "";
                std::lock_guard lock(mutex_);
                choices_.push_back({element.id(), element.index(), title});
            }
            d.closeMenus();
            return AXError::success;
        }
        case Kind::menu:
            d.closeMenus();
            return AXError::success;
        case Kind::window: {
            std::lock_guard lock(mutex_);
            focused_[element.ownerPid()] = static_cast<WindowNumber>(element.id());
            return AXError::success;
        }
        default:
            return AXError::success;
    }
}

std::optional<Element> AccessibilityWorld::hitTest(Point p) const {
    auto desktop = desktop_.lock();
    if (!desktop)
        return std::nullopt;
    const Desktop& d = *desktop;
    // Nothing is shown off every screen.
    if (d.clampToScreens(p) != p)
        return std::nullopt;
    if (auto id = d.statusItemAt(p)) {
        if (auto item = d.statusItem(*id)) {
            if (hasElement(*item))
                return Element(Kind::statusItem, item->owner, item->id);
            return Element::application(item->owner);
        }
    }
    auto windows = d.applicationWindows(std::nullopt, true, true);
    // A top-bar host's own bar stands over the menu bar.
    for (const auto& w : windows)
        if (w.layer >= kMenuBarLayer && w.bounds.contains(p))
            return Element(Kind::menuBar, w.ownerPid);
    for (const auto& screen : d.screens()) {
        if (!d.toEventRect(screen.menuBarFrame()).contains(p))
            continue;
        auto front = d.frontmostPid();
        if (!front)
            return std::nullopt;
        auto proc = d.process(*front);
        if (!proc)
            return std::nullopt;
        auto frames = menuTitleFrames(screen.menuBarFrame(), proc->menus);
        for (std::uint32_t k = 0; k < frames.size(); ++k)
            if (d.toEventRect(frames[k]).contains(p))
                return Element(Kind::menuBarMenu, *front, 0, k);
        return Element(Kind::menuBar, *front);
    }
    for (const auto& w : windows)
        if (w.bounds.contains(p))
            return Element(Kind::window, w.ownerPid, w.number);
    return std::nullopt;
}

ax::AXResult<Element> AccessibilityWorld::elementAtPosition(const Element& element,
                                                            Point eventPoint) {
    if (element.kind() != Kind::systemWide && element.kind() != Kind::application)
        return fail(AXError::illegalArgument);
    if (!std::isfinite(eventPoint.x) || !std::isfinite(eventPoint.y))
        return fail(AXError::illegalArgument);
    auto hit = hitTest(eventPoint);
    Pid answering = hit ? hit->ownerPid() : 0;
    if (auto e = pass(answering, AxMessage::hitTest, element.messagingTimeout());
        e != AXError::success)
        return fail(e);
    if (!hit)
        return fail(AXError::noValue);
    if (element.kind() == Kind::application && hit->ownerPid() != element.ownerPid())
        return fail(AXError::noValue);
    return *hit;
}

}  // namespace tovelin::platform::desktop
