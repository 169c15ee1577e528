#pragma once
// Helpers the host's rendering and input halves share. Internal to the view layer.
#include <fmt/format.h>

#include <string>
#include <vector>

#include "platform/foundation/Result.h"
#include "platform/ui/Host.h"

namespace tovelin::platform::ui::detail {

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

/// Visits a node and everything under it: modifier contents, children, presentations.
template <class F>
void forEach(const Node& n, const F& f, const Node* parent = nullptr) {
    f(n, parent);
    for (auto& m : n.modifiers) {
        if (auto* b = std::get_if<mod::Background>(&m); b && b->content)
            forEach(*b->content, f, &n);
    }
    for (const Node& c : n.children)
        forEach(c, f, &n);
    for (auto& m : n.modifiers) {
        if (auto* o = std::get_if<mod::Overlay>(&m); o && o->content)
            forEach(*o->content, f, &n);
    }
    for (const Node& p : n.presented)
        forEach(p, f, &n);
}

inline bool isWithin(const std::string& identity, const std::string& container) {
    return identity == container || (identity.size() > container.size() &&
                                     identity.compare(0, container.size(), container) == 0 &&
                                     identity[container.size()] == '/');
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

inline void popLastCharacter(std::string& s) {
    if (s.empty())
        return;
    std::size_t i = s.size() - 1;
    while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80)
        --i;
    s.erase(i);
}

}  // namespace tovelin::platform::ui::detail

namespace tovelin::platform::ui {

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
