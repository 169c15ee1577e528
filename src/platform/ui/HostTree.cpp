// The retained tree's tables (the node of each identity, the few nodes input looks for), the
// announcements at the end of a render (appear, disappear, on-change, tasks, transitions), focus
// kept in step with focus bindings, and the timelines' schedule.
#include <algorithm>

#include "platform/runtime/Clock.h"
#include "platform/runtime/MainLoop.h"
#include "platform/ui/Host.h"
#include "platform/ui/HostInternal.h"

namespace tovelin::platform::ui {

using namespace detail;

// MARK: - Tables

void NodeTables::add(Node* n) {
    // A node may stand in several lists at once, for instance as a focusable view with both a
    // shortcut and a focus binding. The kind adds it to one more list at most.
    if (n->modifier<mod::KeyboardShortcut>())
        shortcuts.push_back(n);
    if (takesFocus(*n))
        focusables.push_back(n);
    if (n->modifier<mod::Focused>())
        focusBindings.push_back(n);
    switch (n->kind) {
        case NodeKind::sheet:
        case NodeKind::alert:
        case NodeKind::popover:
        case NodeKind::contextMenu:
            presentations.push_back(n);
            break;
        case NodeKind::geometryReader:
            geometryReaders.push_back(n);
            break;
        case NodeKind::scroll:
            scrolls.push_back(n);
            break;
        case NodeKind::timeline:
            timelines.push_back(n);
            break;
        default:
            break;
    }
}

// Matches by identity, so it takes out a whole subtree, with or without its top node. It reads the
// identity through the stored pointers, so the nodes must still be alive when this runs.
void NodeTables::removeWithin(const std::string& identity, bool includeSelf) {
    auto drop = [&](std::vector<Node*>& list) {
        std::erase_if(list, [&](const Node* n) {
            return isWithin(n->identity, identity) && (includeSelf || n->identity != identity);
        });
    };
    drop(shortcuts);
    drop(focusables);
    drop(focusBindings);
    drop(presentations);
    drop(geometryReaders);
    drop(scrolls);
    drop(timelines);
}

void NodeTables::clear() {
    shortcuts.clear();
    focusables.clear();
    focusBindings.clear();
    presentations.clear();
    geometryReaders.clear();
    scrolls.clear();
    timelines.clear();
}

// Null when no node has this identity. The pointer is into the retained tree, so keep the
// identity, not the pointer, across renders.
const Node* Host::node(const std::string& identity) const {
    const NodeIndex::Entry* e = index_->find(identity);
    return e ? e->node : nullptr;
}

// Null for the root as well as for a node the index doesn't know.
Node* Host::parentOf(const Node& n) const {
    const NodeIndex::Entry* e = index_->find(n.identity);
    return e ? e->parent : nullptr;
}

// Climbs from the node to the root by the parents in the index, then reverses, so the root comes
// first and the node itself last. An unknown identity gives an empty path.
std::vector<const Node*> Host::path(const std::string& identity) const {
    std::vector<const Node*> out;
    const NodeIndex::Entry* e = index_->find(identity);
    while (e) {
        out.push_back(e->node);
        e = e->parent ? index_->find(e->parent->identity) : nullptr;
    }
    std::reverse(out.begin(), out.end());
    return out;
}

namespace {
/// Visits what hangs below a node: its decorations (when asked), children and presentations.
template <class F>
void forEachBelow(Node& n, bool withDecorations, const F& f) {
    // One group of decorations comes before the children and the other after them. Host::precedes
    // ranks siblings in this same order, so the two must change together.
    if (withDecorations)
        forEachDecoration(n, false, f);
    for (Node& c : n.children)
        f(c);
    if (withDecorations)
        forEachDecoration(n, true, f);
    for (Node& p : n.presented)
        f(p);
}
}  // namespace

// Call it before the nodes are destroyed or replaced: both the tables and this walk still read
// them. Without includeSelf the node keeps its own entry in the index while what hangs below it
// goes.
void Host::forgetSubtree(Node& n, bool includeSelf) {
    tables_->removeWithin(n.identity, includeSelf);
    std::function<void(Node&)> forget = [&](Node& k) {
        index_->erase(k.identity);
        forEachBelow(k, true, forget);
    };
    if (includeSelf) {
        forget(n);
    } else {
        forEachBelow(n, false, forget);
    }
}

// The counterpart of forgetSubtree. The index gets the parent along with the node, which is what
// path() and parentOf() climb by. `parent` matters with includeSelf only; otherwise the walk
// starts below `n` and records `n` as the parent.
void Host::learnSubtree(Node& n, Node* parent, bool includeSelf) {
    std::function<void(Node&, Node*)> learn = [&](Node& k, Node* p) {
        index_->insert(&k, p);
        tables_->add(&k);
        forEachBelow(k, true, [&](Node& c) { learn(c, &k); });
    };
    if (includeSelf) {
        learn(n, parent);
    } else {
        forEachBelow(n, false, [&](Node& c) { learn(c, &n); });
    }
}

// Starts with `n` itself and goes up to the root, as a change of size below can alter the layout
// of its ancestors. The climb uses the index, so the nodes must have been learned first.
void Host::invalidateLayoutUpwards(Node* n) {
    for (Node* p = n; p; p = parentOf(*p)) {
        p->layoutCache.clear();
        p->placed = false;
    }
}

// Tells whether `a` comes before `b` in the order of the tree, which the tables' lists don't
// promise. It compares the two paths from the root: for root, A, B and root, A, C the paths part
// at place 2, so B and C are ranked by where A visits them. A node doesn't precede itself.
bool Host::precedes(const Node* a, const Node* b) const {
    auto ancestry = [&](const Node* n) {
        std::vector<const Node*> chain = path(n->identity);
        return chain;
    };
    auto pa = ancestry(a), pb = ancestry(b);
    std::size_t i = 0;
    while (i < pa.size() && i < pb.size() && pa[i] == pb[i])
        ++i;
    if (i == pa.size() || i == pb.size())
        return pa.size() < pb.size();  // an ancestor comes first
    // Paths with no common root have no order, and pa[i - 1] below needs i to be at least 1.
    if (i == 0)
        return false;
    // Siblings under one parent: their places in its visiting order.
    const Node* parent = pa[i - 1];
    // `order` runs on through decorations, children and presentations, so the ranks from the
    // different groups can be compared with one another.
    int order = 0, ra = -1, rb = -1;
    auto rank = [&](const Node& c) {
        if (&c == pa[i])
            ra = order;
        if (&c == pb[i])
            rb = order;
        ++order;
    };
    forEachDecoration(*parent, false, rank);
    for (const Node& c : parent->children)
        rank(c);
    forEachDecoration(*parent, true, rank);
    for (const Node& c : parent->presented)
        rank(c);
    return ra < rb;
}

// MARK: - What went and what came

void Host::forgetVanished(Node& old, Expansion& ex) {
    // Notes, for announce() to use later, the nodes of an old subtree that may be going away.
    // Whether one really went isn't known yet, since the same identity may be built again in this
    // render. The actions are moved out, so the old nodes can't run them afterwards.
    std::function<void(Node&)> visit = [&](Node& n) {
        // Still marked fresh means its arrival was not announced yet, so it gets no disappear
        // action and no removal transition.
        bool fresh = (n.renderFlags & kFresh) != 0;
        bool focused = std::any_of(focus_.begin(), focus_.end(), [&](const auto& f) {
            return f.first == n.identity || f.second == n.identity;
        });
        // State that the host keeps under this identity must be cleared if the node is gone, so
        // such a node is noted even when it has nothing to announce.
        bool stateful = records_.count(n.identity) || hovered_.count(n.identity) || focused ||
                        openMenu_ == n.identity || dropTarget_ == n.identity ||
                        pressed_ == n.identity;
        bool announces =
            !fresh && (n.modifier<mod::OnDisappear>() || n.modifier<mod::TransitionMod>());
        if (stateful || announces) {
            Vanished v;
            v.identity = n.identity;
            v.announced = !fresh;
            if (!fresh) {
                for (auto& m : n.modifiers) {
                    if (auto* d = std::get_if<mod::OnDisappear>(&m); d && d->action)
                        v.disappear.push_back(std::move(d->action));
                }
                if (auto* t = n.modifier<mod::TransitionMod>())
                    v.transition = t->transition.forInsertion(false);
            }
            ex.vanished.push_back(std::move(v));
        }
        forEachBelow(n, true, visit);
    };
    visit(old);
}

// Ends a render in a fixed order: settle what vanished, walk the rebuilt regions, run the
// disappear actions, then the appear and on-change actions. The actions wait until the host's own
// tables are settled, because they may call back into it.
void Host::announce(Expansion& ex) {
    std::vector<std::function<void()>> fire;
    for (Vanished& v : ex.vanished) {
        if (const NodeIndex::Entry* e = index_->find(v.identity)) {
            // Built again within this render: it stayed.
            Node& n = *e->node;
            // Turning fresh into matched keeps the appear action from running again, while its
            // tasks and on-change values are still compared.
            if (n.renderFlags & kFresh)
                n.renderFlags = static_cast<std::uint8_t>((n.renderFlags & ~kFresh) | kMatched);
            continue;
        }
        if (v.announced && v.transition)
            transitions_.push_back({v.identity, false, *v.transition, lastAnimation_});
        for (auto& d : v.disappear)
            fire.push_back(std::move(d));
        // From here the node is truly gone, and whatever the host still holds under its identity
        // goes with it. Tasks are cancelled before their record is erased.
        hovered_.erase(v.identity);
        if (dropTarget_ == v.identity)
            dropTarget_.reset();
        if (pressed_ == v.identity)
            pressed_.reset();
        if (openMenu_ == v.identity)
            openMenu_.reset();
        std::erase_if(
            focus_, [&](const auto& f) { return f.first == v.identity || f.second == v.identity; });
        if (auto r = records_.find(v.identity); r != records_.end()) {
            cancelTasks(r->second);
            records_.erase(r);
        }
    }
    std::vector<std::function<void()>> later;
    // Sorted by length so that an enclosing region comes before those inside it. The inner ones
    // then count as covered, and their nodes are not walked twice.
    std::sort(ex.regions.begin(), ex.regions.end(),
              [](const std::string& a, const std::string& b) { return a.size() < b.size(); });
    std::vector<const std::string*> walked;
    std::function<void(Node&)> walk = [&](Node& n) {
        // The flags are read and cleared together, so a later render doesn't announce the same
        // arrival again.
        std::uint8_t flags = n.renderFlags;
        n.renderFlags = 0;
        if ((flags & kReused) && !(flags & (kFresh | kMatched)))
            return;  // kept whole: nothing in it changed
        if (flags & (kFresh | kMatched))
            announceNode(n, (flags & kFresh) != 0, later, ex);
        forEachBelow(n, true, walk);
    };
    for (const std::string& region : ex.regions) {
        bool covered = std::any_of(walked.begin(), walked.end(),
                                   [&](const std::string* w) { return isWithin(region, *w); });
        if (covered)
            continue;
        if (const NodeIndex::Entry* e = index_->find(region)) {
            walked.push_back(&region);
            walk(*e->node);
        }
    }
    // An action may let go of the last outside reference to the host. This one keeps it alive
    // until the loops are done, and the tornDown_ tests stop them if an action tore it down.
    auto self = shared_from_this();
    for (auto& f : fire) {
        f();
        if (tornDown_)
            return;
    }
    for (auto& f : later) {
        f();
        if (tornDown_)
            return;
    }
}

// Handles a node that arrived (`inserted`) or was built again in place. Appear and on-change
// actions are put in `later` rather than run, but tasks are started and cancelled right here.
void Host::announceNode(Node& n, bool inserted, std::vector<std::function<void()>>& later,
                        Expansion& ex) {
    std::size_t changes = 0, tasks = 0;
    for (auto& m : n.modifiers) {
        if (inserted) {
            if (auto* a = std::get_if<mod::OnAppear>(&m); a && a->action)
                later.push_back(a->action);
            else if (auto* t = std::get_if<mod::TransitionMod>(&m))
                transitions_.push_back(
                    {n.identity, true, t->transition.forInsertion(true), lastAnimation_});
            else if (std::holds_alternative<mod::DefaultFocus>(m))
                ex.wantsFocus.push_back(n.identity);
        }
        changes += std::holds_alternative<mod::OnChange>(m);
        tasks += std::holds_alternative<mod::TaskMod>(m);
    }
    if (changes == 0 && tasks == 0)
        return;
    Record& r = records_[n.identity];
    if (tasks) {
        // Slots belong to the task modifiers by position: the second task of a node uses the
        // second slot. The vector grows as needed and keeps the slots it has.
        if (r.tasks.size() < tasks)
            r.tasks.resize(tasks);
        std::size_t i = 0;
        for (auto& m : n.modifiers) {
            auto* t = std::get_if<mod::TaskMod>(&m);
            if (!t)
                continue;
            TaskSlot& slot = r.tasks[i++];
            bool restart = false;
            // A task starts when its node arrives, and starts over when its id changes: with id 1
            // stored and id 2 now, the old one is cancelled before the new one begins. Without an
            // `equal` function a running task is left alone.
            if (!slot.task.cancel && inserted) {
                restart = true;
            } else if (slot.task.cancel && t->equal && slot.id.has_value() &&
                       !t->equal(slot.id, t->id)) {
                slot.task.cancel();
                slot.task = {};
                restart = true;
            }
            if (restart && t->start) {
                slot.task = t->start();
                slot.id = t->id;
            }
        }
    }
    if (changes) {
        if (r.lastChangeValues.size() < changes)
            r.lastChangeValues.resize(changes);
        std::size_t i = 0;
        for (auto& m : n.modifiers) {
            auto* c = std::get_if<mod::OnChange>(&m);
            if (!c)
                continue;
            std::any& last = r.lastChangeValues[i++];
            // The first value seen is stored without a comparison. With `initial` the action also
            // runs, given the same value as old and new.
            if (!last.has_value()) {
                last = c->value;
                if (c->initial && c->action) {
                    auto action = c->action;
                    auto v = c->value;
                    later.push_back([action, v] { action(v, v); });
                }
                continue;
            }
            if (!c->equal || c->equal(last, c->value))
                continue;
            auto action = c->action;
            auto oldValue = last;
            auto newValue = c->value;
            // Stored before the action runs, so a render caused by that action compares with the
            // new value. Going from 3 to 5 stores 5 and queues action(3, 5).
            last = c->value;
            if (action)
                later.push_back([action, oldValue, newValue] { action(oldValue, newValue); });
        }
    }
}

// MARK: - Tasks

std::size_t Host::runningTaskCount() const {
    std::size_t n = 0;
    for (auto& [id, r] : records_) {
        // A task counts while it has a cancel function and doesn't report being done. One without
        // an isDone function counts until its slot is emptied.
        for (auto& t : r.tasks)
            n += t.task.cancel && !(t.task.isDone && t.task.isDone()) ? 1 : 0;
    }
    return n;
}

// Emptying the slot keeps a second call from cancelling the same task again. The timeline's timer
// shares the record and is stopped too.
void Host::cancelTasks(Record& r) {
    for (auto& t : r.tasks) {
        if (t.task.cancel)
            t.task.cancel();
        t.task = {};
    }
    r.timelineTimer.cancel();
}

// MARK: - Focus kept in step

void Host::syncFocus(Expansion& ex) {
    // Each entry maps a scope to its focused view, and is dropped when either of them has left the
    // tree.
    std::erase_if(focus_, [&](const auto& f) { return !node(f.first) || !node(f.second); });
    // Per scope, the first view whose binding reads true has the focus; the focused view whose
    // binding reads false gives it up.
    std::map<std::string, const Node*> wanted;
    for (const Node* n : tables_->focusBindings) {
        if (!n->modifier<mod::Focused>()->isFocused.get())
            continue;
        const std::string& scope = scopeOf(n->identity)->identity;
        // The list of focus bindings may be out of tree order, so a later entry still replaces the
        // one found if it precedes it.
        auto [it, first] = wanted.emplace(scope, n);
        if (!first && precedes(n, it->second))
            it->second = n;
    }
    for (const Node* n : tables_->focusBindings) {
        const std::string& scope = scopeOf(n->identity)->identity;
        auto f = focus_.find(scope);
        bool isFocusedHere = f != focus_.end() && f->second == n->identity;
        // Focus is cleared here just when no binding in the scope asks for it. If one does, the
        // loop below overwrites the entry.
        if (!wanted.count(scope) && isFocusedHere)
            focus_.erase(f);
    }
    for (auto& [scope, n] : wanted)
        focus_[scope] = n->identity;
    // A view asking for the default focus takes it when its scope has none.
    for (const std::string& identity : ex.wantsFocus) {
        const Node* n = node(identity);
        if (!n || !isShown(*n) || !n->resolved.isEnabled)
            continue;
        // This runs after the bindings, so they win over a default focus. Among several default
        // requests in one scope, the first to take the focus keeps it.
        if (!focusIn(scopeOf(identity)))
            setFocus(identity);
    }
    // An alert or sheet shown with nothing focused gives the focus to its first text input, its
    // text selected, as the platform makes it the first responder.
    if (const Node* scope = blockingPresentation(); scope && !focusIn(scope)) {
        const Node* first = nullptr;
        for (const Node* n : tables_->focusables) {
            if (isTextInput(*n) && scopeOf(n->identity) == scope && isShown(*n) &&
                n->resolved.isEnabled && (!first || precedes(n, first)))
                first = n;
        }
        if (first) {
            setFocus(first->identity);
            // Selecting comes after setFocus, and replaces the caret at the end that a new editor
            // starts with. What is typed next then replaces the old text.
            editorFor(*first).selectAll(first->stringBinding.get());
        }
    }
}

// MARK: - Timelines

void Host::setVisible(bool visible) {
    if (visible == visible_)
        return;
    visible_ = visible;
    for (Node* t : tables_->timelines) {
        if (visible) {
            markDirty(t->identity);  // to the current date, then on schedule again
        } else if (auto r = records_.find(t->identity); r != records_.end()) {
            // Hiding stops the timers, so a hidden window's timelines cause no renders.
            r->second.timelineTimer.cancel();
        }
    }
}

void Host::updateTimelines() {
    if (!visible_)
        return;
    for (Node* t : tables_->timelines)
        armTimeline(*t);
}

// Keeps at most one timer per timeline: a timer still waiting is left as it is. Without a current
// main loop, or when the schedule has no further entry, nothing is armed.
void Host::armTimeline(Node& n) {
    MainLoop* loop = MainLoop::current();
    Record& r = records_[n.identity];
    if (!loop || r.timelineTimer.isValid())
        return;
    TimelineSchedule s = n.schedule;
    Date now = wallNow();
    // An animation counts from the start kept in its record, so its entries don't shift with each
    // render. With none recorded it counts from now.
    if (s.kind == TimelineSchedule::Kind::animation)
        s.start = r.timelineStart.value_or(now);
    std::optional<Date> next = s.nextEntryAfter(now);
    if (!next)
        return;
    // The timer holds a weak host and the identity rather than the node, since either may be gone
    // or rebuilt when it fires. An entry already past gives a delay of 0, not a negative one.
    std::weak_ptr<Host> weak = weak_from_this();
    std::string identity = n.identity;
    r.timelineTimer =
        loop->postAfter(Duration(std::max(0.0, next->timeIntervalSince(now))), [weak, identity] {
            if (auto h = weak.lock(); h && h->visible_)
                h->markDirty(identity);
        });
}

// MARK: - Teardown

void Host::teardown() {
    if (tornDown_)
        return;
    auto self = shared_from_this();
    std::vector<std::function<void()>> actions;
    // Collected as copies before anything is cleared, because the tree they come from is emptied
    // below.
    forEach(tree_, [&](const Node& n, const Node*) {
        for (auto* d : n.allModifiers<mod::OnDisappear>()) {
            if (d->action)
                actions.push_back(d->action);
        }
    });
    // Set before the actions run, so a teardown called from one of them returns at once and the
    // loops in announce() stop.
    tornDown_ = true;
    for (auto& [id, r] : records_)
        cancelTasks(r);
    for (auto& a : actions)
        a();
    records_.clear();
    // The index and the tables point into the tree, so they are emptied before it is replaced.
    index_->clear();
    tables_->clear();
    tree_ = Node();
    focus_.clear();
    hovered_.clear();
    openMenu_.reset();
    pressed_.reset();
    pointerDownAt_.reset();
    dragSource_.reset();
    dropTarget_.reset();
}

}  // namespace tovelin::platform::ui
