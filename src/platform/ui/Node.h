#pragma once
// The view tree. A view is described by a `Node`: its kind (text, button, stack, …), what the kind
// needs (a title, a binding, an action, children) and an ordered list of modifiers, applied inside
// out exactly as they were written: `Text("a").padding(4).background(…)` pads the text, then puts
// the background behind the padded text (the modifiers are in Modifiers.h). Nodes are plain
// values, built by the views' bodies each time a body is evaluated; the host (Host.h) builds the
// retained tree from them, gives each node its identity and frame, and keeps it between renders
// for the inspector, the layout pass and the display to read.
//
// How a view is written:
//
//     struct Greeting {
//         std::string name;
//         Node body(Scope& s) const {
//             auto shown = s.state("shown", false);
//             return VStack(Text("Hello " + name).font(Font::system(20, Font::Weight::semibold)),
//                           Button("Toggle", [shown] { shown.set(!*shown); }),
//                           when(*shown, Text("Shown")))
//                 .spacing(8)
//                 .padding(24);
//         }
//     };
//     Node root = view(Greeting{"Ada"});
//
// Identity: a node's identity is its parent's identity plus its own segment: its explicit id
// (`.id(x)`, ForEach's key) or its kind (a component's type name) and its index among its
// siblings. Keep positions stable by writing conditional content with `when(...)` (an empty node
// holds the place) rather than by leaving elements out of a child list.
//
// Evaluation follows what changed. A component made with `view(v)` whose type has `operator==`
// is evaluated again only when its value differs from the last render's, when its environment
// changed, or when it (or something below it) wrote view state or heard an observed object
// change; otherwise its last body is kept as it was. Such a body must read nothing else that
// changes (a clock, a global): observe it, or use a timeline view. Components without
// `operator==` and `Component(name, fn)` are evaluated whenever their parent is. An
// `.environment(closure)` cannot be compared, so components below it are evaluated whenever the
// node holding it is; the typed environment modifiers can be. Menu and context-menu contents
// given as builders are built only while the menu is open.
//
// Main thread only, like everything of the view layer.
#include <any>
#include <concepts>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <variant>
#include <vector>

#include "platform/foundation/Image.h"
#include "platform/runtime/Task.h"
#include "platform/runtime/Time.h"
#include "platform/ui/Binding.h"
#include "platform/ui/Modifiers.h"
#include "platform/ui/Types.h"

namespace tovelin::platform::ui {

class Scope;
struct Node;
struct Environment;
/// Writes a custom environment key (what `environmentValue` does).
void setEnvironmentValue(Environment& environment, const std::string& key, std::any value);

enum class NodeKind {
    empty,
    group,
    component,
    text,
    image,
    symbol,
    button,
    toggle,
    picker,
    slider,
    stepper,
    textField,
    textEditor,
    vstack,
    hstack,
    zstack,
    grid,
    scroll,
    section,
    divider,
    spacer,
    progress,
    menu,
    shape,
    fill,
    geometryReader,
    label,
    colorPicker,
    link,
    // Presentations, shown in `Node::presented` while they are open.
    contextMenu,
    sheet,
    popover,
    alert,
    // The first child whose ideal size fits the offered size along its axes (else the last).
    viewThatFits,
    // Content built from a schedule's current date, rebuilt at each entry while shown.
    timeline,
};
const char* nodeKindName(NodeKind kind);

namespace detail {
/// The sizes a retained node answered, by proposal (kept by the host between renders, cleared
/// when the node or something below it changes).
struct LayoutCache {
    struct Entry {
        double width = 0, height = 0;
        Size size;
        std::uint8_t key = 0;  // bit 0: width given, bit 1: height given, bits 2-3: stack axis
    };
    Entry entries[4];
    std::uint8_t count = 0, next = 0;
    void clear() { count = next = 0; }
};
}  // namespace detail

/// What the host resolved for a node from its ancestors and its own modifiers while rendering:
/// the environment the node (and its content) sees, shared with its neighbours.
struct Resolved {
    std::shared_ptr<const Environment> environment;  // none before the node is rendered
    std::shared_ptr<const Environment> inherited;    // what its parent handed it
    bool isEnabled = true;
    bool isHidden = false;  // `.hidden()` on the node or an ancestor

    /// The environment, or the defaults before rendering.
    const Environment& env() const;
    const Font& font() const;
    const std::optional<Paint>& foreground() const;
    const std::optional<Paint>& tint() const;
    ColorScheme colorScheme() const;
    ControlSize controlSize() const;
    /// The names of the button and toggle styles in force ("automatic" when none).
    const std::string& buttonStyle() const;
    const std::string& toggleStyle() const;
    std::string style(const std::string& category) const;
    std::optional<int> lineLimit() const;
    bool labelsHidden() const;
    double minimumScaleFactor() const;
};

// The modifiers, written once: each is an lvalue method and an rvalue one that moves the node on.
#define TOVELIN_UI_MODIFIER(name, params, args) \
    Node& name params&;                         \
    Node&& name params&& {                      \
        return std::move(this->name args);      \
    }

struct Node {
    NodeKind kind = NodeKind::empty;
    std::string typeName;  // a component's type, a button's or toggle's style name
    std::string text;      // text, title or label
    std::string detail;    // placeholder, alert message, link address
    std::string symbol;    // a system symbol's name
    std::string imageName;
    Size imageSize;
    std::shared_ptr<const platform::Image> image;
    bool symbolMissing = false;  // set while rendering: the registry does not know the name
    std::vector<Node> children;
    std::vector<Node> items;  // menu and picker entries: not laid out, shown when open
    std::vector<mod::Modifier> modifiers;

    std::function<void()> action;  // buttons, menu items, links
    ButtonRole buttonRole = ButtonRole::none;
    Binding<bool> boolBinding;           // toggles
    Binding<std::string> stringBinding;  // text fields and editors
    Binding<double> numberBinding;       // sliders and steppers
    Binding<Color> colorBinding;         // colour pickers
    double lower = 0, upper = 1, step = 0;
    std::vector<PickerOption> options;
    std::optional<double> stackSpacing;  // stacks; grid rows; a spacer's minimum length
    Alignment stackAlignment;
    std::vector<GridColumn> columns;
    Axis axis = Axis::vertical;  // scroll views, dividers (set by the parent stack)
    bool showsIndicators = true;
    Shape shape;
    Paint paint;
    std::optional<double> progressValue;  // none: indeterminate
    std::function<Node(Scope&)> body;     // components written as functions
    // Components made with `view(v)`: the value, its body and, when its type has ==, its
    // comparison (the body is kept while the value compares equal).
    std::shared_ptr<const void> componentValue;
    Node (*componentBody)(const void* value, Scope& scope) = nullptr;
    bool (*componentEqual)(const void* a, const void* b) = nullptr;
    std::function<Node(Size)> geometryBody;
    std::function<std::vector<Node>()> itemsBuilder;  // menus whose items are built when open
    TimelineSchedule schedule;                        // timelines
    std::function<Node(const TimelineContext&)> timelineBody;
    Axes fitAxes = Axes::both;  // first-that-fits: the axes a candidate must fit along
    bool styledBody = false;    // a custom button or toggle style drew the child

    // Filled by the host while rendering.
    std::string identity;   // structural path plus explicit ids
    Rect rect;              // with every modifier, in the root's coordinates (y down)
    Rect contentRect;       // the node's own content, inside its paddings and frames
    Point scrollOffset;     // scroll views: the content offset
    double textScale = 1;   // texts: the scale they were drawn at (see minimumScaleFactor)
    int fitIndex = 0;       // first-that-fits: the candidate laid out
    bool excluded = false;  // a candidate first-that-fits did not choose: not shown, not found
    Resolved resolved;
    std::vector<Node> presented;  // open presentations: sheets, popovers, alerts, menus
    std::optional<Point> anchor;  // a context menu: where the right click that opened it was

    // Retained-tree bookkeeping of the host and the layout pass.
    mutable detail::LayoutCache layoutCache;
    std::uint8_t renderFlags = 0;
    std::uint8_t placedContext = 0;
    bool placed = false;  // placed at `rect` and nothing below changed since

    Node() = default;
    explicit Node(NodeKind k) : kind(k) {}

    // Layout.
    TOVELIN_UI_MODIFIER(padding, (double all = 8), (all))
    TOVELIN_UI_MODIFIER(padding, (Edges edges, double amount), (edges, amount))
    TOVELIN_UI_MODIFIER(padding, (EdgeInsets insets), (insets))
    TOVELIN_UI_MODIFIER(frame,
                        (std::optional<double> width, std::optional<double> height,
                         Alignment alignment = {}),
                        (width, height, alignment))
    TOVELIN_UI_MODIFIER(frame, (mod::Frame frame), (std::move(frame)))
    TOVELIN_UI_MODIFIER(width, (double w), (w))
    TOVELIN_UI_MODIFIER(height, (double h), (h))
    TOVELIN_UI_MODIFIER(maxWidthInfinity, (Alignment alignment = {}), (alignment))
    TOVELIN_UI_MODIFIER(maxHeightInfinity, (Alignment alignment = {}), (alignment))
    TOVELIN_UI_MODIFIER(fixedSize, (bool horizontal = true, bool vertical = true),
                        (horizontal, vertical))
    TOVELIN_UI_MODIFIER(offset, (double x, double y), (x, y))
    TOVELIN_UI_MODIFIER(background, (Node content, Alignment alignment = {}),
                        (std::move(content), alignment))
    TOVELIN_UI_MODIFIER(background, (Paint paint), (std::move(paint)))
    TOVELIN_UI_MODIFIER(background, (Paint paint, Shape shape), (std::move(paint), shape))
    TOVELIN_UI_MODIFIER(overlay, (Node content, Alignment alignment = {}),
                        (std::move(content), alignment))
    TOVELIN_UI_MODIFIER(aspectRatio, (std::optional<double> ratio, bool fill = false),
                        (ratio, fill))
    TOVELIN_UI_MODIFIER(layoutPriority, (double value), (value))
    TOVELIN_UI_MODIFIER(ignoresSafeArea, (Edges edges = Edges::all), (edges))
    /// A stack's spacing between its children (a grid's between its rows).
    TOVELIN_UI_MODIFIER(spacing, (double value), (value))
    /// A stack's alignment of its children (leading, centre, trailing; top, bottom).
    TOVELIN_UI_MODIFIER(alignment, (Alignment value), (value))

    // Look.
    TOVELIN_UI_MODIFIER(font, (Font f), (std::move(f)))
    TOVELIN_UI_MODIFIER(foreground, (Paint p), (std::move(p)))
    TOVELIN_UI_MODIFIER(tint, (Paint p), (std::move(p)))
    TOVELIN_UI_MODIFIER(opacity, (double value), (value))
    TOVELIN_UI_MODIFIER(shadow, (Color color, double radius, double x = 0, double y = 0),
                        (std::move(color), radius, x, y))
    TOVELIN_UI_MODIFIER(clipShape, (Shape s), (std::move(s)))
    TOVELIN_UI_MODIFIER(cornerRadius, (double radius), (radius))
    TOVELIN_UI_MODIFIER(fill, (Paint p), (std::move(p)))
    TOVELIN_UI_MODIFIER(stroke, (Paint p, double lineWidth = 1), (std::move(p), lineWidth))
    TOVELIN_UI_MODIFIER(lineLimit, (std::optional<int> lines), (lines))
    /// Texts below that do not fit may shrink down to this fraction of their font size.
    TOVELIN_UI_MODIFIER(minimumScaleFactor, (double factor), (factor))
    TOVELIN_UI_MODIFIER(truncationMode, (TruncationMode mode), (mode))
    TOVELIN_UI_MODIFIER(multilineTextAlignment, (TextAlignment a), (a))
    TOVELIN_UI_MODIFIER(scaleEffect, (double x, double y), (x, y))
    TOVELIN_UI_MODIFIER(renderingMode, (bool isTemplate), (isTemplate))
    TOVELIN_UI_MODIFIER(resizable, (), ())
    TOVELIN_UI_MODIFIER(controlSize, (ControlSize size), (size))
    TOVELIN_UI_MODIFIER(buttonStyle, (ButtonStyle style), (std::move(style)))
    TOVELIN_UI_MODIFIER(toggleStyle, (ToggleStyle style), (std::move(style)))
    TOVELIN_UI_MODIFIER(labelsHidden, (), ())
    TOVELIN_UI_MODIFIER(style, (std::string category, std::string name),
                        (std::move(category), std::move(name)))
    TOVELIN_UI_MODIFIER(attribute, (std::string key, AttributeValue value),
                        (std::move(key), std::move(value)))

    // Behaviour.
    TOVELIN_UI_MODIFIER(disabled, (bool disabled = true), (disabled))
    TOVELIN_UI_MODIFIER(hidden, (), ())
    TOVELIN_UI_MODIFIER(help, (std::string tooltip), (std::move(tooltip)))
    TOVELIN_UI_MODIFIER(accessibilityLabel, (std::string label), (std::move(label)))
    TOVELIN_UI_MODIFIER(accessibilityValue, (std::string value), (std::move(value)))
    TOVELIN_UI_MODIFIER(accessibilityHint, (std::string hint), (std::move(hint)))
    TOVELIN_UI_MODIFIER(accessibilityHidden, (bool hidden = true), (hidden))
    TOVELIN_UI_MODIFIER(accessibilityTrait, (std::string trait), (std::move(trait)))
    TOVELIN_UI_MODIFIER(accessibilityIgnoresChildren, (), ())
    /// The test identifier (the accessibility identifier).
    TOVELIN_UI_MODIFIER(testId, (std::string identifier), (std::move(identifier)))
    /// An explicit identity: a different id is a different view, with fresh state.
    TOVELIN_UI_MODIFIER(id, (std::string value), (std::move(value)))
    TOVELIN_UI_MODIFIER(tag, (std::string value), (std::move(value)))
    TOVELIN_UI_MODIFIER(role, (ButtonRole r), (r))
    TOVELIN_UI_MODIFIER(keyboardShortcut, (Shortcut shortcut), (std::move(shortcut)))
    TOVELIN_UI_MODIFIER(keyboardShortcut,
                        (std::string character, KeyModifiers modifiers = KeyModifiers::command),
                        (std::move(character), modifiers))
    TOVELIN_UI_MODIFIER(onTap, (std::function<void()> action, int count = 1),
                        (std::move(action), count))
    TOVELIN_UI_MODIFIER(onHover, (std::function<void(bool)> action), (std::move(action)))
    TOVELIN_UI_MODIFIER(onAppear, (std::function<void()> action), (std::move(action)))
    TOVELIN_UI_MODIFIER(onDisappear, (std::function<void()> action), (std::move(action)))
    TOVELIN_UI_MODIFIER(onKeyPress, (std::function<KeyPressResult(const KeyPress&)> action),
                        (std::move(action)))
    TOVELIN_UI_MODIFIER(onKeyPress,
                        (std::vector<KeyEquivalent> keys, std::vector<KeyPhase> phases,
                         std::function<KeyPressResult(const KeyPress&)> action),
                        (std::move(keys), std::move(phases), std::move(action)))
    TOVELIN_UI_MODIFIER(onExitCommand, (std::function<void()> action), (std::move(action)))
    TOVELIN_UI_MODIFIER(onSubmit, (std::function<void()> action), (std::move(action)))
    TOVELIN_UI_MODIFIER(focused, (Binding<bool> isFocused), (std::move(isFocused)))
    TOVELIN_UI_MODIFIER(focusable, (bool focusable = true), (focusable))
    /// Asks for the focus when the window's content (or the sheet) first shows the view.
    TOVELIN_UI_MODIFIER(defaultFocus, (), ())
    /// A drag source carrying plain-text items; the payload is asked for when a drag begins.
    TOVELIN_UI_MODIFIER(draggable, (std::function<std::vector<std::string>()> payload),
                        (std::move(payload)))
    TOVELIN_UI_MODIFIER(draggable, (std::string payload), (std::move(payload)))
    TOVELIN_UI_MODIFIER(dropDestination,
                        (std::function<bool(const std::vector<std::string>&, Point)> action,
                         std::function<void(bool)> isTargeted = {}),
                        (std::move(action), std::move(isTargeted)))
    TOVELIN_UI_MODIFIER(contextMenu, (std::vector<Node> items), (std::move(items)))
    /// A context menu whose items are built when it opens.
    TOVELIN_UI_MODIFIER(contextMenu, (std::function<std::vector<Node>()> items), (std::move(items)))
    TOVELIN_UI_MODIFIER(sheet,
                        (Binding<bool> isPresented, std::function<Node()> content,
                         std::function<void()> onDismiss = {}),
                        (std::move(isPresented), std::move(content), std::move(onDismiss)))
    TOVELIN_UI_MODIFIER(popover,
                        (Binding<bool> isPresented, Edge arrowEdge, std::function<Node()> content),
                        (std::move(isPresented), arrowEdge, std::move(content)))
    TOVELIN_UI_MODIFIER(alert,
                        (std::string title, Binding<bool> isPresented,
                         std::function<std::vector<Node>()> actions, std::string message = {}),
                        (std::move(title), std::move(isPresented), std::move(actions),
                         std::move(message)))
    TOVELIN_UI_MODIFIER(transition, (Transition t), (std::move(t)))
    TOVELIN_UI_MODIFIER(environment,
                        (std::function<void(Environment&)> apply, std::string description = {}),
                        (std::move(apply), std::move(description)))
    TOVELIN_UI_MODIFIER(colorScheme, (ColorScheme scheme), (scheme))
    /// A custom environment key; see the template form for values that can be compared.
    TOVELIN_UI_MODIFIER(environmentValue, (std::string key, std::any value),
                        (std::move(key), std::move(value)))
    TOVELIN_UI_MODIFIER(contentShape, (Shape s), (std::move(s)))
    /// False: no point hits the view or anything in it (it is drawn, never clicked).
    TOVELIN_UI_MODIFIER(allowsHitTesting, (bool enabled), (enabled))

    /// A custom environment key whose value is compared with the last render's, so the subtree
    /// below can be kept when it did not change.
    template <class T>
    requires std::equality_comparable<T> Node& environmentValue(std::string key, T value) & {
        mod::EnvironmentMod m;
        m.description = key;
        m.comparable = true;
        m.value = value;
        m.equal = [](const std::any& a, const std::any& b) {
            return std::any_cast<const T&>(a) == std::any_cast<const T&>(b);
        };
        m.apply = [key = std::move(key), value = std::move(value)](Environment& e) {
            setEnvironmentValue(e, key, std::any(value));
        };
        modifiers.emplace_back(std::move(m));
        return *this;
    }
    template <class T>
    requires std::equality_comparable<T> Node && environmentValue(std::string key, T value) && {
        return std::move(this->environmentValue(std::move(key), std::move(value)));
    }

    /// Runs `action(old, new)` (or `action(new)`) after a render in which `value` differs from
    /// the last render's; never for the first value (unless `initial`).
    template <class T, class F>
    Node& onChange(T value, F action, bool initial = false) & {
        mod::OnChange m;
        m.value = std::move(value);
        m.equal = [](const std::any& a, const std::any& b) {
            return std::any_cast<const T&>(a) == std::any_cast<const T&>(b);
        };
        m.action = [action = std::move(action)](const std::any& o, const std::any& n) {
            if constexpr (std::is_invocable_v<const F&, const T&, const T&>) {
                action(std::any_cast<const T&>(o), std::any_cast<const T&>(n));
            } else {
                (void)o;
                action(std::any_cast<const T&>(n));
            }
        };
        m.initial = initial;
        modifiers.emplace_back(std::move(m));
        return *this;
    }
    template <class T, class F>
    Node&& onChange(T value, F action, bool initial = false) && {
        return std::move(this->onChange(std::move(value), std::move(action), initial));
    }

    /// A view-bound task: `fn(args...)` is spawned when the node appears (a coroutine returning
    /// Async<void>, as for spawn) and cancelled when its identity goes.
    template <class F, class... Args>
    Node& task(F fn, Args... args) & {
        mod::TaskMod m;
        m.start = [fn = std::move(fn), args...]() -> ViewTask {
            auto t = spawn(fn, args...);
            return {[t] { t.cancel(); }, [t] { return t.isDone(); }};
        };
        modifiers.emplace_back(std::move(m));
        return *this;
    }
    template <class F, class... Args>
    Node&& task(F fn, Args... args) && {
        return std::move(this->task(std::move(fn), std::move(args)...));
    }
    /// A view-bound task restarted whenever `id` changes (the old one is cancelled first).
    template <class T, class F, class... Args>
    Node& taskWithId(T id, F fn, Args... args) & {
        task(std::move(fn), std::move(args)...);
        auto& m = std::get<mod::TaskMod>(modifiers.back());
        m.id = std::move(id);
        m.equal = [](const std::any& a, const std::any& b) {
            return std::any_cast<const T&>(a) == std::any_cast<const T&>(b);
        };
        return *this;
    }
    template <class T, class F, class... Args>
    Node&& taskWithId(T id, F fn, Args... args) && {
        return std::move(this->taskWithId(std::move(id), std::move(fn), std::move(args)...));
    }

    /// Records an animation of changes of `value` (the layer does not animate; tests read it).
    template <class T>
    Node& animation(std::optional<Animation> a, const T& value) & {
        modifiers.emplace_back(mod::AnimationMod{a, describeValue(value)});
        return *this;
    }
    template <class T>
    Node&& animation(std::optional<Animation> a, const T& value) && {
        return std::move(this->animation(a, value));
    }

    /// A sheet bound to an optional item (a binding or a view state of `std::optional<T>`): shown
    /// while the item holds a value and built from it; another item (by `idOf`, giving a text) is
    /// another sheet with fresh state. Dismissing clears the item.
    template <class Item, class IdFn, class ContentFn>
    Node& sheetItem(const Item& itemSource, IdFn idOf, ContentFn content) & {
        auto item = asBinding(itemSource);
        mod::Sheet m;
        m.isPresented = item.isPresent();
        m.content = [item, content] {
            auto v = item.get();
            return v ? Node(content(*v)) : Node();
        };
        m.contentId = [item, idOf] {
            auto v = item.get();
            return v ? std::string(idOf(*v)) : std::string();
        };
        modifiers.emplace_back(std::move(m));
        return *this;
    }
    template <class Item, class IdFn, class ContentFn>
    Node&& sheetItem(const Item& itemSource, IdFn idOf, ContentFn content) && {
        return std::move(this->sheetItem(itemSource, std::move(idOf), std::move(content)));
    }

    // Reading modifiers.

    /// The outermost modifier of type M, or null.
    template <class M>
    const M* modifier() const {
        for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it) {
            if (auto* m = std::get_if<M>(&*it))
                return m;
        }
        return nullptr;
    }
    template <class M>
    std::vector<const M*> allModifiers() const {
        std::vector<const M*> out;
        for (auto& m : modifiers) {
            if (auto* p = std::get_if<M>(&m))
                out.push_back(p);
        }
        return out;
    }
    /// The tooltip, accessibility label, identifier and explicit id, when set.
    std::optional<std::string> tooltip() const;
    std::optional<std::string> accessibilityLabelText() const;
    std::optional<std::string> accessibilityValueText() const;
    std::optional<std::string> testIdentifier() const;
    std::optional<std::string> explicitId() const;
    std::optional<AttributeValue> attributeValue(const std::string& key) const;
    /// The node's own text, else the texts of its descendants joined by a space (a button's
    /// label, a row's content).
    std::string textContent() const;
    bool isHiddenHere() const { return modifier<mod::Hidden>() != nullptr; }
    bool isDisabledHere() const;

    template <class T>
    static std::string describeValue(const T& v) {
        if constexpr (std::is_same_v<T, std::string>) {
            return v;
        } else if constexpr (std::is_same_v<T, bool>) {
            return v ? "true" : "false";
        } else if constexpr (std::is_arithmetic_v<T>) {
            return std::to_string(v);
        } else {
            return "value";
        }
    }
};

#undef TOVELIN_UI_MODIFIER

// MARK: - Building nodes

/// Nothing: holds a place in a child list.
Node Empty();
Node Text(std::string text);
/// Text with inline Markdown: **bold** is kept as text, [title](address) becomes a link the
/// inspector can open (its address in `detail`).
Node MarkdownText(std::string markdown);
/// A system symbol by name ("trash", "gearshape"); an unknown name draws nothing.
Node Symbol(std::string name);
/// An image of the application's assets or a file, with its natural size.
Node ImageView(std::string name, Size size = {});
/// An image the application holds (a custom icon, an application's icon).
Node ImageView(std::shared_ptr<const platform::Image> image);
Node Button(std::string title, std::function<void()> action);
Node Button(Node label, std::function<void()> action);
/// A button whose label is a symbol and a title (a `Label`).
Node Button(std::string title, std::string symbol, std::function<void()> action);
Node Toggle(std::string title, Binding<bool> isOn);
Node Toggle(Node label, Binding<bool> isOn);
Node Slider(Binding<double> value, double lower, double upper, double step = 0);
Node Stepper(std::string title, Binding<double> value, double lower, double upper, double step = 1);
Node TextField(std::string title, Binding<std::string> text, std::string prompt = {});
Node SecureField(std::string title, Binding<std::string> text);
Node TextEditor(Binding<std::string> text);
Node ColorPicker(std::string title, Binding<Color> color);
Node Link(std::string title, std::string address);
Node Label(std::string title, std::string symbol);
Node ProgressView(std::optional<double> fraction = std::nullopt, std::string title = {});
Node Divider();
Node Spacer(std::optional<double> minLength = std::nullopt);
Node ShapeView(Shape shape);
Node Rectangle();
Node RoundedRectangle(double radius, bool continuous = false);
Node Capsule(bool continuous = false);
Node Circle();
/// A view that fills the space it is offered with a paint (a colour as a view).
Node Fill(Paint paint);
/// A view built from the size it is given (laid out once more when that size changes).
Node GeometryReader(std::function<Node(Size)> content);

/// A picker over any equatable value: one option per (value, title). `selection` is a binding
/// or a view state: `Picker<DividerStyle>("Divider", style, {{DividerStyle::slash, "/  Slash"}})`.
template <class T, class B>
Node Picker(std::string title, const B& selectionSource,
            std::vector<std::pair<T, std::string>> choices) {
    Binding<T> selection = asBinding(selectionSource);
    Node n(NodeKind::picker);
    n.text = std::move(title);
    for (auto& choice : choices) {
        PickerOption o;
        o.title = choice.second;
        o.isSelected = [selection, value = choice.first] { return selection.get() == value; };
        o.select = [selection, value = choice.first] { selection.set(value); };
        n.options.push_back(std::move(o));
    }
    return n;
}
/// A picker with prepared options (rich labels, disabled entries).
Node Picker(std::string title, std::vector<PickerOption> options);

/// A pull-down menu: a label that opens its items (buttons, dividers, nested menus).
Node Menu(std::string title, std::vector<Node> items);
Node Menu(Node label, std::vector<Node> items);
/// A pull-down menu whose items are built each time it opens.
Node Menu(std::string title, std::function<std::vector<Node>()> items);

namespace detail {
inline void appendChild(std::vector<Node>& out, Node&& n) {
    out.push_back(std::move(n));
}
inline void appendChild(std::vector<Node>& out, const Node& n) {
    out.push_back(n);
}
void appendChild(std::vector<Node>& out, std::vector<Node>&& group);
void appendChild(std::vector<Node>& out, const std::vector<Node>& group);
template <class... C>
std::vector<Node> children(C&&... c) {
    std::vector<Node> out;
    out.reserve(sizeof...(C));
    (appendChild(out, std::forward<C>(c)), ...);
    return out;
}
std::string demangle(const char* name);
}  // namespace detail

/// Stacks take nodes and lists of nodes (a list becomes one group, so it keeps its place).
template <class... C>
Node VStack(C&&... c) {
    Node n(NodeKind::vstack);
    n.children = detail::children(std::forward<C>(c)...);
    return n;
}
template <class... C>
Node HStack(C&&... c) {
    Node n(NodeKind::hstack);
    n.children = detail::children(std::forward<C>(c)...);
    return n;
}
template <class... C>
Node ZStack(C&&... c) {
    Node n(NodeKind::zstack);
    n.children = detail::children(std::forward<C>(c)...);
    return n;
}
template <class... C>
Node Group(C&&... c) {
    Node n(NodeKind::group);
    n.children = detail::children(std::forward<C>(c)...);
    return n;
}
/// A titled section: a header text over its content.
template <class... C>
Node Section(std::string header, C&&... c) {
    Node n(NodeKind::section);
    n.text = header;
    n.children = detail::children(Text(std::move(header)), std::forward<C>(c)...);
    return n;
}
Node ScrollView(Node content, Axis axis = Axis::vertical, bool showsIndicators = true);
/// The first of the candidates whose ideal size fits the offered size along `axes` (the last
/// when none fits): "a row, or else a column".
template <class... C>
Node ViewThatFits(Axes axes, C&&... candidates) {
    Node n(NodeKind::viewThatFits);
    n.fitAxes = axes;
    n.children = detail::children(std::forward<C>(candidates)...);
    return n;
}
/// Content rebuilt from the schedule's dates while its window is shown (see TimelineSchedule).
Node TimelineView(TimelineSchedule schedule, std::function<Node(const TimelineContext&)> content);
/// A lazily built vertical grid of fixed-width columns.
Node LazyVGrid(std::vector<GridColumn> columns, std::vector<Node> cells, double rowSpacing = 8);

/// One node per element, identified by `idOf(element)`.
template <class Range, class IdFn, class RowFn>
Node ForEach(const Range& elements, IdFn idOf, RowFn row) {
    Node n(NodeKind::group);
    for (const auto& e : elements)
        n.children.push_back(std::move(row(e).id(idOf(e))));
    return n;
}
/// `node` when `condition` holds, else an empty node in its place.
inline Node when(bool condition, Node node) {
    return condition ? std::move(node) : Empty();
}
template <class F>
requires std::is_invocable_r_v<Node, F> Node when(bool condition, F&& make) {
    return condition ? std::forward<F>(make)() : Empty();
}
/// One of two nodes; each branch keeps its own identity.
inline Node either(bool condition, Node whenTrue, Node whenFalse) {
    return condition ? std::move(whenTrue).id("$true") : std::move(whenFalse).id("$false");
}

/// A component: a value with `Node body(Scope&) const`, given its own identity and state. With an
/// `operator==` its body is kept while the value stays equal (see the top of this file).
template <class V>
Node view(V v) {
    Node n(NodeKind::component);
    static const std::string name = detail::demangle(typeid(V).name());
    n.typeName = name;
    n.componentValue = std::make_shared<const V>(std::move(v));
    n.componentBody = [](const void* value, Scope& s) -> Node {
        return static_cast<const V*>(value)->body(s);
    };
    if constexpr (std::equality_comparable<V>) {
        n.componentEqual = [](const void* a, const void* b) {
            return *static_cast<const V*>(a) == *static_cast<const V*>(b);
        };
    }
    return n;
}
/// A component written as a function.
Node Component(std::string typeName, std::function<Node(Scope&)> body);

}  // namespace tovelin::platform::ui
