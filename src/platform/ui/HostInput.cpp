#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "platform/appkit/Pasteboard.h"
#include "platform/ui/Host.h"
#include "platform/ui/HostInternal.h"

// The host's input doors: every input, from the display, a window or the inspector, is checked and
// dispatched here.
namespace tovelin::platform::ui {

using namespace detail;

// MARK: Input

const Node* Host::blockingPresentation() const {
    const Node* found = nullptr;
    forEach(tree_, [&](const Node& n, const Node*) {
        if (n.kind == NodeKind::sheet || n.kind == NodeKind::alert)
            found = &n;
    });
    return found;
}

Result<void> Host::check(const Node* n, const std::string& identity) const {
    if (!n)
        return fail(refusal(InputRefusal::notFound, "no view " + identity + " in the tree"));
    if (n->resolved.isHidden) {
        return fail(refusal(InputRefusal::hidden, describe(*n) + " is hidden"));
    }
    if (!n->resolved.isEnabled) {
        return fail(refusal(InputRefusal::disabled, describe(*n) + " is disabled"));
    }
    if (const Node* b = blockingPresentation(); b && !isWithin(n->identity, b->identity)) {
        std::string what = b->kind == NodeKind::alert ? "the alert \"" + b->text + "\"" : "a sheet";
        return fail(refusal(InputRefusal::blocked, describe(*n) + " is behind " + what));
    }
    return {};
}

const Node* Host::actionableFrom(const std::string& identity) const {
    auto chain = path(identity);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (takesClicks(**it))
            return *it;
    }
    return nullptr;
}

Result<void> Host::runAction(appkit::Event event, const std::function<void()>& action) {
    auto self = shared_from_this();
    {
        ActionScope scope(*this);
        appkit::CurrentEventScope current(std::move(event));
        auto fn = action;  // the node holding it may go away while it runs
        if (fn)
            fn();
    }
    return {};
}

Result<void> Host::deliverMouse(const appkit::Event& event) {
    if (!appkit::Event::runLocalMonitors(event)) {
        return fail(refusal(InputRefusal::consumed, "an event monitor consumed the click"));
    }
    return {};
}

Result<void> Host::activate(const Node& a, appkit::Event event) {
    std::string identity = a.identity;
    bool inMenu = openMenu_ && isWithin(identity, *openMenu_ + "/");
    if (openMenu_) {
        const Node* menuOwner = node(*openMenu_);
        if (menuOwner) {
            for (auto& p : menuOwner->presented) {
                if (p.kind == NodeKind::contextMenu && isWithin(identity, p.identity))
                    inMenu = true;
            }
        }
    }
    switch (a.kind) {
        case NodeKind::button: {
            auto action = a.action;
            return runAction(std::move(event), [this, action, inMenu] {
                if (inMenu)
                    closeMenus();
                if (action)
                    action();
            });
        }
        case NodeKind::link: {
            std::string url = a.detail;
            std::function<bool(const std::string&)> open = openURLAction_;
            return runAction(std::move(event), [open, url] {
                if (open)
                    open(url);
            });
        }
        case NodeKind::menu:
            openMenu_ = identity;
            openMenuIsContext_ = false;
            invalidate();
            return {};
        case NodeKind::toggle: {
            Binding<bool> b = a.boolBinding;
            return runAction(std::move(event), [b] { b.set(!b.get()); });
        }
        case NodeKind::textField:
        case NodeKind::textEditor:
            setFocus(identity);
            return {};
        case NodeKind::picker:
            return fail(
                refusal(InputRefusal::notActionable, describe(a) + ": pick one of its options"));
        case NodeKind::slider:
        case NodeKind::stepper:
        case NodeKind::colorPicker:
            return fail(refusal(InputRefusal::notActionable, describe(a) + ": set its value"));
        default:
            break;
    }
    if (auto* tap = a.modifier<mod::OnTap>()) {
        auto action = tap->action;
        return runAction(std::move(event), [action] {
            if (action)
                action();
        });
    }
    return fail(refusal(InputRefusal::notActionable, describe(a) + " does not take clicks"));
}

Result<void> Host::press(const std::string& identity) {
    if (!node(identity))
        return check(nullptr, identity);
    const Node* a = actionableFrom(identity);
    if (!a) {
        return fail(refusal(InputRefusal::notActionable,
                            describe(*node(identity)) + " does not take clicks"));
    }
    if (auto r = check(a, identity); !r)
        return r;
    if (openMenu_) {
        bool inMenu = false;
        if (const Node* owner = node(*openMenu_)) {
            for (auto& p : owner->presented) {
                if (p.kind == NodeKind::contextMenu && isWithin(a->identity, p.identity))
                    inMenu = true;
            }
        }
        if (!inMenu) {
            closeMenus();
            return fail(refusal(InputRefusal::blocked, "a menu was open: the click closed it"));
        }
    }
    Point p = a->contentRect.center();
    auto down = appkit::Event::mouse(appkit::EventType::leftMouseDown, p);
    if (auto r = deliverMouse(down); !r)
        return r;
    auto up = appkit::Event::mouse(appkit::EventType::leftMouseUp, p);
    if (auto r = deliverMouse(up); !r)
        return r;
    return activate(*a, up);
}

Result<void> Host::pressDown(const std::string& identity) {
    if (!node(identity))
        return check(nullptr, identity);
    const Node* a = actionableFrom(identity);
    if (!a) {
        return fail(refusal(InputRefusal::notActionable,
                            describe(*node(identity)) + " does not take clicks"));
    }
    if (auto r = check(a, identity); !r)
        return r;
    auto down = appkit::Event::mouse(appkit::EventType::leftMouseDown, a->contentRect.center());
    if (auto r = deliverMouse(down); !r)
        return r;
    pressed_ = a->identity;
    invalidate();
    return {};
}

Result<void> Host::release() {
    if (!pressed_)
        return fail(refusal(InputRefusal::notFound, "nothing is pressed"));
    std::string id = *pressed_;
    pressed_.reset();
    invalidate();
    const Node* a = node(id);
    if (auto r = check(a, id); !r)
        return r;
    auto up = appkit::Event::mouse(appkit::EventType::leftMouseUp, a->contentRect.center());
    if (auto r = deliverMouse(up); !r)
        return r;
    return activate(*a, up);
}

Result<void> Host::rightClick(const std::string& identity) {
    auto chain = path(identity);
    if (chain.empty())
        return check(nullptr, identity);
    const Node* owner = nullptr;
    for (auto it = chain.rbegin(); it != chain.rend() && !owner; ++it) {
        if ((*it)->modifier<mod::ContextMenu>())
            owner = *it;
    }
    const Node* target = owner ? owner : chain.back();
    if (auto r = check(target, identity); !r)
        return r;
    Point p = target->contentRect.center();
    if (auto r = deliverMouse(appkit::Event::mouse(appkit::EventType::rightMouseDown, p)); !r)
        return r;
    if (auto r = deliverMouse(appkit::Event::mouse(appkit::EventType::rightMouseUp, p)); !r)
        return r;
    if (!owner) {
        return fail(
            refusal(InputRefusal::notActionable, describe(*chain.back()) + " has no context menu"));
    }
    openMenu_ = owner->identity;
    openMenuIsContext_ = true;
    invalidate();
    return {};
}

namespace {
const Node* nearest(const std::vector<const Node*>& chain, NodeKind kind) {
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if ((*it)->kind == kind)
            return *it;
    }
    return nullptr;
}
}  // namespace

Result<const Node*> Host::control(const std::string& identity,
                                  std::initializer_list<NodeKind> kinds,
                                  const std::string& notOne) const {
    auto chain = path(identity);
    const Node* found = nullptr;
    for (NodeKind kind : kinds) {
        if ((found = nearest(chain, kind)))
            break;
    }
    if (!found) {
        if (!node(identity))
            return fail(check(nullptr, identity).error());
        return fail(refusal(InputRefusal::notActionable, describe(*node(identity)) + " " + notOne));
    }
    if (auto r = check(found, identity); !r)
        return fail(r.error());
    return found;
}

Result<void> Host::toggle(const std::string& identity) {
    auto found = control(identity, {NodeKind::toggle}, "is not a toggle");
    if (!found)
        return fail(found.error());
    const Node* t = *found;
    auto up = appkit::Event::mouse(appkit::EventType::leftMouseUp, t->contentRect.center());
    if (auto r = deliverMouse(up); !r)
        return r;
    Binding<bool> b = t->boolBinding;
    return runAction(up, [b] { b.set(!b.get()); });
}

Result<void> Host::pick(const std::string& identity, const std::string& title) {
    auto found = control(identity, {NodeKind::picker}, "is not a picker");
    if (!found)
        return fail(found.error());
    const Node* p = *found;
    std::string titles;
    for (auto& o : p->options) {
        if (o.title == title) {
            if (!o.enabled) {
                return fail(refusal(InputRefusal::disabled, "option \"" + title + "\" of " +
                                                                describe(*p) + " is disabled"));
            }
            auto select = o.select;
            auto up = appkit::Event::mouse(appkit::EventType::leftMouseUp, p->contentRect.center());
            if (auto r = deliverMouse(up); !r)
                return r;
            return runAction(up, [select] {
                if (select)
                    select();
            });
        }
        titles += (titles.empty() ? "\"" : ", \"") + o.title + "\"";
    }
    return fail(refusal(InputRefusal::notFound,
                        "no option \"" + title + "\" in " + describe(*p) + " (" + titles + ")"));
}

Result<void> Host::setValue(const std::string& identity, double value) {
    auto found = control(identity, {NodeKind::slider, NodeKind::stepper}, "has no value to set");
    if (!found)
        return fail(found.error());
    const Node* s = *found;
    double v = std::clamp(value, s->lower, s->upper);
    if (s->step > 0)
        v = std::clamp(s->lower + std::round((v - s->lower) / s->step) * s->step, s->lower,
                       s->upper);
    Binding<double> b = s->numberBinding;
    auto event = appkit::Event::mouse(appkit::EventType::leftMouseUp, s->contentRect.center());
    if (auto r = deliverMouse(event); !r)
        return r;
    return runAction(event, [b, v] { b.set(v); });
}

Result<void> Host::step(const std::string& identity, int direction) {
    auto found = control(identity, {NodeKind::stepper}, "is not a stepper");
    if (!found)
        return fail(found.error());
    const Node* s = *found;
    double step = s->step > 0 ? s->step : 1;
    double v = std::clamp(s->numberBinding.get() + direction * step, s->lower, s->upper);
    Binding<double> b = s->numberBinding;
    auto event = appkit::Event::mouse(appkit::EventType::leftMouseUp, s->contentRect.center());
    if (auto r = deliverMouse(event); !r)
        return r;
    return runAction(event, [b, v] { b.set(v); });
}

Result<void> Host::setColor(const std::string& identity, Color color) {
    auto found = control(identity, {NodeKind::colorPicker}, "is not a colour picker");
    if (!found)
        return fail(found.error());
    const Node* c = *found;
    Binding<Color> b = c->colorBinding;
    return runAction(appkit::Event::mouse(appkit::EventType::leftMouseUp, c->contentRect.center()),
                     [b, color] { b.set(color); });
}

void Host::setFocus(const std::optional<std::string>& identity) {
    if (focused_ == identity)
        return;
    std::optional<std::string> old = focused_;
    focused_ = identity;
    if (old) {
        if (const Node* n = node(*old)) {
            if (auto* f = n->modifier<mod::Focused>())
                f->isFocused.set(false);
        }
    }
    if (identity) {
        if (const Node* n = node(*identity)) {
            if (auto* f = n->modifier<mod::Focused>())
                f->isFocused.set(true);
        }
    }
    invalidate();
}

Result<void> Host::focus(const std::string& identity) {
    auto chain = path(identity);
    if (chain.empty())
        return check(nullptr, identity);
    const Node* f = nullptr;
    for (auto it = chain.rbegin(); it != chain.rend() && !f; ++it) {
        if ((*it)->kind == NodeKind::textField || (*it)->kind == NodeKind::textEditor ||
            (*it)->modifier<mod::Focused>()) {
            f = *it;
        }
    }
    if (!f)
        return fail(refusal(InputRefusal::notActionable,
                            describe(*chain.back()) + " cannot take the focus"));
    if (auto r = check(f, identity); !r)
        return r;
    auto click = appkit::Event::mouse(appkit::EventType::leftMouseDown, f->contentRect.center());
    if (auto r = deliverMouse(click); !r)
        return r;
    setFocus(f->identity);
    return {};
}

Result<void> Host::typeText(const std::string& identity, const std::string& text) {
    if (auto r = focus(identity); !r)
        return r;
    renderIfNeeded();
    for (const std::string& ch : utf8Characters(text)) {
        int code =
            ch.size() == 1 ? appkit::keycode::forCharacter(static_cast<unsigned char>(ch[0])) : -1;
        if (ch == "\n")
            code = appkit::keycode::returnKey;
        keyDown(appkit::Event::key(appkit::EventType::keyDown, code, ch == "\n" ? "\r" : ch));
        // Keys come one loop turn apart: each is rendered before the next.
        renderIfNeeded();
    }
    return {};
}

Result<void> Host::replaceText(const std::string& identity, const std::string& text) {
    if (auto r = focus(identity); !r)
        return r;
    if (focused_) {
        if (const Node* n = node(*focused_);
            n && (n->kind == NodeKind::textField || n->kind == NodeKind::textEditor)) {
            Binding<std::string> b = n->stringBinding;
            runAction(
                appkit::Event::key(appkit::EventType::keyDown, appkit::keycode::deleteKey, "\x7f"),
                [b] { b.set(std::string()); });
        }
    }
    renderIfNeeded();
    return typeText(identity, text);
}

Result<void> Host::submit(const std::string& identity) {
    if (auto r = focus(identity); !r)
        return r;
    renderIfNeeded();
    keyDown(appkit::Event::key(appkit::EventType::keyDown, appkit::keycode::returnKey, "\r"));
    return {};
}

Result<void> Host::openMenu(const std::string& identity) {
    const Node* m = nearest(path(identity), NodeKind::menu);
    if (!m) {
        if (!node(identity))
            return check(nullptr, identity);
        return rightClick(identity);
    }
    if (auto r = check(m, identity); !r)
        return r;
    auto down = appkit::Event::mouse(appkit::EventType::leftMouseDown, m->contentRect.center());
    if (auto r = deliverMouse(down); !r)
        return r;
    openMenu_ = m->identity;
    openMenuIsContext_ = false;
    invalidate();
    return {};
}

void Host::closeMenus() {
    if (!openMenu_)
        return;
    openMenu_.reset();
    invalidate();
}

Result<void> Host::openLink(const std::string& identity, const std::string& title) {
    const Node* n = node(identity);
    if (auto r = check(n, identity); !r)
        return r;
    std::string url;
    if (n->kind == NodeKind::link) {
        url = n->detail;
    } else {
        for (auto& l : n->items) {
            if (l.kind == NodeKind::link && (title.empty() || l.text == title)) {
                url = l.detail;
                break;
            }
        }
    }
    if (url.empty())
        return fail(
            refusal(InputRefusal::notFound, describe(*n) + " has no link \"" + title + "\""));
    auto open = openURLAction_;
    return runAction(appkit::Event::mouse(appkit::EventType::leftMouseUp, n->contentRect.center()),
                     [open, url] {
                         if (open)
                             open(url);
                     });
}

void Host::setHoverChain(const std::vector<std::string>& chain) {
    std::set<std::string> next(chain.begin(), chain.end());
    std::vector<std::pair<std::function<void(bool)>, bool>> calls;
    for (auto& id : hovered_) {
        if (next.count(id))
            continue;
        if (const Node* n = node(id)) {
            for (auto* h : n->allModifiers<mod::OnHover>())
                calls.emplace_back(h->action, false);
        }
    }
    for (auto& id : chain) {
        if (hovered_.count(id))
            continue;
        if (const Node* n = node(id)) {
            for (auto* h : n->allModifiers<mod::OnHover>())
                calls.emplace_back(h->action, true);
        }
    }
    hovered_ = std::move(next);
    if (calls.empty())
        return;
    runAction(appkit::Event::mouse(appkit::EventType::mouseMoved), [calls] {
        for (auto& [fn, inside] : calls) {
            if (fn)
                fn(inside);
        }
    });
}

Result<void> Host::hover(const std::string& identity) {
    auto chain = path(identity);
    if (chain.empty())
        return check(nullptr, identity);
    const Node* n = chain.back();
    if (n->resolved.isHidden)
        return fail(refusal(InputRefusal::hidden, describe(*n) + " is hidden"));
    if (const Node* b = blockingPresentation(); b && !isWithin(n->identity, b->identity)) {
        return fail(refusal(InputRefusal::blocked, describe(*n) + " is behind a sheet"));
    }
    std::vector<std::string> ids;
    for (const Node* c : chain) {
        if (c->modifier<mod::OnHover>())
            ids.push_back(c->identity);
    }
    setHoverChain(ids);
    return {};
}

void Host::unhover() {
    setHoverChain({});
}

const Node* Host::dropDestinationFrom(const std::string& identity) const {
    auto chain = path(identity);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if ((*it)->modifier<mod::DropDestination>())
            return *it;
    }
    return nullptr;
}

Result<void> Host::beginDrag(const std::string& identity) {
    auto chain = path(identity);
    if (chain.empty())
        return check(nullptr, identity);
    const Node* source = nullptr;
    for (auto it = chain.rbegin(); it != chain.rend() && !source; ++it) {
        if ((*it)->modifier<mod::Draggable>())
            source = *it;
    }
    if (!source)
        return fail(
            refusal(InputRefusal::notActionable, describe(*chain.back()) + " cannot be dragged"));
    if (auto r = check(source, identity); !r)
        return r;
    cancelDrag();
    auto payload = source->modifier<mod::Draggable>()->payload;
    std::vector<std::string> items;
    auto event =
        appkit::Event::mouse(appkit::EventType::leftMouseDragged, source->contentRect.center());
    if (auto r = deliverMouse(event); !r)
        return r;
    runAction(event, [&items, payload] {
        if (payload)
            items = payload();
    });
    dragSource_ = source->identity;
    dragPayload_ = std::move(items);
    return {};
}

Result<void> Host::dragOver(const std::string& identity, bool enterFirst) {
    if (!dragSource_)
        return fail(refusal(InputRefusal::noDrag, "no drag in progress"));
    if (!node(identity))
        return check(nullptr, identity);
    const Node* target = dropDestinationFrom(identity);
    if (target) {
        if (auto r = check(target, identity); !r)
            return r;
    }
    std::optional<std::string> next = target ? std::optional(target->identity) : std::nullopt;
    if (next == dropTarget_)
        return {};
    std::function<void(bool)> leave, enter;
    if (dropTarget_) {
        if (const Node* old = node(*dropTarget_))
            leave = old->modifier<mod::DropDestination>()->isTargeted;
    }
    if (target)
        enter = target->modifier<mod::DropDestination>()->isTargeted;
    dropTarget_ = next;
    Point p = target ? target->contentRect.center() : Point{};
    return runAction(appkit::Event::mouse(appkit::EventType::leftMouseDragged, p),
                     [leave, enter, enterFirst] {
                         if (enterFirst && enter)
                             enter(true);
                         if (leave)
                             leave(false);
                         if (!enterFirst && enter)
                             enter(true);
                     });
}

Result<bool> Host::drop() {
    if (!dragSource_)
        return fail(refusal(InputRefusal::noDrag, "no drag in progress"));
    std::vector<std::string> items = dragPayload_;
    std::optional<std::string> targetId = dropTarget_;
    dragSource_.reset();
    dragPayload_.clear();
    dropTarget_.reset();
    if (!targetId)
        return false;
    const Node* target = node(*targetId);
    if (!target)
        return false;
    auto* d = target->modifier<mod::DropDestination>();
    auto action = d->action;
    auto targeted = d->isTargeted;
    Point location = target->contentRect.center();
    bool accepted = false;
    runAction(appkit::Event::mouse(appkit::EventType::leftMouseUp, location),
              [&accepted, action, targeted, items, location] {
                  if (action)
                      accepted = action(items, location);
                  if (targeted)
                      targeted(false);
              });
    return accepted;
}

void Host::cancelDrag() {
    if (dropTarget_) {
        if (const Node* t = node(*dropTarget_)) {
            auto targeted = t->modifier<mod::DropDestination>()->isTargeted;
            runAction(appkit::Event::mouse(appkit::EventType::leftMouseUp), [targeted] {
                if (targeted)
                    targeted(false);
            });
        }
    }
    dragSource_.reset();
    dragPayload_.clear();
    dropTarget_.reset();
}

Result<void> Host::scroll(const std::string& identity, double dx, double dy) {
    const Node* s = nearest(path(identity), NodeKind::scroll);
    if (!s) {
        if (!node(identity))
            return check(nullptr, identity);
        return fail(refusal(InputRefusal::notActionable,
                            describe(*node(identity)) + " is not in a scroll view"));
    }
    auto event = appkit::Event::scroll(dx, dy, s->contentRect.center());
    if (!appkit::Event::runLocalMonitors(event)) {
        return fail(refusal(InputRefusal::consumed, "an event monitor consumed the scroll"));
    }
    auto& r = records_[s->identity];
    r.scrollOffset.x += dx;
    r.scrollOffset.y += dy;
    invalidate();
    return {};
}

bool Host::keyDown(const appkit::Event& event) {
    return handleKey(event);
}

bool Host::handleKey(const appkit::Event& event) {
    auto self = shared_from_this();
    std::optional<appkit::Event> passed = appkit::Event::runLocalMonitors(event);
    if (!passed)
        return true;
    const appkit::Event& ev = *passed;
    KeyPress press;
    press.key = KeyEquivalent::fromEvent(ev.keyCode, ev.charactersIgnoringModifiers);
    press.characters = ev.characters;
    press.modifiers = ev.modifierFlags;
    press.phase = ev.type == appkit::EventType::keyUp ? KeyPhase::up
                  : ev.isARepeat                      ? KeyPhase::repeat
                                                      : KeyPhase::down;

    // Keys go to the top sheet or alert when one is open, else to the whole window.
    const Node* scope = blockingPresentation();
    std::string scopeId = scope ? scope->identity : tree_.identity;
    std::string start = (focused_ && isWithin(*focused_, scopeId)) ? *focused_ : scopeId;
    auto chain = path(start);
    std::vector<const Node*> upward;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        upward.push_back(*it);
        if ((*it)->identity == scopeId)
            break;
    }

    // 1. Key-press handlers, from the focused view outwards.
    for (const Node* n : upward) {
        for (auto* k : n->allModifiers<mod::OnKeyPress>()) {
            bool keyMatches = k->keys.empty() ||
                              std::find(k->keys.begin(), k->keys.end(), press.key) != k->keys.end();
            bool phaseMatches =
                std::find(k->phases.begin(), k->phases.end(), press.phase) != k->phases.end();
            if (!keyMatches || !phaseMatches || !k->action)
                continue;
            auto action = k->action;
            KeyPressResult result = KeyPressResult::ignored;
            runAction(ev, [&result, action, press] { result = action(press); });
            if (result == KeyPressResult::handled)
                return true;
        }
    }
    if (press.phase == KeyPhase::up)
        return false;
    bool commandLike =
        has(press.modifiers, KeyModifiers::command) || has(press.modifiers, KeyModifiers::control);

    // 2. The focused text field takes typing.
    if (focused_ && !commandLike) {
        if (const Node* f = node(*focused_);
            f && (f->kind == NodeKind::textField || f->kind == NodeKind::textEditor) &&
            f->resolved.isEnabled) {
            Binding<std::string> b = f->stringBinding;
            const std::string& key = press.key.key;
            if (key == "return" && f->kind == NodeKind::textField) {
                const mod::OnSubmit* submit = nullptr;
                for (auto it = chain.rbegin(); it != chain.rend() && !submit; ++it)
                    submit = (*it)->modifier<mod::OnSubmit>();
                if (submit && submit->action) {
                    auto action = submit->action;
                    runAction(ev, action);
                    return true;
                }
            } else if (key == "delete") {
                runAction(ev, [b] {
                    std::string s = b.get();
                    popLastCharacter(s);
                    b.set(s);
                });
                return true;
            } else if (key == "leftArrow" || key == "rightArrow" || key == "upArrow" ||
                       key == "downArrow") {
                return true;
            } else if (key != "escape" && key != "tab" &&
                       (!press.characters.empty() &&
                        static_cast<unsigned char>(press.characters[0]) >= 0x20)) {
                std::string chars = press.characters;
                runAction(ev, [b, chars] { b.set(b.get() + chars); });
                return true;
            } else if (key == "return") {
                runAction(ev, [b] { b.set(b.get() + "\n"); });
                return true;
            }
        }
    }

    // 3. Keyboard shortcuts of the controls in scope (an alert's Return and Escape included).
    const Node* scopeNode = node(scopeId);
    const Node* shortcutTarget = nullptr;
    if (scopeNode) {
        forEach(*scopeNode, [&](const Node& n, const Node*) {
            if (shortcutTarget || n.resolved.isHidden || !n.resolved.isEnabled)
                return;
            if (auto* ks = n.modifier<mod::KeyboardShortcut>();
                ks && ks->shortcut.matches(press.key, press.modifiers)) {
                shortcutTarget = &n;
            }
        });
        if (!shortcutTarget && scopeNode->kind == NodeKind::alert &&
            deviceIndependent(press.modifiers) == KeyModifiers::none) {
            const Node* firstDefault = nullptr;
            const Node* cancel = nullptr;
            for (const Node& c : scopeNode->children) {
                if (c.kind != NodeKind::button)
                    continue;
                if (c.buttonRole == ButtonRole::cancel) {
                    if (!cancel)
                        cancel = &c;
                } else if (!firstDefault) {
                    firstDefault = &c;
                }
            }
            if (press.key == KeyEquivalent::returnKey())
                shortcutTarget = firstDefault;
            if (press.key == KeyEquivalent::escape())
                shortcutTarget = cancel;
        }
    }
    if (shortcutTarget) {
        activate(*shortcutTarget, ev);
        return true;
    }

    // 4. The exit command: Escape or Command-period.
    bool exit = (press.key == KeyEquivalent::escape() &&
                 deviceIndependent(press.modifiers) == KeyModifiers::none) ||
                (press.key == KeyEquivalent::character(".") &&
                 deviceIndependent(press.modifiers) == KeyModifiers::command);
    if (press.key == KeyEquivalent::escape() && openMenu_) {
        closeMenus();
        return true;
    }
    if (exit) {
        for (const Node* n : upward) {
            if (auto* e = n->modifier<mod::OnExitCommand>(); e && e->action) {
                runAction(ev, e->action);
                return true;
            }
        }
        // Escape closes an open popover.
        const Node* popover = nullptr;
        forEach(tree_, [&](const Node& n, const Node*) {
            if (n.kind == NodeKind::popover)
                popover = &n;
        });
        if (popover && !popover->children.empty()) {
            const Node* owner = nullptr;
            auto p = parent_.find(popover->identity);
            if (p != parent_.end())
                owner = node(p->second);
            if (owner) {
                if (auto* pm = owner->modifier<mod::Popover>()) {
                    Binding<bool> b = pm->isPresented;
                    runAction(ev, [b] { b.set(false); });
                    return true;
                }
            }
        }
    }
    if (unhandledKey_) {
        auto fallback = unhandledKey_;
        return fallback(ev);
    }
    return false;
}

// MARK: Input at points

const Node* Host::hitTest(Point p) const {
    std::function<const Node*(const Node&)> visit = [&](const Node& n) -> const Node* {
        if (n.resolved.isHidden)
            return nullptr;
        for (auto it = n.presented.rbegin(); it != n.presented.rend(); ++it) {
            if (const Node* hit = visit(*it))
                return hit;
        }
        if (!n.rect.contains(p) && n.kind != NodeKind::component && n.kind != NodeKind::group) {
            return nullptr;
        }
        for (auto it = n.modifiers.rbegin(); it != n.modifiers.rend(); ++it) {
            if (auto* o = std::get_if<mod::Overlay>(&*it); o && o->content) {
                if (const Node* hit = visit(*o->content))
                    return hit;
            }
        }
        for (auto it = n.children.rbegin(); it != n.children.rend(); ++it) {
            if (const Node* hit = visit(*it))
                return hit;
        }
        return n.rect.contains(p) ? &n : nullptr;
    };
    if (const Node* b = blockingPresentation())
        return visit(*b);
    return visit(tree_);
}

bool Host::mouseDown(Point p, appkit::ModifierFlags flags) {
    const Node* hit = hitTest(p);
    if (!hit)
        return false;
    const Node* a = actionableFrom(hit->identity);
    if (!a || !check(a, a->identity))
        return false;
    if (!appkit::Event::runLocalMonitors(
            appkit::Event::mouse(appkit::EventType::leftMouseDown, p, flags)))
        return true;
    pressed_ = a->identity;
    invalidate();
    return true;
}

bool Host::mouseUp(Point p, appkit::ModifierFlags flags) {
    auto up = appkit::Event::mouse(appkit::EventType::leftMouseUp, p, flags);
    if (dragSource_) {
        (void)drop();
        return true;
    }
    if (!pressed_)
        return appkit::Event::runLocalMonitors(up).has_value();
    std::string id = *pressed_;
    pressed_.reset();
    invalidate();
    if (!appkit::Event::runLocalMonitors(up))
        return true;
    const Node* hit = hitTest(p);
    if (!hit || !isWithin(hit->identity, id))
        return true;  // released outside: no click
    const Node* a = node(id);
    if (!a || !check(a, id))
        return true;
    activate(*a, up);
    return true;
}

bool Host::rightMouseDown(Point p) {
    const Node* hit = hitTest(p);
    if (!hit)
        return false;
    return rightClick(hit->identity).has_value();
}

void Host::mouseMoved(Point p) {
    const Node* hit = hitTest(p);
    if (!hit) {
        setHoverChain({});
        return;
    }
    if (dragSource_) {
        (void)dragOver(hit->identity);
        return;
    }
    std::vector<std::string> ids;
    for (const Node* c : path(hit->identity)) {
        if (c->modifier<mod::OnHover>())
            ids.push_back(c->identity);
    }
    setHoverChain(ids);
}

}  // namespace tovelin::platform::ui
