// Input at points: what the desktop and the display send a window's content, routed to the view
// under the point (see Host.h).
#include <algorithm>
#include <cmath>

#include "platform/ui/Host.h"
#include "platform/ui/HostInternal.h"

namespace tovelin::platform::ui {

using namespace detail;

namespace {
/// How far the pointer moves with the button down before a drag begins.
constexpr double kDragThreshold = 3;

/// A shape that is only stroked is hit on its outline, not inside it (a frame drawn over
/// content lets the content be clicked).
bool isStrokeInterior(const Node& n, Point p) {
    // A filled shape is hit anywhere in its rectangle, and so is one with neither fill nor stroke.
    if (n.kind != NodeKind::shape || n.modifier<mod::FillMod>())
        return false;
    const auto* stroke = n.modifier<mod::Stroke>();
    if (!stroke)
        return false;
    // The outline is at least 1 wide for hits, so a 0.5 line can still be clicked. With a line
    // width of 4, a 100 by 50 shape lets clicks through in its inner 92 by 42.
    const double edge = std::max(stroke->lineWidth, 1.0);
    return n.rect.insetBy(edge, edge).contains(p);
}
}  // namespace

const Node* Host::hitTest(Point p) const {
    // Tries what is drawn last first: overlays from last to first, then children from last to
    // first, then the node itself. Background contents are not visited, so a point over them hits
    // the node that carries them.
    std::function<const Node*(const Node&)> visit = [&](const Node& n) -> const Node* {
        // Returning here drops the whole subtree, as does a view that turns hit testing off.
        if (n.resolved.isHidden || n.excluded)
            return nullptr;
        if (const auto* h = n.modifier<mod::HitTesting>(); h && !h->allowed)
            return nullptr;
        bool inside = n.rect.contains(p) && !isStrokeInterior(n, p);
        // Components and groups are searched even when the point is outside their own rectangle,
        // since their contents may lie beyond it. Other nodes cut off the search there.
        if (!inside && n.kind != NodeKind::component && n.kind != NodeKind::group)
            return nullptr;
        // A scroll view shows (and lets be hit) only what stands in its visible area.
        bool clipped = n.kind == NodeKind::scroll && !n.contentRect.contains(p);
        if (!clipped) {
            for (auto it = n.modifiers.rbegin(); it != n.modifiers.rend(); ++it) {
                if (auto* o = std::get_if<mod::Overlay>(&*it); o && o->content) {
                    if (const Node* hit = visit(*o->content))
                        return hit;
                }
            }
            for (auto it = n.children.rbegin(); it != n.children.rend(); ++it) {
                if (const Node* hit = visit(*it))
                    return hit;
            }
        }
        // A component or group entered from outside can only pass on a hit of its contents; it is
        // not hit itself.
        return inside ? &n : nullptr;
    };
    // Presentations stand above the window's content, the last shown on top; a sheet or alert
    // leaves nothing else to hit.
    std::vector<const Node*> shown(tables_->presentations.begin(), tables_->presentations.end());
    // The arguments are swapped to sort the latest presentation to the front.
    std::sort(shown.begin(), shown.end(),
              [this](const Node* a, const Node* b) { return precedes(b, a); });
    const Node* blocking = blockingPresentation();
    for (const Node* pres : shown) {
        // Under a sheet or alert, only it and what was opened from inside it can be hit.
        if (blocking && !isWithin(pres->identity, blocking->identity))
            continue;
        // The first presentation that contains the point settles the matter: even if nothing in it
        // can be hit, the search does not go on to what lies beneath.
        if (pres->rect.contains(p))
            return visit(*pres);
    }
    return blocking ? nullptr : visit(tree_);
}

bool Host::handleEvent(const appkit::Event& event) {
    // Keeps the host alive while actions run, in case one of them releases it.
    auto self = shared_from_this();
    // Pending changes are built first, so the hit tests below meet the current tree and layout.
    renderIfNeeded();
    std::optional<appkit::Event> passed = appkit::Event::runLocalMonitors(event);
    if (!passed)
        return true;
    switch (passed->type) {
        case appkit::EventType::leftMouseDown:
            return pointerDown(*passed);
        case appkit::EventType::leftMouseDragged:
            return pointerDragged(*passed);
        case appkit::EventType::leftMouseUp:
            return pointerUp(*passed);
        case appkit::EventType::rightMouseDown:
            return pointerRightDown(*passed);
        case appkit::EventType::scrollWheel:
            return pointerScroll(*passed);
        case appkit::EventType::mouseMoved:
        case appkit::EventType::mouseEntered:
            // Hover changes are a side effect; the event is still reported as not taken.
            pointerMoved(passed->locationInWindow);
            return false;
        case appkit::EventType::mouseExited:
            setHoverChain({});
            return false;
        default:
            return false;  // the monitors saw it; no view takes it
    }
}

bool Host::mouseDown(Point p, appkit::ModifierFlags flags) {
    // The direct calls make an event and go through handleEvent(), so monitors and pending renders
    // apply to them as well.
    return handleEvent(appkit::Event::mouse(appkit::EventType::leftMouseDown, p, flags));
}
bool Host::mouseDragged(Point p, appkit::ModifierFlags flags) {
    return handleEvent(appkit::Event::mouse(appkit::EventType::leftMouseDragged, p, flags));
}
bool Host::mouseUp(Point p, appkit::ModifierFlags flags) {
    return handleEvent(appkit::Event::mouse(appkit::EventType::leftMouseUp, p, flags));
}
bool Host::rightMouseDown(Point p) {
    return handleEvent(appkit::Event::mouse(appkit::EventType::rightMouseDown, p));
}
void Host::mouseMoved(Point p) {
    (void)handleEvent(appkit::Event::mouse(appkit::EventType::mouseMoved, p));
}

bool Host::pointerDown(const appkit::Event& event) {
    // Control-click is the secondary click.
    if (has(event.modifierFlags, appkit::ModifierFlags::control))
        return pointerRightDown(event);
    Point p = event.locationInWindow;
    const Node* hit = hitTest(p);
    // When clickBegins() refuses, the click is used up and presses nothing.
    if (!clickBegins(hit))
        return true;
    hit = hitTest(p);  // closing a popover changes nothing under the point until the render
    if (!hit)
        return false;
    // Copied because the walk below can set the focus and so run binding code; the search for a
    // control afterwards starts from the identity.
    std::string hitId = hit->identity;
    pointerDownAt_.reset();
    bool took = false;
    // One walk outwards finds both the innermost draggable view and the view to focus. It ends at
    // the first view that takes focus, even if check() refuses it, so a draggable further out than
    // that is not considered.
    for (const NodeIndex::Entry* e = index_->find(hitId); e;
         e = e->parent ? index_->find(e->parent->identity) : nullptr) {
        const Node& n = *e->node;
        // Only a candidate is noted here, tested before the focus so that a view can be both. The
        // drag begins in pointerDragged() once the pointer has moved far enough.
        if (!pointerDownAt_ && n.modifier<mod::Draggable>() && check(&n, n.identity))
            pointerDownAt_ = std::make_pair(n.identity, p);
        if (takesFocus(n)) {
            if (check(&n, n.identity)) {
                setFocus(n.identity);
                if (isTextInput(n))
                    placeCaretAt(n, p);
                took = true;
            }
            break;
        }
        if (isPresentation(n))
            break;
    }
    const Node* a = actionableFrom(hitId);
    // Without a control, the click still counts as taken if it moved the focus or may become a
    // drag.
    if (!a)
        return took || pointerDownAt_.has_value();
    if (!check(a, a->identity))
        return true;  // a disabled control under the pointer takes the click and does nothing
    // The press is only remembered here; a button acts in pointerUp(), if the release is still
    // over it.
    pressed_ = a->identity;
    pressedInside_ = true;
    // A slider answers at once, jumping to the pressed point before any movement.
    if (a->kind == NodeKind::slider) {
        trackSlider(*a, p, event);
    } else if (a->kind == NodeKind::button) {
        invalidateAround(a->identity);  // a custom style draws it pressed
    }
    return true;
}

bool Host::pointerDragged(const appkit::Event& event) {
    Point p = event.locationInWindow;
    auto targetAt = [&]() -> const Node* {
        const Node* hit = hitTest(p);
        return hit ? dropDestinationFrom(hit->identity) : nullptr;
    };
    // Once a drag is under way every movement belongs to it, and the pressed control is not looked
    // at.
    if (dragSource_) {
        (void)moveDrag(targetAt(), event, false);
        return true;
    }
    // The distance is measured straight from the press: a move of (2, 2) is about 2.83 and waits,
    // while (3, 0) is exactly 3 and starts the drag.
    if (pointerDownAt_ && std::hypot(p.x - pointerDownAt_->second.x,
                                     p.y - pointerDownAt_->second.y) >= kDragThreshold) {
        const Node* source = node(pointerDownAt_->first);
        // Copied before the reset, since the drag needs the point where the button went down, not
        // where the threshold was crossed.
        const Point grab = pointerDownAt_->second;
        pointerDownAt_.reset();
        // If the source is gone or refused, the candidate stays cleared and the movement is
        // handled as an ordinary press.
        if (source && check(source, source->identity)) {
            // The drag takes over from the press: with pressed_ cleared the release cannot click
            // the control, and the control is drawn again unpressed.
            if (pressed_) {
                std::string was = *pressed_;
                pressed_.reset();
                invalidateAround(was);
            }
            (void)startDrag(*source, event, grab);
            (void)moveDrag(targetAt(), event, false);
            return true;
        }
    }
    if (!pressed_)
        return false;
    const Node* a = node(*pressed_);
    // The pressed control may have left the tree; the movement is still taken, as the press was.
    if (!a)
        return true;
    // A slider follows the pointer even outside its bounds, where trackSlider() holds the value at
    // an end.
    if (a->kind == NodeKind::slider) {
        trackSlider(*a, p, event);
        return true;
    }
    const Node* hit = hitTest(p);
    // A hit on anything inside the control counts, such as a button's label, since the label's
    // identity lies below the button's.
    bool inside = hit && isWithin(hit->identity, a->identity);
    // Built again only when the pointer crosses the edge, not on every movement.
    if (inside != pressedInside_) {
        pressedInside_ = inside;
        invalidateAround(a->identity);
    }
    return true;
}

bool Host::pointerUp(const appkit::Event& event) {
    Point p = event.locationInWindow;
    pointerDownAt_.reset();
    // A last move brings the drop target up to date with the release point before the drag is
    // finished there.
    if (dragSource_) {
        const Node* hit = hitTest(p);
        (void)moveDrag(hit ? dropDestinationFrom(hit->identity) : nullptr, event, false);
        (void)finishDrag(event, p);
        return true;
    }
    if (!pressed_)
        return false;
    // The press is cleared before anything is redrawn or activated, so both see the control as
    // released.
    std::string id = *pressed_;
    pressed_.reset();
    const Node* a = node(id);
    if (!a)
        return true;
    if (a->kind == NodeKind::button)
        invalidateAround(id);
    // The slider's value was already set by the press and the movements, so the release adds
    // nothing.
    if (a->kind == NodeKind::slider)
        return true;
    const Node* hit = hitTest(p);
    if (!hit || !isWithin(hit->identity, id))
        return true;  // released outside: no click
    // Checked again because the control may have become disabled since the press.
    if (!check(a, id))
        return true;
    (void)activate(*a, event);
    return true;
}

bool Host::pointerRightDown(const appkit::Event& event) {
    const Node* hit = hitTest(event.locationInWindow);
    if (!clickBegins(hit))
        return true;
    if (!hit)
        return false;
    // Finds the innermost view with a context menu. A presentation is itself examined before the
    // walk stops at it, so a menu on a sheet works for its contents but one on the sheet's owner
    // does not.
    const Node* owner = nullptr;
    for (const NodeIndex::Entry* e = index_->find(hit->identity); e && !owner;
         e = e->parent ? index_->find(e->parent->identity) : nullptr) {
        if (e->node->modifier<mod::ContextMenu>())
            owner = e->node;
        if (isPresentation(*e->node))
            break;
    }
    // If that view is refused, the click is not passed to a menu further out.
    if (!owner || !check(owner, owner->identity))
        return false;
    std::string id = owner->identity;
    // Opening only records which view owns the menu, that it is a context menu and where the click
    // was; the invalidation then has that part built again.
    openMenu_ = id;
    openMenuIsContext_ = true;
    contextMenuAt_ = event.locationInWindow;
    invalidateAround(id);
    return true;
}

bool Host::pointerScroll(const appkit::Event& event) {
    const Node* hit = hitTest(event.locationInWindow);
    // The larger movement picks the axis, and a tie such as (4, -4) counts as vertical.
    bool vertical = std::abs(event.scrollingDeltaY) >= std::abs(event.scrollingDeltaX);
    for (const NodeIndex::Entry* e = hit ? index_->find(hit->identity) : nullptr; e;
         e = e->parent ? index_->find(e->parent->identity) : nullptr) {
        const Node& n = *e->node;
        // Scroll views of the other axis are passed by, so a sideways scroll over a vertical list
        // reaches a horizontal view around it. The first match takes the event whatever
        // scrollView() returns.
        if (n.kind == NodeKind::scroll && (n.axis == Axis::vertical) == vertical) {
            (void)scrollView(n, event);
            return true;
        }
        if (isPresentation(n))
            break;
    }
    return false;
}

void Host::pointerMoved(Point p) {
    const Node* hit = hitTest(p);
    // Filled at the front while walking outwards, so the list runs from the outermost view to the
    // innermost. With no hit it stays empty, which ends all hovering.
    std::vector<std::string> ids;
    for (const NodeIndex::Entry* e = hit ? index_->find(hit->identity) : nullptr; e;
         e = e->parent ? index_->find(e->parent->identity) : nullptr) {
        if (e->node->modifier<mod::OnHover>())
            ids.insert(ids.begin(), e->node->identity);
        if (isPresentation(*e->node))
            break;
    }
    setHoverChain(ids);
}

void Host::trackSlider(const Node& slider, Point p, const appkit::Event& event) {
    const Rect& r = slider.contentRect;
    // Points left or right of the track give 0 or 1, and a track without width gives 0 instead of
    // dividing by zero.
    double fraction = r.width() > 0 ? std::clamp((p.x - r.minX()) / r.width(), 0.0, 1.0) : 0;
    double v = slider.lower + fraction * (slider.upper - slider.lower);
    // Steps count from the lower bound and the result is clamped again, as rounding can overshoot.
    // From 0 to 10 in steps of 4, 9.5 becomes 8, while 10 rounds to 12 and is held at 10.
    if (slider.step > 0)
        v = std::clamp(slider.lower + std::round((v - slider.lower) / slider.step) * slider.step,
                       slider.lower, slider.upper);
    // The action keeps its own copy of the binding, so it does not refer to the slider's node.
    Binding<double> b = slider.numberBinding;
    runAction(event, [b, v] { b.set(v); });
}

}  // namespace tovelin::platform::ui
