#pragma once
// The library's small controls: the button style nearly every button of the system wears
// (`VellActionButtonStyle`), a button that applies it from a three-way style (`ActionButton`), a
// selectable button for a row of mutually exclusive choices (`VellSegmentedChoiceButton`), a
// coloured status pill (`StatusBadge`), a glassy accent pill (`VellAccentBadge`) and a filled dot
// (`ColorDot`).
//
// None keeps state: pressed and enabled come from the view layer, selection from the caller.
// Texts are shown exactly as passed. The action style reads the brand accents of the environment
// (VellColors.h); the windows of this system set none, so its fallback colours apply. Main thread.
#include <functional>
#include <optional>
#include <string>

#include "platform/ui/Node.h"
#include "platform/ui/State.h"
#include "uikit/VellBackgrounds.h"

namespace tovelin {

namespace ui = platform::ui;

struct VellActionButtonStyleFlags {
    bool prominent = false;
    bool destructive = false;
    bool compact = false;
    bool expandsHorizontally = false;
};

/// The glass a button of this style draws on, for its flags and state. Pressed counts only while
/// enabled.
VellGlassParameters actionButtonGlass(const VellActionButtonStyleFlags& flags, bool isEnabled,
                                      bool isPressed, const std::optional<ui::Color>& brandAccent,
                                      const std::optional<ui::Color>& brandAccentSoft);

/// `VellActionButtonStyle(prominent:destructive:compact:expandsHorizontally:)`. Its body is a
/// `StyledBody` component, so the look can read the environment's brand accents.
ui::ButtonStyle VellActionButtonStyle(bool prominent = false, bool destructive = false,
                                      bool compact = false, bool expandsHorizontally = false);

struct ActionButton {
    enum class Style { primary, secondary, destructive };
    std::string title;
    std::optional<std::string> icon;
    Style style = Style::secondary;
    std::function<void()> action;
    ui::Node body(ui::Scope&) const;
};

struct VellSegmentedChoiceButton {
    std::string title;
    bool isSelected = false;
    std::function<void()> action;
    ui::Node body(ui::Scope&) const;
};

struct StatusBadge {
    std::string text;
    ui::Color color;
    std::optional<std::string> icon;
    ui::Node body(ui::Scope&) const;
};

struct VellAccentBadge {
    std::string title;
    std::optional<std::string> systemImage;
    ui::Node body(ui::Scope&) const;
};

struct ColorDot {
    ui::Color color;
    double size = 8;
    ui::Node body(ui::Scope&) const;
};

}  // namespace tovelin
