/*
 * Turns a described node tree into a live one and keeps it current. Changes mark the host dirty
 * and post one render to the main loop; a render expands the description into nodes with
 * identities, lays them out, swaps the tree in, and then reconciles it with the old one. State,
 * tasks, scroll offsets and watched values live in `records_` under a node's identity, so they
 * last exactly as long as that identity stays in the tree. Everything runs on one thread, with
 * flags holding renders back during a render, an action or after teardown.
 */
#include "platform/ui/Host.h"

#include "platform/ui/HostInternal.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "platform/appkit/Pasteboard.h"
#include "platform/foundation/Symbol.h"
#include "platform/runtime/MainLoop.h"
#include "platform/ui/Layout.h"

namespace tovelin::platform::ui {

namespace {
// A stack because calls nest; an entry may be nullopt, which switches animation off for an inner
// body.
std::vector<std::optional<Animation>> gAnimationStack;  // withAnimation, main thread
}  // namespace

using namespace detail;

// MARK: - State, scope, animation

void detail::StateBoxBase::changed() const {
    // The box holds its host weakly, so a write after the host is gone has no effect on rendering.
    if (auto h = host.lock())
        h->stateDidChange();
}

// The value from before an animated write matters only when plain changes are also waiting:
// render() then shows those first, in a pass of their own.
bool detail::keepsPreAnimation(const StateBoxBase& box) {
    if (!currentAnimation())
        return false;
    auto h = box.host.lock();
    return h && h->hasUnanimatedChanges();
}

void detail::noteAnimatedWrite(std::shared_ptr<StateBoxBase> box) {
    if (auto h = box->host.lock())
        h->noteAnimatedWrite(std::move(box));
}

Scope::Scope(std::shared_ptr<Host> host, std::string identity, Environment environment)
    : host_(std::move(host)),
      identity_(std::move(identity)),
      environment_(std::move(environment)) {}

// Answers a callable in either case, so callers need not test it for being empty.
std::function<void()> Scope::dismiss() const {
    if (environment_.dismiss)
        return environment_.dismiss;
    return [] {};
}

std::function<void()> Scope::invalidator() const {
    // Held weakly, because the closure ends up in subscriptions that the host's own records keep;
    // a shared pointer there would be a cycle.
    std::weak_ptr<Host> weak = host_;
    return [weak] {
        if (auto h = weak.lock())
            h->invalidate();
    };
}

void Scope::observe(const ObservableObject& object) {
    // Runs on each render of the component, but the key holds the object's address, so only the
    // first call subscribes. The subscription stays in the record until the identity leaves the
    // tree.
    keepOnce("observe:" + addressKey(&object), [&] {
        auto invalidate = invalidator();
        return std::make_shared<Subscription>(
            object.objectWillChange().subscribe([invalidate] { invalidate(); }));
    });
}

namespace {
/// A notification observer whose handler each render replaces.
struct Receiver {
    // Behind a pointer so that a render can swap the handler while the observer registered once
    // stays in place.
    std::shared_ptr<NotificationHandler> handler = std::make_shared<NotificationHandler>();
    ObserverToken token;
};
}  // namespace

void Scope::onReceive(const std::string& name, NotificationHandler handler, const void* object) {
    std::string key = "onReceive:" + name + ":" + addressKey(object);
    std::shared_ptr<Receiver> receiver;
    keepOnce(key, [&] {
        auto r = std::make_shared<Receiver>();
        std::weak_ptr<NotificationHandler> weak = r->handler;
        r->token = NotificationCenter::defaultCenter().addObserver(
            name, object, NotificationQueue::main, [weak](const Notification& n) {
                auto h = weak.lock();
                if (h && *h) {
                    // Copied before the call, so a replacement of `*h` while the handler runs does
                    // not destroy the closure being executed.
                    auto call = *h;
                    call(n);
                }
            });
        return r;
    });
    // Fetched from the record rather than from the lambda above, which runs only on the first
    // render; later renders need the existing receiver in order to replace its handler.
    receiver = std::static_pointer_cast<Receiver>(host_->kept(identity_, key));
    if (receiver)
        *receiver->handler = std::move(handler);
}

void Scope::keepOnce(const std::string& key, const std::function<std::shared_ptr<void>()>& make) {
    host_->keepOnce(identity_, key, make);
}

std::shared_ptr<detail::StateBoxBase>& Scope::stateSlot(const std::string& key) {
    return host_->stateSlot(identity_, key);
}

std::string Scope::addressKey(const void* p) {
    return fmt::format("{}", p);
}

void ScrollProxy::scrollTo(const std::string& id, std::optional<UnitPoint> anchor) const {
    if (auto h = host_.lock())
        h->requestScroll(id, anchor);
}

// The animation is in force only while `body` runs. A change that `body` posts for later is made
// after the pop and does not see it.
void withAnimation(std::optional<Animation> animation, const std::function<void()>& body) {
    gAnimationStack.push_back(animation);
    body();
    gAnimationStack.pop_back();
}

std::optional<Animation> currentAnimation() {
    if (gAnimationStack.empty())
        return std::nullopt;
    return gAnimationStack.back();
}

// MARK: - Host

struct Host::Expansion {
    // Identities handed out so far in one expansion. Each pass starts a new set, or every node
    // would look like a duplicate of itself.
    std::unordered_set<std::string> identities;
};

Host::Host() = default;

std::shared_ptr<Host> Host::make(Node root) {
    std::shared_ptr<Host> h(new Host());
    h->rootDescription_ = std::move(root);
    h->dirty_ = true;
    // Not done in the constructor: scheduleRender calls weak_from_this, which yields nothing until
    // a shared pointer owns the host.
    h->scheduleRender();
    return h;
}

// Cancels tasks but runs no disappear actions; those run in reconcile and teardown.
Host::~Host() {
    for (auto& [id, r] : records_)
        cancelTasks(r);
}

void Host::setRoot(Node root) {
    rootDescription_ = std::move(root);
    invalidate();
}

void Host::setProposedSize(std::optional<Size> size) {
    if (size == proposedSize_)
        return;
    proposedSize_ = size;
    invalidate();
}

Size Host::fittingSize() {
    // Renders pending changes first, so the measurement does not come from an outdated tree.
    renderIfNeeded();
    return measureNode(tree_, {});
}

void Host::setBaseEnvironment(std::function<void(Environment&)> apply) {
    baseEnvironment_ = std::move(apply);
    // These values are read during expansion, so a render is needed. The actions set below are
    // looked up when called, so they need none.
    invalidate();
}
void Host::setDismissAction(std::function<void()> action) {
    dismissAction_ = std::move(action);
}
void Host::setOpenURLAction(std::function<bool(const std::string&)> action) {
    openURLAction_ = std::move(action);
}
void Host::setUnhandledKeyAction(std::function<bool(const appkit::Event&)> action) {
    unhandledKey_ = std::move(action);
}

bool Host::paste() {
    if (!focused_)
        return false;
    const Node* f = node(*focused_);
    if (!f || (f->kind != NodeKind::textField && f->kind != NodeKind::textEditor) ||
        !f->resolved.isEnabled) {
        return false;
    }
    auto text = appkit::Pasteboard::general()->string();
    if (!text)
        return false;
    // Copied out because `f` points into the tree, which a render replaces; the action must not
    // rely on that node.
    Binding<std::string> b = f->stringBinding;
    std::string chars = *text;
    runAction(appkit::Event::key(appkit::EventType::keyDown, appkit::keycode::v, "v",
                                 appkit::ModifierFlags::command),
              [b, chars] { b.set(b.get() + chars); });
    return true;
}

void Host::invalidate() {
    if (tornDown_)
        return;
    // Set even when scheduleRender declines, so the change is not lost: renderPass checks the flag
    // at its end, and renderIfNeeded picks it up otherwise.
    dirty_ = true;
    scheduleRender();
}

// Sorts changes by whether they happen inside withAnimation. The last animation wins, and a plain
// change raises the flag keepsPreAnimation asks about.
void Host::stateDidChange() {
    if (auto a = currentAnimation()) {
        pendingAnimation_ = a;
    } else {
        unanimatedChanges_ = true;
    }
    invalidate();
}

void Host::noteAnimatedWrite(std::shared_ptr<detail::StateBoxBase> box) {
    // A box listed twice would be swapped twice in a row by render(), which would undo the first
    // swap.
    if (std::find(animatedBoxes_.begin(), animatedBoxes_.end(), box) == animatedBoxes_.end()) {
        animatedBoxes_.push_back(std::move(box));
    }
}

void Host::scheduleRender() {
    // At most one render is waiting, however many changes arrive. Without a main loop nothing is
    // posted, and the host stays dirty until someone calls renderIfNeeded.
    if (renderPosted_ || tornDown_ || rendering_ || actionDepth_ > 0)
        return;
    MainLoop* loop = MainLoop::current();
    if (!loop)
        return;
    renderPosted_ = true;
    std::weak_ptr<Host> weak = weak_from_this();
    loop->post([weak] {
        if (auto h = weak.lock()) {
            // Cleared before rendering; otherwise the scheduleRender at the end of renderPass
            // would think a render is still posted and drop changes made meanwhile.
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

// The pointer leads into `tree_` and is good only until the next render or teardown.
const Node* Host::node(const std::string& identity) const {
    auto it = index_.find(identity);
    return it == index_.end() ? nullptr : it->second;
}

// Climbs from the node through `parent_` and reverses, so the root comes first. An unknown
// identity gives an empty path.
std::vector<const Node*> Host::path(const std::string& identity) const {
    std::vector<const Node*> out;
    std::optional<std::string> id = identity;
    while (id) {
        const Node* n = node(*id);
        if (!n)
            return {};
        out.push_back(n);
        auto p = parent_.find(*id);
        id = p == parent_.end() ? std::nullopt : std::optional(p->second);
    }
    std::reverse(out.begin(), out.end());
    return out;
}

std::size_t Host::runningTaskCount() const {
    std::size_t n = 0;
    for (auto& [id, r] : records_) {
        for (auto& t : r.tasks)
            n += t.cancel ? 1 : 0;
    }
    return n;
}

void Host::cancelTasks(Record& r) {
    for (auto& t : r.tasks) {
        if (t.cancel)
            t.cancel();
        // Emptied so that a second call does not cancel again, and so runningTaskCount no longer
        // counts the slot.
        t.cancel = nullptr;
    }
}

std::shared_ptr<detail::StateBoxBase>& Host::stateSlot(const std::string& identity,
                                                       const std::string& key) {
    // Creates the record and the slot on first use. If the identity does not reach the final tree,
    // reconcile erases the record again.
    return records_[identity].state[key];
}

void Host::keepOnce(const std::string& identity, const std::string& key,
                    const std::function<std::shared_ptr<void>()>& make) {
    auto& kept = records_[identity].kept;
    if (!kept.count(key))
        kept[key] = make();
}

std::shared_ptr<void> Host::kept(const std::string& identity, const std::string& key) const {
    auto r = records_.find(identity);
    if (r == records_.end())
        return nullptr;
    auto k = r->second.kept.find(key);
    return k == r->second.kept.end() ? nullptr : k->second;
}

void Host::requestScroll(const std::string& id, std::optional<UnitPoint> anchor) {
    // Stored rather than carried out, since the target's position is known only after layout. A
    // newer request replaces one still waiting.
    scrollRequest_ = std::make_pair(id, anchor);
    invalidate();
}

// MARK: Rendering

void Host::render() {
    // Actions run during the render may release the last outside reference; this keeps the host
    // alive until the end.
    auto self = shared_from_this();
    if (!animatedBoxes_.empty()) {
        // First the changes made outside the animation, as their own render.
        auto boxes = std::move(animatedBoxes_);
        // A moved-from vector has no guaranteed content, so it is emptied explicitly before new
        // boxes are noted.
        animatedBoxes_.clear();
        for (auto& b : boxes)
            b->swapPreAnimation();
        // Set aside so the first pass runs without animation. If a box goes to 1 plainly and then
        // to 2 inside withAnimation, this pass shows 1 at once and the second one animates to 2.
        auto animation = pendingAnimation_;
        pendingAnimation_.reset();
        renderPass();
        for (auto& b : boxes) {
            b->swapPreAnimation();
            b->dropPreAnimation();
        }
        // A disappear, appear or change action in the first pass may have torn the host down.
        if (tornDown_)
            return;
        pendingAnimation_ = animation;
    }
    unanimatedChanges_ = false;
    renderPass();
}

void Host::renderPass() {
    rendering_ = true;
    // Cleared at the start, not the end, so a state write made while bodies or actions run marks
    // the host dirty again.
    dirty_ = false;
    lastAnimation_ = pendingAnimation_;
    pendingAnimation_.reset();

    Node tree;
    // A pass can reveal a new size for a geometry reader, and its new content can in turn resize a
    // reader inside it. The bound stops layouts that do not settle.
    for (int pass = 0; pass < 4; ++pass) {
        Expansion ex;
        tree = expandRoot(ex);
        layoutTree(tree, proposedSize_);
        bool again = false;
        // A geometry reader built from a size other than the one it got is built again.
        forEach(tree, [&](const Node& n, const Node*) {
            if (n.kind != NodeKind::geometryReader)
                return;
            auto& r = records_[n.identity];
            // `expand` builds the reader from this stored size. The first pass builds with 0 × 0;
            // if layout gives 300 × 200, that is stored, the second pass builds with it, and the
            // sizes agree.
            if (r.geometrySize != n.contentRect.size) {
                r.geometrySize = n.contentRect.size;
                again = true;
            }
        });
        if (scrollRequest_) {
            // Plain locals: the search lambda below captures the target (clang 14 cannot capture
            // structured bindings).
            const std::string target = scrollRequest_->first;
            const std::optional<UnitPoint> anchor = scrollRequest_->second;
            // Taken off before the search, so a request for an id not in the tree is dropped
            // instead of repeating on every render.
            scrollRequest_.reset();
            std::vector<const Node*> chain;
            std::function<bool(const Node&)> findTarget = [&](const Node& n) {
                // Holds the way from the root to the current node: a failed branch is popped
                // again, and on success the target is last.
                chain.push_back(&n);
                if (n.explicitId() == target)
                    return true;
                for (const Node& c : n.children) {
                    if (findTarget(c))
                        return true;
                }
                chain.pop_back();
                return false;
            };
            if (findTarget(tree)) {
                const Node* t = chain.back();
                // Walks outwards from the target, so the innermost scroll view moves and the ones
                // around it stay.
                for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
                    const Node* s = *it;
                    if (s->kind != NodeKind::scroll || s->children.empty())
                        continue;
                    const Node& content = s->children[0];
                    UnitPoint a = anchor.value_or(UnitPoint::top());
                    Point off;
                    if (s->axis == Axis::vertical) {
                        // Lines up the same fraction of target and viewport. A target 500 down and
                        // 40 high in a 200 high viewport gives 500 + 20 - 100 = 420 with a.y at
                        // 0.5, and 500 with a.y at 0.
                        off.y = (t->rect.minY() - content.rect.minY()) + a.y * t->rect.height() -
                                a.y * s->contentRect.height();
                    } else {
                        off.x = (t->rect.minX() - content.rect.minX()) + a.x * t->rect.width() -
                                a.x * s->contentRect.width();
                    }
                    // Written to the record, where `expand` reads it in the next pass; that pass
                    // lays the content out at the new offset.
                    records_[s->identity].scrollOffset = off;
                    again = true;
                    break;
                }
            }
        }
        if (!again)
            break;
    }
    // Keep the clamped offsets the layout settled on.
    forEach(tree, [&](const Node& n, const Node*) {
        if (n.kind == NodeKind::scroll)
            records_[n.identity].scrollOffset = n.scrollOffset;
    });

    // The old tree must live until reconcile returns, as it works with pointers to its nodes.
    Node old = std::move(tree_);
    tree_ = std::move(tree);
    index_.clear();
    parent_.clear();
    forEach(tree_, [&](const Node& n, const Node* parent) {
        // Points into `tree_`, so the index is built only after the new tree has moved to its
        // final place.
        index_[n.identity] = &n;
        if (parent)
            parent_[n.identity] = parent->identity;
    });
    ++renderCount_;
    reconcile(old);
    if (!tornDown_)
        syncFocus();
    rendering_ = false;
    // scheduleRender refuses while `rendering_` is set, so changes made during the pass are
    // scheduled here.
    if (dirty_)
        scheduleRender();
}

Node Host::expandRoot(Expansion& ex) {
    Environment env;
    std::weak_ptr<Host> weak = weak_from_this();
    // The closures find the host weakly and look up its action when called, so they stay valid
    // across renders and respect an action set later.
    env.dismiss = [weak] {
        if (auto h = weak.lock(); h && h->dismissAction_) {
            // Copied so that the action may replace `dismissAction_` while it runs.
            auto action = h->dismissAction_;
            action();
        }
    };
    env.openURL = [weak](const std::string& url) {
        auto h = weak.lock();
        return h && h->openURLAction_ ? h->openURLAction_(url) : false;
    };
    // Comes after the defaults, so the base environment can override them, and before expansion,
    // so every node inherits it.
    if (baseEnvironment_)
        baseEnvironment_(env);
    return expand(rootDescription_, "", 0, std::move(env), ex);
}

namespace {
// Collects the hidden state while one node's modifiers are applied; `expand` passes it down
// through the "$hidden" entry of `env.values`.
struct Inherited {
    bool hidden = false;
};

void applyEnvironment(const mod::Modifier& m, Environment& env, Inherited& inh) {
    if (auto* f = std::get_if<mod::FontMod>(&m)) {
        env.font = f->font;
    } else if (auto* fg = std::get_if<mod::Foreground>(&m)) {
        env.foreground = fg->paint;
    } else if (auto* t = std::get_if<mod::Tint>(&m)) {
        env.tint = t->paint;
    } else if (auto* d = std::get_if<mod::Disabled>(&m)) {
        if (d->disabled)
            env.isEnabled = false;
    } else if (std::holds_alternative<mod::Hidden>(m)) {
        inh.hidden = true;
    } else if (auto* cs = std::get_if<mod::ControlSizeMod>(&m)) {
        env.controlSize = cs->size;
    } else if (auto* e = std::get_if<mod::EnvironmentMod>(&m)) {
        if (e->apply)
            e->apply(env);
    } else if (auto* bs = std::get_if<mod::ButtonStyleMod>(&m)) {
        env.buttonStyle = std::make_shared<const ButtonStyle>(bs->style);
    } else if (auto* ts = std::get_if<mod::ToggleStyleMod>(&m)) {
        env.toggleStyle = std::make_shared<const ToggleStyle>(ts->style);
    } else if (auto* st = std::get_if<mod::Style>(&m)) {
        env.styles[st->category] = st->name;
    } else if (auto* ll = std::get_if<mod::LineLimit>(&m)) {
        env.lineLimit = ll->lines;
    }
}
}  // namespace

// Gives the node its identity, applies its modifiers to its own copy of the environment, builds
// the content that its kind calls for, and then expands children, decorations and presentations.
// Taking `env` by value confines the changes to this subtree.
Node Host::expand(Node n, const std::string& parent, std::size_t index, Environment env,
                  Expansion& ex) {
    std::string segment;
    if (auto id = n.explicitId()) {
        // A node with an explicit id keeps its identity, and so its state, when siblings are
        // reordered. Without one, the kind and position decide, so a move to another index makes
        // it a new node.
        segment = "@" + *id;
    } else {
        segment = fmt::format(
            "{}#{}", n.kind == NodeKind::component ? n.typeName : nodeKindName(n.kind), index);
    }
    std::string identity = parent + "/" + segment;
    // Identities key the records and the index, so they must be unique. A second sibling with id
    // "a" becomes "@a~2", a third "@a~3".
    for (int dup = 2; ex.identities.count(identity); ++dup) {
        identity = fmt::format("{}/{}~{}", parent, segment, dup);
    }
    ex.identities.insert(identity);
    n.identity = identity;

    // Outer modifiers first, so the innermost (written first) wins.
    Inherited inh;
    inh.hidden = env.values.count("$hidden") != 0;
    for (auto it = n.modifiers.rbegin(); it != n.modifiers.rend(); ++it)
        applyEnvironment(*it, env, inh);
    // Written only when hidden, because a write to the shared map copies it if another environment
    // holds it.
    if (inh.hidden)
        env.values["$hidden"] = true;

    // A copy on the node of what it inherited, so later code such as `paste` can read the values
    // without an environment.
    Resolved& r = n.resolved;
    r.font = env.font;
    r.foreground = env.foreground;
    r.tint = env.tint;
    r.isEnabled = env.isEnabled;
    r.isHidden = inh.hidden;
    r.colorScheme = env.colorScheme;
    r.controlSize = env.controlSize;
    r.buttonStyle = env.buttonStyle ? env.buttonStyle->name : "automatic";
    r.toggleStyle = env.toggleStyle ? env.toggleStyle->name : "automatic";
    r.styles = env.styles;
    r.lineLimit = env.lineLimit;
    r.labelsHidden = env.labelsHidden;

    switch (n.kind) {
        case NodeKind::component: {
            Scope scope(shared_from_this(), identity, env);
            // Runs on every pass. Without a body the component still gets one child, an Empty.
            Node body = n.body ? n.body(scope) : Empty();
            n.children.clear();
            n.children.push_back(std::move(body));
            break;
        }
        case NodeKind::geometryReader: {
            // Zero until a layout has given the reader a size; renderPass then builds it again
            // with the real one.
            Size s = records_[identity].geometrySize.value_or(Size{});
            n.children.clear();
            if (n.geometryBody)
                n.children.push_back(n.geometryBody(s));
            break;
        }
        case NodeKind::button:
            // A custom style takes the button's first child as its label and its answer becomes
            // the only child; `styledBody` marks that. A style without `makeBody` leaves the
            // children alone and only supplies the name.
            if (env.buttonStyle && env.buttonStyle->makeBody && !n.children.empty()) {
                ButtonConfiguration config{pressed_ == identity, env.isEnabled, n.buttonRole};
                Node body = env.buttonStyle->makeBody(std::move(n.children[0]), config);
                n.children.clear();
                n.children.push_back(std::move(body));
                n.styledBody = true;
            }
            n.typeName = r.buttonStyle;
            break;
        case NodeKind::toggle:
            if (env.toggleStyle && env.toggleStyle->makeBody) {
                Binding<bool> b = n.boolBinding;
                // The current value goes in for drawing, but the toggle closure reads the binding
                // again when called, so it flips the value as it then stands.
                ToggleConfiguration config{b.get(), env.isEnabled, [b] { b.set(!b.get()); }};
                Node label = n.children.empty() ? Empty() : std::move(n.children[0]);
                Node body = env.toggleStyle->makeBody(std::move(label), config);
                n.children.clear();
                n.children.push_back(std::move(body));
                n.styledBody = true;
            }
            n.typeName = r.toggleStyle;
            break;
        case NodeKind::scroll:
            n.scrollOffset = records_[identity].scrollOffset;
            break;
        case NodeKind::symbol: {
            auto registry = SymbolRegistry::current();
            // Without a registry nothing can be checked, so the symbol is not reported missing.
            n.symbolMissing = registry && !registry->isAvailable(n.symbol);
            break;
        }
        default:
            break;
    }

    for (std::size_t i = 0; i < n.children.size(); ++i) {
        // Comes after the switch so that children just made by bodies and styles are expanded too.
        // Each child gets its own copy of `env`.
        n.children[i] = expand(std::move(n.children[i]), identity, i, env, ex);
    }
    std::size_t decoration = 0;
    for (auto& m : n.modifiers) {
        if (auto* b = std::get_if<mod::Background>(&m); b && b->content) {
            // Works on a copy: the content is shared with the description, which has to stay
            // unexpanded for the next render.
            Node c = *b->content;
            // Decorations count from 1000 so that an unnamed background does not take the identity
            // of a child of the same kind at index 0.
            c = expand(std::move(c), identity, 1000 + decoration++, env, ex);
            b->content = std::make_shared<Node>(std::move(c));
        } else if (auto* o = std::get_if<mod::Overlay>(&m); o && o->content) {
            Node c = *o->content;
            c = expand(std::move(c), identity, 1000 + decoration++, env, ex);
            o->content = std::make_shared<Node>(std::move(c));
        }
    }
    n.presented.clear();
    expandPresentations(n, env, ex);
    return n;
}

void Host::expandPresentations(Node& n, const Environment& env, Expansion& ex) {
    const std::string& identity = n.identity;
    auto container = [&](NodeKind kind, const std::string& segment) {
        Node c(kind);
        c.identity = identity + "/" + segment;
        ex.identities.insert(c.identity);
        c.resolved = n.resolved;
        // Presented content does not inherit a disabled or hidden owner: a sheet opened from a
        // disabled view still works. `inner` below resets the same for the subtree.
        c.resolved.isEnabled = true;
        c.resolved.isHidden = false;
        return c;
    };
    Environment inner = env;
    inner.isEnabled = true;
    inner.values.erase("$hidden");

    if (openMenu_ == identity) {
        std::vector<Node> items;
        if (openMenuIsContext_) {
            if (auto* cm = n.modifier<mod::ContextMenu>(); cm && cm->items)
                items = *cm->items;
        } else if (n.kind == NodeKind::menu) {
            items = n.items;
        }
        Node menu = container(NodeKind::contextMenu, openMenuIsContext_ ? "contextMenu" : "menu");
        menu.text = openMenuIsContext_ ? "context menu" : n.text;
        for (std::size_t i = 0; i < items.size(); ++i) {
            menu.children.push_back(expand(std::move(items[i]), menu.identity, i, inner, ex));
        }
        n.presented.push_back(std::move(menu));
    }

    // Counts closed presentations as well, so identities do not shift when another opens. A
    // popover after a closed sheet is "popover#1" and keeps that name once the sheet opens.
    std::size_t k = 0;
    for (auto& m : n.modifiers) {
        if (auto* s = std::get_if<mod::Sheet>(&m)) {
            std::size_t index = k++;
            if (!s->isPresented.get() || !s->content)
                continue;
            std::string segment = fmt::format("sheet#{}", index);
            // When the content's id changes, so does the sheet's identity; reconcile then sees one
            // sheet vanish and another appear, with new state.
            if (s->contentId)
                segment += ":" + s->contentId();
            Node sheet = container(NodeKind::sheet, segment);
            Environment e = inner;
            Binding<bool> presented = s->isPresented;
            auto onDismiss = s->onDismiss;
            // The binding is set to false before `onDismiss` runs, so the callback already finds
            // the sheet closed.
            e.dismiss = [presented, onDismiss] {
                presented.set(false);
                if (onDismiss)
                    onDismiss();
            };
            sheet.children.push_back(expand(s->content(), sheet.identity, 0, e, ex));
            n.presented.push_back(std::move(sheet));
        } else if (auto* p = std::get_if<mod::Popover>(&m)) {
            std::size_t index = k++;
            if (!p->isPresented.get() || !p->content)
                continue;
            Node pop = container(NodeKind::popover, fmt::format("popover#{}", index));
            pop.text = edgeName(p->arrowEdge);
            Environment e = inner;
            Binding<bool> presented = p->isPresented;
            e.dismiss = [presented] { presented.set(false); };
            pop.children.push_back(expand(p->content(), pop.identity, 0, e, ex));
            n.presented.push_back(std::move(pop));
        } else if (auto* a = std::get_if<mod::Alert>(&m)) {
            std::size_t index = k++;
            if (!a->isPresented.get())
                continue;
            Node alert = container(NodeKind::alert, fmt::format("alert#{}", index));
            alert.text = a->title;
            alert.detail = a->message;
            Binding<bool> presented = a->isPresented;
            Environment e = inner;
            e.dismiss = [presented] { presented.set(false); };
            std::vector<Node> actions = a->actions ? a->actions() : std::vector<Node>{};
            bool anyButton = false;
            for (auto& act : actions) {
                if (act.kind != NodeKind::button)
                    continue;
                anyButton = true;
                // Every button of an alert also closes it.
                auto action = act.action;
                // The button's own action runs first and the alert closes afterwards, so the
                // action still sees it presented.
                act.action = [action, presented] {
                    if (action)
                        action();
                    presented.set(false);
                };
            }
            // Without a button the alert would offer no way to close it, so one is added after
            // whatever other nodes `actions` gave.
            if (!anyButton) {
                actions.push_back(Button("OK", [presented] { presented.set(false); }));
            }
            for (std::size_t i = 0; i < actions.size(); ++i) {
                alert.children.push_back(expand(std::move(actions[i]), alert.identity, i, e, ex));
            }
            n.presented.push_back(std::move(alert));
        }
    }
}

// Compares the trees by identity and runs what follows from it in a fixed order: vanished nodes
// disappear, their records go, then new nodes appear, tasks start and watched values are compared.
// Any action may tear the host down, which destroys the nodes pointed to, so each call is followed
// by a check.
void Host::reconcile(const Node& oldTree) {
    std::vector<const Node*> oldNodes, newNodes;
    forEach(oldTree, [&](const Node& n, const Node*) {
        // Before the first render the old tree is a blank node without an identity; it must not
        // count as having vanished.
        if (!n.identity.empty())
            oldNodes.push_back(&n);
    });
    forEach(tree_, [&](const Node& n, const Node*) { newNodes.push_back(&n); });
    std::unordered_set<std::string> oldIds, newIds;
    for (auto* n : oldNodes)
        oldIds.insert(n->identity);
    for (auto* n : newNodes)
        newIds.insert(n->identity);

    // Identities that vanished: disappear, tasks cancelled, state, focus and hover dropped.
    for (const Node* n : oldNodes) {
        if (newIds.count(n->identity))
            continue;
        if (auto* t = n->modifier<mod::TransitionMod>()) {
            transitions_.push_back(
                {n->identity, false, t->transition.forInsertion(false), lastAnimation_});
        }
        for (auto* d : n->allModifiers<mod::OnDisappear>()) {
            auto action = d->action;
            if (action)
                action();
            if (tornDown_)
                return;
        }
        hovered_.erase(n->identity);
        if (dropTarget_ == n->identity)
            dropTarget_.reset();
        if (pressed_ == n->identity)
            pressed_.reset();
    }
    // Comes after the disappear actions, so those still find their state. Going through the
    // records rather than the old nodes also removes those made in a layout pass whose nodes did
    // not reach the final tree.
    for (auto it = records_.begin(); it != records_.end();) {
        if (!newIds.count(it->first)) {
            cancelTasks(it->second);
            it = records_.erase(it);
        } else {
            ++it;
        }
    }
    if (openMenu_ && !newIds.count(*openMenu_))
        openMenu_.reset();

    // New identities appear and start their tasks; the others compare their watched values.
    for (const Node* n : newNodes) {
        bool inserted = !oldIds.count(n->identity);
        // Modifiers have no names of their own, so task and change slots are matched by position
        // in these lists.
        auto changes = n->allModifiers<mod::OnChange>();
        auto tasks = n->allModifiers<mod::TaskMod>();
        if (inserted) {
            if (auto* t = n->modifier<mod::TransitionMod>()) {
                transitions_.push_back(
                    {n->identity, true, t->transition.forInsertion(true), lastAnimation_});
            }
            for (auto* a : n->allModifiers<mod::OnAppear>()) {
                auto action = a->action;
                if (action)
                    action();
                if (tornDown_)
                    return;
            }
        }
        if (changes.empty() && tasks.empty())
            continue;
        auto found = records_.find(n->identity);
        if (found == records_.end())
            found = records_.emplace(n->identity, Record{}).first;
        // Copied because the record is looked up again by this name below.
        std::string identity = n->identity;
        {
            Record& r = found->second;
            // Grows only, so running tasks keep their slots.
            if (r.tasks.size() < tasks.size())
                r.tasks.resize(tasks.size());
            for (std::size_t i = 0; i < tasks.size(); ++i) {
                TaskSlot& slot = r.tasks[i];
                bool restart = false;
                // A task starts when its node is new, or restarts when its id changes: going from
                // 1 to 2 cancels the old one and starts another, while an equal id leaves it
                // running.
                if (!slot.cancel && inserted) {
                    restart = true;
                } else if (slot.cancel && tasks[i]->equal && slot.id.has_value() &&
                           !tasks[i]->equal(slot.id, tasks[i]->id)) {
                    slot.cancel();
                    slot.cancel = nullptr;
                    restart = true;
                }
                if (restart && tasks[i]->start) {
                    slot.cancel = tasks[i]->start();
                    slot.id = tasks[i]->id;
                }
            }
        }
        // Actions are gathered first and run after the block, since one may tear the host down and
        // clear the records that `r` and `last` refer to.
        std::vector<std::function<void()>> fire;
        {
            Record& r = records_[identity];
            bool fresh = r.lastChangeValues.size() < changes.size();
            if (fresh)
                r.lastChangeValues.resize(changes.size());
            for (std::size_t i = 0; i < changes.size(); ++i) {
                const mod::OnChange& c = *changes[i];
                std::any& last = r.lastChangeValues[i];
                // First sight of this value: it is stored, and the action fires only if `initial`
                // is set, with the same value as old and new.
                if (!last.has_value()) {
                    last = c.value;
                    if (c.initial && c.action) {
                        auto action = c.action;
                        auto v = c.value;
                        fire.push_back([action, v] { action(v, v); });
                    }
                    continue;
                }
                // Without a comparison function a change cannot be told, so nothing fires.
                if (!c.equal || c.equal(last, c.value))
                    continue;
                auto action = c.action;
                auto oldValue = last;
                auto newValue = c.value;
                // Updated before the action runs. A step from 3 to 4 fires once with (3, 4), and
                // the next render compares 4 with 4.
                last = c.value;
                if (action)
                    fire.push_back([action, oldValue, newValue] { action(oldValue, newValue); });
            }
        }
        for (auto& f : fire) {
            f();
            if (tornDown_)
                return;
        }
    }
}

// Brings focus in line with the bindings after a render. A binding that is true pulls focus to its
// node, the first in tree order winning; a focused node whose own binding is false loses it; a
// focused node without a binding keeps it.
void Host::syncFocus() {
    if (focused_ && !node(*focused_))
        focused_.reset();
    std::optional<std::string> wanted;
    bool focusedHasBinding = false;
    forEach(tree_, [&](const Node& n, const Node*) {
        auto* f = n.modifier<mod::Focused>();
        if (!f)
            return;
        if (focused_ == n.identity)
            focusedHasBinding = true;
        if (!wanted && f->isFocused.get())
            wanted = n.identity;
    });
    if (wanted && wanted != focused_) {
        focused_ = wanted;
    } else if (!wanted && focused_ && focusedHasBinding) {
        focused_.reset();
    }
}

void Host::teardown() {
    if (tornDown_)
        return;
    auto self = shared_from_this();
    // Collected as copies before anything runs, so the calls below do not depend on the tree.
    std::vector<std::function<void()>> actions;
    forEach(tree_, [&](const Node& n, const Node*) {
        for (auto* d : n.allModifiers<mod::OnDisappear>()) {
            if (d->action)
                actions.push_back(d->action);
        }
    });
    // Set before tasks are cancelled and actions run, so state they write schedules no further
    // render; a nested call returns at once.
    tornDown_ = true;
    for (auto& [id, r] : records_)
        cancelTasks(r);
    for (auto& a : actions)
        a();
    // Cleared only after the actions, which may still look up nodes or state. The index and parent
    // maps go together with the tree they describe.
    records_.clear();
    index_.clear();
    parent_.clear();
    tree_ = Node();
    focused_.reset();
    hovered_.clear();
    openMenu_.reset();
    pressed_.reset();
    dragSource_.reset();
    dropTarget_.reset();
}

}  // namespace tovelin::platform::ui
