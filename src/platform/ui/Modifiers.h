#pragma once
// What a node carries besides its kind: the modifiers (layout, look, behaviour, presentations),
// applied inside out in the order they were written (Node.h), and the values the controls'
// styles and choices are described with. Plain values; the host reads them while rendering.
#include <any>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/runtime/Time.h"
#include "platform/ui/Binding.h"
#include "platform/ui/Types.h"

namespace tovelin::platform::ui {

class Scope;
struct Node;
struct Environment;

/// A value of a free-form attribute: the styles and parameters of the shared library's controls
/// that tests read back (`.attribute("buttonStyle.prominent", true)`).
using AttributeValue = std::variant<bool, double, std::string>;
std::string describeAttribute(const AttributeValue& v);

/// What a custom button style is given to draw its body.
struct ButtonConfiguration {
    bool isPressed = false;
    bool isEnabled = true;
    ButtonRole buttonRole = ButtonRole::none;
};
/// A button style: a name the inspector shows, and optionally a body wrapping the label. Without
/// a body the label is drawn as it is (plus the style's standard insets, see Layout.h).
struct ButtonStyle {
    std::string name = "automatic";
    std::function<Node(Node label, const ButtonConfiguration&)> makeBody;
    std::map<std::string, AttributeValue> parameters;

    static ButtonStyle automatic() { return {"automatic", {}, {}}; }
    static ButtonStyle plain() { return {"plain", {}, {}}; }
    static ButtonStyle borderless() { return {"borderless", {}, {}}; }
    static ButtonStyle bordered() { return {"bordered", {}, {}}; }
    static ButtonStyle borderedProminent() { return {"borderedProminent", {}, {}}; }
    static ButtonStyle link() { return {"link", {}, {}}; }
};

/// What a custom toggle style is given.
struct ToggleConfiguration {
    bool isOn = false;
    bool isEnabled = true;
    std::function<void()> toggle;  // flips the binding
};
struct ToggleStyle {
    std::string name = "automatic";
    std::function<Node(Node label, const ToggleConfiguration&)> makeBody;

    static ToggleStyle automatic() { return {"automatic", {}}; }
    static ToggleStyle checkbox() { return {"checkbox", {}}; }
    static ToggleStyle switchStyle() { return {"switch", {}}; }
    static ToggleStyle button() { return {"button", {}}; }
};

/// One choice of a picker: its title (the text the inspector picks by), an optional richer label
/// and the actions that read and make the choice.
struct PickerOption {
    std::string title;
    std::function<bool()> isSelected;
    std::function<void()> select;
    std::optional<std::string> symbol;
    bool enabled = true;
};

/// A fixed-width column of a lazy grid.
struct GridColumn {
    double width = 0;
    double spacing = 8;  // space after this column
};

/// A running view-bound task, as the task modifier started it: how to cancel it and whether it
/// has ended.
struct ViewTask {
    std::function<void()> cancel;
    std::function<bool()> isDone;
};

/// What a timeline view's content is built from.
struct TimelineContext {
    Date date;
};

namespace mod {

// Layout: the layout pass applies these in order around the node's own content.
struct Padding {
    EdgeInsets insets;
};
struct Frame {
    std::optional<double> width{}, height{};  // fixed
    std::optional<double> minWidth{}, idealWidth{}, maxWidth{};
    std::optional<double> minHeight{}, idealHeight{}, maxHeight{};
    Alignment alignment{};
    bool isFlexible() const {
        return minWidth || idealWidth || maxWidth || minHeight || idealHeight || maxHeight;
    }
};
struct FixedSize {
    bool horizontal = true, vertical = true;
};
struct Offset {
    double x = 0, y = 0;
};
struct Background {
    std::shared_ptr<Node> content;  // a view, or a paint shown as a fill
    Alignment alignment;
};
struct Overlay {
    std::shared_ptr<Node> content;
    Alignment alignment;
};
struct AspectRatio {
    std::optional<double> ratio;  // width / height; none: the content's own
    bool fill = false;            // fill the proposal (else fit inside it)
};
struct LayoutPriority {
    double value = 0;
};
struct IgnoresSafeArea {
    Edges edges = Edges::all;
};

// Look.
struct FontMod {
    Font font;
};
struct Foreground {
    Paint paint;
};
struct Tint {
    Paint paint;
};
struct Opacity {
    double value = 1;
};
struct Shadow {
    Color color = Color::black().opacity(0.33);
    double radius = 0, x = 0, y = 0;
};
struct ClipShape {
    Shape shape;
};
struct FillMod {
    Paint paint;
};
struct Stroke {
    Paint paint;
    double lineWidth = 1;
};
struct LineLimit {
    std::optional<int> lines;
};
struct Truncation {
    TruncationMode mode = TruncationMode::tail;
};
struct MultilineTextAlignment {
    TextAlignment alignment = TextAlignment::leading;
};
struct ScaleEffect {
    double x = 1, y = 1;
};
struct RenderingMode {
    bool isTemplate = true;  // drawn in the foreground colour
};
struct Resizable {};
struct ControlSizeMod {
    ControlSize size = ControlSize::regular;
};
struct ButtonStyleMod {
    ButtonStyle style;
};
struct ToggleStyleMod {
    ToggleStyle style;
};
/// Named styles of pickers, text fields, progress views, lists, labels ("pickerStyle" →
/// "segmented").
struct Style {
    std::string category, name;
};
struct Attribute {
    std::string key;
    AttributeValue value;
};

// Behaviour.
struct Disabled {
    bool disabled = true;
};
struct Hidden {};
struct Help {
    std::string text;  // the tooltip
};
struct Accessibility {
    std::optional<std::string> label, value, hint, identifier;
    std::optional<bool> hidden;
    std::vector<std::string> traits;  // "button", "selected", "header", …
    bool ignoresChildren = false;
};
struct Id {
    std::string value;
};
struct Tag {
    std::string value;
};
struct KeyboardShortcut {
    Shortcut shortcut;
};
struct OnTap {
    int count = 1;
    std::function<void()> action;
};
struct OnHover {
    std::function<void(bool)> action;
};
struct OnAppear {
    std::function<void()> action;
};
struct OnDisappear {
    std::function<void()> action;
};
struct OnChange {
    std::any value;
    std::function<bool(const std::any&, const std::any&)> equal;
    std::function<void(const std::any& oldValue, const std::any& newValue)> action;
    bool initial = false;  // also run for the first value
};
struct TaskMod {
    std::function<ViewTask()> start;
    std::any id;  // a change of id cancels the running task and starts a new one
    std::function<bool(const std::any&, const std::any&)> equal;
};
struct OnKeyPress {
    std::vector<KeyEquivalent> keys;  // empty: every key
    std::vector<KeyPhase> phases = {KeyPhase::down};
    std::function<KeyPressResult(const KeyPress&)> action;
};
/// The view takes the keyboard focus: a click gives it the focus, Tab reaches it, and its key
/// handlers hear keys while it has it.
struct Focusable {
    bool focusable = true;
};
/// The view asks for the focus when its window's content (or its sheet) first shows it.
struct DefaultFocus {};
struct OnExitCommand {
    std::function<void()> action;
};
struct OnSubmit {
    std::function<void()> action;
};
struct Focused {
    Binding<bool> isFocused;
};
struct Draggable {
    std::function<std::vector<std::string>()> payload;  // plain-text items, asked for at drag start
};
struct DropDestination {
    std::function<bool(const std::vector<std::string>& items, Point location)> action;
    std::function<void(bool)> isTargeted;
};
struct ContextMenu {
    std::function<std::vector<Node>()> items;  // built when the menu opens
};
struct Sheet {
    Binding<bool> isPresented;
    std::function<Node()> content;
    std::function<std::string()> contentId;  // item sheets: a new item is a new sheet
    std::function<void()> onDismiss;
};
struct Popover {
    Binding<bool> isPresented;
    Edge arrowEdge = Edge::top;
    std::function<Node()> content;
};
struct Alert {
    std::string title;
    Binding<bool> isPresented;
    std::function<std::vector<Node>()> actions;  // buttons and text fields
    std::string message;
};
struct AnimationMod {
    std::optional<Animation> animation;
    std::string value;  // the watched value, as text
};
struct TransitionMod {
    Transition transition;
};
struct EnvironmentMod {
    std::function<void(Environment&)> apply;
    std::string description;
    /// Set by the typed modifiers: two with the same description (and equal values) have the
    /// same effect. A plain closure compares unequal to everything.
    bool comparable = false;
    std::any value;
    bool (*equal)(const std::any&, const std::any&) = nullptr;
};
struct MinimumScaleFactor {
    double factor = 1;
};
struct ContentShape {
    Shape shape;
};
/// `allowsHitTesting(false)`: the view and everything in it let points through.
struct HitTesting {
    bool allowed = true;
};

using Modifier =
    std::variant<Padding, Frame, FixedSize, Offset, Background, Overlay, AspectRatio,
                 LayoutPriority, IgnoresSafeArea, FontMod, Foreground, Tint, Opacity, Shadow,
                 ClipShape, FillMod, Stroke, LineLimit, Truncation, MultilineTextAlignment,
                 ScaleEffect, RenderingMode, Resizable, ControlSizeMod, ButtonStyleMod,
                 ToggleStyleMod, Style, Attribute, Disabled, Hidden, Help, Accessibility, Id, Tag,
                 KeyboardShortcut, OnTap, OnHover, OnAppear, OnDisappear, OnChange, TaskMod,
                 OnKeyPress, OnExitCommand, OnSubmit, Focused, Draggable, DropDestination,
                 ContextMenu, Sheet, Popover, Alert, AnimationMod, TransitionMod, EnvironmentMod,
                 ContentShape, MinimumScaleFactor, Focusable, DefaultFocus, HitTesting>;

}  // namespace mod

}  // namespace tovelin::platform::ui
