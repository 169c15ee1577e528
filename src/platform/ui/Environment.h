#pragma once
// The environment: values a view inherits from its ancestors (colour scheme, enabled state, font,
// foreground and tint, control size, reduced motion) and the actions a presentation hands its
// content (dismiss, open a URL). Modifiers change it for a subtree: `.font(...)`,
// `.disabled(...)`, `.colorScheme(...)`, `.environment([](Environment& e) { ... })`; a component
// reads it with `scope.environment()`. Custom keys of the shared library live in `values`.
#include <any>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "platform/ui/Node.h"
#include "platform/ui/Types.h"

namespace tovelin::platform::ui {

struct Environment {
    ColorScheme colorScheme = ColorScheme::light;
    bool isEnabled = true;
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
    std::map<std::string, std::string> styles;  // "picker" → "segmented", "textField" → "plain"
    std::optional<int> lineLimit;
    bool labelsHidden = false;
    /// Closes the nearest presentation (sheet, popover) or, at the root, the window.
    std::function<void()> dismiss;
    /// Opens an address the default way; answers whether it was opened.
    std::function<bool(const std::string&)> openURL;
    std::map<std::string, std::any> values;

    template <class T>
    T value(const std::string& key, T fallback) const {
        auto it = values.find(key);
        if (it == values.end())
            return fallback;
        if (auto* v = std::any_cast<T>(&it->second))
            return *v;
        return fallback;
    }
};

}  // namespace tovelin::platform::ui
