// Keys and focus: where a key press goes (see Host.h), the focus of the window and of each open
// sheet, Tab and Shift-Tab, and the responder chain's paste.
#include <algorithm>

#include "platform/ui/Host.h"
#include "platform/ui/HostInternal.h"

namespace tovelin::platform::ui {

using namespace detail;

// MARK: - Scopes and focus

const Node* Host::blockingPresentation() const {
    // Scans every open presentation and keeps the sheet or alert that no other one follows by
    // precedes(), so of two open sheets the later one blocks. Popovers and menus are passed over.
    // Null means the main tree has the input.
    const Node* top = nullptr;
    for (const Node* p : tables_->presentations) {
        if (p->kind != NodeKind::sheet && p->kind != NodeKind::alert)
            continue;
        if (!top || precedes(top, p))
            top = p;
    }
    return top;
}

// The blocking sheet or alert is the root of key input. With none open it is the whole tree, so
// the result is never null.
const Node* Host::keyScope() const {
    const Node* b = blockingPresentation();
    return b ? b : &tree_;
}

// Unlike keyScope(), this answers for one view, whether or not its scope has the keys now.
const Node* Host::scopeOf(const std::string& identity) const {
    const Node* best = nullptr;
    for (const Node* p : tables_->presentations) {
        if (p->kind != NodeKind::sheet && p->kind != NodeKind::alert)
            continue;
        // Nested sheets both contain the view, and the longer identity is the inner one: for
        // "a/s/b/t/c", the sheet "a/s/b/t" beats "a/s".
        if (isWithin(identity, p->identity) &&
            (!best || p->identity.size() > best->identity.size())) {
            best = p;
        }
    }
    return best ? best : &tree_;
}

std::optional<std::string> Host::focusIn(const Node* scope) const {
    // Each scope keeps its own entry, so a sheet's focus does not overwrite that of the content
    // behind it. An entry can outlast its view, so one whose node is gone reads as no focus.
    auto it = focus_.find(scope->identity);
    if (it == focus_.end() || !node(it->second))
        return std::nullopt;
    return it->second;
}

std::optional<std::string> Host::focusedIdentity() const {
    return focusIn(keyScope());
}

bool Host::isFocused(const std::string& identity) const {
    // Asks within the view's own scope: a field behind an open sheet still counts as focused here,
    // while focusedIdentity() speaks for the sheet.
    return node(identity) && focusIn(scopeOf(identity)) == identity;
}

void Host::setFocus(const std::optional<std::string>& identity) {
    // With no identity there is no view to find a scope from, so the focus of the current key
    // scope is the one cleared.
    const Node* scope = identity ? scopeOf(*identity) : keyScope();
    std::string scopeId = scope->identity;
    std::optional<std::string> old = focusIn(scope);
    // Setting the same focus again must stop here, or the bindings would be written again.
    if (old == identity)
        return;
    // An empty identity differs from every editor's, so clearing the focus drops the editor too.
    if (editor_ && editor_->identity() != identity)
        editor_.reset();  // a field that takes the focus edits afresh
    // The map changes before any binding is written, so code run by a binding already sees the new
    // focus.
    if (identity) {
        focus_[scopeId] = *identity;
    } else {
        focus_.erase(scopeId);
    }
    // The old view's binding gets false before the new one gets true. If both write to the same
    // state, the new focus has the last word.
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
}

void Host::moveFocus(bool backwards) {
    const Node* scope = keyScope();
    std::vector<const Node*> loop;
    // Scopes are compared by address, which works because scopeOf() and keyScope() both return
    // nodes of the tree itself. Hidden or disabled views and those of other scopes are left out.
    for (const Node* n : tables_->focusables) {
        if (scopeOf(n->identity) == scope && isShown(*n) && n->resolved.isEnabled)
            loop.push_back(n);
    }
    if (loop.empty())
        return;
    // The table's own order is not relied on; Tab follows precedes().
    std::sort(loop.begin(), loop.end(),
              [this](const Node* a, const Node* b) { return precedes(a, b); });
    std::optional<std::string> current = focusIn(scope);
    auto at = std::find_if(loop.begin(), loop.end(),
                           [&](const Node* n) { return current == n->identity; });
    std::size_t next;
    // With nothing focused, or a focused view that is not in the loop, Tab starts at the first
    // view and Shift-Tab at the last.
    if (at == loop.end()) {
        next = backwards ? loop.size() - 1 : 0;
    } else {
        auto i = static_cast<std::size_t>(at - loop.begin());
        // Adding the size before taking one away keeps the unsigned index from wrapping below
        // zero: of three views, going back from 0 gives (0 + 3 - 1) % 3 = 2, and going on from 2
        // gives 0.
        next = backwards ? (i + loop.size() - 1) % loop.size() : (i + 1) % loop.size();
    }
    // The action holds the identity instead of the node pointer, and looks the node up after
    // setFocus(), which may have run binding code.
    runAction(
        appkit::Event::key(appkit::EventType::keyDown, appkit::keycode::tab, "\t",
                           backwards ? appkit::ModifierFlags::shift : appkit::ModifierFlags::none),
        [this, id = loop[next]->identity] {
            setFocus(id);
            // A field tabbed into has its whole text selected.
            if (const Node* n = node(id); n && isTextInput(*n))
                editorFor(*n).selectAll(n->stringBinding.get());
        });
}

// MARK: - Key routing

bool Host::keyDown(const appkit::Event& event) {
    return handleKey(event);
}

namespace {
bool handlerTakes(const mod::OnKeyPress& k, const KeyPress& press) {
    // An empty key list accepts any key, but an empty phase list accepts none.
    bool keyMatches =
        k.keys.empty() || std::find(k.keys.begin(), k.keys.end(), press.key) != k.keys.end();
    bool phaseMatches = std::find(k.phases.begin(), k.phases.end(), press.phase) != k.phases.end();
    return keyMatches && phaseMatches && k.action;
}
}  // namespace

bool Host::handleKey(const appkit::Event& event) {
    // Keeps the host alive if a handler releases its last owner. The host must therefore be owned
    // by a shared_ptr, or this throws.
    auto self = shared_from_this();
    // A monitor can swallow the event, which counts as handled, or hand back another one. From
    // here on only the returned event is used.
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

    // The responders: the focused view and its ancestors up to the scope, or with nothing
    // focused the scope's content itself (its root and the views that wrap it whole).
    const Node* scope = keyScope();
    std::optional<std::string> focused = focusIn(scope);
    std::vector<const Node*> chain;
    if (focused) {
        // Climbs by the index's parent links and stops after the scope, so views behind a sheet
        // get none of its keys.
        for (const NodeIndex::Entry* e = index_->find(*focused); e;
             e = e->parent ? index_->find(e->parent->identity) : nullptr) {
            chain.push_back(e->node);
            if (e->node == scope)
                break;
        }
    } else {
        // Goes down only while there is exactly one child, then reverses to run innermost first,
        // as the focused chain does. A root whose only child has three children gives that child,
        // then the root.
        for (const Node* n = scope; n; n = n->children.size() == 1 ? &n->children[0] : nullptr)
            chain.push_back(n);
        std::reverse(chain.begin(), chain.end());
    }

    // 1. Key-press handlers, from the focused view outwards.
    for (const Node* n : chain) {
        if (n->resolved.isHidden)
            continue;
        for (auto& m : n->modifiers) {
            auto* k = std::get_if<mod::OnKeyPress>(&m);
            if (!k || !handlerTakes(*k, press))
                continue;
            // The result is read straight after the call, so this relies on runAction() running
            // the lambda before it returns. An ignored press goes on to the next handler, on this
            // view or further out.
            auto action = k->action;
            KeyPressResult result = KeyPressResult::ignored;
            runAction(ev, [&result, action, press] { result = action(press); });
            if (result == KeyPressResult::handled)
                return true;
        }
    }
    // Key releases reach the handlers only; typing, shortcuts and default actions below act on
    // presses and repeats.
    if (press.phase == KeyPhase::up)
        return false;
    KeyModifiers mods = deviceIndependent(press.modifiers);

    // 2. The focused text input takes typing.
    if (focused) {
        // Typing is offered before Tab and the shortcuts, so the input can take those keys itself.
        // What it declines goes on down the list.
        const Node* f = node(*focused);
        if (f && isTextInput(*f) && f->resolved.isEnabled && typeIntoFocused(*f, press, ev, chain))
            return true;
    }

    // 3. Tab and Shift-Tab move the focus.
    if (press.key == KeyEquivalent::tab() &&
        (mods == KeyModifiers::none || mods == KeyModifiers::shift)) {
        // Tab is used up even when there is nothing to focus.
        moveFocus(mods == KeyModifiers::shift);
        return true;
    }

    // 4. Key commands: the keyboard shortcuts of the controls in scope.
    if (const Node* target = shortcutTarget(scope, press)) {
        activate(*target, ev);
        return true;
    }

    // 5. Default actions: an alert's Return and Escape, Escape closing a menu or a popover, the
    //    exit command (Escape or Command-period).
    bool escape = press.key == KeyEquivalent::escape() && mods == KeyModifiers::none;
    if (scope->kind == NodeKind::alert && mods == KeyModifiers::none) {
        const Node* firstDefault = nullptr;
        const Node* cancel = nullptr;
        // Only direct children count. The first button with the cancel role answers Escape, and
        // the first with any other role answers Return; if the wanted one is missing, the key
        // falls through to the steps below.
        for (const Node& c : scope->children) {
            if (c.kind != NodeKind::button)
                continue;
            if (c.buttonRole == ButtonRole::cancel) {
                if (!cancel)
                    cancel = &c;
            } else if (!firstDefault) {
                firstDefault = &c;
            }
        }
        const Node* target = press.key == KeyEquivalent::returnKey() ? firstDefault
                             : escape                                ? cancel
                                                                     : nullptr;
        if (target) {
            activate(*target, ev);
            return true;
        }
    }
    // Checked ahead of popovers, so with both open one Escape closes the menu and the next can
    // close the popover.
    if (escape && openMenu_) {
        closeMenus();
        return true;
    }
    if (escape) {
        // An open popover is the key window: Escape closes it first.
        const Node* popover = nullptr;
        for (const Node* p : tables_->presentations) {
            if (p->kind == NodeKind::popover && (!popover || precedes(popover, p)))
                popover = p;
        }
        if (popover) {
            // The popover is closed by writing false to its binding, which is copied so the action
            // does not depend on the node.
            Binding<bool> b = popover->boolBinding;
            runAction(ev, [b] { b.set(false); });
            return true;
        }
    }
    bool exit =
        escape || (press.key == KeyEquivalent::character(".") && mods == KeyModifiers::command);
    if (exit) {
        // The innermost view with an exit action takes it and the search ends; the action has no
        // way to decline.
        for (const Node* n : chain) {
            if (auto* e = n->modifier<mod::OnExitCommand>(); e && e->action) {
                runAction(ev, e->action);
                return true;
            }
        }
    }
    if (unhandledKey_) {
        // Called through a copy, so the function may replace unhandledKey_ while it runs.
        auto fallback = unhandledKey_;
        return fallback(ev);
    }
    return false;
}

const Node* Host::shortcutTarget(const Node* scope, const KeyPress& press) const {
    const Node* best = nullptr;
    for (const Node* n : tables_->shortcuts) {
        auto* ks = n->modifier<mod::KeyboardShortcut>();
        if (!ks || !ks->shortcut.matches(press.key, press.modifiers))
            continue;
        if (scopeOf(n->identity) != scope || !isShown(*n) || !n->resolved.isEnabled)
            continue;
        // When several controls share a shortcut, the earliest by precedes() wins, the reverse of
        // the choice among sheets.
        if (!best || precedes(n, best))
            best = n;
    }
    return best;
}

}  // namespace tovelin::platform::ui
