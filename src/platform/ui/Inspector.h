#pragma once
// The inspector: how tests (and the automation door) read and drive a view tree.
//
//     Inspector ui(host);
//     ui.find(by::text("Save as Profile…")).press();
//     EXPECT_EQ(ui.find(by::id("profileName")).textValue(), "Profile 1");
//     EXPECT_TRUE(ui.find(by::label("Browse actions help")).tooltip() == "How Browse Icons works");
//     auto tile = ui.find(by::type("MenuBarAppTile").nth(2));
//     tile.dragOnto(ui.find(by::text("Hidden")));
//     std::cout << ui.dump();
//
// Queries match on a node's own text, its accessibility label or identifier, its kind, its symbol,
// its component type or tooltip; several criteria must all hold; `within` restricts the search to
// the subtree of another match. Reads render first when the tree is dirty (a test reads between
// loop turns). Every action goes through the host's input doors (Host.h), so a disabled, hidden or
// covered node does not act: the returned error says why. A missing node is an empty `NodeRef`;
// its reads give empty values and its actions fail naming the query. What is not shown is not
// found either: the candidates a first-that-fits did not choose. A view focused behind an open
// sheet still reads as focused (of its window) while keys go to the sheet.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Result.h"
#include "platform/ui/Host.h"

namespace tovelin::platform::ui {

struct Query {
    std::optional<std::string> text, textContains, label, identifier, symbol, type, tooltip, id;
    std::optional<NodeKind> kind;
    std::shared_ptr<Query> container;
    std::size_t index = 0;

    Query withText(std::string t) const;
    Query withKind(NodeKind k) const;
    Query withLabel(std::string l) const;
    Query withSymbol(std::string s) const;
    Query withType(std::string t) const;
    Query within(Query outer) const;
    /// The n-th match (0-based) instead of the first.
    Query nth(std::size_t n) const;
    bool matches(const Node& n) const;
    std::string describe() const;
};

namespace by {
Query text(std::string text);
Query textContains(std::string fragment);
Query label(std::string label);
/// The test (accessibility) identifier.
Query id(std::string identifier);
Query kind(NodeKind kind);
Query symbol(std::string name);
/// A component by its type name ("MenuBarAppTile").
Query type(std::string typeName);
Query tooltip(std::string tooltip);
/// The explicit identity given with `.id(...)` or ForEach.
Query explicitId(std::string id);
}  // namespace by

class NodeRef {
  public:
    NodeRef() = default;
    NodeRef(std::shared_ptr<Host> host, std::string identity, std::string query);

    bool exists() const;
    explicit operator bool() const { return exists(); }
    /// The node as last rendered (an empty node when missing).
    const Node& node() const;
    const std::string& identity() const { return identity_; }

    NodeKind kind() const;
    /// The node's own text, or its descendants' texts joined by a space.
    std::string text() const;
    /// The accessibility label, else the text.
    std::string label() const;
    std::optional<std::string> tooltip() const;
    std::optional<std::string> accessibilityValue() const;
    std::optional<std::string> testId() const;
    std::string symbol() const;
    bool isEnabled() const;
    bool isHidden() const;
    bool isFocused() const;
    bool isHovered() const;
    /// Toggles: the bound value.
    bool isOn() const;
    /// Text fields and editors: the bound text.
    std::string textValue() const;
    /// Sliders and steppers: the bound value.
    double numberValue() const;
    /// Pickers: the selected option's title and every title.
    std::optional<std::string> selection() const;
    std::vector<std::string> options() const;
    Rect frame() const;
    Rect contentFrame() const;
    Font font() const;
    std::optional<Paint> foreground() const;
    std::optional<AttributeValue> attribute(const std::string& key) const;
    template <class M>
    const M* modifier() const {
        return exists() ? node().template modifier<M>() : nullptr;
    }
    std::vector<NodeRef> children() const;
    NodeRef find(const Query& q) const;
    std::vector<NodeRef> findAll(const Query& q) const;
    std::string dump() const;

    Result<void> press() const;
    Result<void> pressDown() const;
    Result<void> release() const;
    Result<void> toggle() const;
    Result<void> pick(const std::string& optionTitle) const;
    Result<void> setValue(double value) const;
    Result<void> increment() const;
    Result<void> decrement() const;
    Result<void> setColor(Color color) const;
    Result<void> focus() const;
    Result<void> type(const std::string& text) const;
    Result<void> replaceText(const std::string& text) const;
    Result<void> submit() const;
    Result<void> hover() const;
    Result<void> openLink(const std::string& title = {}) const;
    Result<void> scroll(double dx, double dy) const;
    /// Opens the context menu (a right click), and the titles of its items ("—" for a
    /// divider); the menu stays open for `chooseFromContextMenu`.
    Result<std::vector<std::string>> contextMenuItems() const;
    /// Right-clicks, then chooses the item with that title.
    Result<void> chooseFromContextMenu(const std::string& title) const;
    /// Opens a pull-down menu, then chooses the item with that title.
    Result<void> chooseFromMenu(const std::string& title) const;
    /// Drags this node onto another and drops it there: the drop target's answer.
    Result<bool> dragOnto(const NodeRef& target) const;

  private:
    Result<void> missing() const;
    std::shared_ptr<Host> host_;
    std::string identity_;
    std::string query_;
};

class Inspector {
  public:
    explicit Inspector(std::shared_ptr<Host> host);

    Host& host() const { return *host_; }
    /// Renders now when the tree is dirty.
    void flush() const;
    NodeRef root() const;
    NodeRef find(const Query& q) const;
    /// Shorthand for `find(by::text(text))`.
    NodeRef find(const std::string& text) const { return find(by::text(text)); }
    std::vector<NodeRef> findAll(const Query& q) const;
    bool exists(const Query& q) const { return find(q).exists(); }
    /// Every text on screen, in tree order (for quick checks of what a page shows).
    std::vector<std::string> texts() const;
    /// A key press into the window (monitors, handlers, focused field, shortcuts); handled?
    bool key(KeyEquivalent key, KeyModifiers modifiers = KeyModifiers::none) const;
    /// Types characters into whatever has the focus.
    void typeKeys(const std::string& characters) const;
    /// A readable text dump of the tree: one line per node with its kind, text, state,
    /// modifiers and frame.
    std::string dump() const;

  private:
    std::shared_ptr<Host> host_;
};

/// The dump of one node and its subtree.
std::string dumpTree(const Node& node, int indent = 0);

}  // namespace tovelin::platform::ui
