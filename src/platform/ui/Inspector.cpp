/*
 * Finds views in a host's tree and acts on them as a user would. A Query holds the criteria,
 * matches() collects the nodes that meet them in visiting order, and a NodeRef keeps the host and
 * the identity of one result. It looks the node up again when used, so it can outlive renders that
 * rebuild the tree. A search without a result gives a NodeRef with an empty identity: its readers
 * see an empty node, and its actions fail with a message naming the query. Pending changes are
 * rendered before the tree is read.
 */
#include "platform/ui/Inspector.h"

#include <fmt/format.h>

#include <functional>

namespace tovelin::platform::ui {

namespace {

// Stands in for a node that doesn't exist, so node() can return a reference and the readers need
// no test of their own. It lives as long as the program, so that reference stays valid.
const Node kMissing;

Error notFound(const std::string& what) {
    return makeError("ui", static_cast<int>(InputRefusal::notFound), "no view matching " + what);
}

/// Visits like the host: modifier contents, children, presentations; not the candidates a
/// first-that-fits did not choose.
void visit(const Node& n, const std::function<void(const Node&)>& f) {
    // Leaves out everything below the excluded node as well.
    if (n.excluded)
        return;
    f(n);
    // Backgrounds are visited before the children and overlays after them. The numbering of
    // matches follows this order, so changing it changes what nth() picks.
    for (auto& m : n.modifiers) {
        if (auto* b = std::get_if<mod::Background>(&m); b && b->content)
            visit(*b->content, f);
    }
    for (const Node& c : n.children)
        visit(c, f);
    for (auto& m : n.modifiers) {
        if (auto* o = std::get_if<mod::Overlay>(&m); o && o->content)
            visit(*o->content, f);
    }
    for (const Node& p : n.presented)
        visit(p, f);
}

// Returns the matches without applying the query's own index, which is left to the callers. A
// container is resolved first, by the same rules, and its index is applied here.
std::vector<const Node*> matches(const Node& root, const Query& q, bool includeRoot) {
    std::vector<const Node*> scopes;
    if (q.container) {
        for (const Node* outer : matches(root, *q.container, includeRoot))
            scopes.push_back(outer);
        // Narrows the search to one container. With three matches and index 1 the second is kept;
        // with index 3 none is, and the result is empty.
        if (scopes.size() > q.container->index) {
            scopes = {scopes[q.container->index]};
        } else {
            scopes.clear();
        }
    } else {
        scopes.push_back(&root);
    }
    std::vector<const Node*> out;
    for (const Node* scope : scopes) {
        visit(*scope, [&](const Node& n) {
            // A search from a NodeRef leaves out the node it starts from, while one from the
            // Inspector may return the root.
            if (&n == scope && !includeRoot && !q.container)
                return;
            // A container is where the search happens and is not a result itself.
            if (&n == scope && q.container)
                return;
            if (q.matches(n))
                out.push_back(&n);
        });
    }
    return out;
}

std::string quoted(const std::string& s) {
    return "\"" + s + "\"";
}

}  // namespace

// MARK: - Queries

Query Query::withText(std::string t) const {
    // This and its siblings change a copy, so a base query can be kept and refined in several
    // ways.
    Query q = *this;
    q.text = std::move(t);
    return q;
}
Query Query::withKind(NodeKind k) const {
    Query q = *this;
    q.kind = k;
    return q;
}
Query Query::withLabel(std::string l) const {
    Query q = *this;
    q.label = std::move(l);
    return q;
}
Query Query::withSymbol(std::string s) const {
    Query q = *this;
    q.symbol = std::move(s);
    return q;
}
Query Query::withType(std::string t) const {
    Query q = *this;
    q.type = std::move(t);
    return q;
}
Query Query::within(Query outer) const {
    Query q = *this;
    // Held by pointer because a Query can't contain another by value. An earlier container is
    // replaced, so nest by giving `outer` a container of its own.
    q.container = std::make_shared<Query>(std::move(outer));
    return q;
}
// Counts from 0: nth(1) is the second match.
Query Query::nth(std::size_t n) const {
    Query q = *this;
    q.index = n;
    return q;
}

// A criterion that isn't set lets any node pass, and those that are set must all hold. The index
// and the container are not looked at here, since they depend on other nodes.
bool Query::matches(const Node& n) const {
    if (kind && n.kind != *kind)
        return false;
    if (text && n.text != *text)
        return false;
    if (textContains && n.text.find(*textContains) == std::string::npos)
        return false;
    if (label) {
        // A node's own accessibility label decides when it has one. Otherwise its text content is
        // compared, except for a text node, which without a label doesn't match at all. So
        // label("Save") can find a control showing Save without also finding the text inside it.
        auto l = n.accessibilityLabelText();
        if (l ? *l != *label : (n.kind == NodeKind::text || n.textContent() != *label))
            return false;
    }
    if (identifier && n.testIdentifier() != identifier)
        return false;
    if (symbol && n.symbol != *symbol)
        return false;
    // Only component nodes can match by type name.
    if (type && !(n.kind == NodeKind::component && n.typeName == *type))
        return false;
    if (tooltip && n.tooltip() != tooltip)
        return false;
    if (id && n.explicitId() != id)
        return false;
    return true;
}

// Makes the wording used in error messages. by::text("OK").nth(1) reads: text "OK" (match 1).
std::string Query::describe() const {
    std::string s;
    auto add = [&s](const std::string& part) { s += (s.empty() ? "" : " ") + part; };
    if (kind)
        add(std::string("kind ") + nodeKindName(*kind));
    if (text)
        add("text " + quoted(*text));
    if (textContains)
        add("text containing " + quoted(*textContains));
    if (label)
        add("label " + quoted(*label));
    if (identifier)
        add("identifier " + quoted(*identifier));
    if (symbol)
        add("symbol " + quoted(*symbol));
    if (type)
        add("type " + *type);
    if (tooltip)
        add("tooltip " + quoted(*tooltip));
    if (id)
        add("id " + quoted(*id));
    // Index 0 is the default pick and is left out.
    if (index)
        add(fmt::format("(match {})", index));
    if (container)
        add("within [" + container->describe() + "]");
    return s;
}

namespace by {
// These functions start a query from one criterion; the with... methods, within() and nth() narrow
// it further.
Query text(std::string t) {
    Query q;
    q.text = std::move(t);
    return q;
}
Query textContains(std::string f) {
    Query q;
    q.textContains = std::move(f);
    return q;
}
Query label(std::string l) {
    Query q;
    q.label = std::move(l);
    return q;
}
// Sets `identifier`, which is compared with the test identifier. The view's explicit id is a
// separate criterion, set by explicitId().
Query id(std::string i) {
    Query q;
    q.identifier = std::move(i);
    return q;
}
Query kind(NodeKind k) {
    Query q;
    q.kind = k;
    return q;
}
Query symbol(std::string s) {
    Query q;
    q.symbol = std::move(s);
    return q;
}
Query type(std::string t) {
    Query q;
    q.type = std::move(t);
    return q;
}
Query tooltip(std::string t) {
    Query q;
    q.tooltip = std::move(t);
    return q;
}
Query explicitId(std::string i) {
    Query q;
    q.id = std::move(i);
    return q;
}
}  // namespace by

// MARK: - NodeRef

NodeRef::NodeRef(std::shared_ptr<Host> host, std::string identity, std::string query)
    : host_(std::move(host)), identity_(std::move(identity)), query_(std::move(query)) {}

bool NodeRef::exists() const {
    if (!host_ || identity_.empty())
        return false;
    // Rendering first means that a state change made just before is taken into account, and a view
    // it removed counts as gone.
    host_->renderIfNeeded();
    return host_->node(identity_) != nullptr;
}

// The reference points into the live tree, so don't hold it across an action or a render.
const Node& NodeRef::node() const {
    if (!exists())
        return kMissing;
    return *host_->node(identity_);
}

// For use after exists() has failed. An empty identity means the query found nothing at the time,
// while the last message is for a view that was found and has since left the tree.
Result<void> NodeRef::missing() const {
    if (!host_)
        return fail(notFound(query_));
    if (identity_.empty())
        return fail(notFound(query_));
    return fail(makeError("ui", static_cast<int>(InputRefusal::notFound),
                          "the view matching " + query_ + " is gone"));
}

NodeKind NodeRef::kind() const {
    return node().kind;
}
std::string NodeRef::text() const {
    return node().textContent();
}
std::string NodeRef::label() const {
    const Node& n = node();
    // The accessibility label wins; the text content is used when there is none.
    return n.accessibilityLabelText().value_or(n.textContent());
}
std::optional<std::string> NodeRef::tooltip() const {
    return node().tooltip();
}
std::optional<std::string> NodeRef::accessibilityValue() const {
    return node().accessibilityValueText();
}
std::optional<std::string> NodeRef::testId() const {
    return node().testIdentifier();
}
std::string NodeRef::symbol() const {
    return node().symbol;
}
bool NodeRef::isEnabled() const {
    // Testing exists() first makes a missing view read as not enabled, whatever the empty node's
    // own value is.
    return exists() && node().resolved.isEnabled;
}
bool NodeRef::isHidden() const {
    return exists() && node().resolved.isHidden;
}
bool NodeRef::isFocused() const {
    return exists() && host_->isFocused(identity_);
}
bool NodeRef::isHovered() const {
    return exists() && host_->isHovered(identity_);
}
bool NodeRef::isOn() const {
    return node().boolBinding.get();
}
std::string NodeRef::textValue() const {
    return node().stringBinding.get();
}
double NodeRef::numberValue() const {
    return node().numberBinding.get();
}
std::optional<std::string> NodeRef::selection() const {
    // The first option that says it is selected wins. Options without an isSelected function are
    // passed over.
    for (auto& o : node().options) {
        if (o.isSelected && o.isSelected())
            return o.title;
    }
    return std::nullopt;
}
std::vector<std::string> NodeRef::options() const {
    std::vector<std::string> out;
    for (auto& o : node().options)
        out.push_back(o.title);
    return out;
}
Rect NodeRef::frame() const {
    return node().rect;
}
Rect NodeRef::contentFrame() const {
    return node().contentRect;
}
Font NodeRef::font() const {
    return node().resolved.font();
}
std::optional<Paint> NodeRef::foreground() const {
    return node().resolved.foreground();
}
std::optional<AttributeValue> NodeRef::attribute(const std::string& key) const {
    return node().attributeValue(key);
}

// Direct children only, without decorations or presentations. They carry this node's query, so an
// error about a child names the query that found its parent.
std::vector<NodeRef> NodeRef::children() const {
    std::vector<NodeRef> out;
    for (const Node& c : node().children)
        out.emplace_back(host_, c.identity, query_);
    return out;
}

NodeRef NodeRef::find(const Query& q) const {
    if (!exists())
        return NodeRef(host_, "", q.describe() + " within " + query_);
    auto found = matches(node(), q, false);
    // With index 0 and no matches, 0 <= 0 holds and the result is a missing reference, so the
    // failure shows up when it is used.
    if (found.size() <= q.index)
        return NodeRef(host_, "", q.describe());
    return NodeRef(host_, found[q.index]->identity, q.describe());
}

std::vector<NodeRef> NodeRef::findAll(const Query& q) const {
    std::vector<NodeRef> out;
    if (!exists())
        return out;
    // The query's own index is ignored here, but an index on its container still applies.
    for (const Node* n : matches(node(), q, false))
        out.emplace_back(host_, n->identity, q.describe());
    return out;
}

std::string NodeRef::dump() const {
    return exists() ? dumpTree(node()) : std::string();
}

// Returns from the method that uses it, so it fits just those whose result is Result<void>.
// Methods with another result type test exists() themselves.
#define TOVELIN_REQUIRE_NODE() \
    if (!exists())             \
    return missing()

Result<void> NodeRef::press() const {
    TOVELIN_REQUIRE_NODE();
    return host_->press(identity_);
}
Result<void> NodeRef::pressDown() const {
    TOVELIN_REQUIRE_NODE();
    return host_->pressDown(identity_);
}
Result<void> NodeRef::release() const {
    // Doesn't ask for the node, because the view pressed may have left the tree since pressDown().
    // The host is all it needs.
    if (!host_)
        return missing();
    return host_->release();
}
Result<void> NodeRef::toggle() const {
    TOVELIN_REQUIRE_NODE();
    return host_->toggle(identity_);
}
Result<void> NodeRef::pick(const std::string& title) const {
    TOVELIN_REQUIRE_NODE();
    return host_->pick(identity_, title);
}
Result<void> NodeRef::setValue(double v) const {
    TOVELIN_REQUIRE_NODE();
    return host_->setValue(identity_, v);
}
Result<void> NodeRef::increment() const {
    TOVELIN_REQUIRE_NODE();
    return host_->step(identity_, 1);
}
Result<void> NodeRef::decrement() const {
    TOVELIN_REQUIRE_NODE();
    return host_->step(identity_, -1);
}
Result<void> NodeRef::setColor(Color c) const {
    TOVELIN_REQUIRE_NODE();
    return host_->setColor(identity_, std::move(c));
}
Result<void> NodeRef::focus() const {
    TOVELIN_REQUIRE_NODE();
    return host_->focus(identity_);
}
Result<void> NodeRef::type(const std::string& text) const {
    TOVELIN_REQUIRE_NODE();
    return host_->typeText(identity_, text);
}
Result<void> NodeRef::replaceText(const std::string& text) const {
    TOVELIN_REQUIRE_NODE();
    return host_->replaceText(identity_, text);
}
Result<void> NodeRef::submit() const {
    TOVELIN_REQUIRE_NODE();
    return host_->submit(identity_);
}
Result<void> NodeRef::hover() const {
    TOVELIN_REQUIRE_NODE();
    return host_->hover(identity_);
}
Result<void> NodeRef::openLink(const std::string& title) const {
    TOVELIN_REQUIRE_NODE();
    return host_->openLink(identity_, title);
}
Result<void> NodeRef::scroll(double dx, double dy) const {
    TOVELIN_REQUIRE_NODE();
    return host_->scroll(identity_, dx, dy);
}

// Opens the menu with a right click and leaves it open. When no menu opened, the list is empty
// rather than an error.
Result<std::vector<std::string>> NodeRef::contextMenuItems() const {
    if (!exists())
        return fail(missing().error());
    if (auto r = host_->rightClick(identity_); !r)
        return fail(r.error());
    // The menu's nodes are read from the tree, so it has to be rendered after the click.
    host_->renderIfNeeded();
    std::vector<std::string> titles;
    // The host says which node owns the open menu, as it need not be the one clicked.
    auto owner = host_->openMenuIdentity();
    const Node* o = owner ? host_->node(*owner) : nullptr;
    if (!o)
        return titles;
    for (auto& p : o->presented) {
        if (p.kind != NodeKind::contextMenu)
            continue;
        for (const Node& item : p.children) {
            // Dividers keep their place in the list as a dash, so positions match the menu.
            titles.push_back(item.kind == NodeKind::divider ? "—" : item.textContent());
        }
    }
    return titles;
}

Result<void> NodeRef::chooseFromContextMenu(const std::string& title) const {
    if (!exists())
        return missing();
    if (auto r = host_->rightClick(identity_); !r)
        return r;
    host_->renderIfNeeded();
    auto owner = host_->openMenuIdentity();
    const Node* o = owner ? host_->node(*owner) : nullptr;
    if (o) {
        for (auto& p : o->presented) {
            if (p.kind != NodeKind::contextMenu)
                continue;
            for (const Node& item : p.children) {
                // Takes the first direct item with exactly this title, passing over dividers.
                if (item.kind != NodeKind::divider && item.textContent() == title) {
                    return host_->press(item.identity);
                }
            }
        }
    }
    // Without a matching item the menu is closed again before failing, so it doesn't stay open for
    // the next action.
    host_->closeMenus();
    return fail(notFound("item " + quoted(title) + " in the context menu of " + query_));
}

Result<void> NodeRef::chooseFromMenu(const std::string& title) const {
    if (!exists())
        return missing();
    if (auto r = host_->openMenu(identity_); !r)
        return r;
    host_->renderIfNeeded();
    auto owner = host_->openMenuIdentity();
    const Node* o = owner ? host_->node(*owner) : nullptr;
    if (o) {
        for (auto& p : o->presented) {
            if (p.kind != NodeKind::contextMenu)
                continue;
            NodeRef menu(host_, p.identity, "menu");
            // Searches the whole menu for a node whose own text equals the title, not just its
            // direct items as chooseFromContextMenu does.
            NodeRef item = menu.find(by::text(title));
            if (item)
                return item.press();
        }
    }
    host_->closeMenus();
    return fail(notFound("item " + quoted(title) + " in the menu of " + query_));
}

// Goes through the same steps as a drag by hand: begin, move over the target, drop. The renders in
// between let the tree react to one step before the next. On success the value is what drop()
// reports.
Result<bool> NodeRef::dragOnto(const NodeRef& target) const {
    if (!exists())
        return fail(missing().error());
    if (!target.exists())
        return fail(target.missing().error());
    if (auto r = host_->beginDrag(identity_); !r)
        return fail(r.error());
    host_->renderIfNeeded();
    if (auto r = host_->dragOver(target.identity_); !r) {
        // Ends the drag when the target can't be reached, so no drag is left under way after the
        // error.
        host_->cancelDrag();
        return fail(r.error());
    }
    host_->renderIfNeeded();
    return host_->drop();
}

#undef TOVELIN_REQUIRE_NODE

// MARK: - Inspector

Inspector::Inspector(std::shared_ptr<Host> host) : host_(std::move(host)) {}

// Brings the tree up to date. The host is used without a test here, so an Inspector needs one that
// isn't null.
void Inspector::flush() const {
    host_->renderIfNeeded();
}

NodeRef Inspector::root() const {
    flush();
    return NodeRef(host_, host_->tree().identity, "the root");
}

NodeRef Inspector::find(const Query& q) const {
    flush();
    // The root takes part in this search, unlike the starting node in NodeRef::find.
    auto found = matches(host_->tree(), q, true);
    if (found.size() <= q.index)
        return NodeRef(host_, "", q.describe());
    return NodeRef(host_, found[q.index]->identity, q.describe());
}

std::vector<NodeRef> Inspector::findAll(const Query& q) const {
    flush();
    std::vector<NodeRef> out;
    for (const Node* n : matches(host_->tree(), q, true))
        out.emplace_back(host_, n->identity, q.describe());
    return out;
}

// Collects the visible text nodes in visiting order. Text that other kinds of node hold themselves
// is not included.
std::vector<std::string> Inspector::texts() const {
    flush();
    std::vector<std::string> out;
    visit(host_->tree(), [&](const Node& n) {
        if (n.kind == NodeKind::text && !n.resolved.isHidden)
            out.push_back(n.text);
    });
    return out;
}

bool Inspector::key(KeyEquivalent key, KeyModifiers modifiers) const {
    flush();
    // A one-character key types itself, so "a" gives "a". A key with a longer name gives no
    // characters unless it is set below, and is then known by its key code.
    std::string chars = key.key.size() == 1 ? key.key : "";
    if (key == KeyEquivalent::returnKey())
        chars = "\r";
    if (key == KeyEquivalent::escape())
        chars = "\x1b";
    if (key == KeyEquivalent::space())
        chars = " ";
    if (key == KeyEquivalent::tab())
        chars = "\t";
    // The result is kept in a variable so that the changes the key made can be rendered before
    // returning.
    bool handled = host_->keyDown(
        appkit::Event::key(appkit::EventType::keyDown, key.keyCode(), chars, modifiers));
    return handled;
}

// Sends one key press per character, so the text takes the same path as real typing and goes to
// whatever has the focus.
void Inspector::typeKeys(const std::string& characters) const {
    flush();
    for (std::size_t i = 0; i < characters.size();) {
        std::size_t len = 1;
        auto c = static_cast<unsigned char>(characters[i]);
        // The first byte of a UTF-8 character tells its length: in "aé", 0x61 is a character of
        // one byte and 0xC3 starts one of two.
        if (c >= 0xF0) {
            len = 4;
        } else if (c >= 0xE0) {
            len = 3;
        } else if (c >= 0xC0) {
            len = 2;
        }
        std::string ch = characters.substr(i, len);
        i += len;
        // Key codes are looked up for single-byte characters; longer ones are sent with -1 and are
        // known by their text alone.
        int code = len == 1 ? appkit::keycode::forCharacter(c) : -1;
        host_->keyDown(appkit::Event::key(appkit::EventType::keyDown, code, ch));
        // Rendered after each key, so the next one meets the tree as the last one left it, for
        // example with the focus moved.
        flush();
    }
}

std::string Inspector::dump() const {
    flush();
    return dumpTree(host_->tree());
}

}  // namespace tovelin::platform::ui
