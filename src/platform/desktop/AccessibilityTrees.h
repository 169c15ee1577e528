#pragma once
// The inside of the Accessibility world, shared by its two sources: AccessibilityTrees.cpp derives
// every element's attributes and actions from the desktop when a message reads them;
// AccessibilityWorld.cpp keeps trust, cost and faults, serves the messages and performs the
// reactions. Only those two include this header.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/desktop/AccessibilityWorld.h"
#include "platform/desktop/World.h"

namespace tovelin::platform::desktop {

/// Window levels from the main-menu level up belong to the menu bar, not to "AXWindows".
inline constexpr int kMenuBarLayer = 24;
/// The window a status item opens when its reaction is a window.
inline constexpr double kReactionWindowWidth = 480;
inline constexpr double kReactionWindowHeight = 320;

inline bool jsonBool(const nlohmann::json& j, const char* key, bool fallback) {
    if (j.is_object()) {
        auto it = j.find(key);
        if (it != j.end() && it->is_boolean())
            return it->get<bool>();
    }
    return fallback;
}

inline std::optional<std::string> jsonString(const nlohmann::json& j, const char* key) {
    if (j.is_object()) {
        auto it = j.find(key);
        if (it != j.end() && it->is_string())
            return it->get<std::string>();
    }
    return std::nullopt;
}

inline bool hasElement(const StatusItemInfo& i) {
    return i.visible && i.accessible;
}
inline bool hasElement(const ItemEntry& e) {
    return e.visible && e.accessible;
}

inline ax::Value elements(const std::vector<ax::Element>& list) {
    ax::Value::Array a;
    a.reserve(list.size());
    for (const auto& e : list)
        a.emplace_back(e);
    return ax::Value(std::move(a));
}

/// What an element answers: its attributes, in the order they are listed, and its actions. A
/// message about one attribute makes that one alone (`only`); whether the element exists does not
/// depend on it.
struct AccessibilityWorld::Derived {
    std::optional<std::string_view> only;
    std::vector<std::pair<std::string, AxAnswer>> attributes;
    std::vector<std::string> actions;
    /// The children fault a test set on the element, when "AXChildren" is asked for.
    std::optional<ChildrenFault> childrenFault;

    bool wants(std::string_view name) const { return !only || *only == name; }
    /// Whether the actions are asked for: by every read of the whole element, and by an action's
    /// message, which asks for no attribute.
    bool wantsActions() const { return !only || only->empty(); }
    void set(std::string_view name, AxAnswer answer) {
        if (!wants(name))
            return;
        for (auto& [n, a] : attributes)
            if (n == name) {
                a = std::move(answer);
                return;
            }
        attributes.emplace_back(std::string(name), std::move(answer));
    }
    const AxAnswer* find(std::string_view name) const {
        for (const auto& [n, a] : attributes)
            if (n == name)
                return &a;
        return nullptr;
    }
    AxAnswer* find(std::string_view name) {
        return const_cast<AxAnswer*>(std::as_const(*this).find(name));
    }
};

/// The parts of the world's own state that an answer shows or replaces, read under its lock in
/// one go before the desktop is read.
struct AccessibilityWorld::Snapshot {
    std::optional<Node> node;
    std::optional<WindowNumber> focused;
    std::optional<bool> fullScreen;  // of the window the element is
    std::vector<std::pair<std::string, AxAnswer>> overrides;
    std::optional<std::vector<std::string>> actions;
    std::optional<ChildrenFault> childrenFault;
};

}  // namespace tovelin::platform::desktop
