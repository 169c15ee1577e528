#pragma once
// What the host's rendering, tree, key, pointer and inspector halves share. Internal to the view
// layer.
#include <fmt/format.h>

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Result.h"
#include "platform/ui/Host.h"

namespace tovelin::platform::ui::detail {

// Marks a render leaves on the nodes it built, cleared when the render announces its changes.
inline constexpr std::uint8_t kFresh = 1;     // a new identity, not yet announced
inline constexpr std::uint8_t kMatched = 2;   // built again over the last render's node
inline constexpr std::uint8_t kReused = 4;    // kept whole from the last render
inline constexpr std::uint8_t kConsumed = 8;  // (on an old node) taken by the new tree

/// The node of each identity in the retained tree, with its parent: an open-addressing table
/// (linear probing, backward-shift removal) keyed by the identity the node itself holds, so it
/// allocates only when it grows. Entries must be removed before their node moves or dies.
class NodeIndex {
  public:
    struct Entry {
        Node* node = nullptr;
        Node* parent = nullptr;
        std::size_t hash = 0;
    };

    const Entry* find(std::string_view identity) const {
        if (slots_.empty())
            return nullptr;
        std::size_t h = hashOf(identity), mask = slots_.size() - 1;
        for (std::size_t i = h & mask;; i = (i + 1) & mask) {
            const Entry& e = slots_[i];
            if (!e.node)
                return nullptr;
            if (e.hash == h && e.node->identity == identity)
                return &e;
        }
    }
    void insert(Node* node, Node* parent) {
        if ((count_ + 1) * 2 > slots_.size())
            grow();
        place({node, parent, hashOf(node->identity)});
    }
    void erase(std::string_view identity) {
        if (slots_.empty())
            return;
        std::size_t h = hashOf(identity), mask = slots_.size() - 1;
        std::size_t i = h & mask;
        for (;; i = (i + 1) & mask) {
            if (!slots_[i].node)
                return;
            if (slots_[i].hash == h && slots_[i].node->identity == identity)
                break;
        }
        // Shift the entries after it back, so every probe chain stays unbroken.
        for (std::size_t j = i;;) {
            j = (j + 1) & mask;
            if (!slots_[j].node)
                break;
            std::size_t home = slots_[j].hash & mask;
            bool stays = i <= j ? (home > i && home <= j) : (home > i || home <= j);
            if (!stays) {
                slots_[i] = slots_[j];
                i = j;
            }
        }
        slots_[i] = {};
        --count_;
    }
    void clear() {
        std::fill(slots_.begin(), slots_.end(), Entry{});
        count_ = 0;
    }
    std::size_t size() const { return count_; }

  private:
    static std::size_t hashOf(std::string_view s) { return std::hash<std::string_view>{}(s); }
    void place(const Entry& entry) {
        std::size_t mask = slots_.size() - 1;
        for (std::size_t i = entry.hash & mask;; i = (i + 1) & mask) {
            Entry& e = slots_[i];
            if (!e.node) {
                e = entry;
                ++count_;
                return;
            }
            if (e.hash == entry.hash && e.node->identity == entry.node->identity) {
                e = entry;
                return;
            }
        }
    }
    void grow() {
        std::vector<Entry> old = std::move(slots_);
        slots_.assign(std::max<std::size_t>(64, old.size() * 2), Entry{});
        count_ = 0;
        for (const Entry& e : old) {
            if (e.node)
                place(e);
        }
    }
    std::vector<Entry> slots_;
    std::size_t count_ = 0;
};

/// The few nodes input and the render's follow-up look for, kept with the index.
struct NodeTables {
    std::vector<Node*> shortcuts;        // keyboard shortcuts: the key commands
    std::vector<Node*> focusables;       // text inputs and focusable views (Tab order)
    std::vector<Node*> focusBindings;    // views with a focus binding
    std::vector<Node*> presentations;    // open sheets, alerts, popovers and menus
    std::vector<Node*> geometryReaders;  // laid out again when their size changes
    std::vector<Node*> scrolls;          // their offsets are kept between renders
    std::vector<Node*> timelines;        // rebuilt at their schedule's entries

    void add(Node* n);
    /// Drops the nodes at or below `identity` (`includeSelf` false: strictly below).
    void removeWithin(const std::string& identity, bool includeSelf);
    void clear();
};

inline Error refusal(InputRefusal code, std::string message) {
    return makeError("ui", static_cast<int>(code), std::move(message));
}

/// `Button "Save"`, `Toggle "Show Visible row"`, `Symbol trash`: how errors name a node.
inline std::string describe(const Node& n) {
    std::string kind = n.kind == NodeKind::component ? n.typeName : nodeKindName(n.kind);
    std::string label = n.accessibilityLabelText().value_or(n.textContent());
    if (!label.empty())
        return fmt::format("{} \"{}\"", kind, label);
    if (!n.symbol.empty())
        return fmt::format("{} {}", kind, n.symbol);
    if (auto id = n.testIdentifier())
        return fmt::format("{} #{}", kind, *id);
    return kind;
}

/// Calls `f(node)` for the nodes hung on a node besides its children: background contents
/// (`overlays` false) or overlay contents (true).
template <class N, class F>
void forEachDecoration(N& n, bool overlays, const F& f) {
    for (auto& m : n.modifiers) {
        if (!overlays) {
            if (auto* b = std::get_if<mod::Background>(&m); b && b->content)
                f(*b->content);
        } else if (auto* o = std::get_if<mod::Overlay>(&m); o && o->content) {
            f(*o->content);
        }
    }
}

/// Visits a node and everything under it in tree order: backgrounds, children, overlays,
/// presentations.
template <class F>
void forEach(const Node& n, const F& f, const Node* parent = nullptr) {
    f(n, parent);
    forEachDecoration(n, false, [&](const Node& d) { forEach(d, f, &n); });
    for (const Node& c : n.children)
        forEach(c, f, &n);
    forEachDecoration(n, true, [&](const Node& d) { forEach(d, f, &n); });
    for (const Node& p : n.presented)
        forEach(p, f, &n);
}

inline bool isWithin(std::string_view identity, std::string_view container) {
    return identity == container || (identity.size() > container.size() &&
                                     identity.compare(0, container.size(), container) == 0 &&
                                     identity[container.size()] == '/');
}

/// Nodes that build their content again in place: a component's body, a geometry reader's
/// content for its size, a timeline's content for its date.
inline bool rebuildsInPlace(const Node& n) {
    return n.kind == NodeKind::component || n.kind == NodeKind::geometryReader ||
           n.kind == NodeKind::timeline;
}

/// A presentation's own container: input inside it does not reach past it to its owner (it is a
/// window of its own on the platform).
inline bool isPresentation(const Node& n) {
    return n.kind == NodeKind::sheet || n.kind == NodeKind::alert || n.kind == NodeKind::popover ||
           n.kind == NodeKind::contextMenu;
}

inline bool isTextInput(const Node& n) {
    return n.kind == NodeKind::textField || n.kind == NodeKind::textEditor;
}

inline bool takesFocus(const Node& n) {
    if (isTextInput(n))
        return true;
    if (auto* f = n.modifier<mod::Focusable>())
        return f->focusable;
    return n.modifier<mod::Focused>() != nullptr;
}

inline bool takesClicks(const Node& n) {
    switch (n.kind) {
        case NodeKind::button:
        case NodeKind::link:
        case NodeKind::toggle:
        case NodeKind::menu:
        case NodeKind::textField:
        case NodeKind::textEditor:
        case NodeKind::slider:
        case NodeKind::stepper:
        case NodeKind::picker:
        case NodeKind::colorPicker:
            return true;
        default:
            return n.modifier<mod::OnTap>() != nullptr;
    }
}

inline std::vector<std::string> utf8Characters(const std::string& s) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < s.size();) {
        std::size_t len = 1;
        auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0xF0) {
            len = 4;
        } else if (c >= 0xE0) {
            len = 3;
        } else if (c >= 0xC0) {
            len = 2;
        }
        out.push_back(s.substr(i, len));
        i += len;
    }
    return out;
}

}  // namespace tovelin::platform::ui::detail

namespace tovelin::platform::ui {

/// What one render built and dropped, for the announcements at its end.
struct Host::Vanished {
    std::string identity;
    bool announced = true;  // false: it appeared and went within this render
    std::vector<std::function<void()>> disappear;
    std::optional<Transition> transition;
};
struct Host::Expansion {
    std::vector<std::string> regions;  // the roots of what was built again
    std::vector<Vanished> vanished;
    std::vector<std::string> wantsFocus;  // new views asking for the default focus, in order
};

/// Marks an action running: renders wait until it ends, then one is scheduled if needed.
class Host::ActionScope {
  public:
    explicit ActionScope(Host& h) : host_(h) { ++host_.actionDepth_; }
    ~ActionScope() {
        if (--host_.actionDepth_ == 0 && host_.dirty_)
            host_.scheduleRender();
    }
    ActionScope(const ActionScope&) = delete;
    ActionScope& operator=(const ActionScope&) = delete;

  private:
    Host& host_;
};

}  // namespace tovelin::platform::ui
