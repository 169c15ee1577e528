/*
 * Sizes and positions a tree of view nodes in two steps: a node answers a size for a proposal, in
 * which a missing width or height asks for its ideal, and is then given a rect that it shares out
 * among its children. Engine does both: size() and place() peel a node's layout modifiers from the
 * outermost inwards, end at its content in core() and placeCore(), and go through size() and
 * place() again for child nodes. Placing measures again with the rect's size as the proposal, so
 * paired sizing and placing code must agree on spacings and insets. The free functions at the end
 * wrap an Engine for one call each.
 */
#include "platform/ui/Layout.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <tuple>

namespace tovelin::platform::ui {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kDefaultSpacing = 8;

/// The axis of the stack a node stands in (dividers and spacers follow it).
enum class Ctx { none, horizontal, vertical };

// The modifiers that form a layer around a node's content. Others, such as LayoutPriority,
// Resizable or IgnoresSafeArea, are looked up where they matter. A new modifier that changes
// geometry has to be listed here as well as handled in sizeAt() and placeAt(), since
// layerIndexes() drops what this rejects.
bool isLayoutModifier(const mod::Modifier& m) {
    return std::holds_alternative<mod::Padding>(m) || std::holds_alternative<mod::Frame>(m) ||
           std::holds_alternative<mod::FixedSize>(m) || std::holds_alternative<mod::Offset>(m) ||
           std::holds_alternative<mod::Background>(m) || std::holds_alternative<mod::Overlay>(m) ||
           std::holds_alternative<mod::AspectRatio>(m);
}

bool hasLayoutModifiers(const Node& n) {
    return std::any_of(n.modifiers.begin(), n.modifiers.end(), isLayoutModifier);
}

// Turns an infinite length into a missing one, for callers that must compute with the number or
// wrap text at it. Other code passes infinity on, because distribute() uses it to ask how far a
// child would grow.
std::optional<double> finite(std::optional<double> v) {
    if (v && std::isinf(*v))
        return std::nullopt;
    return v;
}

// The upper bound is applied last, so it wins when the bounds cross: 70 with a minimum of 100 and
// a maximum of 50 gives 50. std::clamp would not allow such bounds.
double clampTo(double v, std::optional<double> lo, std::optional<double> hi) {
    if (lo)
        v = std::max(v, *lo);
    if (hi)
        v = std::min(v, *hi);
    return v;
}

// `free` is negative when the inner box is larger than the outer one. Centring then lets it
// overhang both sides evenly (-20 gives -10), and trailing lets it overhang the leading side by
// the full amount.
double alignOffset(double free, HAlign a) {
    switch (a) {
        case HAlign::leading:
            return 0;
        case HAlign::center:
            return free / 2;
        case HAlign::trailing:
            return free;
    }
    return 0;
}
double alignOffset(double free, VAlign a) {
    switch (a) {
        case VAlign::top:
            return 0;
        case VAlign::center:
            return free / 2;
        case VAlign::bottom:
            return free;
    }
    return 0;
}
Rect aligned(Size inner, const Rect& outer, Alignment a) {
    return {outer.origin.x + alignOffset(outer.size.width - inner.width, a.horizontal),
            outer.origin.y + alignOffset(outer.size.height - inner.height, a.vertical), inner.width,
            inner.height};
}

/// Stack children: empty nodes are skipped; groups (and components whose body is a group)
/// without layout modifiers of their own give their children to the stack.
void flatten(Node& n, std::vector<Node*>& out) {
    for (Node& c : n.children) {
        // An empty node with a layout modifier stays in the list, because a frame or padding
        // around nothing still takes up room and earns spacing on both sides.
        if (c.kind == NodeKind::empty && !hasLayoutModifiers(c))
            continue;
        // Dissolving a group that has a layout modifier would lose that modifier, so such a group
        // is kept as one child. A dissolved group gets no place() call from the stack, and its own
        // rect is therefore not updated by it.
        if (c.kind == NodeKind::group && !hasLayoutModifiers(c)) {
            flatten(c, out);
            continue;
        }
        // Looks through one component only: a component whose body is another component is added
        // as a single child, whatever lies deeper.
        if (c.kind == NodeKind::component && !hasLayoutModifiers(c) && c.children.size() == 1 &&
            c.children[0].kind == NodeKind::group && !hasLayoutModifiers(c.children[0])) {
            flatten(c.children[0], out);
            continue;
        }
        out.push_back(&c);
    }
}
// The pointers lead into the `children` vectors of the tree, so they are valid only as long as
// nobody adds or removes nodes. The const_cast lets sizing and placing share one list, which keeps
// their order and count equal; sizing must not change the nodes through it, apart from their
// layout cache.
std::vector<Node*> stackChildren(const Node& n) {
    std::vector<Node*> out;
    flatten(const_cast<Node&>(n), out);
    return out;
}

double textWidth(const std::string& s, const Font& f) {
    return textmetrics::width(s, f);
}

// Records which axes were proposed and the stack context. size() stores a missing length as 0, so
// without the two low bits a proposal of 0 and no proposal would look the same. Both lengths given
// in a vertical stack make 1 | 2 | (2 << 2) = 11.
std::uint8_t cacheKey(Proposal p, Ctx c) {
    return static_cast<std::uint8_t>((p.width ? 1 : 0) | (p.height ? 2 : 0) |
                                     (static_cast<int>(c) << 2));
}

class Engine {
  public:
    /// `retained`: the nodes belong to a host's retained tree, which keeps the sizes they
    /// answered and knows which subtrees were placed and did not change since.
    explicit Engine(bool retained = false) : retained_(retained) {}

    // Gives the size of the node with its modifiers, from a cache where possible. The context is
    // part of the key because dividers and spacers answer differently in a row and in a column,
    // and a component or group passes its context down to them.
    Size size(const Node& n, Proposal p, Ctx c) {
        if (retained_) {
            // The cache sits in the node and outlives this Engine. Nothing here empties it, so
            // whoever changes a node must clear it there and in the ancestors whose sizes depend
            // on it.
            detail::LayoutCache& cache = n.layoutCache;
            std::uint8_t k = cacheKey(p, c);
            double w = p.width.value_or(0), h = p.height.value_or(0);
            for (std::uint8_t i = 0; i < cache.count; ++i) {
                auto& e = cache.entries[i];
                if (e.key == k && e.width == w && e.height == h)
                    return e.size;
            }
            std::vector<std::size_t> layers = layerIndexes(n);
            Size s = sizeAt(n, layers, layers.size(), p, c);
            // Four slots are filled in turn, and a fifth answer replaces the oldest. distribute()
            // alone can ask a child for three sizes: at 0, at infinity and at its share.
            // `cache.next` is read after sizeAt(), once the answer is known.
            auto& slot = cache.entries[cache.next];
            slot = {w, h, s, k};
            cache.next = static_cast<std::uint8_t>((cache.next + 1) % 4);
            cache.count = std::min<std::uint8_t>(4, static_cast<std::uint8_t>(cache.count + 1));
            return s;
        }
        Key key{&n, p.width, p.height, c};
        if (auto it = cache_.find(key); it != cache_.end())
            return it->second;
        std::vector<std::size_t> layers = layerIndexes(n);
        Size s = sizeAt(n, layers, layers.size(), p, c);
        cache_.emplace(key, s);
        return s;
    }

    void place(Node& n, Rect r, Ctx c) {
        auto context = static_cast<std::uint8_t>(c);
        // The early return skips the whole subtree, so a change deep down is reached only if
        // `placed` was cleared on the node and on its ancestors. That includes a new scroll
        // offset, which takes effect only when placeCore() runs. The context is compared too, as
        // the same rect can be laid out differently in another stack.
        if (retained_ && n.placed && n.rect == r && n.placedContext == context)
            return;  // where it stood, and nothing below it changed
        std::vector<std::size_t> layers = layerIndexes(n);
        // Set before placeAt(), because placing an alert calls alertTexts(), which reads this
        // rect.
        n.rect = r;
        placeAt(n, layers, layers.size(), r, c);
        // Without retention the flag ends up false, so a later retained pass does not trust what
        // this one placed.
        n.placed = retained_;
        n.placedContext = context;
    }

    /// Places a presentation where it is shown: a sheet at the top middle of the root, an alert
    /// in its middle, a popover against its owner's arrow edge, a menu under its owner.
    void placePresentation(const Node& owner, Node& p, const Rect& root) {
        // An empty proposal asks for the ideal size. The popover and menu cases read owner.rect,
        // so the owner must have been placed before this call.
        Size s = size(p, {}, Ctx::none);
        Rect r;
        switch (p.kind) {
            case NodeKind::sheet:
                // A sheet stays within its window: one taller than the window is offered the
                // window's height (its scroll views give way).
                if (s.height > root.size.height && root.size.height > 0)
                    s = size(p, {s.width, root.size.height}, Ctx::none);
                r = {root.origin.x + (root.size.width - s.width) / 2, root.origin.y, s.width,
                     s.height};
                break;
            case NodeKind::alert:
                r = {root.origin.x + (root.size.width - s.width) / 2,
                     root.origin.y + (root.size.height - s.height) / 2, s.width, s.height};
                break;
            case NodeKind::popover: {
                // Text that names the bottom edge puts the popover above its owner; any other text
                // puts it below. For an owner from y 100 to 120 and a popover 50 high, that is y
                // 50 or y 120.
                Edge e = p.text == edgeName(Edge::bottom) ? Edge::bottom : Edge::top;
                double x = owner.rect.midX() - s.width / 2;
                double y = e == Edge::bottom ? owner.rect.minY() - s.height : owner.rect.maxY();
                r = {x, y, s.width, s.height};
                break;
            }
            default: {
                // A menu opens under its owner, a context menu at the point of its right click,
                // and stays within the window that draws it and takes its clicks: shifted left at
                // the right edge, above its owner (or the point) at the bottom.
                double x = p.anchor ? p.anchor->x : owner.rect.minX();
                double y = p.anchor ? p.anchor->y : owner.rect.maxY();
                const double above = p.anchor ? p.anchor->y : owner.rect.minY();
                // With a window 800 wide, a menu 150 wide at x 700 moves to 650. A menu wider than
                // the window starts at the window's left edge.
                if (x + s.width > root.maxX())
                    x = std::max(root.minX(), root.maxX() - s.width);
                // For an owner from y 560 to 580 in a window 600 high, a menu 100 high would end
                // at 680, so it goes to 560 - 100 = 460. If there is too little room above as
                // well, it starts at the top of the window.
                if (y + s.height > root.maxY())
                    y = std::max(root.minY(), above - s.height);
                r = {x, y, s.width, s.height};
                break;
            }
        }
        place(p, r, Ctx::none);
    }

  private:
    bool retained_ = false;
    struct Key {
        const Node* node;
        std::optional<double> w, h;
        Ctx ctx;
        bool operator<(const Key& o) const {
            return std::tie(node, w, h, ctx) < std::tie(o.node, o.w, o.h, o.ctx);
        }
    };
    // Used only without retention. The key holds the node's address, so nodes must neither move
    // nor change while this Engine is in use.
    std::map<Key, Size> cache_;

    // Positions of the layout modifiers in the order they are listed, which runs from the
    // innermost to the outermost. sizeAt() and placeAt() take `k` as the number of layers still to
    // pass, so layer k - 1 is the outermost one left and 0 means the bare content.
    static std::vector<std::size_t> layerIndexes(const Node& n) {
        std::vector<std::size_t> out;
        for (std::size_t i = 0; i < n.modifiers.size(); ++i) {
            if (isLayoutModifier(n.modifiers[i]))
                out.push_back(i);
        }
        return out;
    }

    // MARK: Layers

    static Proposal frameChildProposal(const mod::Frame& f, Proposal p) {
        // What a frame offers its content. A fixed length replaces the proposal on its axis, and
        // an axis without one passes the proposal on. placeAt() calls this too, with the frame's
        // final size.
        if (!f.isFlexible()) {
            return {f.width ? f.width : p.width, f.height ? f.height : p.height};
        }
        // A flexible axis offers the fixed length if there is one, then the proposal held within
        // the bounds, and the ideal length only when nothing was proposed. A proposal of 300 with
        // a maximum of 200 offers 200.
        auto axis = [](std::optional<double> prop, std::optional<double> mn,
                       std::optional<double> id, std::optional<double> mx,
                       std::optional<double> fixed) -> std::optional<double> {
            if (fixed)
                return fixed;
            if (prop)
                return clampTo(*prop, mn, mx);
            return id;
        };
        return {axis(p.width, f.minWidth, f.idealWidth, f.maxWidth, f.width),
                axis(p.height, f.minHeight, f.idealHeight, f.maxHeight, f.height)};
    }

    // The length a frame reports on one axis once its content has answered `child`. A fixed length
    // wins over everything, and the content may then be larger or smaller than its frame.
    static double frameAxis(std::optional<double> prop, std::optional<double> mn,
                            std::optional<double> id, std::optional<double> mx,
                            std::optional<double> fixed, double child) {
        if (fixed)
            return *fixed;
        // With no bounds, an ideal length counts only when nothing was proposed; otherwise the
        // frame is as long as its content.
        if (!mn && !mx)
            return (!prop && id) ? *id : child;
        if (!prop && id)
            return clampTo(*id, mn, mx);
        // Starts from the content held within the bounds. With a maximum of 200, content of 50 and
        // a proposal of 300, the frame grows to 200; with an infinite maximum it takes the whole
        // 300.
        double r = clampTo(child, mn, mx);
        // A frame with a maximum grows towards the proposal; with a minimum it gives way to it.
        if (prop && mx && *prop > r)
            r = std::min(*prop, *mx);
        // Applies to a minimum without a maximum: content of 150, a minimum of 100 and a proposal
        // of 120 give a frame of 120, which the content overhangs.
        if (prop && mn && *prop < r && !mx)
            r = std::max(*prop, *mn);
        return r;
    }

    // Sizes the content with its innermost `k` layers: each layer changes the proposal on the way
    // in and the answer on the way out. For a padding followed by a frame, the frame is handled
    // first and the padding inside it. These partial answers are not cached; only the full one is,
    // in size().
    Size sizeAt(const Node& n, const std::vector<std::size_t>& layers, std::size_t k, Proposal p,
                Ctx c) {
        if (k == 0)
            return core(n, p, c);
        const mod::Modifier& m = n.modifiers[layers[k - 1]];
        auto inner = [&](Proposal q) { return sizeAt(n, layers, k - 1, q, c); };
        if (auto* pad = std::get_if<mod::Padding>(&m)) {
            // A missing proposal stays missing, so padded content can still give its ideal size.
            // The offer stops at 0, but the insets are added back in full: with 16 of insets and a
            // proposal of 10, the result is at least 16 for content of no negative width.
            auto shrink = [](std::optional<double> v, double by) -> std::optional<double> {
                if (!v)
                    return v;
                return std::max(0.0, *v - by);
            };
            Size s = inner({shrink(p.width, pad->insets.horizontal()),
                            shrink(p.height, pad->insets.vertical())});
            return {s.width + pad->insets.horizontal(), s.height + pad->insets.vertical()};
        }
        if (auto* f = std::get_if<mod::Frame>(&m)) {
            Size s = inner(frameChildProposal(*f, p));
            return {frameAxis(p.width, f->minWidth, f->idealWidth, f->maxWidth, f->width, s.width),
                    frameAxis(p.height, f->minHeight, f->idealHeight, f->maxHeight, f->height,
                              s.height)};
        }
        if (auto* fx = std::get_if<mod::FixedSize>(&m)) {
            return inner(
                {fx->horizontal ? std::nullopt : p.width, fx->vertical ? std::nullopt : p.height});
        }
        // The content is first asked for its ideal size, from which the ratio is derived if the
        // modifier names none.
        if (auto* ar = std::get_if<mod::AspectRatio>(&m)) {
            return inner(aspectProposal(*ar, p, inner({})));
        }
        // These leave the size alone: an offset moves only the content, and decorations take their
        // size from the node, never the other way round.
        return inner(p);  // offset, background, overlay
    }

    // Turns a proposal into one of the wanted ratio. For a ratio of 2 and an offer of 100 by 100,
    // fitting gives 100 by 50 and filling gives 200 by 100. With one usable length the other
    // follows from it, and with none the ideal width sets both.
    static Proposal aspectProposal(const mod::AspectRatio& ar, Proposal p, Size ideal) {
        // Content without height gives a ratio of 1, and the check below replaces a zero or
        // negative ratio, so the divisions by it stay defined.
        double ratio = ar.ratio ? *ar.ratio : (ideal.height > 0 ? ideal.width / ideal.height : 1);
        if (ratio <= 0)
            ratio = 1;
        auto w = finite(p.width), h = finite(p.height);
        if (w && h) {
            double width = ar.fill ? std::max(*w, *h * ratio) : std::min(*w, *h * ratio);
            return {width, width / ratio};
        }
        if (w)
            return {*w, *w / ratio};
        if (h)
            return {*h * ratio, *h};
        if (ideal.width > 0)
            return {ideal.width, ideal.width / ratio};
        return {};
    }

    // Mirrors sizeAt(): each layer turns its rect into the one for the layers inside it. Since the
    // rect's size serves as the proposal, a layer that sizeAt() treats specially needs the
    // matching treatment here.
    void placeAt(Node& n, const std::vector<std::size_t>& layers, std::size_t k, Rect r, Ctx c) {
        if (k == 0) {
            // The rect that is left after all layers, with padding taken off and offsets applied,
            // while `rect` keeps the outer one.
            n.contentRect = r;
            placeCore(n, r, c);
            return;
        }
        mod::Modifier& m = n.modifiers[layers[k - 1]];
        auto innerSize = [&](Proposal q) { return sizeAt(n, layers, k - 1, q, c); };
        auto placeInner = [&](Rect q) { placeAt(n, layers, k - 1, q, c); };
        if (auto* pad = std::get_if<mod::Padding>(&m)) {
            const EdgeInsets& e = pad->insets;
            placeInner({r.origin.x + e.leading, r.origin.y + e.top,
                        std::max(0.0, r.size.width - e.horizontal()),
                        std::max(0.0, r.size.height - e.vertical())});
        } else if (auto* f = std::get_if<mod::Frame>(&m)) {
            // The content keeps the size it answers and is aligned in the frame, so content larger
            // than the frame overhangs it rather than being squeezed.
            Size s = innerSize(frameChildProposal(*f, {r.size.width, r.size.height}));
            placeInner(aligned(s, r, f->alignment));
        } else if (auto* fx = std::get_if<mod::FixedSize>(&m)) {
            // The fixed axes are left open again, so the content gets its ideal length there and
            // overhangs the rect evenly when that is longer.
            Size s = innerSize({fx->horizontal ? std::nullopt : std::optional(r.size.width),
                                fx->vertical ? std::nullopt : std::optional(r.size.height)});
            placeInner(aligned(s, r, Alignment::center()));
        } else if (auto* o = std::get_if<mod::Offset>(&m)) {
            placeInner(r.offsetBy(o->x, o->y));
        } else if (auto* ar = std::get_if<mod::AspectRatio>(&m)) {
            Proposal q = aspectProposal(*ar, {r.size.width, r.size.height}, innerSize({}));
            Size s = innerSize(q);
            placeInner(aligned(s, r, Alignment::center()));
        } else if (auto* b = std::get_if<mod::Background>(&m)) {
            // The decoration gets this layer's rect, so it covers paddings and frames listed
            // before it but not those listed after it. An offset listed before it moves the
            // content and leaves the decoration where it is.
            placeInner(r);
            placeDecoration(b->content.get(), b->alignment, r);
        } else if (auto* ov = std::get_if<mod::Overlay>(&m)) {
            placeInner(r);
            placeDecoration(ov->content.get(), ov->alignment, r);
        } else {
            placeInner(r);
        }
    }

    // Decoration content is a node tree of its own and goes through size() and place(), so it has
    // its own cached sizes and its own `placed` flag. It is offered the decorated area but may
    // answer a larger size.
    void placeDecoration(Node* content, Alignment a, const Rect& r) {
        if (!content)
            return;
        Size s = size(*content, {r.size.width, r.size.height}, Ctx::none);
        place(*content, aligned(s, r, a), Ctx::none);
    }

    // MARK: Content

    Size labelled(const Node& n, Proposal p, Size control, double gap) {
        // Size of a control with its label beside it. The label is measured without a proposed
        // width, so it does not wrap to make room for the control; the taller of the two sets the
        // height.
        if (n.children.empty() || n.resolved.labelsHidden())
            return control;
        Size l = size(n.children[0], {std::nullopt, p.height}, Ctx::horizontal);
        return {l.width + gap + control.width, std::max(l.height, control.height)};
    }

    static double controlHeight(const Node& n) {
        return textmetrics::lineHeight(n.resolved.font()) + 6;
    }

    // The size of the content alone, without modifiers. Flexible kinds return the proposal itself
    // where there is one, infinity included, which is how distribute() recognises them; rigid
    // kinds ignore it.
    Size core(const Node& n, Proposal p, Ctx c) {
        const Font& font = n.resolved.font();
        double lh = textmetrics::lineHeight(font);
        switch (n.kind) {
            case NodeKind::empty:
                return {};
            case NodeKind::text:
            case NodeKind::link: {
                std::optional<int> limit = n.resolved.lineLimit();
                // A scale below 1 measures with a smaller font. placeCore() works the scale out
                // again from the final rect and stores it in the node.
                double scale = n.kind == NodeKind::text ? textScale(n, p) : 1;
                if (scale < 1) {
                    Font scaled = font;
                    scaled.size *= scale;
                    return textmetrics::measure(n.text, scaled, finite(p.width), limit);
                }
                // An infinite width counts as no width here, so text probed with infinity answers
                // a finite length.
                return textmetrics::measure(n.text, font, finite(p.width), limit);
            }
            case NodeKind::symbol:
            case NodeKind::image: {
                if (n.symbolMissing)
                    return {};  // an unknown symbol draws nothing
                Size ideal = n.kind == NodeKind::symbol ? Size{font.size, font.size} : n.imageSize;
                if (n.modifier<mod::Resizable>()) {
                    return {p.width.value_or(ideal.width), p.height.value_or(ideal.height)};
                }
                return ideal;
            }
            case NodeKind::button:
            case NodeKind::menu: {
                // `bare` leaves out the button's own padding: a styled body or one of the three
                // named styles is exactly as large as its label. Otherwise the height is at least
                // that of a one-line control, and a label 30 high gives 36 if that is more.
                Size l = n.children.empty() ? Size{} : size(n.children[0], p, Ctx::none);
                const std::string& style = n.resolved.buttonStyle();
                bool bare =
                    n.styledBody || style == "plain" || style == "borderless" || style == "link";
                if (n.kind == NodeKind::menu) {
                    return bare ? Size{l.width + 12, l.height}
                                : Size{l.width + 32, std::max(l.height + 6, controlHeight(n))};
                }
                if (bare)
                    return l;
                return {l.width + 16, std::max(l.height + 6, controlHeight(n))};
            }
            case NodeKind::toggle: {
                if (n.styledBody) {
                    return n.children.empty() ? Size{} : size(n.children[0], p, Ctx::none);
                }
                const std::string& style = n.resolved.toggleStyle();
                if (style == "switch")
                    return labelled(n, p, {32, 18}, 8);
                if (style == "button") {
                    Size l = n.children.empty() ? Size{} : size(n.children[0], p, Ctx::none);
                    return {l.width + 16, std::max(l.height + 6, controlHeight(n))};
                }
                return labelled(n, p, {14, 14}, 6);
            }
            case NodeKind::picker: {
                std::string style = n.resolved.style("picker");
                double widest = 0, total = 0;
                // Both sums are needed because the styles lay the options out differently: side by
                // side uses the total, while a list or a single visible value uses the widest.
                // Options 30 and 50 wide make a segmented control of 46 + 66 = 112 and a radio
                // group of 50 + 20 = 70.
                for (auto& o : n.options) {
                    double w = textWidth(o.title, font) + (o.symbol ? font.size + 6 : 0);
                    widest = std::max(widest, w);
                    total += w + 16;
                }
                Size control;
                if (style == "segmented") {
                    control = {total, controlHeight(n)};
                } else if (style == "radioGroup" || style == "inline") {
                    control = {widest + 20, static_cast<double>(n.options.size()) * (lh + 4)};
                } else {
                    control = {widest + 28, controlHeight(n)};
                }
                if (n.text.empty() || n.resolved.labelsHidden())
                    return control;
                return {textWidth(n.text, font) + 8 + control.width, control.height};
            }
            case NodeKind::slider:
                return {p.width.value_or(120), 20};
            case NodeKind::stepper:
                return labelled(n, p, {19, 22}, 6);
            case NodeKind::colorPicker:
                return labelled(n, p, {44, 22}, 6);
            case NodeKind::textField: {
                // An empty field is measured by `detail` instead, and never gets an ideal width
                // below 40. A proposed width overrides both, even a smaller one.
                std::string shown = n.stringBinding.get();
                if (shown.empty())
                    shown = n.detail;
                double ideal = std::max(textWidth(shown, font) + 8, 40.0);
                bool plain = n.resolved.style("textField") == "plain";
                return {p.width.value_or(ideal), plain ? lh : lh + 6};
            }
            case NodeKind::textEditor:
                return {p.width.value_or(200), p.height.value_or(lh * 3 + 10)};
            case NodeKind::progress: {
                if (n.progressValue)
                    return {p.width.value_or(100), 6};
                switch (n.resolved.controlSize()) {
                    case ControlSize::mini:
                        return {10, 10};
                    case ControlSize::small:
                        return {16, 16};
                    case ControlSize::regular:
                        return {32, 32};
                    case ControlSize::large:
                        return {40, 40};
                }
                return {32, 32};
            }
            case NodeKind::divider:
                // A divider runs across its stack: 1 wide in a row, and 1 high in a column or
                // outside a stack. With nothing proposed across, its length is 0.
                if (c == Ctx::horizontal)
                    return {1, p.height.value_or(0)};
                return {p.width.value_or(0), 1};
            case NodeKind::spacer: {
                // A spacer takes what it is offered along the stack but not less than this length,
                // and nothing across it. Probed at 0 and at infinity it answers the minimum and
                // infinity, so within its priority distribute() serves it after children of finite
                // flexibility.
                double minLength = n.stackSpacing.value_or(kDefaultSpacing);
                if (c == Ctx::horizontal)
                    return {p.width ? std::max(*p.width, minLength) : minLength, 0};
                if (c == Ctx::vertical)
                    return {0, p.height ? std::max(*p.height, minLength) : minLength};
                return {p.width.value_or(0), p.height.value_or(0)};
            }
            case NodeKind::shape:
            case NodeKind::fill:
            case NodeKind::geometryReader:
                return {p.width.value_or(10), p.height.value_or(10)};
            case NodeKind::hstack:
            case NodeKind::label:
                return stackSize(n, p, Axis::horizontal);
            case NodeKind::vstack:
            case NodeKind::section:
            case NodeKind::contextMenu:
                return stackSize(n, p, Axis::vertical);
            case NodeKind::group: {
                auto kids = stackChildren(n);
                // A group with one child is transparent: the child sees the group's own proposal
                // and context. placeCore() has the same branch, and the two must stay alike.
                if (kids.size() == 1)
                    return size(*kids[0], p, c);
                return stackSize(n, p, Axis::vertical);
            }
            case NodeKind::zstack: {
                Size out;
                for (Node* k : stackChildren(n)) {
                    Size s = size(*k, p, Ctx::none);
                    out.width = std::max(out.width, s.width);
                    out.height = std::max(out.height, s.height);
                }
                return out;
            }
            case NodeKind::grid:
                return gridSize(n);
            case NodeKind::scroll: {
                if (n.children.empty())
                    return {p.width.value_or(0), p.height.value_or(0)};
                bool vertical = n.axis == Axis::vertical;
                // The length along the scroll axis is left open so the content can take its full
                // extent. The scroll view itself still answers the proposal where there is one and
                // follows its content only on an axis without one.
                Size s = size(
                    n.children[0],
                    vertical ? Proposal{p.width, std::nullopt} : Proposal{std::nullopt, p.height},
                    Ctx::none);
                return {p.width.value_or(s.width), p.height.value_or(s.height)};
            }
            case NodeKind::component:
            case NodeKind::timeline:
            case NodeKind::sheet:
            case NodeKind::popover:
                return n.children.empty() ? Size{} : size(n.children[0], p, c);
            case NodeKind::viewThatFits:
                return n.children.empty() ? Size{} : size(n.children[chooseFit(n, p)], p, c);
            case NodeKind::alert: {
                // The system alert: 260 points wide (wider for a word or control that needs it),
                // its texts and controls stacked.
                double inner = kAlertTextWidth;
                Size title = textmetrics::measure(n.text, Font::headline(), inner, {});
                Size message = n.detail.empty()
                                   ? Size{}
                                   : textmetrics::measure(n.detail, Font::callout(), inner, {});
                double widest = std::max({inner, title.width, message.width});
                // Margins of 20 at top and bottom, with 8 before the message and before each
                // control. A title of 16, a message of 30 and one control of 22 give 20 + 16 + 38
                // + 30 + 20 = 124. alertTexts() and the alert case in placeCore() step down by the
                // same numbers.
                double h = 20 + title.height + (n.detail.empty() ? 0 : 8 + message.height);
                for (const Node& k : n.children) {
                    Size ks = size(k, {inner, std::nullopt}, Ctx::none);
                    widest = std::max(widest, ks.width);
                    h += 8 + ks.height;
                }
                return {widest + 2 * kAlertMargin, h + 20};
            }
        }
        return {};
    }

    /// The first candidate whose ideal size fits the proposal along the node's axes, else the
    /// last.
    std::size_t chooseFit(const Node& n, Proposal p) {
        bool h = contains(n.fitAxes, Axis::horizontal), v = contains(n.fitAxes, Axis::vertical);
        for (std::size_t i = 0; i < n.children.size(); ++i) {
            // Only the axes being fitted are left open; on the others the candidate gets the real
            // proposal and counts as fitting. With no proposal on the fitted axes, the first
            // candidate is chosen.
            Proposal ideal{h ? std::nullopt : p.width, v ? std::nullopt : p.height};
            Size s = size(n.children[i], ideal, Ctx::none);
            // The small tolerance absorbs rounding, for example from insets added while sizing and
            // subtracted while placing, so the candidate that set the size still fits when the
            // choice is made again in placeCore().
            bool fitsAcross = !h || !p.width || s.width <= *p.width + 1e-9;
            bool fitsDown = !v || !p.height || s.height <= *p.height + 1e-9;
            if (fitsAcross && fitsDown)
                return i;
        }
        return n.children.empty() ? 0 : n.children.size() - 1;
    }

    // Shares the length of a stack among its children and returns their sizes in child order.
    // `kids` must not be empty, as the gap count is its size minus one; both callers return early
    // in that case. Example: 300 wide with spacing 8 and children of 40, 60 and a spacer leaves
    // 284; the first two are served first and the spacer gets 184.
    std::vector<Size> distribute(const std::vector<Node*>& kids, Proposal p, Axis axis,
                                 double spacing) {
        bool horizontal = axis == Axis::horizontal;
        Ctx ctx = horizontal ? Ctx::horizontal : Ctx::vertical;
        auto along = [&](Size s) { return horizontal ? s.width : s.height; };
        auto propose = [&](std::optional<double> v) {
            return horizontal ? Proposal{v, p.height} : Proposal{p.width, v};
        };
        std::optional<double> total = horizontal ? p.width : p.height;
        std::vector<Size> sizes(kids.size());
        // There is nothing to divide when the length is open or infinite, so each child gets that
        // same proposal.
        if (!total || std::isinf(*total)) {
            for (std::size_t i = 0; i < kids.size(); ++i)
                sizes[i] = size(*kids[i], propose(total), ctx);
            return sizes;
        }
        struct Entry {
            std::size_t index;
            double priority, minimum, flexibility;
        };
        std::vector<Entry> entries;
        for (std::size_t i = 0; i < kids.size(); ++i) {
            double priority = 0;
            if (auto* lp = kids[i]->modifier<mod::LayoutPriority>())
                priority = lp->value;
            // The answers at 0 and at infinity give a child's range. The minimum is also what is
            // held back for children of lower priority.
            double mn = along(size(*kids[i], propose(0.0), ctx));
            double mx = along(size(*kids[i], propose(kInf), ctx));
            entries.push_back({i, priority, mn, mx - mn});
        }
        // Higher priorities come first, and within a priority the least flexible. Rigid children
        // thus leave their unused share to those that can grow; in the opposite order a spacer
        // would take an equal share and the rest would go to waste. Ties keep the child order
        // because the sort is stable.
        std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
            if (a.priority != b.priority)
                return a.priority > b.priority;
            return a.flexibility < b.flexibility;
        });
        double remaining = std::max(0.0, *total - spacing * static_cast<double>(kids.size() - 1));
        for (std::size_t g = 0; g < entries.size();) {
            std::size_t end = g;
            while (end < entries.size() && entries[end].priority == entries[g].priority)
                ++end;
            // With 200 left and a lower-priority child whose minimum is 50, the higher group
            // shares only 150. If the minimums exceed what is left, `available` turns negative and
            // the shares stop at 0.
            double lowerMinimum = 0;
            for (std::size_t j = end; j < entries.size(); ++j)
                lowerMinimum += entries[j].minimum;
            double available = remaining - lowerMinimum;
            for (std::size_t j = g; j < end; ++j) {
                // The share is worked out again for each child from what the earlier ones really
                // took, so a child that uses less, or overflows, changes the offer to those after
                // it.
                double share = std::max(0.0, available / static_cast<double>(end - j));
                Size s = size(*kids[entries[j].index], propose(share), ctx);
                sizes[entries[j].index] = s;
                available -= along(s);
                remaining -= along(s);
            }
            g = end;
        }
        return sizes;
    }

    // The children's lengths plus the gaps between them, by the widest or tallest child across.
    // The spacing rules are repeated in stackPlace(), and a change to one without the other would
    // make the children miss the rect.
    Size stackSize(const Node& n, Proposal p, Axis axis) {
        auto kids = stackChildren(n);
        if (kids.empty())
            return {};
        double spacing = n.stackSpacing.value_or(n.kind == NodeKind::section ? 6 : kDefaultSpacing);
        if (n.kind == NodeKind::contextMenu)
            spacing = 0;
        auto sizes = distribute(kids, p, axis, spacing);
        Size out;
        for (auto& s : sizes) {
            if (axis == Axis::horizontal) {
                out.width += s.width;
                out.height = std::max(out.height, s.height);
            } else {
                out.height += s.height;
                out.width = std::max(out.width, s.width);
            }
        }
        double gaps = spacing * static_cast<double>(kids.size() - 1);
        (axis == Axis::horizontal ? out.width : out.height) += gaps;
        return out;
    }

    void stackPlace(Node& n, const Rect& r, Axis axis) {
        auto kids = stackChildren(n);
        if (kids.empty())
            return;
        double spacing = n.stackSpacing.value_or(n.kind == NodeKind::section ? 6 : kDefaultSpacing);
        if (n.kind == NodeKind::contextMenu)
            spacing = 0;
        // Divides the final rect again instead of reusing the earlier sizes, because the stack may
        // be placed at a size other than the one it was last measured for. Children that take less
        // than the rect start at its leading or top edge.
        auto sizes = distribute(kids, {r.size.width, r.size.height}, axis, spacing);
        Alignment a = n.stackAlignment;
        if (n.kind == NodeKind::section || n.kind == NodeKind::contextMenu)
            a.horizontal = HAlign::leading;
        double pos = axis == Axis::horizontal ? r.origin.x : r.origin.y;
        Ctx ctx = axis == Axis::horizontal ? Ctx::horizontal : Ctx::vertical;
        for (std::size_t i = 0; i < kids.size(); ++i) {
            Size s = sizes[i];
            Rect kr;
            if (axis == Axis::horizontal) {
                kr = {pos, r.origin.y + alignOffset(r.size.height - s.height, a.vertical), s.width,
                      s.height};
                pos += s.width + spacing;
            } else {
                kr = {r.origin.x + alignOffset(r.size.width - s.width, a.horizontal), pos, s.width,
                      s.height};
                pos += s.height + spacing;
            }
            place(*kids[i], kr, ctx);
        }
    }

    // The width comes from the columns alone, without looking at the proposal. Returning early
    // without columns also matters for the loop below, which would not end with `cols` at 0.
    Size gridSize(const Node& n) {
        auto kids = stackChildren(n);
        if (n.columns.empty())
            return {};
        double width = 0;
        for (std::size_t i = 0; i < n.columns.size(); ++i) {
            // The spacing of the last column is left out: two columns of 100 with spacing 10 make
            // 210.
            width += n.columns[i].width + (i + 1 < n.columns.size() ? n.columns[i].spacing : 0);
        }
        double height = 0;
        std::size_t cols = n.columns.size();
        double rowSpacing = n.stackSpacing.value_or(kDefaultSpacing);
        // Fills row by row; five children in two columns make three rows, the last with one child.
        // Each row is as high as its tallest child, with row spacing before each row but the
        // first.
        for (std::size_t row = 0; row * cols < kids.size(); ++row) {
            double h = 0;
            for (std::size_t col = 0; col < cols && row * cols + col < kids.size(); ++col) {
                h = std::max(h, size(*kids[row * cols + col], {n.columns[col].width, std::nullopt},
                                     Ctx::none)
                                    .height);
            }
            height += h + (row > 0 ? rowSpacing : 0);
        }
        return {width, height};
    }

    // Rows must be measured completely before placing, because the cells are as high as the
    // tallest child in the row. `sizes` holds just the children present, so a short last row ends
    // early.
    void gridPlace(Node& n, const Rect& r) {
        auto kids = stackChildren(n);
        std::size_t cols = n.columns.size();
        if (cols == 0)
            return;
        double rowSpacing = n.stackSpacing.value_or(kDefaultSpacing);
        double y = r.origin.y;
        std::vector<Size> sizes;
        sizes.reserve(cols);
        for (std::size_t row = 0; row * cols < kids.size(); ++row) {
            double h = 0;
            sizes.clear();
            for (std::size_t col = 0; col < cols && row * cols + col < kids.size(); ++col) {
                sizes.push_back(
                    size(*kids[row * cols + col], {n.columns[col].width, std::nullopt}, Ctx::none));
                h = std::max(h, sizes.back().height);
            }
            double x = r.origin.x;
            for (std::size_t col = 0; col < sizes.size(); ++col) {
                Rect cell{x, y, n.columns[col].width, h};
                // A child keeps its own size inside its cell. The horizontal alignment comes from
                // the grid, while vertically it is centred in the row.
                place(*kids[row * cols + col],
                      aligned(sizes[col], cell, {n.stackAlignment.horizontal, VAlign::center}),
                      Ctx::none);
                x += n.columns[col].width + n.columns[col].spacing;
            }
            y += h + rowSpacing;
        }
    }

    // Hands the content rect on to the children. Kinds that end in the default case have no
    // children to place here, and their rect is already recorded.
    void placeCore(Node& n, const Rect& r, Ctx c) {
        switch (n.kind) {
            case NodeKind::hstack:
            case NodeKind::label:
                stackPlace(n, r, Axis::horizontal);
                break;
            case NodeKind::vstack:
            case NodeKind::section:
            case NodeKind::contextMenu:
                stackPlace(n, r, Axis::vertical);
                break;
            case NodeKind::group: {
                auto kids = stackChildren(n);
                if (kids.size() == 1) {
                    place(*kids[0], r, c);
                } else {
                    stackPlace(n, r, Axis::vertical);
                }
                break;
            }
            case NodeKind::zstack:
                for (Node* k : stackChildren(n)) {
                    place(*k,
                          aligned(size(*k, {r.size.width, r.size.height}, Ctx::none), r,
                                  n.stackAlignment),
                          Ctx::none);
                }
                break;
            case NodeKind::grid:
                gridPlace(n, r);
                break;
            case NodeKind::scroll: {
                if (n.children.empty())
                    break;
                bool vertical = n.axis == Axis::vertical;
                Node& content = n.children[0];
                Size s = size(content,
                              vertical ? Proposal{r.size.width, std::nullopt}
                                       : Proposal{std::nullopt, r.size.height},
                              Ctx::none);
                // How far the content reaches beyond the viewport, which is the range of the
                // offset. The clamped offset is written back to the node: with content 500 high in
                // a viewport of 300, an offset of 250 becomes 200, and shrinking content pulls the
                // offset back.
                double maxX = std::max(0.0, s.width - r.size.width);
                double maxY = std::max(0.0, s.height - r.size.height);
                n.scrollOffset.x = vertical ? 0 : std::clamp(n.scrollOffset.x, 0.0, maxX);
                n.scrollOffset.y = vertical ? std::clamp(n.scrollOffset.y, 0.0, maxY) : 0;
                // Along the scroll axis the content moves against the offset. Across it, content
                // smaller than the viewport is centred, and larger content starts at the leading
                // or top edge.
                double x = vertical ? r.origin.x + std::max(0.0, r.size.width - s.width) / 2
                                    : r.origin.x - n.scrollOffset.x;
                double y = vertical ? r.origin.y - n.scrollOffset.y
                                    : r.origin.y + std::max(0.0, r.size.height - s.height) / 2;
                place(content, {x, y, s.width, s.height}, Ctx::none);
                break;
            }
            case NodeKind::text:
                n.textScale = textScale(n, {r.size.width, r.size.height});
                break;
            case NodeKind::viewThatFits: {
                if (n.children.empty())
                    break;
                std::size_t chosen = chooseFit(n, {r.size.width, r.size.height});
                n.fitIndex = static_cast<int>(chosen);
                for (std::size_t i = 0; i < n.children.size(); ++i) {
                    Node& k = n.children[i];
                    // Candidates that are not chosen stay in the tree, so their geometry is
                    // emptied here. Clearing `placed` makes place() lay one out afresh if it is
                    // chosen later, instead of returning early.
                    k.excluded = i != chosen;
                    if (k.excluded) {
                        k.rect = k.contentRect = {};
                        k.placed = false;
                    }
                }
                Node& k = n.children[chosen];
                place(k, aligned(size(k, {r.size.width, r.size.height}, c), r, Alignment::center()),
                      c);
                break;
            }
            case NodeKind::button:
            case NodeKind::menu:
            case NodeKind::toggle:
            case NodeKind::stepper:
            case NodeKind::colorPicker:
            case NodeKind::link:
            case NodeKind::component:
            case NodeKind::timeline:
            case NodeKind::sheet:
            case NodeKind::popover: {
                if (n.children.empty())
                    break;
                Node& label = n.children[0];
                Size s = size(label, {r.size.width, r.size.height}, Ctx::none);
                bool leadingLabel = n.kind == NodeKind::toggle || n.kind == NodeKind::stepper ||
                                    n.kind == NodeKind::colorPicker;
                // A component or timeline adds no box of its own, so its body takes the whole rect
                // and the surrounding context. The other kinds here align the child at the size it
                // answers: leading for controls drawn beside their label, centred for the rest and
                // for styled bodies.
                if (n.kind == NodeKind::component || n.kind == NodeKind::timeline) {
                    place(label, r, c);
                } else if (leadingLabel && !n.styledBody) {
                    place(label, aligned(s, r, Alignment::leading()), Ctx::none);
                } else {
                    place(label, aligned(s, r, Alignment::center()), Ctx::none);
                }
                break;
            }
            case NodeKind::geometryReader:
                if (!n.children.empty()) {
                    Node& k = n.children[0];
                    place(k,
                          aligned(size(k, {r.size.width, r.size.height}, Ctx::none), r,
                                  Alignment::topLeading()),
                          Ctx::none);
                }
                break;
            case NodeKind::alert: {
                AlertTexts texts = alertTexts(n);
                // Taken from the placed width rather than the fixed text width, so the controls
                // widen along with an alert that a wide word or control has stretched.
                double inner = r.size.width - 2 * kAlertMargin;
                // Controls start below the message, or below the title when there is none;
                // alertTexts() leaves the message rect empty in that case.
                double y = (texts.message.isEmpty() ? texts.title : texts.message).maxY();
                for (Node& k : n.children) {
                    Size s = size(k, {inner, std::nullopt}, Ctx::none);
                    place(k, {r.origin.x + kAlertMargin, y + 8, inner, s.height}, Ctx::none);
                    y += 8 + s.height;
                }
                break;
            }
            default:
                break;
        }
    }
};

}  // namespace

// Works out the text rects from `alert.rect`, so the alert must have been placed. Title and
// message are measured at the width inside the margins, which is kept from going negative for an
// alert that is still unplaced or very narrow.
AlertTexts alertTexts(const Node& alert) {
    const Rect& r = alert.rect;
    double inner = std::max(0.0, r.size.width - 2 * kAlertMargin);
    AlertTexts out;
    Size title = textmetrics::measure(alert.text, Font::headline(), inner, {});
    out.title = {r.origin.x + kAlertMargin, r.origin.y + 20, inner, title.height};
    if (!alert.detail.empty()) {
        Size message = textmetrics::measure(alert.detail, Font::callout(), inner, {});
        out.message = {r.origin.x + kAlertMargin, out.title.maxY() + 8, inner, message.height};
    }
    return out;
}

// The area at the trailing edge of the content, centred vertically. Its 19 by 22 is the control
// size that core() reserves for a stepper, and the two must change together.
Rect stepperArrows(const Node& stepper) {
    const Rect& r = stepper.contentRect;
    return {r.maxX() - 19, r.midY() - 11, 19, 22};
}

// Uses a cache of its own that is dropped on return, so it neither reads nor fills the sizes kept
// in the nodes.
Size measureNode(const Node& node, Proposal proposal) {
    Engine e;
    return e.size(node, proposal, Ctx::none);
}

// Reads and fills the sizes kept in the nodes, despite the const reference, so a later retained
// layout with the same proposal can reuse them.
Size measureRetained(const Node& node, Proposal proposal) {
    Engine e(true);
    return e.size(node, proposal, Ctx::none);
}

namespace {
bool ignoresTopSafeArea(const Node& n) {
    for (const auto& m : n.modifiers)
        if (auto* i = std::get_if<mod::IgnoresSafeArea>(&m); i && contains(i->edges, Edges::top))
            return true;
    return false;
}

/// A view that ignores the top safe area and reaches into it (or meets its edge) runs on up to
/// the window's top edge, as a background does under a transparent title bar; the views below it
/// stay where they are.
void extendIntoTopSafeArea(Engine& e, Node& n, double top) {
    // With a safe area of 28, a node at y 28 and 100 high is placed again at y 0 with a height of
    // 128. The small tolerance lets a node that only meets the edge count, and one already at the
    // top is not extended again. The search does not go below a node that was extended, as place()
    // has just laid out its subtree.
    if (ignoresTopSafeArea(n) && n.rect.minY() <= top + 1e-9 && n.rect.minY() > 0) {
        Rect r{n.rect.origin.x, 0, n.rect.size.width, n.rect.size.height + n.rect.minY()};
        e.place(n, r, Ctx::none);
        return;
    }
    for (Node& c : n.children)
        extendIntoTopSafeArea(e, c, top);
    for (auto& m : n.modifiers) {
        if (auto* b = std::get_if<mod::Background>(&m); b && b->content) {
            extendIntoTopSafeArea(e, *b->content, top);
        } else if (auto* o = std::get_if<mod::Overlay>(&m); o && o->content) {
            extendIntoTopSafeArea(e, *o->content, top);
        }
    }
}

// Measures the root, places it, and only then extends views into the safe area, since that step
// needs their rects. Without a proposal the root gets its ideal size at the origin. The returned
// size is the measured one and does not include the extension.
Size layOut(Engine& e, Node& root, std::optional<Size> proposal, double safeAreaTop = 0) {
    Proposal p;
    // The title bar's height is not offered to the root. In a window of 300 with a safe area of
    // 28, the root is offered 272; if it answers 200, it stands at 28 + 36 = 64, and if it answers
    // 400, the y of -36 is raised to 0.
    if (proposal)
        p = {proposal->width, std::max(0.0, proposal->height - safeAreaTop)};
    Size s = e.size(root, p, Ctx::none);
    Rect r{0, 0, s.width, s.height};
    if (proposal) {
        // The root stands in the middle of the space it was offered, as in a window: below the
        // title bar, and a root taller than that space overhangs it evenly, never the window's
        // top.
        r.origin = {std::max(0.0, (proposal->width - s.width) / 2),
                    std::max(0.0, safeAreaTop + (*p.height - s.height) / 2)};
    }
    e.place(root, r, Ctx::none);
    if (proposal && safeAreaTop > 0)
        extendIntoTopSafeArea(e, root, safeAreaTop);
    return s;
}

/// Every presentation below `n`, outer ones first, with its owner.
void placePresentationsBelow(Engine& e, Node& n, const Rect& root) {
    // A presentation is placed before those inside it, because they are positioned against owners
    // whose rects this step sets.
    for (Node& p : n.presented) {
        e.placePresentation(n, p, root);
        placePresentationsBelow(e, p, root);
    }
    for (Node& c : n.children)
        placePresentationsBelow(e, c, root);
    // Background and overlay content hangs from the modifiers and not from `children`, so its
    // presentations have to be looked for separately.
    for (auto& m : n.modifiers) {
        if (auto* b = std::get_if<mod::Background>(&m); b && b->content) {
            placePresentationsBelow(e, *b->content, root);
        } else if (auto* o = std::get_if<mod::Overlay>(&m); o && o->content) {
            placePresentationsBelow(e, *o->content, root);
        }
    }
}
}  // namespace

// Lays out a whole tree in one go, presentations included, with one Engine so that sizes are
// shared. The presentations come last because they need their owners' rects; with no proposal, the
// root's own rect stands in for the window.
Size layoutTree(Node& root, std::optional<Size> proposal) {
    Engine e;
    Size s = layOut(e, root, proposal);
    placePresentationsBelow(e, root,
                            proposal ? Rect{0, 0, proposal->width, proposal->height} : root.rect);
    return s;
}

// Lays out the tree without its presentations, which are placed one by one through
// placePresentation(). Unchanged subtrees are skipped thanks to the state kept in the nodes.
Size layoutRetainedTree(Node& root, std::optional<Size> proposal, double safeAreaTop) {
    Engine e(true);
    return layOut(e, root, proposal, safeAreaTop);
}

// The owner must already have its rect from an earlier layout. Sizes and placement are kept in the
// presented tree, so placing it again at the same spot costs little as long as it is unchanged.
void placePresentation(const Node& owner, Node& presented, const Rect& root) {
    Engine e(true);
    e.placePresentation(owner, presented, root);
}

}  // namespace tovelin::platform::ui
