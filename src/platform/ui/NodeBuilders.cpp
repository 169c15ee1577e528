// The functions that make nodes: texts, images, controls, stacks, lists and components.
#include <cxxabi.h>

#include <cstdlib>

#include "platform/appkit/AssetCatalog.h"
#include "platform/ui/Node.h"

namespace tovelin::platform::ui {

// Builds the node tree as plain data: a builder creates a Node of one kind, fills the fields that
// kind uses and returns it by value. Actions, bindings and body functions are only stored here, to
// be called later by whoever holds the node. Where a title is both kept in `text` and shown, it is
// copied into the field first and then moved into a Text child. Composite builders go through the
// simpler ones, and the detail helpers wrap lists of children and shorten type names.
Node Empty() {
    return Node(NodeKind::empty);
}

Node Text(std::string text) {
    Node n(NodeKind::text);
    n.text = std::move(text);
    return n;
}

Node MarkdownText(std::string markdown) {
    Node n(NodeKind::text);
    std::string plain;
    // Scans once and advances `i` by what was consumed: "**" is dropped and a complete link
    // becomes its title. For "See [docs](a/b) **now**" the text is "See docs now" and `items`
    // holds one Link from "docs" to "a/b".
    for (std::size_t i = 0; i < markdown.size();) {
        if (markdown.compare(i, 2, "**") == 0) {
            i += 2;
            continue;
        }
        if (markdown[i] == '[') {
            auto close = markdown.find("](", i);
            // The ')' is searched from the "](" onwards, so one inside the title does not end the
            // link. If either mark is missing, the '[' falls through and is copied as an ordinary
            // character.
            auto end = close == std::string::npos ? close : markdown.find(')', close);
            if (close != std::string::npos && end != std::string::npos) {
                std::string title = markdown.substr(i + 1, close - i - 1);
                std::string address = markdown.substr(close + 2, end - close - 2);
                plain += title;
                n.items.push_back(Link(title, address));
                i = end + 1;
                continue;
            }
        }
        plain += markdown[i++];
    }
    n.text = std::move(plain);
    // The source, marks included, stays in `detail`. It can be moved only now because the loop
    // reads it to the end.
    n.detail = std::move(markdown);
    return n;
}

Node Symbol(std::string name) {
    Node n(NodeKind::symbol);
    n.symbol = std::move(name);
    return n;
}

Node ImageView(std::string name, Size size) {
    Node n(NodeKind::image);
    n.image = appkit::AssetCatalog::image(name);  // none: an empty frame is drawn
    // Moved after the lookup above, which still needs the name.
    n.imageName = std::move(name);
    n.imageSize = size;
    return n;
}

Node ImageView(std::shared_ptr<const platform::Image> image) {
    Node n(NodeKind::image);
    // A null image is accepted: the node then keeps its default size and name, and `image` stays
    // null.
    if (image) {
        n.imageSize = {image->size().width, image->size().height};
        if (image->symbolName())
            n.imageName = *image->symbolName();
    }
    n.image = std::move(image);
    return n;
}

Node Button(std::string title, std::function<void()> action) {
    Node n(NodeKind::button);
    n.text = title;
    n.children.push_back(Text(std::move(title)));
    n.action = std::move(action);
    return n;
}
Node Button(Node label, std::function<void()> action) {
    Node n(NodeKind::button);
    // The label's text is read before the label is moved into the children; the other builders
    // that take a label node follow the same order.
    n.text = label.textContent();
    n.children.push_back(std::move(label));
    n.action = std::move(action);
    return n;
}
// Goes through the label overload, so the button has one child, a Label holding both symbol and
// title.
Node Button(std::string title, std::string symbol, std::function<void()> action) {
    return Button(Label(std::move(title), std::move(symbol)), std::move(action));
}

Node Toggle(std::string title, Binding<bool> isOn) {
    Node n(NodeKind::toggle);
    n.text = title;
    // An empty title adds no child at all, rather than an empty text; the stepper and the colour
    // picker do the same.
    if (!title.empty())
        n.children.push_back(Text(std::move(title)));
    n.boolBinding = std::move(isOn);
    return n;
}
Node Toggle(Node label, Binding<bool> isOn) {
    Node n(NodeKind::toggle);
    n.text = label.textContent();
    n.children.push_back(std::move(label));
    n.boolBinding = std::move(isOn);
    return n;
}

Node Slider(Binding<double> value, double lower, double upper, double step) {
    Node n(NodeKind::slider);
    n.numberBinding = std::move(value);
    n.lower = lower;
    n.upper = upper;
    n.step = step;
    return n;
}

Node Stepper(std::string title, Binding<double> value, double lower, double upper, double step) {
    Node n(NodeKind::stepper);
    n.text = title;
    if (!title.empty())
        n.children.push_back(Text(std::move(title)));
    n.numberBinding = std::move(value);
    n.lower = lower;
    n.upper = upper;
    n.step = step;
    return n;
}

Node TextField(std::string title, Binding<std::string> text, std::string prompt) {
    Node n(NodeKind::textField);
    // Without a prompt the title stands in for it: title "Name" with an empty prompt gives
    // `detail` "Name", with prompt "Jane" it gives "Jane". This must run before the title is moved
    // on the next line.
    n.detail = prompt.empty() ? title : std::move(prompt);
    n.text = std::move(title);
    n.stringBinding = std::move(text);
    return n;
}
Node SecureField(std::string title, Binding<std::string> text) {
    // A secure field is an ordinary textField node told apart only by the "secure" attribute, so
    // code that switches on the kind must check that too.
    return TextField(std::move(title), std::move(text)).attribute("secure", true);
}
Node TextEditor(Binding<std::string> text) {
    Node n(NodeKind::textEditor);
    n.stringBinding = std::move(text);
    return n;
}
Node ColorPicker(std::string title, Binding<Color> color) {
    Node n(NodeKind::colorPicker);
    n.text = title;
    if (!title.empty())
        n.children.push_back(Text(std::move(title)));
    n.colorBinding = std::move(color);
    return n;
}
Node Link(std::string title, std::string address) {
    Node n(NodeKind::link);
    n.text = title;
    n.children.push_back(Text(std::move(title)));
    // For a link, `detail` carries the address; MarkdownText relies on this builder for the links
    // it collects.
    n.detail = std::move(address);
    return n;
}
Node Label(std::string title, std::string symbol) {
    Node n(NodeKind::label);
    n.text = title;
    n.symbol = symbol;
    // The symbol goes in before the text, and child order is what places it first.
    n.children.push_back(Symbol(std::move(symbol)));
    n.children.push_back(Text(std::move(title)));
    n.stackSpacing = 6;
    return n;
}
Node ProgressView(std::optional<double> fraction, std::string title) {
    Node n(NodeKind::progress);
    // With no fraction the value stays unset, which remains distinct from a progress of 0.
    n.progressValue = fraction;
    n.text = std::move(title);
    return n;
}
Node Divider() {
    return Node(NodeKind::divider);
}
Node Spacer(std::optional<double> minLength) {
    Node n(NodeKind::spacer);
    // A spacer has no field of its own for the minimum length and reuses `stackSpacing`; unset
    // means none was asked for.
    n.stackSpacing = minLength;
    return n;
}
Node ShapeView(Shape shape) {
    Node n(NodeKind::shape);
    n.shape = std::move(shape);
    return n;
}
Node Rectangle() {
    return ShapeView(Shape::rectangle());
}
Node RoundedRectangle(double radius, bool continuous) {
    return ShapeView(Shape::roundedRectangle(radius, continuous));
}
Node Capsule(bool continuous) {
    return ShapeView(Shape::capsule(continuous));
}
Node Circle() {
    return ShapeView(Shape::circle());
}
Node Fill(Paint paint) {
    Node n(NodeKind::fill);
    n.paint = std::move(paint);
    return n;
}
Node GeometryReader(std::function<Node(Size)> content) {
    Node n(NodeKind::geometryReader);
    // The content needs a size that is not known yet, so the function is stored and the node has
    // no children at this point.
    n.geometryBody = std::move(content);
    return n;
}
Node Picker(std::string title, std::vector<PickerOption> options) {
    Node n(NodeKind::picker);
    n.text = std::move(title);
    n.options = std::move(options);
    return n;
}
Node Menu(std::string title, std::vector<Node> items) {
    Node n(NodeKind::menu);
    n.text = title;
    n.children.push_back(Text(std::move(title)));
    n.items = std::move(items);
    return n;
}
Node Menu(std::string title, std::function<std::vector<Node>()> items) {
    // The explicitly typed empty vector selects the overload taking a list. `items` stays empty
    // and the entries come from `itemsBuilder`.
    Node n = Menu(std::move(title), std::vector<Node>{});
    n.itemsBuilder = std::move(items);
    return n;
}
Node TimelineView(TimelineSchedule schedule, std::function<Node(const TimelineContext&)> content) {
    Node n(NodeKind::timeline);
    n.schedule = schedule;
    n.timelineBody = std::move(content);
    return n;
}
Node Menu(Node label, std::vector<Node> items) {
    Node n(NodeKind::menu);
    n.text = label.textContent();
    n.children.push_back(std::move(label));
    n.items = std::move(items);
    return n;
}
Node ScrollView(Node content, Axis axis, bool showsIndicators) {
    Node n(NodeKind::scroll);
    n.children.push_back(std::move(content));
    n.axis = axis;
    n.showsIndicators = showsIndicators;
    return n;
}
Node LazyVGrid(std::vector<GridColumn> columns, std::vector<Node> cells, double rowSpacing) {
    Node n(NodeKind::grid);
    n.columns = std::move(columns);
    n.children = std::move(cells);
    // `stackSpacing` holds the distance between rows here; the cells are one flat list, not split
    // into rows.
    n.stackSpacing = rowSpacing;
    return n;
}
Node Component(std::string typeName, std::function<Node(Scope&)> body) {
    Node n(NodeKind::component);
    n.typeName = std::move(typeName);
    // The body is not run here: it needs a Scope, which ties its state to the component's
    // identity.
    n.body = std::move(body);
    return n;
}

namespace detail {
// Adds the whole list as one group node, even when it is empty. Later siblings therefore keep
// their index in `out` when the list grows or shrinks.
void appendChild(std::vector<Node>& out, std::vector<Node>&& group) {
    Node g(NodeKind::group);
    g.children = std::move(group);
    out.push_back(std::move(g));
}
// Same wrapping for a list the caller keeps, so the nodes are copied.
void appendChild(std::vector<Node>& out, const std::vector<Node>& group) {
    Node g(NodeKind::group);
    g.children = group;
    out.push_back(std::move(g));
}
std::string demangle(const char* name) {
    int status = 0;
    char* d = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    // A name that cannot be demangled is used as it stands. The text is copied into `full` before
    // the buffer is freed.
    std::string full = (status == 0 && d) ? d : name;
    // __cxa_demangle allocates with malloc, so the caller must release it with free; a null
    // pointer is fine.
    std::free(d);
    // Keep the last component of the qualified name, without template arguments.
    auto lt = full.find('<');
    // Arguments are cut before the last "::" is looked for, since they may be qualified too:
    // "app::List<app::Item>" becomes "app::List", then "List". In the other order the result would
    // be "Item>".
    std::string head = lt == std::string::npos ? full : full.substr(0, lt);
    auto colon = head.rfind("::");
    return colon == std::string::npos ? head : head.substr(colon + 2);
}
}  // namespace detail

}  // namespace tovelin::platform::ui
