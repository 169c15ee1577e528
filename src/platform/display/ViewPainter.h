#pragma once
// Draws a laid-out view tree (the host's retained tree, ui/Host.h) into a draw list, from the
// frames of the layout pass: the display page and the PNG snapshots both draw from this, so they
// show the same thing at the same places.
//
// Each node draws its own content at its content frame — texts as lines (broken as the layout
// pass measured them), symbols, images, the standard controls in the system's look (bordered and
// prominent buttons, switches and checkboxes, pickers in their styles, sliders, steppers, fields,
// progress, dividers), shapes and fills — then its modifiers in the order they were written:
// backgrounds behind, overlays over, shadows under, opacity and clip shapes around everything
// the node drew so far. Hidden nodes draw nothing; a node made disabled draws dimmed. Open
// presentations (sheets, popovers, alerts, menus) are drawn last, over the tree, and a running
// drag's image over them.
//
// Colours follow the tree's colour scheme: the system's semantic colours (primary, secondary,
// window and control backgrounds) take their light or dark values. Main thread (the tree belongs
// to the view layer); the list it returns is a plain value.
#include <optional>
#include <string>
#include <vector>

#include "platform/display/DrawList.h"
#include "platform/ui/Node.h"

namespace tovelin::platform::display {

/// The text input that takes typing (the key window's focused view) and its selection, as byte
/// offsets into its text.
struct FieldFocus {
    std::string identity;
    std::size_t selectionStart = 0, selectionEnd = 0;
};

/// The tree drawn into a list of `size` (the host's proposed size, or the root's). The focused
/// field draws its selection, tagged "selection", or its insertion point, tagged
/// "insertion-point", scrolled into view. A running drag's source is drawn again, translucent,
/// where the pointer holds it.
DrawList paintViewTree(const ui::Node& root, Size size,
                       std::optional<FieldFocus> focusedField = std::nullopt,
                       const ui::Node* dragged = nullptr, Point dragOffset = {});

/// A colour of the view layer as drawn in a scheme (semantic colours take the scheme's value).
Rgba resolveColor(const ui::Color& c, ui::ColorScheme scheme);

}  // namespace tovelin::platform::display
