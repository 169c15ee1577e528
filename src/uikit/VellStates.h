#pragma once
// Full-area placeholders for a screen that has nothing to show yet (`VellEmptyState`), is busy
// (`LoadingOverlay`, laid over other content, which it dims) or has failed (`VellErrorState`).
// The empty and error states centre their content in whatever space they are given; their button
// appears only when both its title and its action are given and runs the action, nothing else.
// Texts are shown exactly as passed. No state of their own; main thread.
#include <functional>
#include <optional>
#include <string>

#include "platform/ui/Node.h"
#include "platform/ui/State.h"

namespace tovelin {

namespace ui = platform::ui;

struct VellEmptyState {
    std::string icon;
    std::string title;
    std::string description;
    std::optional<std::string> actionTitle;
    std::function<void()> action;
    ui::Node body(ui::Scope&) const;
};

struct LoadingOverlay {
    std::optional<std::string> message;
    ui::Node body(ui::Scope&) const;
};

struct VellErrorState {
    std::string message;
    std::optional<std::string> retryTitle;
    std::function<void()> retry;
    ui::Node body(ui::Scope&) const;
};

}  // namespace tovelin
