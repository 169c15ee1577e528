#pragma once
// The building blocks of every settings page: a page (`VellSettingsPage`) scrolls a column of
// section cards (`CompactSection`); a card stacks rows (`CompactRow`, a label with any trailing
// control; `CompactToggle`, a label with the library's own switch) separated by dividers
// (`CompactDivider`). They fix one grid for every settings screen: 14 pt horizontal and 12 pt
// vertical insets, 10 pt between a row's parts, 13 pt fonts, white text on a glass card.
//
// Labels and titles are shown exactly as passed. Apart from the toggle's binding the views hold
// no state: the caller owns every value shown. Build them as components so that tests find them
// by type: `ui::view(CompactToggle{.label = "Show app in Dock", .isOn = binding})`. Main thread.
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Binding.h"
#include "platform/ui/Node.h"
#include "platform/ui/State.h"

namespace tovelin {

namespace ui = platform::ui;

struct VellSettingsChrome {
    static constexpr double pageInset = 20;
    static constexpr double sectionSpacing = 24;
    /// Below a page's last row: room for the window's resize grip in the bottom-right corner
    /// (22 points and its 7-point margin), so the grip never covers a control.
    static constexpr double pageBottomInset = pageInset + 22 + 7;
};

struct CompactRow {
    std::string label;
    std::optional<std::string> icon;
    ui::Color iconColor = ui::Color::white();
    ui::Node content;  // the trailing control
    ui::Node body(ui::Scope&) const;
};

struct CompactToggle {
    std::string label;
    std::optional<std::string> icon;
    ui::Color iconColor = ui::Color::white();
    ui::Binding<bool> isOn;
    ui::Node body(ui::Scope&) const;
};

struct CompactDivider {
    ui::Node body(ui::Scope&) const;
};

struct CompactSection {
    std::string title;
    std::optional<std::string> icon;
    ui::Color iconColor = ui::Color::white();
    std::vector<ui::Node> content;  // the rows
    ui::Node body(ui::Scope&) const;
};

struct VellSettingsPage {
    std::vector<ui::Node> content;  // the sections
    ui::Node body(ui::Scope&) const;
};

/// The plain forms the settings pages build from: a row of a label and its control, a card of rows
/// under a title, both without an icon, and the divider between two rows.
ui::Node compactRow(std::string label, ui::Node content);
ui::Node compactSection(std::string title, std::vector<ui::Node> rows);
ui::Node compactDivider();

/// The library's on/off switch: a 48 × 26 capsule with a 20 pt knob at the end of its state.
ui::Node VellSwitch(bool isOn);

}  // namespace tovelin
