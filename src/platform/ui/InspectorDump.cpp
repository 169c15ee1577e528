// The inspector's readable dump: one line per node with its kind, text, state, modifiers and
// frame.
#include <fmt/format.h>

#include <cmath>

#include "platform/ui/Inspector.h"

namespace tovelin::platform::ui {

namespace {

std::string dumpQuoted(const std::string& s) {
    return "\"" + s + "\"";
}
// The general format drops trailing zeros and keeps six significant digits, so 12.0 prints as 12,
// 0.1 + 0.2 prints as 0.3 and 1234567 prints as 1.23457e+06. Compare dumped numbers with that
// rounding in mind.
std::string num(double v) {
    return fmt::format("{:g}", v);
}

// Turns one modifier into the short word or key=value that headline appends to the node's line. An
// empty result means there is nothing to show, and headline then adds no space for it. Nested
// views held by Background and Overlay are not expanded here; dumpInto prints those on lines of
// their own.
std::string describeModifier(const mod::Modifier& m) {
    using namespace mod;
    // The lambda is compiled once per alternative, and `if constexpr` discards the branches for
    // other types, which is why each branch may use fields only its own type has. The explicit
    // std::string return type is needed because std::visit wants the same type from every
    // alternative, while many branches return plain literals.
    return std::visit(
        [](const auto& x) -> std::string {
            using T = std::decay_t<decltype(x)>;
            // T has const and the reference stripped by decay_t; compared with the raw type of x,
            // none of these tests would match.
            if constexpr (std::is_same_v<T, Padding>) {
                const auto& e = x.insets;
                // Equal insets collapse to one number: 8 on all sides gives padding=8. Otherwise
                // the order is top, leading, bottom, trailing, so 4 above and below with 8 at the
                // sides gives padding=(4,8,4,8).
                if (e.top == e.leading && e.top == e.bottom && e.top == e.trailing) {
                    return "padding=" + num(e.top);
                }
                return fmt::format("padding=({},{},{},{})", num(e.top), num(e.leading),
                                   num(e.bottom), num(e.trailing));
            } else if constexpr (std::is_same_v<T, Frame>) {
                std::string s = "frame(";
                // Unset dimensions are left out. The comma depends on whether the last character
                // is still the opening bracket, so a width of 200 with an infinite maximum height
                // gives frame(w=200,maxH=inf). Since s starts as "frame(", back() always has a
                // character to read.
                auto add = [&s](const char* k, std::optional<double> v) {
                    if (!v)
                        return;
                    if (s.back() != '(')
                        s += ",";
                    s += std::string(k) + "=" + (std::isinf(*v) ? std::string("inf") : num(*v));
                };
                add("w", x.width);
                add("h", x.height);
                add("minW", x.minWidth);
                add("idealW", x.idealWidth);
                add("maxW", x.maxWidth);
                add("minH", x.minHeight);
                add("idealH", x.idealHeight);
                add("maxH", x.maxHeight);
                // Centre alignment is not printed, so a frame entry that names no alignment is a
                // centred one.
                if (!(x.alignment == Alignment::center()))
                    s += "," + x.alignment.describe();
                return s + ")";
            } else if constexpr (std::is_same_v<T, FixedSize>) {
                return x.horizontal && x.vertical ? "fixedSize"
                       : x.horizontal             ? "fixedSize(h)"
                                                  : "fixedSize(v)";
            } else if constexpr (std::is_same_v<T, Offset>) {
                return fmt::format("offset=({},{})", num(x.x), num(x.y));
            } else if constexpr (std::is_same_v<T, Background>) {
                // A plain fill fits on the node's own line as its paint. For other content only
                // the word appears here and dumpInto prints the subtree below; both places test
                // for NodeKind::fill and must agree, or a background would show twice or lose its
                // details.
                if (x.content && x.content->kind == NodeKind::fill)
                    return "background=" + x.content->paint.describe();
                return "background";
            } else if constexpr (std::is_same_v<T, Overlay>) {
                return "overlay(" + x.alignment.describe() + ")";
            } else if constexpr (std::is_same_v<T, AspectRatio>) {
                return std::string("aspectRatio(") + (x.ratio ? num(*x.ratio) : "") +
                       (x.fill ? "fill" : "fit") + ")";
            } else if constexpr (std::is_same_v<T, LayoutPriority>) {
                return "layoutPriority=" + num(x.value);
            } else if constexpr (std::is_same_v<T, IgnoresSafeArea>) {
                return "ignoresSafeArea";
            } else if constexpr (std::is_same_v<T, FontMod>) {
                return "font=" + x.font.describe();
            } else if constexpr (std::is_same_v<T, Foreground>) {
                return "fg=" + x.paint.describe();
            } else if constexpr (std::is_same_v<T, Tint>) {
                return "tint=" + x.paint.describe();
            } else if constexpr (std::is_same_v<T, Opacity>) {
                return "opacity=" + num(x.value);
            } else if constexpr (std::is_same_v<T, Shadow>) {
                return fmt::format("shadow({},r={},x={},y={})", x.color.describe(), num(x.radius),
                                   num(x.x), num(x.y));
            } else if constexpr (std::is_same_v<T, ClipShape>) {
                return "clip=" + x.shape.describe();
            } else if constexpr (std::is_same_v<T, FillMod>) {
                return "fill=" + x.paint.describe();
            } else if constexpr (std::is_same_v<T, Stroke>) {
                return fmt::format("stroke({},{})", x.paint.describe(), num(x.lineWidth));
            } else if constexpr (std::is_same_v<T, LineLimit>) {
                // An unset limit is printed as none, which tells a modifier that lifts the limit
                // from a node that has no LineLimit at all.
                return x.lines ? "lineLimit=" + std::to_string(*x.lines) : "lineLimit=none";
            } else if constexpr (std::is_same_v<T, Truncation>) {
                return x.mode == TruncationMode::tail   ? "truncation=tail"
                       : x.mode == TruncationMode::head ? "truncation=head"
                                                        : "truncation=middle";
            } else if constexpr (std::is_same_v<T, MultilineTextAlignment>) {
                return "textAlignment";
            } else if constexpr (std::is_same_v<T, ScaleEffect>) {
                return fmt::format("scale=({},{})", num(x.x), num(x.y));
            } else if constexpr (std::is_same_v<T, RenderingMode>) {
                return x.isTemplate ? "template" : "original";
            } else if constexpr (std::is_same_v<T, Resizable>) {
                return "resizable";
            } else if constexpr (std::is_same_v<T, ControlSizeMod>) {
                return std::string("controlSize=") + controlSizeName(x.size);
            } else if constexpr (std::is_same_v<T, ButtonStyleMod>) {
                std::string s = "buttonStyle=" + x.style.name;
                // Parameters follow the style name as ,key=value pairs, in the order the container
                // yields them.
                for (auto& [k, v] : x.style.parameters)
                    s += fmt::format(",{}={}", k, describeAttribute(v));
                return s;
            } else if constexpr (std::is_same_v<T, ToggleStyleMod>) {
                return "toggleStyle=" + x.style.name;
            } else if constexpr (std::is_same_v<T, Style>) {
                return x.category + "Style=" + x.name;
            } else if constexpr (std::is_same_v<T, Attribute>) {
                return x.key + "=" + describeAttribute(x.value);
            } else if constexpr (std::is_same_v<T, Disabled>) {
                // A Disabled modifier holding false gives an empty string, so it leaves no trace
                // in the line.
                return x.disabled ? "disabled" : "";
            } else if constexpr (std::is_same_v<T, Hidden>) {
                return "hidden";
            } else if constexpr (std::is_same_v<T, Help>) {
                return "help=" + dumpQuoted(x.text);
            } else if constexpr (std::is_same_v<T, Accessibility>) {
                std::string s;
                // Puts a space between parts but not before the first. A label Close with the
                // identifier closeButton becomes a11yLabel="Close" #closeButton; with nothing set
                // the result stays empty and headline skips it.
                auto add = [&s](const std::string& part) { s += (s.empty() ? "" : " ") + part; };
                if (x.label)
                    add("a11yLabel=" + dumpQuoted(*x.label));
                if (x.value)
                    add("a11yValue=" + dumpQuoted(*x.value));
                if (x.hint)
                    add("a11yHint=" + dumpQuoted(*x.hint));
                if (x.identifier)
                    add("#" + *x.identifier);
                // Three states: unset prints nothing, while an explicit false prints a11yShown, so
                // a deliberate choice to show the element can be seen.
                if (x.hidden)
                    add(*x.hidden ? "a11yHidden" : "a11yShown");
                for (auto& t : x.traits)
                    add("trait=" + t);
                if (x.ignoresChildren)
                    add("a11yIgnoresChildren");
                return s;
            } else if constexpr (std::is_same_v<T, Id>) {
                return "id=" + x.value;
            } else if constexpr (std::is_same_v<T, Tag>) {
                return "tag=" + x.value;
            } else if constexpr (std::is_same_v<T, KeyboardShortcut>) {
                return "shortcut=" + x.shortcut.describe();
            } else if constexpr (std::is_same_v<T, OnTap>) {
                return "onTap";
            } else if constexpr (std::is_same_v<T, OnHover>) {
                return "onHover";
            } else if constexpr (std::is_same_v<T, OnAppear>) {
                return "onAppear";
            } else if constexpr (std::is_same_v<T, OnDisappear>) {
                return "onDisappear";
            } else if constexpr (std::is_same_v<T, OnChange>) {
                return "onChange";
            } else if constexpr (std::is_same_v<T, TaskMod>) {
                return "task";
            } else if constexpr (std::is_same_v<T, OnKeyPress>) {
                return "onKeyPress";
            } else if constexpr (std::is_same_v<T, OnExitCommand>) {
                return "onExitCommand";
            } else if constexpr (std::is_same_v<T, OnSubmit>) {
                return "onSubmit";
            } else if constexpr (std::is_same_v<T, Focused>) {
                return "focusable";
            } else if constexpr (std::is_same_v<T, Draggable>) {
                return "draggable";
            } else if constexpr (std::is_same_v<T, DropDestination>) {
                return "dropDestination";
            } else if constexpr (std::is_same_v<T, ContextMenu>) {
                return "contextMenu";
            } else if constexpr (std::is_same_v<T, Sheet>) {
                return "sheet";
            } else if constexpr (std::is_same_v<T, Popover>) {
                return std::string("popover(") + edgeName(x.arrowEdge) + ")";
            } else if constexpr (std::is_same_v<T, Alert>) {
                return "alert=" + dumpQuoted(x.title);
            } else if constexpr (std::is_same_v<T, AnimationMod>) {
                return "animation=" + (x.animation ? x.animation->describe() : std::string("none"));
            } else if constexpr (std::is_same_v<T, TransitionMod>) {
                return "transition=" + x.transition.describe();
            } else if constexpr (std::is_same_v<T, EnvironmentMod>) {
                // The modifier's own description is used when it has one, with a generic word as
                // the fallback.
                return x.description.empty() ? "environment" : x.description;
            } else if constexpr (std::is_same_v<T, ContentShape>) {
                return "contentShape=" + x.shape.describe();
            } else if constexpr (std::is_same_v<T, MinimumScaleFactor>) {
                return "minimumScaleFactor=" + num(x.factor);
            } else if constexpr (std::is_same_v<T, Focusable>) {
                return x.focusable ? "focusable" : "notFocusable";
            } else if constexpr (std::is_same_v<T, DefaultFocus>) {
                return "defaultFocus";
            } else if constexpr (std::is_same_v<T, HitTesting>) {
                return x.allowed ? "allowsHitTesting" : "allowsHitTesting=false";
            } else {
                // Reached by modifier types without a branch above. They compile without complaint
                // and are missing from the dump, so a new type needs its own branch to be seen.
                return "";
            }
        },
        m);
}

// Builds a node's line in a fixed order: kind, title or content, control state, modifiers,
// inherited state, then the frame. The first switch writes what the node is and the second its
// state, so kinds such as toggle, stepper and picker appear in both and their title comes before
// their value.
std::string headline(const Node& n) {
    std::string s = n.kind == NodeKind::component ? n.typeName : nodeKindName(n.kind);
    switch (n.kind) {
        case NodeKind::text:
        case NodeKind::button:
        case NodeKind::toggle:
        case NodeKind::link:
        case NodeKind::menu:
        case NodeKind::section:
        case NodeKind::label:
        case NodeKind::picker:
        case NodeKind::stepper:
        case NodeKind::colorPicker:
        case NodeKind::alert:
            if (!n.text.empty())
                s += " " + dumpQuoted(n.text);
            break;
        case NodeKind::textField:
            if (!n.text.empty())
                s += " " + dumpQuoted(n.text);
            // The value is asked from the binding at dump time, not read from a field of the node.
            // It is printed even when empty, as value="", so an empty field is still recognisable.
            s += " value=" + dumpQuoted(n.stringBinding.get());
            // The prompt is shown only when it adds something: one equal to the title, already
            // printed above, is dropped.
            if (n.detail != n.text && !n.detail.empty())
                s += " prompt=" + dumpQuoted(n.detail);
            break;
        case NodeKind::textEditor:
            s += " value=" + dumpQuoted(n.stringBinding.get());
            break;
        case NodeKind::symbol:
            s += " " + n.symbol + (n.symbolMissing ? " (missing)" : "");
            break;
        case NodeKind::image:
            s += " " + n.imageName;
            break;
        case NodeKind::fill:
            s += " " + n.paint.describe();
            break;
        case NodeKind::shape:
            s += " " + n.shape.describe();
            break;
        case NodeKind::progress:
            // Without a progress value the bar is indeterminate; a value of 0 still prints as
            // value=0.
            s +=
                n.progressValue ? " value=" + num(*n.progressValue) : std::string(" indeterminate");
            break;
        case NodeKind::timeline:
            s += " " + n.schedule.describe();
            break;
        default:
            break;
    }
    switch (n.kind) {
        case NodeKind::toggle:
            s += n.boolBinding.get() ? " on" : " off";
            break;
        case NodeKind::slider:
        case NodeKind::stepper:
            // A slider at 0.5 between 0 and 1 gives value=0.5 range=0…1, and the step follows only
            // when it is above zero.
            s += fmt::format(" value={} range={}…{}", num(n.numberBinding.get()), num(n.lower),
                             num(n.upper));
            if (n.step > 0)
                s += " step=" + num(n.step);
            break;
        case NodeKind::picker: {
            s += " [";
            bool first = true;
            for (auto& o : n.options) {
                // The selected option carries a star, as in [Small, *Large]. isSelected is tested
                // before it is called because an option may come without that callback; such an
                // option counts as not selected. A picker with no options prints [].
                s += (first ? "" : ", ") + std::string(o.isSelected && o.isSelected() ? "*" : "") +
                     o.title;
                first = false;
            }
            s += "]";
            break;
        }
        case NodeKind::button:
        case NodeKind::menu:
            // For buttons and menus typeName holds a style name. It is left out when it is
            // automatic or empty, and also when a ButtonStyleMod is present, since that modifier
            // prints its own buttonStyle entry below.
            if (n.typeName != "automatic" && !n.typeName.empty() &&
                !n.modifier<mod::ButtonStyleMod>())
                s += " style=" + n.typeName;
            if (n.buttonRole != ButtonRole::none)
                s += std::string(" role=") + buttonRoleName(n.buttonRole);
            break;
        case NodeKind::vstack:
        case NodeKind::hstack:
        case NodeKind::zstack:
            // Tests whether a spacing was given, not its size, so an explicit 0 is printed as
            // spacing=0.
            if (n.stackSpacing)
                s += " spacing=" + num(*n.stackSpacing);
            if (!(n.stackAlignment == Alignment::center()))
                s += " align=" + n.stackAlignment.describe();
            break;
        case NodeKind::scroll:
            s += n.axis == Axis::vertical ? " vertical" : " horizontal";
            break;
        case NodeKind::alert:
            if (!n.detail.empty())
                s += " message=" + dumpQuoted(n.detail);
            break;
        default:
            break;
    }
    // Modifiers keep the order in which the node stores them.
    for (auto& m : n.modifiers) {
        std::string d = describeModifier(m);
        if (!d.empty())
            s += " " + d;
    }
    // The bracketed form marks a node that resolved to disabled for a reason other than its own
    // setting. A node's own Disabled modifier has already printed the bare word disabled in the
    // loop above.
    if (!n.resolved.isEnabled && !n.isDisabledHere())
        s += " (disabled)";
    // Appears only when text was shrunk; a scale of 1 is not mentioned.
    if (n.kind == NodeKind::text && n.textScale < 1)
        s += " scale=" + num(n.textScale);
    // Position then size: an origin of 10,20 and a size of 80 by 24 gives @10,20 80x24.
    s += fmt::format(" @{},{} {}x{}", num(n.rect.origin.x), num(n.rect.origin.y),
                     num(n.rect.size.width), num(n.rect.size.height));
    return s;
}

// Appends the node and its subtree to out, which the whole recursion shares. Backgrounds come
// before the children and overlays after them, so the lines run from back to front, with presented
// nodes last. An excluded node returns at once, taking its children, backgrounds, overlays and
// presented nodes with it.
void dumpInto(const Node& n, int indent, std::string& out) {
    if (n.excluded)
        return;
    // Each level is two spaces. indent must not be negative: the cast would turn it into a huge
    // length.
    out += std::string(static_cast<std::size_t>(indent) * 2, ' ') + headline(n) + "\n";
    for (auto& m : n.modifiers) {
        // get_if gives null for other modifier types, so the checks after it run only for a
        // Background. Its content goes two levels deeper because the "background:" line itself
        // takes the level between.
        if (auto* b = std::get_if<mod::Background>(&m);
            b && b->content && b->content->kind != NodeKind::fill) {
            out += std::string(static_cast<std::size_t>(indent + 1) * 2, ' ') + "background:\n";
            dumpInto(*b->content, indent + 2, out);
        }
    }
    // A control whose label is a single text of its own title needs no second line.
    bool plainLabel =
        (n.kind == NodeKind::button || n.kind == NodeKind::toggle || n.kind == NodeKind::link ||
         n.kind == NodeKind::menu || n.kind == NodeKind::stepper) &&
        n.children.size() == 1 && n.children[0].kind == NodeKind::text &&
        n.children[0].text == n.text && n.children[0].modifiers.empty();
    // A button titled Save whose single child is the unmodified text Save prints as one line, and
    // that child's frame is then not shown. Give the child a font or any other modifier and it
    // gets its own line again. Overlays and presented nodes below are printed either way.
    if (!plainLabel) {
        for (const Node& c : n.children)
            dumpInto(c, indent + 1, out);
    }
    for (auto& m : n.modifiers) {
        // The headline gave only the overlay's alignment; its content is printed here.
        if (auto* o = std::get_if<mod::Overlay>(&m); o && o->content) {
            out += std::string(static_cast<std::size_t>(indent + 1) * 2, ' ') + "overlay:\n";
            dumpInto(*o->content, indent + 2, out);
        }
    }
    // Presented nodes sit at the same depth as children and have no heading line to set them
    // apart.
    for (const Node& p : n.presented)
        dumpInto(p, indent + 1, out);
}

}  // namespace

// Works on the given node as it stands and triggers no rendering. Every printed line ends with a
// newline, including the last, and an excluded root gives an empty string.
std::string dumpTree(const Node& node, int indent) {
    std::string out;
    dumpInto(node, indent, out);
    return out;
}

}  // namespace tovelin::platform::ui
