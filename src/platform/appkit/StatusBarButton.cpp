/*
 * Implements the status item's button, its window and its tracking areas. Setters change local
 * state and then publish width, texts and drawing content to the desktop, which is asked in turn
 * for the window's current frame. Clicks come back through `handleClick`, become events and go to
 * `performClick`, which chooses between the action and a menu. The desktop is held weakly
 * throughout, and once it or the window is gone, publishing does nothing and bounds are empty.
 */
#include "platform/appkit/StatusBarButton.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "platform/appkit/StatusBar.h"
#include "platform/appkit/StatusItem.h"
#include "platform/desktop/Desktop.h"

namespace tovelin::platform::appkit {

namespace {

// A fixed text metric, as the view layer uses: each character takes 0.6 of the font size.
double textWidth(const std::string& text, const Font& font) {
    std::size_t scalars = 0;
    // UTF-8 continuation bytes (10xxxxxx) are skipped, so "é" counts once though it takes two
    // bytes. Three characters at 10 points give 3 * 10 * 0.6 = 18.
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80)
            ++scalars;
    return static_cast<double>(scalars) * font.pointSize * 0.6;
}

}  // namespace

TrackingArea::TrackingArea(Rect rect, unsigned options, std::weak_ptr<void> owner,
                           nlohmann::json userInfo,
                           std::function<void(const TrackingArea&)> mouseEntered,
                           std::function<void(const TrackingArea&)> mouseExited)
    : rect_(rect),
      options_(options),
      owner_(std::move(owner)),
      userInfo_(std::move(userInfo)),
      entered_(std::move(mouseEntered)),
      exited_(std::move(mouseExited)) {}

// ---- window ---------------------------------------------------------------------------------

StatusBarWindow::StatusBarWindow(std::weak_ptr<desktop::Desktop> desktop, std::uint64_t item,
                                 std::uint32_t number)
    : desktop_(std::move(desktop)), item_(item), number_(number) {}

Rect StatusBarWindow::frame() const {
    auto d = desktop_.lock();
    if (!d)
        return {};
    auto info = d->statusItem(item_);
    return info ? info->frame : Rect{};
}

// Picks the screen showing the largest part of the item: with 10 x 24 points on one and 20 x 24 on
// another, 480 beats 240 and the second wins.
std::optional<Screen> StatusBarWindow::screen() const {
    auto d = desktop_.lock();
    if (!d)
        return std::nullopt;
    auto info = d->statusItem(item_);
    if (!info)
        return std::nullopt;
    std::optional<Screen> best;
    double bestArea = 0;
    for (auto& s : d->screens()) {
        auto common = info->frame.intersection(s.frame);
        double area = common ? common->width() * common->height() : 0;
        // The strict comparison keeps the earlier screen on a tie and leaves the result empty when
        // no screen overlaps the item.
        if (area > bestArea) {
            bestArea = area;
            best = Screen(d, s);
        }
    }
    return best;
}

bool StatusBarWindow::isVisible() const {
    auto d = desktop_.lock();
    if (!d)
        return false;
    auto info = d->statusItem(item_);
    return info && info->inMenuBar;
}

// ---- button ---------------------------------------------------------------------------------

StatusBarButton::StatusBarButton(std::weak_ptr<desktop::Desktop> desktop, std::uint64_t item,
                                 std::uint32_t windowNumber)
    : desktop_(desktop), item_(item) {
    // The parameter was copied, not moved, into `desktop_`, so it can still be tested here and
    // then moved into the window.
    if (!desktop.expired())
        window_ = std::make_shared<StatusBarWindow>(std::move(desktop), item, windowNumber);
}

void StatusBarButton::setTitle(std::string title) {
    title_ = std::move(title);
    publishContent();
}

void StatusBarButton::setImage(std::optional<Image> image) {
    image_ = std::move(image);
    publishContent();
}

void StatusBarButton::setFont(Font font) {
    font_ = font;
    publishContent();
}

void StatusBarButton::setIdentifier(std::optional<std::string> identifier) {
    identifier_ = std::move(identifier);
    publishContent();
}

void StatusBarButton::setAction(std::optional<std::string> selector,
                                std::function<void(StatusBarButton&)> perform) {
    action_ = std::move(selector);
    // Without a selector the function is dropped too, so `performClick` need only test `perform_`.
    perform_ = action_ ? std::move(perform) : nullptr;
}

// The desktop sizes a variable-length item by its content and shows its texts to Accessibility.
void StatusBarButton::publishContent() {
    auto d = desktop_.lock();
    if (!d || !window_)
        return;
    double width = 0;
    if (image_)
        width += image_->size().width;
    // The 4-point gap is added only between an image and a title: an 18-point image with "AB" at
    // 10 points gives 18 + 4 + 12 = 34, the title alone 12.
    if (!title_.empty())
        width += (width > 0 ? 4 : 0) + textWidth(title_, font_);
    d->setContentWidth(item_, width);
    d->setItemTexts(item_, identifier_, title_,
                    image_ ? image_->accessibilityDescription() : std::string());
    publishWindowContent();
}

// What the item's window shows, for whoever draws the screen.
void StatusBarButton::publishWindowContent() {
    auto d = desktop_.lock();
    if (!d || !window_)
        return;
    // The desktop receives its own immutable copy of the image, so a later `setImage` cannot
    // change what was already handed over.
    d->setItemContent(item_,
                      {image_ ? std::make_shared<const Image>(*image_) : nullptr, title_, alpha_});
}

Rect StatusBarButton::bounds() const {
    if (!window_)
        return {};
    Rect f = window_->frame();
    return {0, 0, f.width(), f.height()};
}

std::shared_ptr<TrackingArea> StatusBarButton::addTrackingArea(
    unsigned options, std::weak_ptr<void> owner, nlohmann::json userInfo,
    std::function<void(const TrackingArea&)> mouseEntered,
    std::function<void(const TrackingArea&)> mouseExited) {
    // The area takes the button's bounds as they are at this moment; a later change of width does
    // not alter its rectangle.
    auto area =
        std::make_shared<TrackingArea>(bounds(), options, std::move(owner), std::move(userInfo),
                                       std::move(mouseEntered), std::move(mouseExited));
    if (auto d = desktop_.lock(); d && window_) {
        // The callbacks hold the area weakly: the area owns the registration, and a strong
        // reference would let the two keep each other alive.
        std::weak_ptr<TrackingArea> weak = area;
        area->registration_ =
            KeyValueObservation(d->addTrackingArea(
                                     item_,
                                     [weak] {
                                         if (auto a = weak.lock(); a && a->entered_)
                                             a->entered_(*a);
                                     },
                                     [weak] {
                                         if (auto a = weak.lock(); a && a->exited_)
                                             a->exited_(*a);
                                     })
                                    .release());
    }
    // The button keeps the area alive even if the caller drops the result, and lists it even when
    // there was no desktop to register with.
    tracking_.push_back(area);
    return area;
}

void StatusBarButton::removeTrackingArea(const std::shared_ptr<TrackingArea>& area) {
    if (!area)
        return;
    // The caller may still hold the area, so erasing it from the list would not by itself end its
    // callbacks.
    area->registration_.invalidate();
    std::erase(tracking_, area);
}

// Tries the action first, then a menu, and returns whether either took the event. An action whose
// mask lacks the event's type lets it fall through: with a mask of left mouse up only, a right
// mouse down can still open the menu.
bool StatusBarButton::performClick(const Event& event) {
    if (enabled_ && perform_ && (sendMask_ & maskOf(event.type)) != 0) {
        CurrentEventScope scope(event);
        // A strong reference keeps the button alive while the action runs, since the action may
        // remove the item that owns it.
        auto self = shared_from_this();
        perform_(*self);
        return true;
    }
    auto item = owner_.lock();
    // The button's own menu takes precedence over the item's.
    std::shared_ptr<Menu> menu = menu_ ? menu_ : (item ? item->menu() : nullptr);
    // With an action set, only a press opens the menu, so the release of the same click does not
    // open it again; without an action any event type may.
    bool opensMenu = event.type == EventType::leftMouseDown ||
                     event.type == EventType::rightMouseDown || !perform_;
    if (menu && item && opensMenu) {
        if (auto present = StatusBar::menuPresenter()) {
            CurrentEventScope scope(event);
            present(menu, *item, event);
            return true;
        }
    }
    return false;
}

// Turns the desktop's click into a mouse event. The click's position is not used: the event is
// placed at the button's centre, (15, 12) for a button of 30 x 24.
void StatusBarButton::handleClick(const desktop::StatusItemClick& click) {
    EventType type = click.rightButton
                         ? (click.mouseUp ? EventType::rightMouseUp : EventType::rightMouseDown)
                         : (click.mouseUp ? EventType::leftMouseUp : EventType::leftMouseDown);
    Rect b = bounds();
    Event event = Event::mouse(type, {b.width() / 2, b.height() / 2},
                               static_cast<ModifierFlags>(click.modifierFlags & 0xffffffffu));
    event.windowNumber = window_ ? window_->windowNumber() : 0;
    performClick(event);
}

// Ends the tracking callbacks and drops the window, after which the publishing methods return
// early even though the desktop still exists. The areas stay listed, but without a registration.
void StatusBarButton::detach() {
    for (auto& area : tracking_)
        area->registration_.invalidate();
    window_.reset();
}

}  // namespace tovelin::platform::appkit
