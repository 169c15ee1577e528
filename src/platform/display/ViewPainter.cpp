/*
 * Turns a laid-out view tree into a DrawList: a walk from the root draws each node's content, then
 * wraps that list in what the node's modifiers add. paintViewTree drives one Painter through three
 * steps whose order matters: the tree, the presentations the walk came across, and last the
 * dragged node. The Painter carries the current colour scheme, a forced foreground colour and the
 * collected presentations from call to call, and the code that changes the first two puts them
 * back. Node rectangles are taken as the layout left them, while text is wrapped here through
 * ui::textmetrics.
 */
#include "platform/display/ViewPainter.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/Layout.h"

namespace tovelin::platform::display {

namespace {

using ui::Node;
using ui::NodeKind;

// Stands in where a node has no tint, or a tint that is not a plain colour.
const Rgba kAccent{0, 0.48, 1, 1};
const Rgba kWhite{1, 1, 1, 1};

int weightOf(ui::Font::Weight w) {
    switch (w) {
        case ui::Font::Weight::ultraLight:
            return 100;
        case ui::Font::Weight::thin:
            return 200;
        case ui::Font::Weight::light:
            return 300;
        case ui::Font::Weight::regular:
            return 400;
        case ui::Font::Weight::medium:
            return 500;
        case ui::Font::Weight::semibold:
            return 600;
        case ui::Font::Weight::bold:
            return 700;
        case ui::Font::Weight::heavy:
            return 800;
        case ui::Font::Weight::black:
            return 900;
    }
    // Reached only for a value outside the enumerators, which then draws as regular.
    return 400;
}

TextStyle styleOf(const ui::Font& f) {
    return {f.size, weightOf(f.weight), f.design == ui::Font::Design::monospaced, f.italic};
}

// A circle becomes an ellipse, so it comes out round only in the square that shapeRect gives. A
// custom shape is drawn as a plain rectangle.
DrawShape shapeOf(const ui::Shape& s) {
    switch (s.kind) {
        case ui::Shape::Kind::rectangle:
        case ui::Shape::Kind::custom:
            return DrawShape::rectangle();
        case ui::Shape::Kind::roundedRectangle:
            return DrawShape::rounded(s.cornerRadius);
        case ui::Shape::Kind::capsule:
            return DrawShape::capsule();
        case ui::Shape::Kind::circle:
        case ui::Shape::Kind::ellipse:
            return DrawShape::ellipse();
        case ui::Shape::Kind::unevenRoundedRectangle:
            // Leading is left: the display draws left to right.
            return DrawShape::uneven(s.cornerRadii);
    }
    return DrawShape::rectangle();
}

/// The square a circle takes in its frame (centred), the frame for other shapes.
Rect shapeRect(const ui::Shape& s, const Rect& r) {
    if (s.kind != ui::Shape::Kind::circle)
        return r;
    // In a 100 by 40 frame a circle gets a 40 by 40 square that starts 30 from the left edge.
    double side = std::min(r.width(), r.height());
    return {r.midX() - side / 2, r.midY() - side / 2, side, side};
}

// Counts characters where the strings count bytes; field needs this to place a selection over the
// dots of a secure text.
std::size_t scalars(const std::string& s) {
    return ui::textmetrics::characterCount(s);
}

// Keeps state between calls: paint has to run before presented, which draws what paint collected.
// It stores pointers to nodes, so the tree must stay alive and in place until the Painter is done.
class Painter {
  public:
    Painter(ui::ColorScheme scheme, std::optional<FieldFocus> focusedField)
        : scheme_(scheme), focusedField_(std::move(focusedField)) {}

    // Returns the drawing of the node and its whole subtree: content, then the modifiers around
    // it, then the dimming of a disabled node. A hidden or excluded node gives an empty list, and
    // neither its children nor its presentations are visited.
    DrawList paint(const Node& n) {
        if (n.resolved.isHidden || n.isHiddenHere() || n.excluded)
            return {};
        ui::ColorScheme outer = scheme_;
        // Colours resolve against the node's own scheme. The outer one is put back at the end, so
        // a dark subtree does not change the siblings drawn after it.
        scheme_ = n.resolved.colorScheme();
        DrawList body = content(n);
        // Noted after the content, so presentations opened by children stand earlier in the list
        // and are drawn beneath this node's.
        if (!n.presented.empty())
            presentations_.push_back(&n);
        applyModifiers(n, body);
        // Comes after the modifiers so that backgrounds and overlays fade together with the
        // content.
        if (n.isDisabledHere())
            wrapOpacity(body, 0.45);
        scheme_ = outer;
        return body;
    }

    /// What the open presentations draw, over everything else; a presentation's own open
    /// presentations over it.
    DrawList presented() {
        DrawList out;
        while (!presentations_.empty()) {
            // Works in rounds: painting a presentation may push further nodes, which wait for the
            // next round and so land on top. The list is moved out first because a push_back could
            // invalidate the loop over it; clear then gives the moved-from vector a known state.
            auto pending = std::move(presentations_);
            presentations_.clear();
            for (const Node* n : pending)
                for (const Node& p : n->presented)
                    out.append(presentation(p), {});
        }
        return out;
    }

    /// A dragged node as the pointer carries it: translucent, tagged for the page.
    DrawList dragImage(const Node& source) {
        DrawList image;
        // A clear fill over the whole image tells the page (and its tests) where it is.
        image.fill(source.rect, DrawPaint::solid({0, 0, 0, 0}), {}, "drag-image");
        image.pushOpacity(kDragImageOpacity);
        // The second paint of this node notes its open presentations again, so paintViewTree asks
        // for the image after presented; the other way round they would be drawn twice.
        image.append(paint(source), {});
        image.popOpacity();
        return image;
    }

  private:
    static constexpr double kDragImageOpacity = 0.7;

    // Reads scheme_, so the same colour can come out differently from node to node; the result
    // holds for the node being painted.
    Rgba color(const ui::Color& c) const { return resolveColor(c, scheme_); }
    Rgba primary() const { return resolveColor(ui::Color::primary(), scheme_); }
    Rgba secondary() const { return resolveColor(ui::Color::secondary(), scheme_); }
    Rgba controlFill() const {
        return scheme_ == ui::ColorScheme::dark ? Rgba{0.36, 0.36, 0.38, 1} : Rgba{1, 1, 1, 1};
    }
    Rgba controlEdge() const {
        return scheme_ == ui::ColorScheme::dark ? Rgba{1, 1, 1, 0.12} : Rgba{0, 0, 0, 0.18};
    }
    Rgba separator() const {
        return scheme_ == ui::ColorScheme::dark ? Rgba{1, 1, 1, 0.14} : Rgba{0, 0, 0, 0.12};
    }
    Rgba trackFill() const {
        return scheme_ == ui::ColorScheme::dark ? Rgba{1, 1, 1, 0.18} : Rgba{0, 0, 0, 0.1};
    }
    // Only a plain colour tint is used; a gradient or other paint falls back to kAccent. forced_
    // has no effect here, so a control inside a prominent button keeps its accent.
    Rgba accent(const Node& n) const {
        if (n.resolved.tint() && n.resolved.tint()->kind == ui::Paint::Kind::color)
            return color(n.resolved.tint()->color);
        return kAccent;
    }
    // Text and symbols take a single colour, so a paint is reduced to one: forced_ first, then the
    // node's colour or the first stop of its gradient. Materials, named paints and gradients
    // without stops leave the fallback.
    Rgba foreground(const Node& n, Rgba fallback) const {
        if (forced_)
            return *forced_;
        if (n.resolved.foreground()) {
            const ui::Paint& p = *n.resolved.foreground();
            if (p.kind == ui::Paint::Kind::color)
                return color(p.color);
            if ((p.kind == ui::Paint::Kind::linearGradient ||
                 p.kind == ui::Paint::Kind::radialGradient) &&
                !p.stops.empty())
                return color(p.stops.front());
        }
        return fallback;
    }

    DrawPaint paintOf(const ui::Paint& p) const {
        switch (p.kind) {
            case ui::Paint::Kind::color:
                return DrawPaint::solid(color(p.color));
            case ui::Paint::Kind::linearGradient: {
                std::vector<Rgba> stops;
                for (const auto& c : p.stops)
                    stops.push_back(color(c));
                return DrawPaint::gradient(std::move(stops), {p.start.x, p.start.y},
                                           {p.end.x, p.end.y});
            }
            case ui::Paint::Kind::radialGradient: {
                // The page draws linear gradients only: a glow from its centre reads the same
                // as a gradient from the centre away from it.
                std::vector<Rgba> stops;
                for (const auto& c : p.stops)
                    stops.push_back(color(c));
                // The far end is on the top or bottom edge, whichever is further from the start:
                // from y 0.2 the gradient runs down to 1, from 0.5 up to 0.
                ui::UnitPoint away{p.start.x, p.start.y < 0.5 ? 1.0 : 0.0};
                return DrawPaint::gradient(std::move(stops), {p.start.x, p.start.y},
                                           {away.x, away.y});
            }
            case ui::Paint::Kind::material:
                return DrawPaint::materialNamed(p.name, scheme_ == ui::ColorScheme::dark
                                                            ? Rgba{0.16, 0.16, 0.17, 0.82}
                                                            : Rgba{0.96, 0.96, 0.97, 0.82});
            // Any named paint draws this one gradient from corner to corner; the name itself is
            // not looked at.
            case ui::Paint::Kind::named:
                return DrawPaint::gradient({Rgba{0.35, 0.45, 0.95, 1}, Rgba{0.75, 0.35, 0.85, 1},
                                            Rgba{0.95, 0.55, 0.4, 1}},
                                           {0, 0}, {1, 1});
        }
        return DrawPaint::solid(primary());
    }

    // MARK: Content

    void textLines(DrawList& out, const Node& n, const std::string& text, const Rect& r, Rgba c) {
        // As the layout pass measured it: the tree's line limit, the scale the text shrank to.
        std::optional<int> limit = n.resolved.lineLimit();
        ui::TextAlignment align = ui::TextAlignment::leading;
        if (auto* m = n.modifier<ui::mod::MultilineTextAlignment>())
            align = m->alignment;
        ui::Font font = n.resolved.font();
        // Only text nodes shrink; a link or an editor sharing this helper keeps its resolved font
        // size.
        if (n.kind == NodeKind::text)
            font.size *= n.textScale;
        double lh = ui::textmetrics::lineHeight(font);
        auto lines = ui::textmetrics::lines(text, font, r.width(), limit);
        TextAlign a = align == ui::TextAlignment::center     ? TextAlign::center
                      : align == ui::TextAlignment::trailing ? TextAlign::trailing
                                                             : TextAlign::leading;
        // One box per line, stacked from the top and as wide as r, so alignment works within the
        // full width. With a line height of 16 the third line starts 32 down.
        double y = r.minY();
        for (auto& line : lines) {
            out.text({r.minX(), y, r.width(), lh}, std::move(line), styleOf(font), c, a);
            y += lh;
        }
    }

    /// A wrapped text in a font of its own (an alert's title and message).
    void textBlock(DrawList& out, const std::string& text, const ui::Font& font, const Rect& r,
                   Rgba c, TextAlign a) {
        if (text.empty())
            return;
        double lh = ui::textmetrics::lineHeight(font);
        double y = r.minY();
        // No line limit applies, so a text taller than r runs on below it.
        for (auto& line : ui::textmetrics::lines(text, font, r.width(), std::nullopt)) {
            out.text({r.minX(), y, r.width(), lh}, std::move(line), styleOf(font), c, a);
            y += lh;
        }
    }

    /// A single line centred in a rectangle (control titles).
    void label(DrawList& out, const Node& n, const std::string& text, const Rect& r, Rgba c,
               TextAlign a = TextAlign::center) {
        double lh = ui::textmetrics::lineHeight(n.resolved.font());
        out.text({r.minX(), r.midY() - lh / 2, r.width(), lh}, text, styleOf(n.resolved.font()), c,
                 a);
    }

    // Children are appended in tree order, so a later one covers an earlier one where they
    // overlap.
    void children(DrawList& out, const Node& n) {
        for (const Node& c : n.children)
            out.append(paint(c), {});
    }

    // Draws the node inside contentRect. Modifiers that only change how the content looks, such as
    // Stroke, FillMod and RenderingMode, are read here and passed over by applyModifiers. A kind
    // without a case of its own draws just its children.
    DrawList content(const Node& n) {
        DrawList out;
        const Rect& r = n.contentRect;
        switch (n.kind) {
            case NodeKind::text:
                textLines(out, n, n.text, r, foreground(n, primary()));
                break;
            case NodeKind::link:
                textLines(out, n, n.text, r, foreground(n, accent(n)));
                break;
            case NodeKind::symbol:
                if (!n.symbolMissing)
                    out.symbol(r, n.symbol, foreground(n, primary()));
                break;
            case NodeKind::image:
                if (n.image) {
                    bool tinted = n.image->isTemplate();
                    // The modifier overrides what the image says about itself. Only an image made
                    // from a symbol can be tinted here; a template without a symbol name is drawn
                    // as an ordinary image.
                    if (auto* rm = n.modifier<ui::mod::RenderingMode>())
                        tinted = rm->isTemplate;
                    if (tinted && n.image->symbolName())
                        out.symbol(r, *n.image->symbolName(), foreground(n, primary()));
                    else
                        out.image(r, n.image);
                } else if (!n.imageName.empty()) {
                    // There is a name but no image: an outline marks the place. With neither,
                    // nothing is drawn.
                    out.stroke(r, secondary(), 1, DrawShape::rounded(3));
                }
                break;
            case NodeKind::button:
                button(out, n, r);
                break;
            case NodeKind::menu:
                button(out, n, r);
                // The chevron is drawn over the button and ends 6 short of the right edge. Plain
                // menus, and those with a styled body, do without it.
                if (!n.styledBody && n.resolved.buttonStyle() != "plain")
                    out.symbol({r.maxX() - 16, r.midY() - 5, 10, 10}, "chevron.down",
                               foreground(n, primary()));
                break;
            case NodeKind::toggle:
                toggle(out, n, r);
                break;
            case NodeKind::picker:
                picker(out, n, r);
                break;
            case NodeKind::slider:
                slider(out, n, r);
                break;
            case NodeKind::stepper: {
                children(out, n);
                // The box comes from ui::stepperArrows, so its size is changed there. The fixed
                // offsets below are symmetric in a box 19 wide and 22 high and would need to
                // follow.
                Rect c = ui::stepperArrows(n);
                out.fill(c, DrawPaint::solid(controlFill()), DrawShape::rounded(5), "stepper");
                out.stroke(c, controlEdge(), 0.5, DrawShape::rounded(5));
                out.symbol({c.minX() + 4.5, c.minY() + 2, 10, 9}, "chevron.up", primary());
                out.symbol({c.minX() + 4.5, c.minY() + 11, 10, 9}, "chevron.down", primary());
                break;
            }
            case NodeKind::colorPicker: {
                children(out, n);
                Rect c{r.maxX() - 44, r.midY() - 11, 44, 22};
                out.fill(c, DrawPaint::solid(controlFill()), DrawShape::rounded(5));
                // The swatch keeps a margin of 4 inside the 44 by 22 box, which leaves 36 by 14.
                out.fill(c.insetBy(4, 4), DrawPaint::solid(color(n.colorBinding.get())),
                         DrawShape::rounded(3));
                break;
            }
            case NodeKind::textField:
            case NodeKind::textEditor:
                field(out, n, r);
                break;
            case NodeKind::progress:
                progress(out, n, r);
                break;
            case NodeKind::divider:
                out.fill(r, DrawPaint::solid(separator()));
                break;
            case NodeKind::shape: {
                Rect s = shapeRect(n.shape, r);
                auto* stroke = n.modifier<ui::mod::Stroke>();
                auto* fill = n.modifier<ui::mod::FillMod>();
                // A shape with neither modifier is filled with the foreground colour, and one with
                // only a stroke stays hollow. With both, the stroke lies over the fill.
                if (fill || !stroke)
                    out.fill(
                        s, fill ? paintOf(fill->paint) : DrawPaint::solid(foreground(n, primary())),
                        shapeOf(n.shape));
                if (stroke)
                    out.stroke(s, paintOf(stroke->paint).color, stroke->lineWidth,
                               shapeOf(n.shape));
                break;
            }
            case NodeKind::fill:
                out.fill(r, paintOf(n.paint));
                break;
            case NodeKind::scroll:
                // Scrolled children can reach past the visible area and are cut to r. The popClip
                // has to follow, or the clip would go on to whatever is appended later.
                out.pushClip(r);
                children(out, n);
                out.popClip();
                break;
            default:
                children(out, n);
                break;
        }
        return out;
    }

    void button(DrawList& out, const Node& n, const Rect& r) {
        const std::string& style = n.resolved.buttonStyle();
        // These styles, and a styled body, get no bezel: the children are all there is to see.
        bool bare = n.styledBody || style == "plain" || style == "borderless" || style == "link";
        if (!bare) {
            bool prominent = style == "borderedProminent";
            bool destructive = n.buttonRole == ui::ButtonRole::destructive;
            // The destructive role changes the colour only in the prominent style; a bordered
            // button with that role looks like any other.
            Rgba fill =
                prominent ? (destructive ? Rgba{1, 0.23, 0.19, 1} : accent(n)) : controlFill();
            // Shadow, fill, edge and label go out in this order because each lies over the one
            // before.
            out.shadow(r, DrawShape::rounded(5), {0, 0, 0, 0.18}, 1, {0, 0.5});
            out.fill(r, DrawPaint::solid(fill), DrawShape::rounded(5));
            if (!prominent)
                out.stroke(r, controlEdge(), 0.5, DrawShape::rounded(5));
            if (prominent) {
                // The label of a prominent button is white whatever the tree says.
                withForeground(kWhite, [&] { children(out, n); });
                return;
            }
        }
        if (style == "link") {
            withForeground(accent(n), [&] { children(out, n); });
            return;
        }
        children(out, n);
    }

    /// Draws with one text and symbol colour, whatever the nodes ask for (a prominent button's
    /// label).
    template <class F>
    void withForeground(Rgba c, F&& draw) {
        // The outer colour is put back so that nested calls work and later siblings keep their
        // own. A presentation opened inside draw is not affected: presented draws it later, when
        // the forced colour is gone.
        auto outer = forced_;
        forced_ = c;
        draw();
        forced_ = outer;
    }

    void toggle(DrawList& out, const Node& n, const Rect& r) {
        if (n.styledBody) {
            children(out, n);
            return;
        }
        bool on = n.boolBinding.get();
        const std::string& style = n.resolved.toggleStyle();
        // Comes before the labelsHidden test: in this style the label is the face of the button
        // and is drawn in any case.
        if (style == "button") {
            Rgba fill = on ? accent(n).withAlpha(0.85) : controlFill();
            out.fill(r, DrawPaint::solid(fill), DrawShape::rounded(5));
            out.stroke(r, controlEdge(), 0.5, DrawShape::rounded(5));
            children(out, n);
            return;
        }
        if (!n.resolved.labelsHidden())
            children(out, n);
        if (style == "switch") {
            Rect track{r.maxX() - 32, r.midY() - 9, 32, 18};
            out.fill(track, DrawPaint::solid(on ? accent(n) : trackFill()), DrawShape::capsule());
            // The knob keeps 1 of track visible around it, so its left edge moves between 1 and 15
            // within the 32 wide track.
            Rect knob{on ? track.maxX() - 17 : track.minX() + 1, track.minY() + 1, 16, 16};
            out.shadow(knob, DrawShape::ellipse(), {0, 0, 0, 0.3}, 1, {0, 0.5});
            out.fill(knob, DrawPaint::solid(kWhite), DrawShape::ellipse());
            return;
        }
        // Every style other than button and switch ends here as a checkbox at the right edge.
        Rect box{r.maxX() - 14, r.midY() - 7, 14, 14};
        if (on) {
            out.fill(box, DrawPaint::solid(accent(n)), DrawShape::rounded(3.5));
            out.symbol(box.insetBy(2, 2), "checkmark", kWhite);
        } else {
            out.fill(box, DrawPaint::solid(controlFill()), DrawShape::rounded(3.5));
            out.stroke(box, controlEdge(), 0.75, DrawShape::rounded(3.5));
        }
    }

    void picker(DrawList& out, const Node& n, const Rect& r) {
        const ui::Font& font = n.resolved.font();
        std::string style = n.resolved.style("picker");
        Rect control = r;
        // The title takes its own width and a gap of 8, and the control gets the rest. In a frame
        // 200 wide a title of 60 leaves 132 from x 68; a title wider than the frame leaves 0.
        if (!n.text.empty() && !n.resolved.labelsHidden()) {
            double labelWidth = ui::textmetrics::width(n.text, font) + 8;
            label(out, n, n.text, {r.minX(), r.minY(), labelWidth - 8, r.height()}, primary(),
                  TextAlign::leading);
            control = {r.minX() + labelWidth, r.minY(), std::max(0.0, r.width() - labelWidth),
                       r.height()};
        }
        double lh = ui::textmetrics::lineHeight(font);
        if (style == "segmented") {
            out.fill(control, DrawPaint::solid(trackFill()), DrawShape::rounded(6));
            double x = control.minX();
            for (const auto& o : n.options) {
                // Segments are placed one after another by their own widths: titles of 30 and 50
                // without symbols give segments of 46 and 66, starting at 0 and 46.
                double w =
                    ui::textmetrics::width(o.title, font) + (o.symbol ? font.size + 6 : 0) + 16;
                Rect seg{x, control.minY(), w, control.height()};
                // isSelected may be empty, and calling an empty std::function throws, so it is
                // tested first; such an option counts as not selected.
                if (o.isSelected && o.isSelected()) {
                    out.fill(seg.insetBy(1.5, 1.5), DrawPaint::solid(controlFill()),
                             DrawShape::rounded(5));
                }
                label(out, n, o.title, seg, o.enabled ? primary() : secondary());
                x += w;
            }
            return;
        }
        if (style == "radioGroup" || style == "inline") {
            double y = control.minY();
            for (const auto& o : n.options) {
                bool selected = o.isSelected && o.isSelected();
                // Rows are lh + 4 high with the dot centred in them: a line height of 16 gives
                // rows of 20, and the dot starts 3 down.
                Rect dot{control.minX(), y + (lh + 4 - 14) / 2, 14, 14};
                out.fill(dot, DrawPaint::solid(selected ? accent(n) : controlFill()),
                         DrawShape::ellipse());
                out.stroke(dot, controlEdge(), 0.75, DrawShape::ellipse());
                if (selected)
                    out.fill(dot.insetBy(4.5, 4.5), DrawPaint::solid(kWhite), DrawShape::ellipse());
                label(out, n, o.title, {control.minX() + 20, y, control.width() - 20, lh + 4},
                      o.enabled ? primary() : secondary(), TextAlign::leading);
                y += lh + 4;
            }
            return;
        }
        std::string shown;
        // If several options report being selected the last one is shown; if none does, the box
        // stays blank.
        for (const auto& o : n.options)
            if (o.isSelected && o.isSelected())
                shown = o.title;
        out.fill(control, DrawPaint::solid(controlFill()), DrawShape::rounded(5));
        out.stroke(control, controlEdge(), 0.5, DrawShape::rounded(5));
        // The title keeps 8 free on the left and 20 on the right, where the chevron begins 18 from
        // the edge.
        label(out, n, shown,
              {control.minX() + 8, control.minY(), control.width() - 28, control.height()},
              primary(), TextAlign::leading);
        Rect chevron{control.maxX() - 18, control.midY() - 7, 14, 14};
        out.fill(chevron, DrawPaint::solid(accent(n)), DrawShape::rounded(4));
        out.symbol(chevron.insetBy(2, 2), "chevron.up.chevron.down", kWhite);
    }

    void slider(DrawList& out, const Node& n, const Rect& r) {
        double span = n.upper - n.lower;
        // An empty or reversed range gives 0 and so avoids a division by zero. A bound value
        // outside the range is drawn at the nearer end; the binding itself is not changed.
        double t = span > 0 ? std::clamp((n.numberBinding.get() - n.lower) / span, 0.0, 1.0) : 0;
        Rect track{r.minX() + 2, r.midY() - 2, std::max(0.0, r.width() - 4), 4};
        out.fill(track, DrawPaint::solid(trackFill()), DrawShape::capsule());
        out.fill({track.minX(), track.minY(), track.width() * t, 4}, DrawPaint::solid(accent(n)),
                 DrawShape::capsule());
        // The 20 wide knob stays within r. For a width of 220 and t of 0.5 it starts at 100, so
        // its centre is at 110, which is also where the filled part of the track ends.
        double x = r.minX() + t * std::max(0.0, r.width() - 20);
        Rect knob{x, r.midY() - 10, 20, 20};
        out.shadow(knob, DrawShape::ellipse(), {0, 0, 0, 0.3}, 1.5, {0, 0.5});
        out.fill(knob, DrawPaint::solid(kWhite), DrawShape::ellipse());
    }

    // Works in layers: the box, then the selection or insertion point, then the text. A node has
    // the focus when its identity matches focusedField_, and only then is a selection drawn.
    void field(DrawList& out, const Node& n, const Rect& r) {
        bool plain = n.resolved.style("textField") == "plain";
        if (!plain) {
            out.fill(r,
                     DrawPaint::solid(scheme_ == ui::ColorScheme::dark ? Rgba{0.12, 0.12, 0.13, 1}
                                                                       : Rgba{1, 1, 1, 1}),
                     DrawShape::rounded(n.kind == NodeKind::textEditor ? 4 : 5));
            out.stroke(r, controlEdge(), 0.75,
                       DrawShape::rounded(n.kind == NodeKind::textEditor ? 4 : 5));
        }
        std::string text = n.stringBinding.get();
        bool secure = false;
        // The attribute counts only when it holds a bool; any other type is treated as not secure.
        if (auto v = n.attributeValue("secure"); v && std::holds_alternative<bool>(*v))
            secure = std::get<bool>(*v);
        if (secure)
            text = [&] {
                std::string dots;
                for (std::size_t i = 0; i < scalars(text); ++i)
                    dots += "•";
                return dots;
            }();
        Rect inner = plain ? r : r.insetBy(4, 3);
        std::optional<FieldFocus> focus;
        if (focusedField_ && focusedField_->identity == n.identity) {
            focus = focusedField_;
            if (secure) {  // each character drawn as a dot of three bytes
                const std::string shown = n.stringBinding.get();
                // Focus offsets are bytes of the real text, so the characters before them are
                // counted and multiplied by 3. After "é", two bytes in UTF-8, offset 2 becomes 3,
                // the end of the first dot.
                auto dots = [&](std::size_t bytes) {
                    return 3 * scalars(shown.substr(0, std::min(bytes, shown.size())));
                };
                focus->selectionStart = dots(focus->selectionStart);
                focus->selectionEnd = dots(focus->selectionEnd);
            }
        }
        // Returns before pushClip, so clips stay paired. An empty text field without focus shows
        // its detail text as a prompt; an empty editor adds nothing.
        if (text.empty() && !focus) {
            if (n.kind == NodeKind::textField)
                label(out, n, n.detail, inner, secondary(), TextAlign::leading);
            return;
        }
        out.pushClip(r);
        if (n.kind == NodeKind::textEditor) {
            // Drawn first so that the text lies over the highlight.
            if (focus)
                editorSelection(out, n, text, inner, *focus);
            textLines(out, n, text, inner, foreground(n, primary()));
        } else {
            // A line longer than the field scrolls to keep the insertion point in view.
            const ui::Font font = n.resolved.font();
            double caret = focus ? prefixWidth(text, focus->selectionEnd, font) : 0;
            // The extra 1 makes room for the insertion point: with 100 visible and the caret at
            // 130 the line moves left by 31 and the caret lands at 99. Without focus caret is 0
            // and the line shows from its beginning.
            double shift = std::max(0.0, caret - inner.width() + 1);
            Rect line{inner.minX() - shift, inner.minY(),
                      std::max(inner.width(), ui::textmetrics::width(text, font) + 1),
                      inner.height()};
            // A focused field without text keeps its prompt, and the insertion point is drawn over
            // it.
            if (text.empty() && n.kind == NodeKind::textField)
                label(out, n, n.detail, inner, secondary(), TextAlign::leading);
            if (focus)
                lineSelection(out, n, text, line, *focus);
            label(out, n, text, line, foreground(n, primary()), TextAlign::leading);
        }
        out.popClip();
    }

    // The offset is in bytes and should fall between characters, since the text is cut there. One
    // past the end measures the whole text.
    static double prefixWidth(const std::string& text, std::size_t bytes, const ui::Font& font) {
        return ui::textmetrics::width(
            std::string_view(text).substr(0, std::min(bytes, text.size())), font);
    }

    /// The selection of a one-line field, or its insertion point when the selection is empty.
    void lineSelection(DrawList& out, const Node& n, const std::string& text, const Rect& line,
                       const FieldFocus& focus) {
        const ui::Font font = n.resolved.font();
        const double lh = ui::textmetrics::lineHeight(font);
        // line already carries the field's scroll shift, so both ends are measured from its left
        // edge. The width is to - from, so selectionStart has to be at or before selectionEnd.
        double from = line.minX() + prefixWidth(text, focus.selectionStart, font);
        double to = line.minX() + prefixWidth(text, focus.selectionEnd, font);
        double top = line.midY() - lh / 2;
        if (focus.selectionStart == focus.selectionEnd) {
            out.fill({from, top, 1, lh}, DrawPaint::solid(foreground(n, primary())),
                     DrawShape::rectangle(), "insertion-point");
        } else {
            out.fill({from, top, to - from, lh}, DrawPaint::solid(selectionFill()),
                     DrawShape::rectangle(), "selection");
        }
    }

    /// The same in an editor, line by line as the text wraps.
    void editorSelection(DrawList& out, const Node& n, const std::string& text, const Rect& inner,
                         const FieldFocus& focus) {
        const ui::Font font = n.resolved.font();
        const double lh = ui::textmetrics::lineHeight(font);
        // Must wrap with the same font, width and line limit as textLines, or the marks would
        // drift away from the drawn text.
        auto lines = ui::textmetrics::lines(text, font, inner.width(), n.resolved.lineLimit());
        // Each drawn line's place in the text: the lines follow it in order.
        std::size_t at = 0;
        double y = inner.minY();
        bool caretOnly = focus.selectionStart == focus.selectionEnd;
        // Runs at least once, so an empty editor still gets an insertion point on its first line.
        for (std::size_t i = 0; i < std::max<std::size_t>(lines.size(), 1); ++i, y += lh) {
            std::string_view line = i < lines.size() ? std::string_view(lines[i]) : "";
            // Searching from at steps over characters the wrap left out between lines. If "ab cd"
            // is drawn as "ab" and "cd", the lines cover bytes 0 to 2 and 3 to 5.
            std::size_t begin = text.find(line, at);
            // A line that the text does not contain as drawn is taken to begin where the previous
            // one ended.
            if (begin == std::string::npos)
                begin = at;
            std::size_t end = begin + line.size();
            bool last = i + 1 >= lines.size();
            at = end;
            if (caretOnly) {
                // An offset at a line's end belongs to that line, and the last line also takes
                // offsets beyond its end. The test against begin also keeps the subtraction below
                // from wrapping round.
                if (focus.selectionEnd < begin || (focus.selectionEnd > end && !last))
                    continue;
                double x =
                    inner.minX() + prefixWidth(std::string(line), focus.selectionEnd - begin, font);
                // Held back from the right edge by its own width, so it stays in the text area
                // when a line fills it.
                out.fill({std::min(x, inner.maxX() - 1), y, 1, lh},
                         DrawPaint::solid(foreground(n, primary())), DrawShape::rectangle(),
                         "insertion-point");
                return;
            }
            // The part of the selection on this line: bytes 1 to 4 of "ab cd" give 1 to 2 on the
            // first line and 3 to 4 on the second. A line outside the selection clamps to equal
            // ends and is skipped.
            std::size_t s = std::clamp(focus.selectionStart, begin, end);
            std::size_t e = std::clamp(focus.selectionEnd, begin, end);
            if (s == e)
                continue;
            std::string l(line);
            double x0 = inner.minX() + prefixWidth(l, s - begin, font);
            double x1 = inner.minX() + prefixWidth(l, e - begin, font);
            out.fill({x0, y, x1 - x0, lh}, DrawPaint::solid(selectionFill()),
                     DrawShape::rectangle(), "selection");
        }
    }

    Rgba selectionFill() const {
        return scheme_ == ui::ColorScheme::dark ? Rgba{0.25, 0.42, 0.75, 0.8}
                                                : Rgba{0.7, 0.82, 1, 1};
    }

    void progress(DrawList& out, const Node& n, const Rect& r) {
        if (n.progressValue) {
            double t = std::clamp(*n.progressValue, 0.0, 1.0);
            out.fill(r, DrawPaint::solid(trackFill()), DrawShape::capsule());
            out.fill({r.minX(), r.minY(), r.width() * t, r.height()}, DrawPaint::solid(accent(n)),
                     DrawShape::capsule());
            return;
        }
        // Progress without a value is a still ring, centred and as large as the shorter side
        // allows. Its line is a tenth of that side but at least 1.5: a side of 20 gives 2, one of
        // 10 gives 1.5.
        double side = std::min(r.width(), r.height());
        Rect ring{r.midX() - side / 2, r.midY() - side / 2, side, side};
        out.stroke(ring, secondary(), std::max(1.5, side / 10), DrawShape::ellipse());
    }

    // MARK: Modifiers

    void applyModifiers(const Node& n, DrawList& body) {
        // Modifiers apply in list order, each to the drawing so far, so an overlay added after an
        // opacity is not faded by it. layer is the rectangle for clips and shadows until a layout
        // modifier turns up; from then on n.rect is used. Clip before padding therefore cuts to
        // contentRect, padding before clip to n.rect.
        Rect layer = n.contentRect;
        bool layoutSeen = false;
        for (const auto& m : n.modifiers) {
            if (auto* b = std::get_if<ui::mod::Background>(&m)) {
                if (b->content) {
                    // The background is painted into a new list and the body appended to it, which
                    // puts it beneath. Its node goes through paint, so it may have modifiers and
                    // presentations of its own.
                    DrawList behind = paint(*b->content);
                    behind.append(body, {});
                    body = std::move(behind);
                    // A clip or shadow that follows directly is meant for the background's area,
                    // which may be larger than the content.
                    layer = b->content->rect;
                }
            } else if (auto* o = std::get_if<ui::mod::Overlay>(&m)) {
                if (o->content) {
                    body.append(paint(*o->content), {});
                    layer = o->content->rect;
                }
            } else if (auto* help = std::get_if<ui::mod::Help>(&m)) {
                // Before what the view draws: a view inside it with a tooltip of its own comes
                // later, and the page takes the last region under the pointer.
                if (!help->text.empty()) {
                    DrawList region;
                    region.help(n.rect, help->text);
                    region.append(body, {});
                    body = std::move(region);
                }
            } else if (auto* op = std::get_if<ui::mod::Opacity>(&m)) {
                wrapOpacity(body, op->value);
            } else if (auto* clip = std::get_if<ui::mod::ClipShape>(&m)) {
                Rect at = layoutSeen ? n.rect : layer;
                DrawList clipped;
                // The rectangle goes through shapeRect so that a circle clips to its centred
                // square and not to an ellipse filling the frame.
                clipped.pushClip(shapeRect(clip->shape, at), shapeOf(clip->shape));
                clipped.append(body, {});
                clipped.popClip();
                body = std::move(clipped);
            } else if (auto* sh = std::get_if<ui::mod::Shadow>(&m)) {
                if (sh->radius > 0 || sh->x != 0 || sh->y != 0) {
                    DrawList shadowed;
                    Rect at = layoutSeen ? n.rect : layer;
                    DrawShape shape = DrawShape::rectangle();
                    // The outline comes from the node's clip wherever that stands in the list. A
                    // clip that comes after the shadow wraps it too and cuts it.
                    if (auto* clipShape = n.modifier<ui::mod::ClipShape>())
                        shape = shapeOf(clipShape->shape);
                    shadowed.shadow(at, shape, color(sh->color), sh->radius, {sh->x, sh->y});
                    shadowed.append(body, {});
                    body = std::move(shadowed);
                }
            } else if (std::holds_alternative<ui::mod::Padding>(m) ||
                       std::holds_alternative<ui::mod::Frame>(m) ||
                       std::holds_alternative<ui::mod::Offset>(m) ||
                       std::holds_alternative<ui::mod::FixedSize>(m) ||
                       std::holds_alternative<ui::mod::AspectRatio>(m)) {
                // These draw nothing; they only switch later clips and shadows from layer to
                // n.rect.
                layoutSeen = true;
            }
        }
    }

    static void wrapOpacity(DrawList& body, double value) {
        // At 1 or more a group would change nothing and is left out; a negative value counts as 0.
        if (value >= 1)
            return;
        DrawList group;
        group.pushOpacity(std::max(0.0, value));
        group.append(body, {});
        group.popOpacity();
        body = std::move(group);
    }

    // Draws the window behind the presentation, then the node itself through paint, which adds its
    // children and notes presentations it has open for the next round.
    DrawList presentation(const Node& p) {
        DrawList out;
        const Rect& r = p.rect;
        Rgba window = resolveColor(ui::Color::windowBackground(), scheme_);
        switch (p.kind) {
            case NodeKind::sheet:
            case NodeKind::popover:
                out.shadow(r, DrawShape::rounded(10), {0, 0, 0, 0.35}, 16, {0, 6});
                out.fill(r, DrawPaint::solid(window), DrawShape::rounded(10));
                out.stroke(r, separator(), 0.5, DrawShape::rounded(10));
                break;
            case NodeKind::alert:
                out.shadow(r, DrawShape::rounded(12), {0, 0, 0, 0.4}, 20, {0, 8});
                out.fill(r, DrawPaint::solid(window), DrawShape::rounded(12));
                {
                    // The braces keep texts local: without them the jump to default would cross
                    // its initialisation, which C++ rejects. textBlock skips an empty title or
                    // message.
                    ui::AlertTexts texts = ui::alertTexts(p);
                    textBlock(out, p.text, ui::Font::headline(), texts.title, primary(),
                              TextAlign::center);
                    textBlock(out, p.detail, ui::Font::callout(), texts.message, primary(),
                              TextAlign::center);
                    break;
                }
            // Every other kind gets a smaller corner radius and shadow, and no edge.
            default:
                out.shadow(r, DrawShape::rounded(7), {0, 0, 0, 0.3}, 10, {0, 4});
                out.fill(r, DrawPaint::solid(window), DrawShape::rounded(7));
                break;
        }
        out.append(paint(p), {});
        return out;
    }

    // Scheme of the node being painted; once the outermost paint returns it is again the one given
    // to the constructor.
    ui::ColorScheme scheme_;
    std::optional<FieldFocus> focusedField_;
    // Set only within withForeground; while set it wins over the foreground of each node.
    std::optional<Rgba> forced_;
    // Nodes with open presentations in the order they were met, waiting for the next round of
    // presented. The pointers do not own the nodes.
    std::vector<const Node*> presentations_;
};

}  // namespace

// The names below depend on the scheme; a colour with any other name uses its stored components.
// Its own alpha still counts: primary with alpha 0.5 in the light scheme gets 0.86 × 0.5 = 0.43.
Rgba resolveColor(const ui::Color& c, ui::ColorScheme scheme) {
    bool dark = scheme == ui::ColorScheme::dark;
    if (c.name == "primary")
        return dark ? Rgba{1, 1, 1, 0.88 * c.a} : Rgba{0, 0, 0, 0.86 * c.a};
    if (c.name == "secondary")
        return dark ? Rgba{1, 1, 1, c.a} : Rgba{0, 0, 0, c.a * 0.9};
    if (c.name == "windowBackground")
        return dark ? Rgba{0.12, 0.12, 0.12, c.a} : Rgba{0.93, 0.93, 0.93, c.a};
    if (c.name == "controlBackground")
        return dark ? Rgba{0.16, 0.16, 0.16, c.a} : Rgba{1, 1, 1, c.a};
    return {c.r, c.g, c.b, c.a};
}

// dragged may be null, which means no drag is going on. Otherwise its image lies above the
// presentations, moved by dragOffset from the node's place in the tree, while the node itself is
// still drawn there.
DrawList paintViewTree(const ui::Node& root, Size size, std::optional<FieldFocus> focusedField,
                       const ui::Node* dragged, Point dragOffset) {
    Painter painter(root.resolved.colorScheme(), std::move(focusedField));
    DrawList out(size);
    out.append(painter.paint(root), {});
    out.append(painter.presented(), {});
    if (dragged)
        out.append(painter.dragImage(*dragged), dragOffset);
    return out;
}

}  // namespace tovelin::platform::display
