// The host's rendering: scheduling, the passes of a render, and building nodes from descriptions
// over the last render's tree, keeping what did not change.
#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <unordered_map>

#include "platform/foundation/Symbol.h"
#include "platform/runtime/Clock.h"
#include "platform/runtime/MainLoop.h"
#include "platform/ui/EnvironmentInternal.h"
#include "platform/ui/Host.h"
#include "platform/ui/HostInternal.h"
#include "platform/ui/Layout.h"

namespace tovelin::platform::ui {

namespace {
// Turns a description tree into the retained node tree that layout works on, redoing only part of
// it where it can. Setters and state changes leave marks (fullRender_, layoutDirty_,
// dirtyIdentities_) and ask for a render; render() then runs passes that build from the root or
// from dirty nodes, lay out, and repeat when layout raised new marks. Old and new nodes are paired
// by identity, a path of segments from the root, and records_ keeps state under those same
// identities between renders. An old node that found its successor is flagged consumed; the
// unflagged ones are forgotten as vanished.
std::string childIdentity(const std::string& parent, const Node& child, std::size_t index);
}  // namespace

using namespace detail;

// MARK: - Host

Host::Host()
    : index_(std::make_unique<detail::NodeIndex>()),
      tables_(std::make_unique<detail::NodeTables>()) {}

std::shared_ptr<Host> Host::make(Node root) {
    // The host must already be owned by a shared_ptr before scheduleRender() runs, because the
    // posted closure is made from weak_from_this().
    std::shared_ptr<Host> h(new Host());
    h->rootDescription_ = std::move(root);
    h->dirty_ = true;
    h->scheduleRender();
    return h;
}

Host::~Host() {
    // Tasks belong to the per-identity records rather than to nodes, so walking records_ reaches
    // them without needing the tree.
    for (auto& [id, r] : records_)
        cancelTasks(r);
}

void Host::setRoot(Node root) {
    rootDescription_ = std::move(root);
    invalidate();
}

// Marks layout but not fullRender_, so a new size lays the existing nodes out again without
// rebuilding descriptions. Geometry readers whose size changes as a result are marked by
// afterLayout() and rebuilt in a further pass.
void Host::setProposedSize(std::optional<Size> size) {
    if (size == proposedSize_)
        return;
    proposedSize_ = size;
    layoutDirty_ = true;
    dirty_ = true;
    scheduleRender();
}

void Host::setSafeAreaTop(double top) {
    if (top == safeAreaTop_)
        return;
    safeAreaTop_ = top;
    layoutDirty_ = true;
    dirty_ = true;
    scheduleRender();
}

// Brings the tree up to date first, then measures it with no proposed size. The safe area is added
// because layout places content below it: content 120 high under a top of 28 gives 148.
Size Host::fittingSize() {
    renderIfNeeded();
    Size s = measureRetained(tree_, {});
    return {s.width, s.height + safeAreaTop_};
}

void Host::setBaseEnvironment(std::function<void(Environment&)> apply) {
    baseEnvironment_ = std::move(apply);
    // Dropping the cached environment makes expandRoot() build a new one. Its new address also
    // defeats the pointer comparison in expandContent(), so components that depend on it are not
    // kept from the last render.
    rootEnvironment_.reset();
    invalidate();
}
// No render is needed here: the closures in the root environment read the stored action when they
// are called, so a replacement takes effect at once.
void Host::setDismissAction(std::function<void()> action) {
    dismissAction_ = std::move(action);
}
void Host::setOpenURLAction(std::function<bool(const std::string&)> action) {
    openURLAction_ = std::move(action);
}
void Host::setUnhandledKeyAction(std::function<bool(const appkit::Event&)> action) {
    unhandledKey_ = std::move(action);
}

// Asks for a rebuild from the root. Use markDirty() when the change is confined to one node that
// can rebuild in place.
void Host::invalidate() {
    if (tornDown_)
        return;
    fullRender_ = true;
    dirty_ = true;
    scheduleRender();
}

// Remembers which animation, if any, the change was made under. Several animated changes before
// one render share a single slot, so the latest animation wins.
void Host::stateDidChange(const std::string& identity) {
    if (auto a = currentAnimation()) {
        pendingAnimation_ = a;
    } else {
        unanimatedChanges_ = true;
    }
    markDirty(identity);
}

// Queues one identity for expandDirty(), once however often it changes. Called while a render is
// running, it still records the identity; scheduleRender() then does nothing, and the running pass
// loop or the end of renderPass() picks it up.
void Host::markDirty(const std::string& identity) {
    if (tornDown_)
        return;
    if (!isDirtyIdentity(identity))
        dirtyIdentities_.push_back(identity);
    dirty_ = true;
    scheduleRender();
}

bool Host::isDirtyIdentity(const std::string& identity) const {
    return std::find(dirtyIdentities_.begin(), dirtyIdentities_.end(), identity) !=
           dirtyIdentities_.end();
}

// Climbs from the node towards the root and marks the nearest one, itself included, that can
// rebuild in place. An unknown identity, or a path without such a node, falls back to a full
// render.
void Host::invalidateAround(const std::string& identity) {
    for (const Node* n = node(identity); n; n = parentOf(*n)) {
        if (rebuildsInPlace(*n)) {
            markDirty(n->identity);
            return;
        }
    }
    invalidate();
}

// Keeps each box once, in the order of first writes. A second entry would make render() swap the
// same box twice in one sweep and so undo the first swap.
void Host::noteAnimatedWrite(std::shared_ptr<detail::StateBoxBase> box) {
    if (std::find(animatedBoxes_.begin(), animatedBoxes_.end(), box) == animatedBoxes_.end()) {
        animatedBoxes_.push_back(std::move(box));
    }
}

// Posts at most one render at a time. When it returns early, dirty_ stays set, so the work is
// still there for a later renderIfNeeded(); that is also how a host without a main loop gets
// rendered.
void Host::scheduleRender() {
    if (renderPosted_ || tornDown_ || rendering_ || actionDepth_ > 0)
        return;
    MainLoop* loop = MainLoop::current();
    if (!loop)
        return;
    renderPosted_ = true;
    // The closure holds the host weakly, so a queued render does not prolong its life.
    std::weak_ptr<Host> weak = weak_from_this();
    loop->post([weak] {
        if (auto h = weak.lock()) {
            // Cleared before rendering, since renderPass() may call scheduleRender() at its end
            // and a flag still set would swallow that request.
            h->renderPosted_ = false;
            h->renderIfNeeded();
        }
    });
}

bool Host::renderIfNeeded() {
    if (!dirty_ || rendering_ || actionDepth_ > 0 || tornDown_)
        return false;
    render();
    return true;
}

// Creates the record and an empty slot on first use. The caller gets a reference and can fill the
// slot in place.
std::shared_ptr<detail::StateBoxBase>& Host::stateSlot(const std::string& identity,
                                                       const std::string& key) {
    return records_[identity].state[key];
}

// Runs make() only when the key has no entry yet. A null result is stored too and counts as
// present, so make() is not tried again for it.
void Host::keepOnce(const std::string& identity, const std::string& key,
                    const std::function<std::shared_ptr<void>()>& make) {
    auto& kept = records_[identity].kept;
    if (!kept.count(key))
        kept[key] = make();
}

// Looks up with find() so that asking about an unknown identity or key does not create a record;
// both cases give null.
std::shared_ptr<void> Host::kept(const std::string& identity, const std::string& key) const {
    auto r = records_.find(identity);
    if (r == records_.end())
        return nullptr;
    auto k = r->second.kept.find(key);
    return k == r->second.kept.end() ? nullptr : k->second;
}

// Holds one request; a later call before the next layout replaces it. The target is looked up in
// afterLayout(), because the offset depends on rectangles that layout has to produce first.
void Host::requestScroll(const std::string& id, std::optional<UnitPoint> anchor) {
    scrollRequest_ = std::make_pair(id, anchor);
    layoutDirty_ = true;
    dirty_ = true;
    scheduleRender();
}

// MARK: Rendering

void Host::render() {
    // Keeps the host alive to the end of the render, even if code called on the way releases the
    // last outside reference.
    auto self = shared_from_this();
    if (!animatedBoxes_.empty()) {
        // First the changes made outside the animation, as their own render.
        auto boxes = std::move(animatedBoxes_);
        animatedBoxes_.clear();
        // Puts the values from before the animated writes back for one pass, so other pending
        // changes are rendered on their own first. The second swap below restores the new values,
        // and the boxes are marked dirty for the animated pass.
        for (auto& b : boxes)
            b->swapPreAnimation();
        auto animation = pendingAnimation_;
        // Taken away so that the first pass runs without an animation, then handed back for the
        // second one.
        pendingAnimation_.reset();
        renderPass();
        for (auto& b : boxes) {
            b->swapPreAnimation();
            b->dropPreAnimation();
            markDirty(b->identity);
        }
        // The first pass may have ended with the host torn down, in which case there is nothing
        // left to animate.
        if (tornDown_)
            return;
        pendingAnimation_ = animation;
    }
    unanimatedChanges_ = false;
    renderPass();
}

// Builds and lays out until nothing asks for more, then reports the result. While rendering_ is
// set, changes are recorded but no render is posted; what is left over at the end is scheduled as
// a new one.
void Host::renderPass() {
    rendering_ = true;
    dirty_ = false;
    lastAnimation_ = pendingAnimation_;
    pendingAnimation_.reset();

    Expansion ex;
    // Four passes are the limit, so a size and a body that keep changing each other cannot loop
    // forever. A typical case takes two: pass 0 builds a geometry reader for size zero and lays it
    // out at 300 by 200, pass 1 rebuilds it for that size, layout confirms it and the loop ends.
    for (int pass = 0; pass < 4; ++pass) {
        bool built = false;
        if (fullRender_) {
            expandRoot(ex);
            built = true;
        }
        // What changed inside subtrees the root's render kept.
        if (!dirtyIdentities_.empty())
            built = expandDirty(ex) || built;
        if (built || layoutDirty_)
            layout();
        // Cleared before afterLayout(), which sets it again when it moves a scroll view.
        layoutDirty_ = false;
        // A geometry reader built for another size, or a scroll request, asks for another pass.
        if (!afterLayout() && dirtyIdentities_.empty() && !fullRender_)
            break;
    }
    keepScrollOffsets();
    ++renderCount_;
    announce(ex);
    if (!tornDown_) {
        syncFocus(ex);
        updateTimelines();
    }
    // Must be cleared before scheduleRender(), which returns at once while a render is in
    // progress.
    rendering_ = false;
    dirty_ = fullRender_ || layoutDirty_ || !dirtyIdentities_.empty();
    if (dirty_)
        scheduleRender();
}

void Host::expandRoot(Expansion& ex) {
    fullRender_ = false;
    // The environment object is reused between full renders. Environments are compared by address
    // further down, so a new object each time would prevent components from being kept.
    if (!rootEnvironment_) {
        auto env = std::make_shared<Environment>();
        // The environment is owned by the host, so closures holding the host strongly would form a
        // cycle and keep it from being freed.
        std::weak_ptr<Host> weak = weak_from_this();
        env->dismiss = [weak] {
            if (auto h = weak.lock(); h && h->dismissAction_) {
                // Called through a copy, so an action that replaces dismissAction_ does not
                // destroy the function while it runs.
                auto action = h->dismissAction_;
                action();
            }
        };
        env->openURL = [weak](const std::string& url) {
            auto h = weak.lock();
            return h && h->openURLAction_ ? h->openURLAction_(url) : false;
        };
        if (baseEnvironment_)
            baseEnvironment_(*env);
        rootEnvironment_ = std::move(env);
    }
    index_->clear();
    tables_->clear();
    Node desc = rootDescription_;
    std::string identity = childIdentity("", desc, 0);
    // The old tree serves as a match only when the root has the same identity. A root of another
    // kind or with another explicit id starts afresh, and the old tree is forgotten below.
    Node* old = tree_.identity == identity ? &tree_ : nullptr;
    Node root = expand(std::move(desc), std::move(identity), rootEnvironment_, old, ex);
    if (!tree_.identity.empty() && !(tree_.renderFlags & kConsumed))
        forgetVanished(tree_, ex);
    tree_ = std::move(root);
    // Learned only after the move into tree_, because the index holds pointers to nodes and these
    // must refer to their final place.
    learnSubtree(tree_, nullptr, true);
    ex.regions.insert(ex.regions.begin(), tree_.identity);
}

// Rebuilds dirty nodes one at a time, shortest identity first. A descendant's identity extends its
// ancestor's, as "/A#0/B#0" extends "/A#0", so ancestors come first. Returns whether anything was
// built.
bool Host::expandDirty(Expansion& ex) {
    bool any = false;
    // The guard bounds bodies that keep marking nodes dirty. Identities still queued after it stay
    // in the list for the next pass or render.
    for (int guard = 0; !dirtyIdentities_.empty() && guard < 10000; ++guard) {
        // Outer components first: building them may build the inner ones too.
        auto it = std::min_element(
            dirtyIdentities_.begin(), dirtyIdentities_.end(),
            [](const std::string& a, const std::string& b) { return a.size() < b.size(); });
        std::string identity = std::move(*it);
        dirtyIdentities_.erase(it);
        const NodeIndex::Entry* e = index_->find(identity);
        if (!e)
            continue;  // gone since it changed
        if (!rebuildsInPlace(*e->node)) {
            // A node that cannot be rebuilt on its own is handled by building from the root. Other
            // queued identities remain and are dealt with in the next pass.
            expandRoot(ex);
            return true;
        }
        reexpandInPlace(*e->node, ex);
        any = true;
    }
    return any;
}

// Rebuilds the body and presentations of one node while the node itself keeps its address,
// modifiers and environment. The old body is matched against the new one, so state further down
// survives when the identities agree.
void Host::reexpandInPlace(Node& n, Expansion& ex) {
    forgetSubtree(n, false);
    std::vector<Node> oldChildren = std::move(n.children);
    // Stands in for the old node when presentations are matched. It carries only what
    // expandPresentations() reads from an old node: the presented containers.
    Node oldShell;
    oldShell.identity = n.identity;
    oldShell.presented = std::move(n.presented);
    n.children.clear();
    n.presented.clear();
    Node desc = buildBody(n);
    Node* oldBody = oldChildren.empty() ? nullptr : &oldChildren[0];
    std::string identity = childIdentity(n.identity, desc, 0);
    // The new body is of another kind, component type or explicit id, so it cannot continue the
    // old one.
    if (oldBody && oldBody->identity != identity) {
        forgetVanished(*oldBody, ex);
        oldBody = nullptr;
    }
    n.children.push_back(
        expand(std::move(desc), std::move(identity), n.resolved.environment, oldBody, ex));
    expandPresentations(n, &oldShell, ex);
    learnSubtree(n, parentOf(n), false);
    invalidateLayoutUpwards(&n);
    ex.regions.push_back(n.identity);
}

// Produces the unexpanded child description of a node that computes its content; the caller
// expands it. A node without a body function gets an empty node, so the callers can rely on one
// child.
Node Host::buildBody(Node& n) {
    switch (n.kind) {
        case NodeKind::component: {
            ++evaluations_;
            // Removed before the body runs: a change made by the body itself then queues the
            // component again instead of being lost. It also spares an inner component a second
            // build after its ancestor has just built it.
            std::erase(dirtyIdentities_, n.identity);
            Scope scope(shared_from_this(), n.identity, n.resolved.environment);
            if (n.componentBody)
                return n.componentBody(n.componentValue.get(), scope);
            return n.body ? n.body(scope) : Empty();
        }
        case NodeKind::geometryReader: {
            // The size comes from the previous layout. On the first build there is none, so the
            // body sees a zero size until afterLayout() stores the real one.
            Size s = records_[n.identity].geometrySize.value_or(Size{});
            return n.geometryBody ? n.geometryBody(s) : Empty();
        }
        case NodeKind::timeline: {
            auto& r = records_[n.identity];
            Date now = wallNow();
            // The start is fixed at the first build and kept in the record, so rebuilding an
            // animation timeline does not restart it. Other schedule kinds keep the start they
            // came with.
            if (!r.timelineStart)
                r.timelineStart = now;
            TimelineSchedule s = n.schedule;
            if (s.kind == TimelineSchedule::Kind::animation)
                s.start = *r.timelineStart;
            return n.timelineBody ? n.timelineBody(TimelineContext{s.entryAt(now)}) : Empty();
        }
        default:
            return Empty();
    }
}

namespace {

// Searches from the back, so with several ids on one node the one written last counts.
const std::string* explicitIdOf(const Node& n) {
    for (auto it = n.modifiers.rbegin(); it != n.modifiers.rend(); ++it) {
        if (auto* id = std::get_if<mod::Id>(&*it))
            return &id->value;
    }
    return nullptr;
}

// Writes one path segment. An explicit id gives "@id" without a position, so such a child keeps
// its identity when it moves among its siblings; otherwise the name and position are used, as in
// "Row#2" for a component Row at index 2.
void appendSegment(std::string& out, const Node& child, std::size_t index) {
    if (const std::string* id = explicitIdOf(child)) {
        out += '@';
        out += *id;
        return;
    }
    out += child.kind == NodeKind::component ? std::string_view(child.typeName)
                                             : std::string_view(nodeKindName(child.kind));
    out += '#';
    // Enough for the 20 digits of the largest 64-bit index, so the conversion cannot run out of
    // room.
    char digits[24];
    auto r = std::to_chars(digits, digits + sizeof digits, index);
    out.append(digits, r.ptr);
}

std::string childIdentity(const std::string& parent, const Node& child, std::size_t index) {
    std::string out = parent;
    out += '/';
    appendSegment(out, child, index);
    return out;
}

/// Finds the last render's node of an identity among the old children, by position first.
class OldChildren {
  public:
    explicit OldChildren(Node* old) : old_(old) {}
    Node* find(std::size_t position, const std::string& identity) {
        if (!old_)
            return nullptr;
        auto& kids = old_->children;
        // The usual case, an unmoved child, is settled by position without building the table.
        if (position < kids.size() && kids[position].identity == identity &&
            !(kids[position].renderFlags & kConsumed)) {
            return &kids[position];
        }
        if (!byIdentity_) {
            // Built on the first miss. Its keys are views into the old nodes' identity strings, so
            // from here on those strings must not be moved from; canTakeIdentities() reports this.
            byIdentity_.emplace();
            for (Node& k : kids)
                byIdentity_->emplace(std::string_view(k.identity), &k);
        }
        auto it = byIdentity_->find(identity);
        if (it == byIdentity_->end() || (it->second->renderFlags & kConsumed))
            return nullptr;
        return it->second;
    }
    /// Whether identities may be taken over from the old nodes (not once a table points at them).
    bool canTakeIdentities() const { return !byIdentity_; }

  private:
    Node* old_;
    std::optional<std::unordered_map<std::string_view, Node*>> byIdentity_;
};

}  // namespace

// Returns a shared environment wherever nothing differs: the parent's own when no modifier affects
// it, or the old node's when it inherited the same object and has the same modifiers. Keeping the
// address equal matters, since expandContent() compares environments by pointer.
std::shared_ptr<const Environment> Host::environmentFor(
    const Node& n, const std::shared_ptr<const Environment>& parent, const Node* old) const {
    if (std::none_of(n.modifiers.begin(), n.modifiers.end(), affectsEnvironment))
        return parent;
    if (old && old->resolved.environment && old->resolved.inherited == parent &&
        sameEnvironmentModifiers(n, *old)) {
        return old->resolved.environment;
    }
    auto env = std::make_shared<Environment>(*parent);
    // Outer modifiers first, so the innermost (written first) wins.
    for (auto it = n.modifiers.rbegin(); it != n.modifiers.rend(); ++it)
        applyEnvironment(*it, *env);
    return env;
}

// Turns one description into a retained node, with its subtree, against the matching old node if
// there is one. The old node is used up: its children may be moved out, and it must not be matched
// again.
Node Host::expand(Node n, std::string identity, const std::shared_ptr<const Environment>& env,
                  Node* old, Expansion& ex) {
    n.identity = std::move(identity);
    if (old) {
        // A node first built in an earlier pass stays fresh when a later pass matches it, so it is
        // not mistaken for one that existed before.
        n.renderFlags = (old->renderFlags & kFresh) ? kFresh : kMatched;
        old->renderFlags |= kConsumed;
    } else {
        n.renderFlags = kFresh;
    }
    n.placed = false;
    n.excluded = false;
    n.layoutCache.clear();
    n.resolved.inherited = env;
    n.resolved.environment = environmentFor(n, env, old);
    n.resolved.isEnabled = n.resolved.environment->isEnabled;
    n.resolved.isHidden = n.resolved.environment->isHidden;

    expandContent(n, old, ex);
    expandDecorations(n, old, ex);
    n.presented.clear();
    expandPresentations(n, old, ex);
    return n;
}

void Host::expandContent(Node& n, Node* old, Expansion& ex) {
    const Environment& env = *n.resolved.environment;
    switch (n.kind) {
        case NodeKind::component: {
            // A component is kept without running its body when the same body function, an equal
            // value and the same environment object meet and its own state is not dirty. Without a
            // componentEqual function it is built again each time it gets here. Dirty components
            // deeper inside do not prevent keeping; expandDirty() rebuilds them afterwards.
            bool keep = old && old->kind == NodeKind::component && n.componentEqual &&
                        old->componentBody == n.componentBody && old->componentValue &&
                        old->resolved.environment == n.resolved.environment &&
                        old->children.size() == 1 && !isDirtyIdentity(n.identity) &&
                        n.componentEqual(old->componentValue.get(), n.componentValue.get());
            if (keep) {
                n.children = std::move(old->children);
                Node& body = n.children[0];
                // Kept whole, unless this render already built it (then it is announced).
                if (!(body.renderFlags & (kFresh | kMatched)))
                    body.renderFlags |= kReused;
                return;
            }
            n.children.clear();
            n.children.push_back(buildBody(n));
            break;
        }
        case NodeKind::geometryReader:
        case NodeKind::timeline:
            n.children.clear();
            n.children.push_back(buildBody(n));
            break;
        case NodeKind::button:
            if (env.buttonStyle && env.buttonStyle->makeBody && !n.children.empty()) {
                // The button counts as pressed only while the pointer is also inside it, so
                // dragging out shows the normal look again.
                ButtonConfiguration config{pressed_ == n.identity && pressedInside_, env.isEnabled,
                                           n.buttonRole};
                Node body = env.buttonStyle->makeBody(std::move(n.children[0]), config);
                n.children.clear();
                n.children.push_back(std::move(body));
                n.styledBody = true;
            }
            // Holds the style's name for a button. This does not disturb its identity, because
            // appendSegment() uses typeName for components only.
            n.typeName = n.resolved.buttonStyle();
            break;
        case NodeKind::toggle:
            if (env.toggleStyle && env.toggleStyle->makeBody) {
                Binding<bool> b = n.boolBinding;
                // The toggle action reads the binding when it is called, so it flips the current
                // value rather than the one seen during this build.
                ToggleConfiguration config{b.get(), env.isEnabled, [b] { b.set(!b.get()); }};
                Node label = n.children.empty() ? Empty() : std::move(n.children[0]);
                Node body = env.toggleStyle->makeBody(std::move(label), config);
                n.children.clear();
                n.children.push_back(std::move(body));
                n.styledBody = true;
            }
            n.typeName = n.resolved.toggleStyle();
            break;
        case NodeKind::scroll:
            // A new description knows nothing of the scroll position, so it is restored from the
            // record that keepScrollOffsets() maintains.
            n.scrollOffset = records_[n.identity].scrollOffset;
            break;
        case NodeKind::symbol: {
            auto registry = SymbolRegistry::current();
            // Without a registry availability is unknown, and the symbol is not reported as
            // missing.
            n.symbolMissing = registry && !registry->isAvailable(n.symbol);
            break;
        }
        default:
            break;
    }
    expandChildren(n, old, ex);
}

// Gives the children their identities, pairs them with old ones and expands them in order. Old
// children that no new child claimed are forgotten at the end, once the matching is complete.
void Host::expandChildren(Node& n, Node* old, Expansion& ex) {
    std::size_t count = n.children.size();
    if (count == 0) {
        if (old) {
            for (Node& o : old->children)
                forgetVanished(o, ex);
        }
        return;
    }
    // Explicit ids may repeat among siblings: the repeats get "~2", "~3", … (rarely needed).
    std::optional<std::unordered_map<std::string, int>> repeats;
    {
        std::vector<std::string_view> ids;
        for (const Node& c : n.children) {
            if (const std::string* id = explicitIdOf(c))
                ids.emplace_back(*id);
        }
        if (ids.size() > 1) {
            std::sort(ids.begin(), ids.end());
            if (std::adjacent_find(ids.begin(), ids.end()) != ids.end())
                repeats.emplace();
        }
    }
    OldChildren olds(old);
    const std::shared_ptr<const Environment>& env = n.resolved.environment;
    std::string identity;
    for (std::size_t i = 0; i < count; ++i) {
        identity.assign(n.identity);
        identity += '/';
        appendSegment(identity, n.children[i], i);
        if (repeats && explicitIdOf(n.children[i])) {
            // Counts by identity before the suffix is added. Ids a, b, a become "@a", "@b" and
            // "@a~2", so the first holder keeps the plain form.
            int& seen = (*repeats)[identity];
            if (++seen > 1)
                identity += fmt::format("~{}", seen);
        }
        Node* o = olds.find(i, identity);
        // Reuses the old node's string to avoid a copy, but only while no lookup table views it.
        std::string own = o && olds.canTakeIdentities() ? std::move(o->identity) : identity;
        n.children[i] = expand(std::move(n.children[i]), std::move(own), env, o, ex);
    }
    if (old) {
        for (Node& o : old->children) {
            if (!(o.renderFlags & kConsumed))
                forgetVanished(o, ex);
        }
    }
}

// Expands backgrounds first and then overlays, whatever order they were written in, so an overlay
// written before a background still gets the later number.
void Host::expandDecorations(Node& n, Node* old, Expansion& ex) {
    std::vector<Node*> olds;
    if (old) {
        forEachDecoration(*old, false, [&](Node& d) { olds.push_back(&d); });
        forEachDecoration(*old, true, [&](Node& d) { olds.push_back(&d); });
    }
    std::size_t k = 0;
    auto build = [&](std::shared_ptr<Node>& content) {
        std::string identity = n.identity + "/";
        // Decorations live under the same parent path as children. Numbering from 1000 keeps them
        // apart from children at lower positions: the first gets #1000, the next #1001.
        appendSegment(identity, *content, 1000 + k++);
        Node* o = nullptr;
        for (Node* candidate : olds) {
            if (candidate->identity == identity && !(candidate->renderFlags & kConsumed))
                o = candidate;
        }
        // The content is held by shared_ptr and may also belong to another copy of the
        // description. It is moved from only by a sole owner; otherwise a copy is expanded and a
        // new node replaces the pointer, leaving the shared one as it was.
        Node desc = content.use_count() == 1 ? std::move(*content) : *content;
        Node built = expand(std::move(desc), std::move(identity), n.resolved.environment, o, ex);
        if (content.use_count() == 1) {
            *content = std::move(built);
        } else {
            content = std::make_shared<Node>(std::move(built));
        }
    };
    for (auto& m : n.modifiers) {
        if (auto* b = std::get_if<mod::Background>(&m); b && b->content)
            build(b->content);
    }
    for (auto& m : n.modifiers) {
        if (auto* o = std::get_if<mod::Overlay>(&m); o && o->content)
            build(o->content);
    }
    for (Node* o : olds) {
        if (!(o->renderFlags & kConsumed))
            forgetVanished(*o, ex);
    }
}

// Builds the open menu and the shown sheets, popovers and alerts of a node into n.presented,
// matching them with the old node's. Those no longer shown are left unconsumed and forgotten at
// the end.
void Host::expandPresentations(Node& n, Node* old, Expansion& ex) {
    auto oldOf = [&](const std::string& identity) -> Node* {
        if (!old)
            return nullptr;
        for (Node& p : old->presented) {
            if (p.identity == identity && !(p.renderFlags & kConsumed))
                return &p;
        }
        return nullptr;
    };
    // A presentation inherits the owner's environment but not its disabled or hidden state, so a
    // sheet opened from a disabled control stays usable.
    auto inner = [&]() {
        auto e = std::make_shared<Environment>(*n.resolved.environment);
        e->isEnabled = true;
        e->isHidden = false;
        return e;
    };
    // A presentation's container, with its content built over the old container's.
    auto present = [&](NodeKind kind, const std::string& segment,
                       std::shared_ptr<const Environment> env, std::vector<Node> content,
                       std::string text, std::string detail, Binding<bool> isPresented) {
        Node c(kind);
        c.text = std::move(text);
        c.detail = std::move(detail);
        c.children = std::move(content);
        c.boolBinding = std::move(isPresented);  // what closing it sets to false
        std::string identity = n.identity + "/" + segment;
        Node* o = oldOf(identity);
        // Containers are built afresh each time; their content is matched like any children.
        Node built = expand(std::move(c), std::move(identity), env, o, ex);
        n.presented.push_back(std::move(built));
    };

    if (openMenu_ == n.identity) {
        std::vector<Node> items;
        if (openMenuIsContext_) {
            if (auto* cm = n.modifier<mod::ContextMenu>(); cm && cm->items)
                items = cm->items();
        } else if (n.kind == NodeKind::menu) {
            items = n.itemsBuilder ? n.itemsBuilder() : n.items;
        }
        present(NodeKind::contextMenu, openMenuIsContext_ ? "contextMenu" : "menu", inner(),
                std::move(items), openMenuIsContext_ ? "context menu" : n.text, {}, {});
        if (openMenuIsContext_)
            n.presented.back().anchor = contextMenuAt_;
    }

    // One counter serves sheets, popovers and alerts, and it advances for closed ones too. With a
    // sheet followed by an alert, the alert is "alert#1" whether or not the sheet is open, so
    // opening one does not change another's identity.
    std::size_t k = 0;
    for (auto& m : n.modifiers) {
        if (auto* s = std::get_if<mod::Sheet>(&m)) {
            std::size_t index = k++;
            if (!s->isPresented.get() || !s->content)
                continue;
            std::string segment = fmt::format("sheet#{}", index);
            // The content's id becomes part of the identity, as in "sheet#0:42". When the id
            // changes while the sheet is open, the sheet is built as a new one and does not
            // inherit the old content's state.
            if (s->contentId)
                segment += ":" + s->contentId();
            auto e = inner();
            Binding<bool> presented = s->isPresented;
            auto onDismiss = s->onDismiss;
            // The closure has its own copies of the binding and handler. The binding is set to
            // false first, so onDismiss runs with the sheet already marked closed.
            e->dismiss = [presented, onDismiss] {
                presented.set(false);
                if (onDismiss)
                    onDismiss();
            };
            std::vector<Node> content;
            content.push_back(s->content());
            present(NodeKind::sheet, segment, std::move(e), std::move(content), {}, {},
                    s->isPresented);
        } else if (auto* p = std::get_if<mod::Popover>(&m)) {
            std::size_t index = k++;
            if (!p->isPresented.get() || !p->content)
                continue;
            auto e = inner();
            Binding<bool> presented = p->isPresented;
            e->dismiss = [presented] { presented.set(false); };
            std::vector<Node> content;
            content.push_back(p->content());
            present(NodeKind::popover, fmt::format("popover#{}", index), std::move(e),
                    std::move(content), edgeName(p->arrowEdge), {}, p->isPresented);
        } else if (auto* a = std::get_if<mod::Alert>(&m)) {
            std::size_t index = k++;
            if (!a->isPresented.get())
                continue;
            Binding<bool> presented = a->isPresented;
            auto e = inner();
            e->dismiss = [presented] { presented.set(false); };
            std::vector<Node> actions = a->actions ? a->actions() : std::vector<Node>{};
            bool anyButton = false;
            for (auto& act : actions) {
                // Only direct buttons are wrapped and counted. An alert without one gets an OK
                // button below, so it can be closed.
                if (act.kind != NodeKind::button)
                    continue;
                anyButton = true;
                // Every button of an alert also closes it.
                auto action = act.action;
                // The button's own action runs before the alert is marked closed, the reverse of a
                // sheet's onDismiss.
                act.action = [action, presented] {
                    if (action)
                        action();
                    presented.set(false);
                };
            }
            if (!anyButton)
                actions.push_back(Button("OK", [presented] { presented.set(false); }));
            present(NodeKind::alert, fmt::format("alert#{}", index), std::move(e),
                    std::move(actions), a->title, a->message, a->isPresented);
        }
    }
    if (old) {
        for (Node& p : old->presented) {
            if (!(p.renderFlags & kConsumed))
                forgetVanished(p, ex);
        }
    }
}

// MARK: Layout and its follow-up

void Host::layout() {
    layoutRetainedTree(tree_, proposedSize_, safeAreaTop_);
    // Presentations are placed within the area below the safe area: 800 by 600 with a top of 28
    // gives a rectangle at y 28 with height 572. The height stops at zero when the safe area is
    // taller than the proposal. Without a proposed size the laid-out tree sets the bounds.
    Rect root = proposedSize_ ? Rect{0, safeAreaTop_, proposedSize_->width,
                                     std::max(0.0, proposedSize_->height - safeAreaTop_)}
                              : tree_.rect;
    // Outer presentations first: an inner one stands where its owner ended up.
    auto& shown = tables_->presentations;
    std::stable_sort(shown.begin(), shown.end(), [](const Node* a, const Node* b) {
        return a->identity.size() < b->identity.size();
    });
    for (Node* p : shown) {
        if (Node* owner = parentOf(*p))
            placePresentation(*owner, *p, root);
    }
}

// Handles what can be known only once rectangles exist: sizes for geometry readers and the pending
// scroll request. Returns true when another pass is needed to show the effect.
bool Host::afterLayout() {
    bool again = false;
    for (Node* g : tables_->geometryReaders) {
        auto& r = records_[g->identity];
        // A reader with no stored size differs from any size, even zero, so it is rebuilt once
        // after its first layout.
        if (r.geometrySize != g->contentRect.size) {
            r.geometrySize = g->contentRect.size;
            markDirty(g->identity);
            again = true;
        }
    }
    if (scrollRequest_) {
        // Plain locals: the search lambda below captures the target (clang 14 cannot capture
        // structured bindings).
        const std::string target = scrollRequest_->first;
        const std::optional<UnitPoint> anchor = scrollRequest_->second;
        // Dropped before the search, so a target that is not in the tree ends the request instead
        // of being retried in each pass.
        scrollRequest_.reset();
        std::vector<Node*> chain;
        // Searches depth first and leaves the path from the root to the first match in chain. It
        // follows children only, so targets inside decorations or presentations are not found.
        std::function<bool(Node&)> findTarget = [&](Node& n) {
            chain.push_back(&n);
            if (n.explicitId() == target)
                return true;
            for (Node& c : n.children) {
                if (findTarget(c))
                    return true;
            }
            chain.pop_back();
            return false;
        };
        if (findTarget(tree_)) {
            const Node* t = chain.back();
            // Walks from the target back to the root and moves just the nearest scroll view, which
            // may be the target itself.
            for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
                Node* s = *it;
                if (s->kind != NodeKind::scroll || s->children.empty())
                    continue;
                const Node& content = s->children[0];
                UnitPoint a = anchor.value_or(UnitPoint::top());
                Point off;
                if (s->axis == Axis::vertical) {
                    // Lines up the anchor point of the target with the same point of the viewport.
                    // A target 400 below the content's top and 40 high, in a viewport 200 high
                    // with anchor 0.5, gives 400 + 20 - 100 = 320. Measuring from the content's
                    // own top cancels the current scroll offset.
                    off.y = (t->rect.minY() - content.rect.minY()) + a.y * t->rect.height() -
                            a.y * s->contentRect.height();
                } else {
                    off.x = (t->rect.minX() - content.rect.minX()) + a.x * t->rect.width() -
                            a.x * s->contentRect.width();
                }
                // Stored in both places: the next pass may only lay out, which uses the node's
                // value, while a later rebuild takes it from the record.
                records_[s->identity].scrollOffset = off;
                s->scrollOffset = off;
                invalidateLayoutUpwards(s);
                layoutDirty_ = true;
                again = true;
                break;
            }
        }
    }
    return again;
}

// Runs after the last pass, so an offset requested beyond the content's end is replaced in the
// record by the one layout allowed.
void Host::keepScrollOffsets() {
    // Keep the clamped offsets the layout settled on.
    for (Node* s : tables_->scrolls)
        records_[s->identity].scrollOffset = s->scrollOffset;
}

}  // namespace tovelin::platform::ui
