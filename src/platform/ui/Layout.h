#pragma once
// The layout pass: deterministic sizes and frames for a rendered tree, so tests can check
// geometry, a window can be sized to its content, and the display and snapshots draw from the
// same frames.
//
// The model is the declarative framework's: a parent proposes a size (each axis may be
// unspecified, meaning "your ideal size", or infinite), the child answers with the size it takes,
// and the parent places it. Stacks share their space among children from the least flexible to
// the most (higher layout priority first), with their spacing (8 when none is given); spacers take
// what is left; frames fix, clamp or expand; `fixedSize` asks for the ideal size; scroll views
// offer unlimited room along their axis; first-that-fits lays out its first candidate whose
// ideal size fits the proposal along its axes (else its last) and marks the others excluded.
// Modifiers are layers around the node's own content, in the order they were written.
//
// Text is measured with the faces that draw it (FontMetrics.h): a line advances as the font's
// glyphs do, is 1.2 × the font size high, and text wraps between words only. A word wider than
// the width offered is not broken: the text answers its width and its container grows, unless the
// text keeps to one line, which is cut with "…". A text that does not fit its proposal (its line
// limit at the offered width, or the offered height) shrinks, down to its minimum scale factor,
// to the largest scale at which it fits; the node's `textScale` records it.
// Standard controls have fixed sizes (see Layout.cpp). Frames use the view layer's coordinates:
// origin at the top-left of the root, y down.
//
// A host's retained tree is laid out with `layoutRetainedTree`: each node keeps the sizes it
// answered (Node::layoutCache) and a placed subtree standing where it stood is not placed again;
// the host clears both on a node and its ancestors when something below it changed.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/Node.h"

namespace tovelin::platform::ui {

struct Proposal {
    std::optional<double> width, height;
    bool operator==(const Proposal&) const = default;
};

namespace textmetrics {
/// The advance of one line of text.
double width(std::string_view text, const Font& font);
double lineHeight(const Font& font);
std::size_t characterCount(const std::string& text);
/// The size of a text: on one line when no width is proposed (or it fits), else wrapped between
/// words into lines no wider than `width` (a longer word makes its line wider), at most
/// `lineLimit` lines; a text of one line is at most `width` wide.
Size measure(const std::string& text, const Font& font, std::optional<double> width,
             std::optional<int> lineLimit);
/// The lines `measure` counts, as the display and the snapshots draw them: beyond the line limit
/// the last line kept ends in "…", and a single-line text too long for its width is cut with it.
std::vector<std::string> lines(const std::string& text, const Font& font,
                               std::optional<double> width, std::optional<int> lineLimit);
}  // namespace textmetrics

/// The scale a text is drawn at for a proposal: 1 when it fits, else the largest scale down to
/// its minimum scale factor at which it does (the minimum when none does; it is cut then).
double textScale(const Node& text, Proposal proposal);

/// Where a laid-out alert draws its title (the headline font) and its message (callout; empty
/// without one), centred, above its controls.
struct AlertTexts {
    Rect title, message;
};
AlertTexts alertTexts(const Node& alert);
constexpr double kAlertTextWidth = 228, kAlertMargin = 16;

/// Where a laid-out stepper draws its arrows (at the trailing end of its content, the label
/// before them): the upper half steps up, the lower half down.
Rect stepperArrows(const Node& stepper);

/// Lays out the tree: every node gets its rect and content rect. The root takes the size it
/// answers to `proposal` and stands at the origin; presentations (sheets, popovers, alerts,
/// menus) get their ideal sizes and stand where they are shown. Returns the root's size.
Size layoutTree(Node& root, std::optional<Size> proposal);
/// The size a node answers to a proposal (its ideal size for an unspecified one).
Size measureNode(const Node& node, Proposal proposal);

/// The same for a host's retained tree, reusing what the nodes kept; presentations are placed
/// one by one with `placePresentation` (outer ones first).
/// `safeAreaTop`: how far a title bar over the content reaches down into the proposal; the root
/// is offered what lies below it.
Size layoutRetainedTree(Node& root, std::optional<Size> proposal, double safeAreaTop = 0);
Size measureRetained(const Node& node, Proposal proposal);
void placePresentation(const Node& owner, Node& presented, const Rect& root);

}  // namespace tovelin::platform::ui
