#pragma once
// The environment: values a view inherits from its ancestors (colour scheme, enabled state, font,
// foreground and tint, control size, reduced motion, minimum text scale) and the actions a
// presentation hands its content (dismiss, open a URL). Modifiers change it for a subtree:
// `.font(...)`, `.disabled(...)`, `.colorScheme(...)`, `.environmentValue(key, v)`,
// `.environment([](Environment& e) { ... })`; a component reads it with `scope.environment()`.
// Custom keys of the shared library live in `values`.
//
// Environments are shared, never copied per view: a node without environment modifiers hands its
// parent's environment on, a node with some makes one new environment for its subtree, and keeps
// it from render to render while its parent's environment and its own modifiers stay the same.
// The maps inside are shared between environments until one of them writes (copy on write).
#include <any>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ui/Node.h"
#include "platform/ui/Types.h"

namespace tovelin::platform::ui {

/// A map of text keys shared between environments until one of them changes it.
template <class V>
class SharedMap {
  public:
    using Map = std::map<std::string, V, std::less<>>;

    const V* find(std::string_view key) const {
        if (!map_)
            return nullptr;
        auto it = map_->find(key);
        return it == map_->end() ? nullptr : &it->second;
    }
    std::size_t count(std::string_view key) const { return find(key) ? 1 : 0; }
    bool empty() const { return !map_ || map_->empty(); }
    /// The value under `key` for writing: the map is copied first when another environment
    /// shares it.
    V& operator[](const std::string& key) {
        detach();
        return (*map_)[key];
    }
    void erase(std::string_view key) {
        if (!find(key))
            return;
        detach();
        map_->erase(map_->find(key));
    }
    const Map& entries() const {
        static const Map kEmpty;
        return map_ ? *map_ : kEmpty;
    }
    /// True when both hold the very same map (no write since one was made from the other).
    bool isSameMap(const SharedMap& other) const { return map_ == other.map_; }

  private:
    void detach() {
        if (!map_) {
            map_ = std::make_shared<Map>();
        } else if (map_.use_count() > 1) {
            map_ = std::make_shared<Map>(*map_);
        }
    }
    std::shared_ptr<Map> map_;
};

struct Environment {
    ColorScheme colorScheme = ColorScheme::light;
    bool isEnabled = true;
    /// The view or an ancestor is hidden: it draws nothing and takes no input.
    bool isHidden = false;
    Font font = Font::body();
    std::optional<Paint> foreground;
    std::optional<Paint> tint;
    ControlSize controlSize = ControlSize::regular;
    bool accessibilityReduceMotion = false;
    std::string locale = "en_US";
    /// Styles apply to every control of their kind below (`.buttonStyle(...)` on a stack styles
    /// all its buttons).
    std::shared_ptr<const ButtonStyle> buttonStyle;
    std::shared_ptr<const ToggleStyle> toggleStyle;
    SharedMap<std::string> styles;  // "picker" → "segmented", "textField" → "plain"
    std::optional<int> lineLimit;
    /// How far a text that does not fit may shrink (1: never).
    double minimumScaleFactor = 1;
    bool labelsHidden = false;
    /// Closes the nearest presentation (sheet, popover) or, at the root, the window.
    std::function<void()> dismiss;
    /// Opens an address the default way; answers whether it was opened.
    std::function<bool(const std::string&)> openURL;
    SharedMap<std::any> values;

    template <class T>
    T value(const std::string& key, T fallback) const {
        const std::any* v = values.find(key);
        if (!v)
            return fallback;
        if (auto* typed = std::any_cast<T>(v))
            return *typed;
        return fallback;
    }
};

}  // namespace tovelin::platform::ui
