/*
 * Adds layout, look and behaviour to a Node and reads them back. Most setters wrap their arguments
 * in a value from Modifiers.h and append it to the node's modifier list, then return the same node
 * so that calls chain; the order of the calls is therefore the order of the layers. A few setters
 * write a plain field instead, where order against the modifiers plays no part. The Resolved
 * getters answer from an environment, or from a shared default when there is none. The readers at
 * the end search a node's own modifiers, several of them from the last written back to the first.
 */
#include "platform/ui/Node.h"

#include <cxxabi.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "platform/ui/Environment.h"

namespace tovelin::platform::ui {

namespace {
// As a maximum in a frame, infinity lets the frame expand instead of stopping at a fixed bound.
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The path by which the setters append. The new modifier goes to the end, which makes it the
// outermost layer so far. Growing the list can move its elements, so a pointer to an earlier
// modifier must not be kept across a further setter call.
template <class M>
Node& add(Node& n, M m) {
    // Most views carry a few modifiers: one allocation for them instead of three.
    if (n.modifiers.capacity() == 0)
        n.modifiers.reserve(4);
    n.modifiers.emplace_back(std::move(m));
    return n;
}

// For environment changes that can be told apart by their description alone, since `value` and
// `equal` stay unset. Whatever the closure captures must therefore show in the description;
// otherwise two different changes would count as the same one.
mod::EnvironmentMod comparableEnvironment(std::function<void(Environment&)> apply,
                                          std::string description) {
    mod::EnvironmentMod m;
    m.apply = std::move(apply);
    m.description = std::move(description);
    m.comparable = true;
    return m;
}

// Built on first use and kept until the program ends, so the references that the Resolved getters
// hand out from it do not dangle.
const Environment& defaultEnvironment() {
    static const Environment kDefault;
    return kDefault;
}
}  // namespace

// The names are string literals, so the caller owns nothing and may keep the pointer. Several
// differ from their enumerator, such as `scroll` giving "ScrollView" and `progress` giving
// "ProgressView". The switch has no default case, which lets a compiler that checks switches point
// out a kind without a name.
const char* nodeKindName(NodeKind kind) {
    switch (kind) {
        case NodeKind::empty:
            return "Empty";
        case NodeKind::group:
            return "Group";
        case NodeKind::component:
            return "Component";
        case NodeKind::text:
            return "Text";
        case NodeKind::image:
            return "Image";
        case NodeKind::symbol:
            return "Symbol";
        case NodeKind::button:
            return "Button";
        case NodeKind::toggle:
            return "Toggle";
        case NodeKind::picker:
            return "Picker";
        case NodeKind::slider:
            return "Slider";
        case NodeKind::stepper:
            return "Stepper";
        case NodeKind::textField:
            return "TextField";
        case NodeKind::textEditor:
            return "TextEditor";
        case NodeKind::vstack:
            return "VStack";
        case NodeKind::hstack:
            return "HStack";
        case NodeKind::zstack:
            return "ZStack";
        case NodeKind::grid:
            return "Grid";
        case NodeKind::scroll:
            return "ScrollView";
        case NodeKind::section:
            return "Section";
        case NodeKind::divider:
            return "Divider";
        case NodeKind::spacer:
            return "Spacer";
        case NodeKind::progress:
            return "ProgressView";
        case NodeKind::menu:
            return "Menu";
        case NodeKind::shape:
            return "Shape";
        case NodeKind::fill:
            return "Fill";
        case NodeKind::geometryReader:
            return "GeometryReader";
        case NodeKind::label:
            return "Label";
        case NodeKind::colorPicker:
            return "ColorPicker";
        case NodeKind::link:
            return "Link";
        case NodeKind::contextMenu:
            return "ContextMenu";
        case NodeKind::sheet:
            return "Sheet";
        case NodeKind::popover:
            return "Popover";
        case NodeKind::alert:
            return "Alert";
        case NodeKind::viewThatFits:
            return "ViewThatFits";
        case NodeKind::timeline:
            return "TimelineView";
    }
    // Reached only by a value that is none of the enumerators above.
    return "Node";
}

// Writes the value so that its type can still be seen: the boolean true gives true, while the
// string "true" gives "true" with its quotes. Quotes inside a string are not escaped.
std::string describeAttribute(const AttributeValue& v) {
    if (auto* b = std::get_if<bool>(&v))
        return *b ? "true" : "false";
    if (auto* d = std::get_if<double>(&v)) {
        char buf[32];
        // Six significant digits without trailing zeros: 12.0 becomes 12, 0.5 stays 0.5 and
        // 1234567 becomes 1.23457e+06. Values that differ beyond the sixth digit read the same.
        // The longest result is well below 32 characters.
        std::snprintf(buf, sizeof buf, "%g", *d);
        return buf;
    }
    return "\"" + std::get<std::string>(v) + "\"";
}

// MARK: - Modifiers

Node& Node::padding(double all) & {
    return add(*this, mod::Padding{EdgeInsets::all(all)});
}
// Edges not named keep the default inset of EdgeInsets. Each call is a layer of its own, so
// padding the top by 4 and then the top by 6 gives two nested paddings, not one replaced by the
// other.
Node& Node::padding(Edges edges, double amount) & {
    EdgeInsets e;
    if (contains(edges, Edges::top))
        e.top = amount;
    if (contains(edges, Edges::leading))
        e.leading = amount;
    if (contains(edges, Edges::bottom))
        e.bottom = amount;
    if (contains(edges, Edges::trailing))
        e.trailing = amount;
    return add(*this, mod::Padding{e});
}
Node& Node::padding(EdgeInsets insets) & {
    return add(*this, mod::Padding{insets});
}
// An axis given as nullopt is left unfixed. No minimum, ideal or maximum is set, so `isFlexible()`
// is false for this frame.
Node& Node::frame(std::optional<double> w, std::optional<double> h, Alignment a) & {
    mod::Frame f;
    f.width = w;
    f.height = h;
    f.alignment = a;
    return add(*this, f);
}
Node& Node::frame(mod::Frame f) & {
    return add(*this, std::move(f));
}
// Chaining `width(100)` and `height(20)` nests two frames, each fixing one axis; `frame(100, 20)`
// fixes both in one layer.
Node& Node::width(double w) & {
    return frame(w, std::nullopt);
}
Node& Node::height(double h) & {
    return frame(std::nullopt, h);
}
// Sets no height, so only the horizontal axis expands; `maxHeightInfinity` is the counterpart for
// the other axis.
Node& Node::maxWidthInfinity(Alignment a) & {
    mod::Frame f;
    f.maxWidth = kInfinity;
    f.alignment = a;
    return add(*this, f);
}
Node& Node::maxHeightInfinity(Alignment a) & {
    mod::Frame f;
    f.maxHeight = kInfinity;
    f.alignment = a;
    return add(*this, f);
}
Node& Node::fixedSize(bool h, bool v) & {
    return add(*this, mod::FixedSize{h, v});
}
Node& Node::offset(double x, double y) & {
    return add(*this, mod::Offset{x, y});
}
// The modifier holds its content by shared pointer, as a Node cannot contain another Node directly
// within its own modifiers. Copies of this node therefore share one background node, and a change
// made to it through one copy shows in the others.
Node& Node::background(Node content, Alignment a) & {
    return add(*this, mod::Background{std::make_shared<Node>(std::move(content)), a});
}
// A paint has no node of its own, so it is wrapped in a fill node and takes the same path as a
// view background.
Node& Node::background(Paint paint) & {
    return background(Fill(std::move(paint)));
}
Node& Node::background(Paint paint, Shape shape) & {
    return background(ShapeView(std::move(shape)).fill(std::move(paint)));
}
Node& Node::overlay(Node content, Alignment a) & {
    return add(*this, mod::Overlay{std::make_shared<Node>(std::move(content)), a});
}
Node& Node::aspectRatio(std::optional<double> ratio, bool fill) & {
    return add(*this, mod::AspectRatio{ratio, fill});
}
Node& Node::layoutPriority(double v) & {
    return add(*this, mod::LayoutPriority{v});
}
Node& Node::ignoresSafeArea(Edges e) & {
    return add(*this, mod::IgnoresSafeArea{e});
}
// Sets a field, not a modifier: a second call replaces the first, and it makes no difference
// whether it comes before or after a padding or a frame. `alignment` and `role` work the same way.
Node& Node::spacing(double v) & {
    stackSpacing = v;
    return *this;
}
Node& Node::alignment(Alignment a) & {
    stackAlignment = a;
    return *this;
}

Node& Node::font(Font f) & {
    return add(*this, mod::FontMod{std::move(f)});
}
Node& Node::foreground(Paint p) & {
    return add(*this, mod::Foreground{std::move(p)});
}
Node& Node::tint(Paint p) & {
    return add(*this, mod::Tint{std::move(p)});
}
Node& Node::opacity(double v) & {
    return add(*this, mod::Opacity{v});
}
Node& Node::shadow(Color c, double radius, double x, double y) & {
    return add(*this, mod::Shadow{std::move(c), radius, x, y});
}
Node& Node::clipShape(Shape s) & {
    return add(*this, mod::ClipShape{std::move(s)});
}
// Rounds by clipping, so it adds a ClipShape modifier and whatever the node draws in the corners
// is cut away too.
Node& Node::cornerRadius(double r) & {
    return clipShape(Shape::roundedRectangle(r));
}
Node& Node::fill(Paint p) & {
    return add(*this, mod::FillMod{std::move(p)});
}
Node& Node::stroke(Paint p, double w) & {
    return add(*this, mod::Stroke{std::move(p), w});
}
Node& Node::lineLimit(std::optional<int> lines) & {
    return add(*this, mod::LineLimit{lines});
}
Node& Node::truncationMode(TruncationMode m) & {
    return add(*this, mod::Truncation{m});
}
Node& Node::multilineTextAlignment(TextAlignment a) & {
    return add(*this, mod::MultilineTextAlignment{a});
}
Node& Node::scaleEffect(double x, double y) & {
    return add(*this, mod::ScaleEffect{x, y});
}
Node& Node::renderingMode(bool t) & {
    return add(*this, mod::RenderingMode{t});
}
Node& Node::resizable() & {
    return add(*this, mod::Resizable{});
}
Node& Node::controlSize(ControlSize s) & {
    return add(*this, mod::ControlSizeMod{s});
}
Node& Node::buttonStyle(ButtonStyle s) & {
    return add(*this, mod::ButtonStyleMod{std::move(s)});
}
Node& Node::toggleStyle(ToggleStyle s) & {
    return add(*this, mod::ToggleStyleMod{std::move(s)});
}
// Goes through the environment instead of having a modifier type of its own. The closure captures
// nothing, so the fixed description fully identifies it.
Node& Node::labelsHidden() & {
    return add(*this, comparableEnvironment([](Environment& e) { e.labelsHidden = true; },
                                            "labelsHidden"));
}
Node& Node::minimumScaleFactor(double factor) & {
    return add(*this, mod::MinimumScaleFactor{std::clamp(factor, 0.01, 1.0)});
}
Node& Node::style(std::string category, std::string name) & {
    return add(*this, mod::Style{std::move(category), std::move(name)});
}
Node& Node::attribute(std::string key, AttributeValue value) & {
    return add(*this, mod::Attribute{std::move(key), std::move(value)});
}

Node& Node::disabled(bool d) & {
    return add(*this, mod::Disabled{d});
}
Node& Node::hidden() & {
    return add(*this, mod::Hidden{});
}
Node& Node::help(std::string t) & {
    return add(*this, mod::Help{std::move(t)});
}
// Each accessibility setter appends a separate modifier with one field filled in. A label followed
// by a hint gives two entries, the second without a label, which is why the readers below skip
// entries whose field is unset instead of trusting the last one.
Node& Node::accessibilityLabel(std::string l) & {
    mod::Accessibility a;
    a.label = std::move(l);
    return add(*this, std::move(a));
}
Node& Node::accessibilityValue(std::string v) & {
    mod::Accessibility a;
    a.value = std::move(v);
    return add(*this, std::move(a));
}
Node& Node::accessibilityHint(std::string h) & {
    mod::Accessibility a;
    a.hint = std::move(h);
    return add(*this, std::move(a));
}
Node& Node::accessibilityHidden(bool hidden) & {
    mod::Accessibility a;
    a.hidden = hidden;
    return add(*this, std::move(a));
}
// Traits add up over calls, one modifier for each, so a reader has to gather them from all the
// Accessibility entries.
Node& Node::accessibilityTrait(std::string trait) & {
    mod::Accessibility a;
    a.traits.push_back(std::move(trait));
    return add(*this, std::move(a));
}
Node& Node::accessibilityIgnoresChildren() & {
    mod::Accessibility a;
    a.ignoresChildren = true;
    return add(*this, std::move(a));
}
// Stored as the accessibility identifier and read back by `testIdentifier`; it is separate from
// `id`, which `explicitId` reads.
Node& Node::testId(std::string identifier) & {
    mod::Accessibility a;
    a.identifier = std::move(identifier);
    return add(*this, std::move(a));
}
Node& Node::id(std::string v) & {
    return add(*this, mod::Id{std::move(v)});
}
Node& Node::tag(std::string v) & {
    return add(*this, mod::Tag{std::move(v)});
}
Node& Node::role(ButtonRole r) & {
    buttonRole = r;
    return *this;
}
Node& Node::keyboardShortcut(Shortcut s) & {
    return add(*this, mod::KeyboardShortcut{std::move(s)});
}
Node& Node::keyboardShortcut(std::string c, KeyModifiers m) & {
    return keyboardShortcut(Shortcut{KeyEquivalent::character(std::move(c)), m});
}
// OnTap is filled in field order, count first and then the action, the reverse of the parameters
// here.
Node& Node::onTap(std::function<void()> a, int count) & {
    return add(*this, mod::OnTap{count, std::move(a)});
}
Node& Node::onHover(std::function<void(bool)> a) & {
    return add(*this, mod::OnHover{std::move(a)});
}
Node& Node::onAppear(std::function<void()> a) & {
    return add(*this, mod::OnAppear{std::move(a)});
}
Node& Node::onDisappear(std::function<void()> a) & {
    return add(*this, mod::OnDisappear{std::move(a)});
}
// Leaves `keys` empty, which means every key, and keeps the default phase, so the action hears
// key-down only.
Node& Node::onKeyPress(std::function<KeyPressResult(const KeyPress&)> a) & {
    mod::OnKeyPress k;
    k.action = std::move(a);
    return add(*this, std::move(k));
}
Node& Node::onKeyPress(std::vector<KeyEquivalent> keys, std::vector<KeyPhase> phases,
                       std::function<KeyPressResult(const KeyPress&)> a) & {
    return add(*this, mod::OnKeyPress{std::move(keys), std::move(phases), std::move(a)});
}
Node& Node::onExitCommand(std::function<void()> a) & {
    return add(*this, mod::OnExitCommand{std::move(a)});
}
Node& Node::onSubmit(std::function<void()> a) & {
    return add(*this, mod::OnSubmit{std::move(a)});
}
Node& Node::focused(Binding<bool> b) & {
    return add(*this, mod::Focused{std::move(b)});
}
Node& Node::focusable(bool focusable) & {
    return add(*this, mod::Focusable{focusable});
}
Node& Node::defaultFocus() & {
    return add(*this, mod::DefaultFocus{});
}
Node& Node::draggable(std::function<std::vector<std::string>()> payload) & {
    return add(*this, mod::Draggable{std::move(payload)});
}
Node& Node::draggable(std::string payload) & {
    return draggable([payload = std::move(payload)] { return std::vector<std::string>{payload}; });
}
Node& Node::dropDestination(std::function<bool(const std::vector<std::string>&, Point)> a,
                            std::function<void(bool)> isTargeted) & {
    return add(*this, mod::DropDestination{std::move(a), std::move(isTargeted)});
}
// The items sit behind a shared pointer because copying a std::function copies its captures; this
// way a copied node shares the list. Each call returns a fresh copy, so changes to an opened
// menu's nodes do not reach the stored ones.
Node& Node::contextMenu(std::vector<Node> items) & {
    auto shared = std::make_shared<const std::vector<Node>>(std::move(items));
    return contextMenu([shared] { return *shared; });
}
Node& Node::contextMenu(std::function<std::vector<Node>()> items) & {
    return add(*this, mod::ContextMenu{std::move(items)});
}
// `contentId` stays unset here; it is meant for sheets shown for an item, where a new item counts
// as a new sheet.
Node& Node::sheet(Binding<bool> isPresented, std::function<Node()> content,
                  std::function<void()> onDismiss) & {
    mod::Sheet s;
    s.isPresented = std::move(isPresented);
    s.content = std::move(content);
    s.onDismiss = std::move(onDismiss);
    return add(*this, std::move(s));
}
Node& Node::popover(Binding<bool> isPresented, Edge arrowEdge, std::function<Node()> content) & {
    return add(*this, mod::Popover{std::move(isPresented), arrowEdge, std::move(content)});
}
Node& Node::alert(std::string title, Binding<bool> isPresented,
                  std::function<std::vector<Node>()> actions, std::string message) & {
    return add(*this, mod::Alert{std::move(title), std::move(isPresented), std::move(actions),
                                 std::move(message)});
}
Node& Node::transition(Transition t) & {
    return add(*this, mod::TransitionMod{std::move(t)});
}
// `comparable` stays false, so this change counts as different on every comparison, even with an
// equal description. The setters built on `comparableEnvironment` avoid that.
Node& Node::environment(std::function<void(Environment&)> apply, std::string description) & {
    mod::EnvironmentMod m;
    m.apply = std::move(apply);
    m.description = std::move(description);
    return add(*this, std::move(m));
}
// The scheme's name is part of the description, so two different schemes do not compare as the
// same change.
Node& Node::colorScheme(ColorScheme scheme) & {
    return add(*this, comparableEnvironment([scheme](Environment& e) { e.colorScheme = scheme; },
                                            std::string("colorScheme=") + colorSchemeName(scheme)));
}
Node& Node::environmentValue(std::string key, std::any value) & {
    // Copied before `key` is moved into the closure. The order in which call arguments are
    // evaluated is not fixed, so reading `key` in the second argument could find it already
    // emptied.
    std::string description = key;
    // The description names the key but not the value, so this goes through the plain,
    // non-comparable `environment`; marked comparable, it would make two different values for one
    // key look equal. The closure keeps its value and passes a copy each time it is applied, so it
    // can run repeatedly.
    return environment([key = std::move(key), value = std::move(value)](
                           Environment& e) { setEnvironmentValue(e, key, value); },
                       std::move(description));
}

void setEnvironmentValue(Environment& environment, const std::string& key, std::any value) {
    environment.values[key] = std::move(value);
}

// MARK: - Resolved

const Environment& Resolved::env() const {
    return environment ? *environment : defaultEnvironment();
}
const Font& Resolved::font() const {
    return env().font;
}
const std::optional<Paint>& Resolved::foreground() const {
    return env().foreground;
}
const std::optional<Paint>& Resolved::tint() const {
    return env().tint;
}
ColorScheme Resolved::colorScheme() const {
    return env().colorScheme;
}
ControlSize Resolved::controlSize() const {
    return env().controlSize;
}
const std::string& Resolved::buttonStyle() const {
    // Static because the function returns a reference; a string made on the spot would be gone by
    // the time the caller read it.
    static const std::string kAutomatic = "automatic";
    return env().buttonStyle ? env().buttonStyle->name : kAutomatic;
}
const std::string& Resolved::toggleStyle() const {
    static const std::string kAutomatic = "automatic";
    return env().toggleStyle ? env().toggleStyle->name : kAutomatic;
}
// Returns a copy, unlike the two getters above, so the result does not depend on the environment's
// lifetime. A category that was never set reads "automatic".
std::string Resolved::style(const std::string& category) const {
    const std::string* s = env().styles.find(category);
    return s ? *s : std::string("automatic");
}
std::optional<int> Resolved::lineLimit() const {
    return env().lineLimit;
}
bool Resolved::labelsHidden() const {
    return env().labelsHidden;
}
double Resolved::minimumScaleFactor() const {
    return env().minimumScaleFactor;
}
Node& Node::contentShape(Shape s) & {
    return add(*this, mod::ContentShape{std::move(s)});
}
Node& Node::allowsHitTesting(bool enabled) & {
    return add(*this, mod::HitTesting{enabled});
}

// MARK: - Reading

std::optional<std::string> Node::tooltip() const {
    if (auto* h = modifier<mod::Help>())
        return h->text;
    return std::nullopt;
}
// Searches from the last written modifier, so an outer label overrides an inner one: label "A",
// then a value, then label "B" gives "B". An empty string counts as a label; only an unset one is
// passed over.
std::optional<std::string> Node::accessibilityLabelText() const {
    for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it) {
        if (auto* a = std::get_if<mod::Accessibility>(&*it); a && a->label)
            return a->label;
    }
    return std::nullopt;
}
std::optional<std::string> Node::accessibilityValueText() const {
    for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it) {
        if (auto* a = std::get_if<mod::Accessibility>(&*it); a && a->value)
            return a->value;
    }
    return std::nullopt;
}
std::optional<std::string> Node::testIdentifier() const {
    for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it) {
        if (auto* a = std::get_if<mod::Accessibility>(&*it); a && a->identifier) {
            return a->identifier;
        }
    }
    return std::nullopt;
}
std::optional<std::string> Node::explicitId() const {
    if (auto* i = modifier<mod::Id>())
        return i->value;
    return std::nullopt;
}
// The last value written for the key wins, and attributes with other keys are skipped. The caller
// gets the variant and must check which type it holds.
std::optional<AttributeValue> Node::attributeValue(const std::string& key) const {
    for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it) {
        if (auto* a = std::get_if<mod::Attribute>(&*it); a && a->key == key)
            return a->value;
    }
    return std::nullopt;
}
// A node's own text hides that of its children. Otherwise the children's texts are joined depth
// first: "Save", an empty child and a group of "all" and "files" give "Save all files". Nodes held
// by modifiers, such as backgrounds and overlays, are not included.
std::string Node::textContent() const {
    if (!text.empty())
        return text;
    std::string out;
    for (const Node& c : children) {
        std::string t = c.textContent();
        // Skipped before the separator is added, so an empty child leaves no double space.
        if (t.empty())
            continue;
        if (!out.empty())
            out += ' ';
        out += t;
    }
    return out;
}
// Looks at this node alone, not its ancestors. One Disabled modifier set to true is enough,
// whatever the order: `disabled(true)` followed by `disabled(false)` still answers true, so an
// outer layer cannot enable what an inner one disabled.
bool Node::isDisabledHere() const {
    for (auto& m : modifiers) {
        if (auto* d = std::get_if<mod::Disabled>(&m); d && d->disabled)
            return true;
    }
    return false;
}

}  // namespace tovelin::platform::ui
