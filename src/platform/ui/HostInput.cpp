// The inspector's doors: input aimed at a node, checked and dispatched as input at a point is.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "platform/ui/Host.h"
#include "platform/ui/HostInternal.h"
#include "platform/ui/Layout.h"

namespace tovelin::platform::ui {

using namespace detail;

// MARK: - Checks

bool Host::isShown(const Node& n) const {
    // The node's own resolved flag is tested once, while excluded is looked for all the way up. A
    // node whose own flags are clear is still not shown if some ancestor is excluded.
    if (n.resolved.isHidden)
        return false;
    // The walk begins at the node itself, so its own excluded flag counts too, and it ends when
    // parentOf gives null.
    for (const Node* p = &n; p; p = parentOf(*p)) {
        if (p->excluded)
            return false;
    }
    return true;
}

// The order of the tests decides which refusal a caller sees: missing, hidden, disabled, then
// blocked. A disabled button behind an alert is therefore reported as disabled. The identity
// serves only to word the notFound message, so callers that already know the node is gone pass
// null to get that refusal.
Result<void> Host::check(const Node* n, const std::string& identity) const {
    if (!n)
        return fail(refusal(InputRefusal::notFound, "no view " + identity + " in the tree"));
    if (n->resolved.isHidden)
        return fail(refusal(InputRefusal::hidden, describe(*n) + " is hidden"));
    // The hidden flag was ruled out above, so what fails here is a node that is excluded or sits
    // under an excluded ancestor.
    if (!isShown(*n))
        return fail(refusal(InputRefusal::hidden, describe(*n) + " is not shown"));
    if (!n->resolved.isEnabled)
        return fail(refusal(InputRefusal::disabled, describe(*n) + " is disabled"));
    // Input inside the blocking presentation itself must pass, hence the isWithin test. An alert
    // is named by its text; any other kind is called a sheet.
    if (const Node* b = blockingPresentation(); b && !isWithin(n->identity, b->identity)) {
        std::string what = b->kind == NodeKind::alert ? "the alert \"" + b->text + "\"" : "a sheet";
        return fail(refusal(InputRefusal::blocked, describe(*n) + " is behind " + what));
    }
    return {};
}

// Climbs from the named node to the nearest one that takes clicks, so input aimed at a label
// inside a button lands on the button. Gives null for an unknown identity or when nothing on the
// way takes clicks. Whether the node found is shown or enabled is left to check.
const Node* Host::actionableFrom(const std::string& identity) const {
    for (const NodeIndex::Entry* e = index_->find(identity); e;
         e = e->parent ? index_->find(e->parent->identity) : nullptr) {
        if (takesClicks(*e->node))
            return e->node;
        // Tested after takesClicks, so a presentation that takes clicks itself can still be the
        // answer. Stopping here keeps a click inside a presentation from reaching the view it
        // hangs on.
        if (isPresentation(*e->node))
            break;
    }
    return nullptr;
}

namespace {
// A chain runs from the outermost node to the named one, so walking it backwards finds the
// innermost match. An empty chain gives null.
const Node* nearest(const std::vector<const Node*>& chain, NodeKind kind) {
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if ((*it)->kind == kind)
            return *it;
    }
    return nullptr;
}
}  // namespace

// Finds the control that the named node is or lies in, and returns it only once check has passed
// it. The text in notOne completes the sentence used when the node exists but no control of these
// kinds is around it.
Result<const Node*> Host::control(const std::string& identity,
                                  std::initializer_list<NodeKind> kinds,
                                  const std::string& notOne) const {
    auto chain = path(identity);
    const Node* found = nullptr;
    // The kinds are tried in the order listed, and that order outranks depth. With slider before
    // stepper, a slider further out is chosen over a stepper closer to the named node.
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

// MARK: - Running actions

Result<void> Host::runAction(appkit::Event event, const std::function<void()>& action) {
    // Holds the host for the whole call, since the action may drop the last other reference to it.
    // It is declared before the scopes so that they end while the host still exists. The host must
    // be owned by a shared_ptr for this to work.
    auto self = shared_from_this();
    {
        ActionScope scope(*this);
        appkit::CurrentEventScope current(std::move(event));
        auto fn = action;  // the node holding it may go away while it runs
        // An empty action is no refusal: the input counts as delivered.
        if (fn)
            fn();
    }
    return {};
}

// Shows the event to the local monitors and turns a consumed event into a refusal, so that callers
// can return before they change any state or run any action.
Result<void> Host::deliverMouse(const appkit::Event& event) {
    if (!appkit::Event::runLocalMonitors(event)) {
        const char* what =
            event.type == appkit::EventType::scrollWheel ? "the scroll" : "the click";
        return fail(
            refusal(InputRefusal::consumed, std::string("an event monitor consumed ") + what));
    }
    return {};
}

// Sends a whole click, down then up, at the node's centre and stops at the first event a monitor
// consumes. The node's own action is not run here. The up event is returned because callers run
// that action with it as the event.
Result<appkit::Event> Host::clickThroughMonitors(const Node& n) {
    Point p = n.contentRect.center();
    if (auto r = deliverMouse(appkit::Event::mouse(appkit::EventType::leftMouseDown, p)); !r)
        return fail(r.error());
    auto up = appkit::Event::mouse(appkit::EventType::leftMouseUp, p);
    if (auto r = deliverMouse(up); !r)
        return fail(r.error());
    return up;
}

// Does what a click means for this kind of node. It neither checks the node nor shows the event to
// the monitors; press and release do both before calling. What an action needs is copied out of
// the node first, because the node may go away while the action runs.
Result<void> Host::activate(const Node& a, appkit::Event event) {
    std::string identity = a.identity;
    // Becomes true only if the node lies in a context menu presented by the node whose menu is
    // open. Only the button case uses it.
    bool inMenu = false;
    if (openMenu_) {
        if (const Node* owner = node(*openMenu_)) {
            for (auto& p : owner->presented) {
                if (p.kind == NodeKind::contextMenu && isWithin(identity, p.identity))
                    inMenu = true;
            }
        }
    }
    switch (a.kind) {
        case NodeKind::button: {
            auto action = a.action;
            // The menu closes before the action runs, so a menu that the action itself opens stays
            // open. The raw this is valid inside the lambda because runAction holds the host
            // meanwhile.
            return runAction(std::move(event), [this, action, inMenu] {
                if (inMenu)
                    closeMenus();
                if (action)
                    action();
            });
        }
        case NodeKind::link: {
            std::string url = a.detail;
            // The handler is copied, so replacing it from inside the call does not destroy the
            // function that is running. Its bool result is not used: the click succeeds whether or
            // not the handler took the URL.
            std::function<bool(const std::string&)> open = openURLAction_;
            return runAction(std::move(event), [open, url] {
                if (open)
                    open(url);
            });
        }
        // Opening a menu is a change of state only; no action runs, so the event goes unused.
        case NodeKind::menu:
            openMenu_ = identity;
            openMenuIsContext_ = false;
            invalidateAround(identity);
            return {};
        case NodeKind::toggle: {
            Binding<bool> b = a.boolBinding;
            // The current value is read when the action runs, not when the click arrives, so the
            // flip starts from whatever the binding holds by then.
            return runAction(std::move(event), [b] { b.set(!b.get()); });
        }
        case NodeKind::textField:
        case NodeKind::textEditor:
            setFocus(identity);
            return {};
        case NodeKind::picker:
            return fail(
                refusal(InputRefusal::notActionable, describe(a) + ": pick one of its options"));
        case NodeKind::stepper: {
            // A click on its arrows steps it, as a person does; its label takes no clicks.
            Rect arrows = stepperArrows(a);
            Point p = event.locationInWindow;
            // A y smaller than the middle steps up; the middle itself and anything larger steps
            // down. With arrows from y 10 to 30 the middle is 20, so 19 gives 1 and 20 gives -1.
            // press and release click at the centre of contentRect, so they step only if the
            // arrows cover that point.
            if (arrows.contains(p))
                return stepBy(a, p.y < arrows.midY() ? 1 : -1, std::move(event));
            return fail(refusal(InputRefusal::notActionable,
                                describe(a) + ": click one of its arrows or set its value"));
        }
        case NodeKind::slider:
        case NodeKind::colorPicker:
            return fail(refusal(InputRefusal::notActionable, describe(a) + ": set its value"));
        default:
            break;
    }
    // Reached only by kinds without a case of their own, as each case above returns. A tap
    // modifier on a button or a toggle is therefore not run from here.
    if (auto* tap = a.modifier<mod::OnTap>()) {
        auto action = tap->action;
        return runAction(std::move(event), [action] {
            if (action)
                action();
        });
    }
    return fail(refusal(InputRefusal::notActionable, describe(a) + " does not take clicks"));
}

// Settles what a click does to open menus and popovers before it reaches its node. False means the
// click was used up by closing a menu and must go no further. A null node stands for a click that
// hit nothing.
bool Host::clickBegins(const Node* n) {
    // An open menu closes at a click outside it, and the click does nothing else.
    if (openMenu_) {
        // Stays false when the menu's owner has left the tree or the click hit nothing, so in both
        // cases the menu closes.
        bool inMenu = false;
        if (const Node* owner = node(*openMenu_); owner && n) {
            for (auto& p : owner->presented) {
                if (p.kind == NodeKind::contextMenu && isWithin(n->identity, p.identity))
                    inMenu = true;
            }
        }
        if (!inMenu) {
            closeMenus();
            return false;
        }
    }
    // An open popover closes at a click outside it (and outside the view it hangs on, whose
    // own action decides); the click goes on.
    std::vector<Binding<bool>> closing;
    // The bindings are gathered first and set after the loop, because setting one runs code that
    // may change the list being walked.
    for (const Node* p : tables_->presentations) {
        if (p->kind != NodeKind::popover)
            continue;
        const Node* owner = parentOf(*p);
        // For a popover without a parent only its own content counts as inside. A click on nothing
        // is outside every popover.
        bool inside = n && (isWithin(n->identity, p->identity) ||
                            (owner && isWithin(n->identity, owner->identity)));
        if (!inside)
            closing.push_back(p->boolBinding);
    }
    if (!closing.empty()) {
        // This event only accompanies the closing action. It is not shown to the monitors here;
        // press sends its own click through them afterwards.
        runAction(appkit::Event::mouse(appkit::EventType::leftMouseDown,
                                       n ? n->contentRect.center() : Point{}),
                  [closing] {
                      for (auto& b : closing)
                          b.set(false);
                  });
    }
    return true;
}

// MARK: - Clicks

Result<void> Host::press(const std::string& identity) {
    if (!node(identity))
        return check(nullptr, identity);
    // The checks that follow apply to the node that will act, not to the one named. Aiming at a
    // text inside a disabled button is thus refused on the button's account.
    const Node* a = actionableFrom(identity);
    if (!a) {
        return fail(refusal(InputRefusal::notActionable,
                            describe(*node(identity)) + " does not take clicks"));
    }
    if (auto r = check(a, identity); !r)
        return r;
    // Kept as a string because clickBegins may set popover bindings, after which the old pointer
    // may no longer be valid. The node is looked up again by this identity, and refused as
    // notFound if it has gone.
    std::string target = a->identity;
    // The press has had an effect here, yet it is reported as a refusal, since the node never got
    // the click. Pressing again reaches it.
    if (!clickBegins(a))
        return fail(refusal(InputRefusal::blocked, "a menu was open: the click closed it"));
    a = node(target);
    if (!a)
        return check(nullptr, target);
    auto up = clickThroughMonitors(*a);
    if (!up)
        return fail(up.error());
    return activate(*a, *up);
}

// The first half of a click: it sends the down and remembers the node, and release does the rest.
// Nothing is recorded until the monitors let the down through, so a consumed one leaves no press
// behind.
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
    pressedInside_ = true;
    invalidateAround(a->identity);
    return {};
}

Result<void> Host::release() {
    if (!pressed_)
        return fail(refusal(InputRefusal::notFound, "nothing is pressed"));
    // The press is taken out and cleared before anything can fail, so even a refused release ends
    // it, and a second release finds nothing pressed.
    std::string id = *pressed_;
    pressed_.reset();
    invalidateAround(id);
    const Node* a = node(id);
    // The node may have been removed, hidden or disabled since the down. In that case the press
    // ends without activating it.
    if (auto r = check(a, id); !r)
        return r;
    auto up = appkit::Event::mouse(appkit::EventType::leftMouseUp, a->contentRect.center());
    if (auto r = deliverMouse(up); !r)
        return r;
    return activate(*a, up);
}

// Opens the context menu of the innermost node, from the named one outwards, that has such a
// modifier.
Result<void> Host::rightClick(const std::string& identity) {
    auto chain = path(identity);
    if (chain.empty())
        return check(nullptr, identity);
    const Node* owner = nullptr;
    for (auto it = chain.rbegin(); it != chain.rend() && !owner; ++it) {
        if ((*it)->modifier<mod::ContextMenu>())
            owner = *it;
    }
    // Without an owner the events still go out, aimed at the named node, so that monitors see the
    // right click. Only then is the missing menu refused.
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
    std::string ownerId = owner->identity;
    // Another node's menu is closed first, because closeMenus invalidates around that node.
    // Overwriting openMenu_ directly would lose its identity. If this node's menu is already open,
    // it simply stays so.
    if (openMenu_ && *openMenu_ != ownerId)
        closeMenus();
    openMenu_ = ownerId;
    openMenuIsContext_ = true;
    invalidateAround(ownerId);
    return {};
}

// MARK: - Controls

Result<void> Host::toggle(const std::string& identity) {
    auto found = control(identity, {NodeKind::toggle}, "is not a toggle");
    if (!found)
        return fail(found.error());
    // Copied before the click goes out, so the action needs nothing from the node once the
    // monitors have run.
    Binding<bool> b = (*found)->boolBinding;
    auto up = clickThroughMonitors(**found);
    if (!up)
        return fail(up.error());
    return runAction(*up, [b] { b.set(!b.get()); });
}

// Titles are compared exactly and the first match decides. If two options share a title and the
// first is disabled, the pick is refused even though the second is enabled.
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
            auto up = clickThroughMonitors(*p);
            if (!up)
                return fail(up.error());
            return runAction(*up, [select] {
                if (select)
                    select();
            });
        }
        // Collects the titles passed over, for the refusal at the end. The first gets an opening
        // quote and later ones a comma before it, so A and B read as "A", "B".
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
    // std::clamp requires lower not to exceed upper.
    double v = std::clamp(value, s->lower, s->upper);
    // Snaps to the nearest step counted from lower, then clamps again because rounding can
    // overshoot. With lower 0, upper 10 and step 4, 9 becomes 8, while 10 is 2.5 steps, rounds to
    // 3, gives 12 and is clamped back to 10. A step of zero or less leaves the value unsnapped.
    if (s->step > 0)
        v = std::clamp(s->lower + std::round((v - s->lower) / s->step) * s->step, s->lower,
                       s->upper);
    Binding<double> b = s->numberBinding;
    auto up = clickThroughMonitors(*s);
    if (!up)
        return fail(up.error());
    return runAction(*up, [b, v] { b.set(v); });
}

Result<void> Host::step(const std::string& identity, int direction) {
    auto found = control(identity, {NodeKind::stepper}, "is not a stepper");
    if (!found)
        return fail(found.error());
    auto up = clickThroughMonitors(**found);
    if (!up)
        return fail(up.error());
    return stepBy(**found, direction, *up);
}

// Moves from the current value without snapping, so a value between steps stays between them until
// it meets a bound. At 9 with step 2 and upper 10, one step up gives 11, clamped to 10. A step of
// zero or less counts as 1. The new value is fixed before the action runs, and the event is not
// sent to the monitors here.
Result<void> Host::stepBy(const Node& stepper, int direction, appkit::Event event) {
    double step = stepper.step > 0 ? stepper.step : 1;
    double v =
        std::clamp(stepper.numberBinding.get() + direction * step, stepper.lower, stepper.upper);
    Binding<double> b = stepper.numberBinding;
    return runAction(std::move(event), [b, v] { b.set(v); });
}

// The colour is set as given, with the click sent through the monitors first as for the other
// controls.
Result<void> Host::setColor(const std::string& identity, Color color) {
    auto found = control(identity, {NodeKind::colorPicker}, "is not a colour picker");
    if (!found)
        return fail(found.error());
    Binding<Color> b = (*found)->colorBinding;
    auto up = clickThroughMonitors(**found);
    if (!up)
        return fail(up.error());
    return runAction(*up, [b, color] { b.set(color); });
}

// MARK: - Focus and typing

Result<void> Host::focus(const std::string& identity) {
    auto chain = path(identity);
    if (chain.empty())
        return check(nullptr, identity);
    // The innermost node that can take the focus wins, so naming something inside a field focuses
    // the field.
    const Node* f = nullptr;
    for (auto it = chain.rbegin(); it != chain.rend() && !f; ++it) {
        if (takesFocus(**it))
            f = *it;
    }
    if (!f)
        return fail(refusal(InputRefusal::notActionable,
                            describe(*chain.back()) + " cannot take the focus"));
    if (auto r = check(f, identity); !r)
        return r;
    // Focus moves on the down alone, so no up is sent. If a monitor consumes the down, the focus
    // stays where it was.
    auto click = appkit::Event::mouse(appkit::EventType::leftMouseDown, f->contentRect.center());
    if (auto r = deliverMouse(click); !r)
        return r;
    setFocus(f->identity);
    return {};
}

Result<void> Host::typeText(const std::string& identity, const std::string& text) {
    if (auto r = focus(identity); !r)
        return r;
    // The change of focus is rendered before the first key arrives.
    renderIfNeeded();
    for (const std::string& ch : utf8Characters(text)) {
        // Only characters of one byte are looked up; longer ones go out with code -1 and are
        // carried by their text. The cast keeps the byte from turning negative where char is
        // signed.
        int code =
            ch.size() == 1 ? appkit::keycode::forCharacter(static_cast<unsigned char>(ch[0])) : -1;
        // A newline is sent as the Return key, whose character is a carriage return.
        if (ch == "\n")
            code = appkit::keycode::returnKey;
        keyDown(appkit::Event::key(appkit::EventType::keyDown, code, ch == "\n" ? "\r" : ch));
        // Keys come one loop turn apart: each is rendered before the next.
        renderIfNeeded();
    }
    return {};
}

// Selects the present text and then types, so that the first character replaces the selection.
Result<void> Host::replaceText(const std::string& identity, const std::string& text) {
    if (auto r = focus(identity); !r)
        return r;
    if (auto focused = focusedIdentity()) {
        // A focused node that is not a text input has nothing to select; the typing below still
        // goes ahead.
        if (const Node* n = node(*focused); n && isTextInput(*n)) {
            editorFor(*n).selectAll(n->stringBinding.get());
            // With an empty text typeText sends no key at all, so the selection is removed here by
            // a backward delete.
            if (text.empty())
                editText(*n,
                         appkit::Event::key(appkit::EventType::keyDown, appkit::keycode::deleteKey,
                                            "\x7f"),
                         [](FieldEditor& e, const std::string& t) { return e.deleteBackward(t); });
        }
    }
    renderIfNeeded();
    // typeText focuses once more, so the monitors see a second mouse down.
    return typeText(identity, text);
}

// Goes through the same keyDown as typed text, so it does whatever Return does in the focused
// control.
Result<void> Host::submit(const std::string& identity) {
    if (auto r = focus(identity); !r)
        return r;
    renderIfNeeded();
    keyDown(appkit::Event::key(appkit::EventType::keyDown, appkit::keycode::returnKey, "\r"));
    return {};
}

// MARK: - Menus and links

Result<void> Host::openMenu(const std::string& identity) {
    // The chain is a temporary, but the pointer found in it is to a node, so it remains usable
    // after this line.
    const Node* m = nearest(path(identity), NodeKind::menu);
    if (!m) {
        if (!node(identity))
            return check(nullptr, identity);
        // A node that lies in no menu may still have a context menu, so the request goes on as a
        // right click.
        return rightClick(identity);
    }
    if (auto r = check(m, identity); !r)
        return r;
    auto down = appkit::Event::mouse(appkit::EventType::leftMouseDown, m->contentRect.center());
    // A menu opens on the down; no up is sent.
    if (auto r = deliverMouse(down); !r)
        return r;
    std::string id = m->identity;
    if (openMenu_ && *openMenu_ != id)
        closeMenus();
    openMenu_ = id;
    openMenuIsContext_ = false;
    invalidateAround(id);
    return {};
}

// Does nothing when no menu is open. The context flag is left as it is, since each place here that
// sets openMenu_ sets the flag too.
void Host::closeMenus() {
    if (!openMenu_)
        return;
    // Copied because reset destroys the identity that invalidateAround needs.
    std::string owner = *openMenu_;
    openMenu_.reset();
    invalidateAround(owner);
}

Result<void> Host::openLink(const std::string& identity, const std::string& title) {
    const Node* n = node(identity);
    if (auto r = check(n, identity); !r)
        return r;
    std::string url;
    // A link node gives its own URL and the title is ignored. For any other node its items are
    // searched, and an empty title takes the first link among them.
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
    // A link whose URL is empty is refused in the same way as one that is not there.
    if (url.empty())
        return fail(
            refusal(InputRefusal::notFound, describe(*n) + " has no link \"" + title + "\""));
    auto up = clickThroughMonitors(*n);
    if (!up)
        return fail(up.error());
    auto open = openURLAction_;
    return runAction(*up, [open, url] {
        if (open)
            open(url);
    });
}

// MARK: - Hover

void Host::setHoverChain(const std::vector<std::string>& chain) {
    // Compares the new chain with the nodes hovered so far and calls only those that changed. If a
    // and b were hovered and the chain is now a and c, b gets false, c gets true and a hears
    // nothing.
    std::set<std::string> next(chain.begin(), chain.end());
    std::vector<std::pair<std::function<void(bool)>, bool>> calls;
    for (auto& id : hovered_) {
        if (next.count(id))
            continue;
        // A node that has left the tree since it was hovered gets no leaving call.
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
    // Updated before any handler runs, so a handler that causes another hover change is compared
    // with the new state. The leaving calls were gathered first and so run before the entering
    // ones.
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
    // check is not used here because it would refuse a disabled node, and a disabled node can
    // still be hovered. The tests for shown and blocked are therefore made separately.
    if (!isShown(*n))
        return fail(refusal(InputRefusal::hidden, describe(*n) + " is hidden"));
    if (const Node* b = blockingPresentation(); b && !isWithin(n->identity, b->identity)) {
        return fail(refusal(InputRefusal::blocked, describe(*n) + " is behind a sheet"));
    }
    auto moved = appkit::Event::mouse(appkit::EventType::mouseMoved, n->contentRect.center());
    if (auto r = deliverMouse(moved); !r)
        return r;
    std::vector<std::string> ids;
    // Ancestors with a hover modifier are kept as well, so moving between two children does not
    // make their common parent see the pointer leave.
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

// MARK: - Drag and drop

const Node* Host::dropDestinationFrom(const std::string& identity) const {
    // Climbs as actionableFrom does and stops at a presentation for the same reason, so a drop
    // inside one does not reach the view behind it. The node found is not checked here.
    for (const NodeIndex::Entry* e = index_->find(identity); e;
         e = e->parent ? index_->find(e->parent->identity) : nullptr) {
        if (e->node->modifier<mod::DropDestination>())
            return e->node;
        if (isPresentation(*e->node))
            break;
    }
    return nullptr;
}

// The source must have a Draggable modifier, which is read without a test; beginDrag picks only
// such nodes.
Result<void> Host::startDrag(const Node& source, const appkit::Event& event, Point grab) {
    // Ends any earlier drag first, so that its target is told it is no longer targeted.
    cancelDrag();
    dragGrab_ = grab;
    dragAt_ = event.locationInWindow;
    auto payload = source.modifier<mod::Draggable>()->payload;
    std::vector<std::string> items;
    // Capturing items by reference works because runAction calls the action before it returns.
    runAction(event, [&items, payload] {
        if (payload)
            items = payload();
    });
    // Set only after the payload has been made, so while the payload function runs no drag is in
    // progress yet.
    dragSource_ = source.identity;
    dragPayload_ = std::move(items);
    return {};
}

// Moves the pointer and tells the old and new targets. A target that fails check is treated as
// none instead of as an error. One that passes must have a DropDestination modifier.
Result<void> Host::moveDrag(const Node* target, const appkit::Event& event, bool enterFirst) {
    dragAt_ = event.locationInWindow;
    if (target) {
        if (auto r = check(target, target->identity); !r)
            target = nullptr;
    }
    std::optional<std::string> next = target ? std::optional(target->identity) : std::nullopt;
    // Still over the same target, or still over none: only the position has changed, so no handler
    // is called.
    if (next == dropTarget_)
        return {};
    std::function<void(bool)> leave, enter;
    if (dropTarget_) {
        if (const Node* old = node(*dropTarget_))
            leave = old->modifier<mod::DropDestination>()->isTargeted;
    }
    if (target)
        enter = target->modifier<mod::DropDestination>()->isTargeted;
    // Recorded before the handlers run, so they see the new target as current. Both were copied
    // beforehand and do not depend on their nodes.
    dropTarget_ = next;
    return runAction(event, [leave, enter, enterFirst] {
        // Going from A to B, enterFirst gives B true and then A false; otherwise A hears false
        // before B hears true.
        if (enterFirst && enter)
            enter(true);
        if (leave)
            leave(false);
        if (!enterFirst && enter)
            enter(true);
    });
}

Result<bool> Host::finishDrag(const appkit::Event& event, std::optional<Point> at) {
    // The whole drag state is taken out and cleared before any handler runs. The drag is over
    // whatever happens next, and one started by the drop action is not wiped afterwards. The clear
    // below is needed because a moved-from vector has no guaranteed content.
    std::vector<std::string> items = std::move(dragPayload_);
    std::optional<std::string> targetId = dropTarget_;
    const Node* target = targetId ? node(*targetId) : nullptr;
    dragSource_.reset();
    dragPayload_.clear();
    dropTarget_.reset();
    // Letting go over nothing, or over a target that has gone, is an ordinary drop that was not
    // accepted, not an error.
    if (!target)
        return false;
    auto* d = target->modifier<mod::DropDestination>();
    auto action = d->action;
    auto targeted = d->isTargeted;
    // The target may have changed since the pointer came over it.
    if (auto r = check(target, *targetId); !r) {
        // The drop is refused, but the target was told it is targeted, so it must still hear
        // false.
        runAction(event, [targeted] {
            if (targeted)
                targeted(false);
        });
        return fail(r.error());
    }
    // Where it landed, in the destination's own coordinates.
    Point p = at.value_or(target->contentRect.center());
    // For a destination whose rect starts at 100, 40, a drop at 130, 60 is reported as 30, 20.
    Point location{p.x - target->rect.minX(), p.y - target->rect.minY()};
    bool accepted = false;
    // The drop action runs before the target hears false. Without an action, accepted stays false.
    runAction(event, [&accepted, action, targeted, items, location] {
        if (action)
            accepted = action(items, location);
        if (targeted)
            targeted(false);
    });
    return accepted;
}

Result<void> Host::beginDrag(const std::string& identity) {
    auto chain = path(identity);
    if (chain.empty())
        return check(nullptr, identity);
    // The innermost draggable node is taken, so dragging something inside a draggable row drags
    // the row.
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
    Point p = source->contentRect.center();
    if (auto r = deliverMouse(appkit::Event::mouse(appkit::EventType::leftMouseDown, p)); !r)
        return r;
    auto dragged = appkit::Event::mouse(appkit::EventType::leftMouseDragged, p);
    if (auto r = deliverMouse(dragged); !r)
        return r;
    // The point of the mouse down doubles as the grab point, so the drag image starts with no
    // offset.
    return startDrag(*source, dragged, p);
}

Result<void> Host::dragOver(const std::string& identity, bool enterFirst) {
    if (!dragSource_)
        return fail(refusal(InputRefusal::noDrag, "no drag in progress"));
    const Node* over = node(identity);
    if (!over)
        return check(nullptr, identity);
    const Node* target = dropDestinationFrom(identity);
    // Having no destination here is allowed: the drag moves over the node and leaves its former
    // target. A destination that fails check is reported to the caller, and the drag stays as it
    // was.
    if (target) {
        if (auto r = check(target, identity); !r)
            return r;
    }
    auto dragged = appkit::Event::mouse(appkit::EventType::leftMouseDragged,
                                        (target ? target : over)->contentRect.center());
    if (auto r = deliverMouse(dragged); !r)
        return r;
    return moveDrag(target, dragged, enterFirst);
}

Result<bool> Host::drop() {
    if (!dragSource_)
        return fail(refusal(InputRefusal::noDrag, "no drag in progress"));
    const Node* target = dropTarget_ ? node(*dropTarget_) : nullptr;
    auto up = appkit::Event::mouse(appkit::EventType::leftMouseUp,
                                   target ? target->contentRect.center() : Point{});
    // The up that ends the drag goes through the monitors too; it ends the drag either way.
    (void)appkit::Event::runLocalMonitors(up);
    // No point is given, so the drop lands at the centre of the target.
    return finishDrag(up, std::nullopt);
}

std::optional<Host::DragImage> Host::dragImage() const {
    const Node* source = dragSource_ ? node(*dragSource_) : nullptr;
    if (!source)
        return std::nullopt;
    // The offset is how far the pointer has moved since the grab: grabbed at 50, 20 and now at 80,
    // 60 gives 30, 40.
    return DragImage{source, {dragAt_.x - dragGrab_.x, dragAt_.y - dragGrab_.y}};
}

// Ends a drag without dropping: the target hears false, but its drop action is not called. With no
// drag in progress nothing is called.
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

// MARK: - Scrolling

Result<void> Host::scroll(const std::string& identity, double dx, double dy) {
    // The innermost scroll view around the node, or the node itself if it is one.
    const Node* s = nearest(path(identity), NodeKind::scroll);
    if (!s) {
        if (!node(identity))
            return check(nullptr, identity);
        return fail(refusal(InputRefusal::notActionable,
                            describe(*node(identity)) + " is not in a scroll view"));
    }
    // A wheel turned towards the content's start has a positive delta.
    auto wheel = appkit::Event::scroll(-dx, -dy, s->contentRect.center());
    if (auto r = deliverMouse(wheel); !r)
        return r;
    return scrollView(*s, wheel);
}

Result<void> Host::scrollView(const Node& scroll, const appkit::Event& wheel) {
    // The index gives access to the node for writing, which the const reference does not. If the
    // view is no longer in the tree there is nothing to scroll, and that is no error.
    const NodeIndex::Entry* e = index_->find(scroll.identity);
    if (!e)
        return {};
    Node& s = *e->node;
    // The deltas are subtracted, which undoes the sign change made in scroll: a dy of 30 becomes a
    // delta of -30 and moves the offset by 30 towards the end. No limit is applied to the offset
    // here.
    s.scrollOffset.x -= wheel.scrollingDeltaX;
    s.scrollOffset.y -= wheel.scrollingDeltaY;
    // The offset is also kept under the node's identity, and the two must stay equal.
    records_[s.identity].scrollOffset = s.scrollOffset;
    invalidateLayoutUpwards(&s);
    layoutDirty_ = true;
    dirty_ = true;
    scheduleRender();
    return {};
}

}  // namespace tovelin::platform::ui
